#include "kernel/irql.h"
#include "kernel/pool.h"
#include "kernel/registry.h"
#include "kernel/rtl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct Registry : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};

    NTSTATUS create(const char16_t* name, HANDLE* h, ULONG* disposition = nullptr,
                    ACCESS_MASK access = KEY_WRITE)
    {
        UNICODE_STRING n;
        RtlInitUnicodeString(&n, name);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &n, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
        return ZwCreateKey(h, access, &oa, 0, NULL, REG_OPTION_NON_VOLATILE, disposition);
    }
    NTSTATUS open(const char16_t* name, HANDLE* h, ACCESS_MASK access = KEY_ALL_ACCESS)
    {
        UNICODE_STRING n;
        RtlInitUnicodeString(&n, name);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &n, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
        return ZwOpenKey(h, access, &oa);
    }
    NTSTATUS set_dword(HANDLE h, const char16_t* name, ULONG value)
    {
        UNICODE_STRING n;
        RtlInitUnicodeString(&n, name);
        return ZwSetValueKey(h, &n, 0, REG_DWORD, &value, sizeof value);
    }
};

TEST_F(Registry, RoundTripCreateSetQueryDelete)
{
    HANDLE karvel, slot;
    ULONG disposition = 0;
    ASSERT_EQ(create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &karvel, &disposition), STATUS_SUCCESS);
    EXPECT_EQ(disposition, ULONG(REG_CREATED_NEW_KEY));
    ASSERT_EQ(create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber3", &slot, &disposition),
              STATUS_SUCCESS);
    EXPECT_EQ(set_dword(slot, u"SerialNumber", 0x12345678), STATUS_SUCCESS);
    EXPECT_EQ(set_dword(slot, u"BoardType", 0x9054), STATUS_SUCCESS);
    UNICODE_STRING text_name;
    RtlInitUnicodeString(&text_name, u"Name");
    const char16_t text[] = u"Card";
    EXPECT_EQ(ZwSetValueKey(slot, &text_name, 0, REG_SZ, (PVOID)text, sizeof text), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(slot), STATUS_SUCCESS);

    // The machine and tests see what the driver wrote.
    EXPECT_EQ(kernel::registry_subkeys("\\REGISTRY\\MACHINE\\SYSTEM\\Karvel"),
              std::vector<std::string>{"SlotNumber3"});
    EXPECT_EQ(kernel::registry_dword("\\Registry\\Machine\\System\\KARVEL\\slotnumber3", "serialnumber"),
              0x12345678u);
    auto values = kernel::registry_values("\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber3");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].type, ULONG(REG_SZ));
    EXPECT_EQ(values[2].data.size(), sizeof text);

    // Opened again under another case: the same key.
    ASSERT_EQ(
        create(u"\\registry\\machine\\system\\karvel\\SLOTNUMBER3", &slot, &disposition, KEY_ALL_ACCESS),
        STATUS_SUCCESS);
    EXPECT_EQ(disposition, ULONG(REG_OPENED_EXISTING_KEY));
    UNICODE_STRING serial;
    RtlInitUnicodeString(&serial, u"SerialNumber");
    alignas(8) UCHAR buffer[32];
    ULONG result = 0;
    ASSERT_EQ(ZwQueryValueKey(slot, &serial, KeyValuePartialInformation, buffer, sizeof buffer, &result),
              STATUS_SUCCESS);
    auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
    EXPECT_EQ(result, 16u);
    EXPECT_EQ(info->Type, ULONG(REG_DWORD));
    EXPECT_EQ(info->DataLength, 4u);
    ULONG got;
    std::memcpy(&got, info->Data, 4);
    EXPECT_EQ(got, 0x12345678u);

    // The parent with a subkey cannot go; the subkey can, then the parent.
    HANDLE parent;
    ASSERT_EQ(open(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &parent), STATUS_SUCCESS);
    EXPECT_EQ(ZwDeleteKey(parent), STATUS_CANNOT_DELETE);
    EXPECT_EQ(ZwDeleteKey(slot), STATUS_SUCCESS);
    EXPECT_EQ(set_dword(slot, u"After", 1), STATUS_KEY_DELETED);
    EXPECT_EQ(ZwClose(slot), STATUS_SUCCESS);
    EXPECT_FALSE(kernel::registry_key_exists("\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber3"));
    HANDLE gone;
    EXPECT_EQ(open(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber3", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(ZwDeleteKey(parent), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(parent), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(karvel), STATUS_SUCCESS);
    EXPECT_TRUE(kernel::open_handles().empty());
}

TEST_F(Registry, NamesThatCannotBeOpenedOrCreated)
{
    struct Case
    {
        const char16_t* name;
        bool create;
        NTSTATUS status;
    };
    const Case cases[] = {
        {u"\\REGISTRY\\MACHINE\\SYSTEM\\Missing\\Child", true,
         STATUS_OBJECT_NAME_NOT_FOUND}, // parent missing
        {u"\\REGISTRY\\MACHINE\\SYSTEM\\Missing", false, STATUS_OBJECT_NAME_NOT_FOUND},
        {u"\\REGISTRY\\MACHINE\\\\SYSTEM", true, STATUS_OBJECT_NAME_INVALID},
        {u"\\REGISTRY\\MACHINE\\SYSTEM\\", true, STATUS_OBJECT_NAME_INVALID},
        {u"REGISTRY\\MACHINE", false, STATUS_OBJECT_PATH_SYNTAX_BAD},
        {u"\\Device\\Other", true, STATUS_OBJECT_NAME_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kernel::utf8_from_utf16(c.name));
        HANDLE h = nullptr;
        EXPECT_EQ(c.create ? create(c.name, &h) : open(c.name, &h), c.status);
    }
    EXPECT_TRUE(kernel::registry_subkeys("\\REGISTRY\\MACHINE\\SYSTEM").empty());
}

TEST_F(Registry, QueryReportsShortBuffersAsTheKernelDoes)
{
    ASSERT_TRUE(
        kernel::registry_create_key("\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\kvd2k"));
    kernel::RegistryValue blob{"Blob", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_TRUE(
        kernel::registry_set_value("\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\kvd2k", blob));
    HANDLE h;
    ASSERT_EQ(open(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\kvd2k", &h, KEY_READ),
              STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"blob");
    alignas(8) UCHAR buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    ULONG result = 0;
    auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);

    EXPECT_EQ(ZwQueryValueKey(h, &name, KeyValuePartialInformation, buffer, 8, &result),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(result, 22u);
    EXPECT_EQ(buffer[0], 0xEE); // nothing written

    EXPECT_EQ(ZwQueryValueKey(h, &name, KeyValuePartialInformation, buffer, 16, &result),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(result, 22u);
    EXPECT_EQ(info->Type, ULONG(REG_BINARY));
    EXPECT_EQ(info->DataLength, 10u);

    EXPECT_EQ(ZwQueryValueKey(h, &name, KeyValuePartialInformation, buffer, 22, &result), STATUS_SUCCESS);
    EXPECT_EQ(info->Data[9], 10);
    EXPECT_EQ(buffer[22], 0xEE); // not a byte more

    UNICODE_STRING missing;
    RtlInitUnicodeString(&missing, u"Missing");
    EXPECT_EQ(ZwQueryValueKey(h, &missing, KeyValuePartialInformation, buffer, 64, &result),
              STATUS_OBJECT_NAME_NOT_FOUND);
    // Opened for reading only: no writes, no delete.
    EXPECT_EQ(set_dword(h, u"x", 1), STATUS_ACCESS_DENIED);
    EXPECT_EQ(ZwDeleteKey(h), STATUS_ACCESS_DENIED);
    ZwClose(h);
}

TEST_F(Registry, HandleLeftOpenAtShutdownIsReported)
{
    kernel::set_abort_on_leak(false);
    HANDLE h;
    ASSERT_EQ(create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &h), STATUS_SUCCESS);
    k.shutdown();
    auto report = kernel::leak_report(k);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("handle leak"), std::string::npos);
    EXPECT_NE(report[0].find("key \\REGISTRY\\MACHINE\\SYSTEM\\Karvel"), std::string::npos) << report[0];
}

using RegistryDeathTest = Registry;

TEST_F(RegistryDeathTest, ClosingAnUnknownHandleOrLeakingOneAborts)
{
    EXPECT_DEATH(ZwClose(reinterpret_cast<HANDLE>(0x1234)), "ZwClose of 0x1234, which is not an open handle");
    EXPECT_DEATH(
        {
            HANDLE h;
            create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &h);
            ZwClose(h);
            ZwClose(h);
        },
        "not an open handle");
    EXPECT_DEATH(
        {
            HANDLE h;
            create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &h);
            k.shutdown();
        },
        "handle leak at shutdown: .*key \\\\REGISTRY\\\\MACHINE\\\\SYSTEM\\\\Karvel");
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            HANDLE h;
            create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel", &h);
        },
        "ZwCreateKey at IRQL 2; it may run at PASSIVE_LEVEL only");
}

} // namespace
