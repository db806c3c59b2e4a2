#include "kernel/files.h"
#include "kernel/irql.h"
#include "kernel/rtl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

struct Files : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    fs::path top; // holds the root and a folder beside it
    fs::path root;

    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kvfiles-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        top = tmpl;
        root = top / "root";
        fs::create_directories(root / "System32" / "Drivers");
        fs::create_directories(top / "outside");
        write(top / "outside" / "secret.bin", "secret");
        write(root / "System32" / "Drivers" / "FW01.DAT", "firmware!");
        kernel::set_system_root(root.string());
    }
    void TearDown() override { fs::remove_all(top); }

    static void write(const fs::path& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    NTSTATUS open(const char16_t* name, HANDLE* h, ACCESS_MASK access, ULONG share, ULONG disposition,
                  IO_STATUS_BLOCK* iosb)
    {
        UNICODE_STRING n;
        RtlInitUnicodeString(&n, name);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &n, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
        return ZwCreateFile(h, access, &oa, iosb, NULL, FILE_ATTRIBUTE_NORMAL, share, disposition,
                            FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, NULL, 0);
    }
    NTSTATUS open_read(const char16_t* name, HANDLE* h)
    {
        IO_STATUS_BLOCK iosb;
        return open(name, h, SYNCHRONIZE | FILE_READ_DATA, FILE_SHARE_READ, FILE_OPEN, &iosb);
    }
};

TEST_F(Files, ReadsAWholeFileFoundWithoutRegardToCase)
{
    HANDLE h;
    ASSERT_EQ(open_read(u"\\SystemRoot\\system32\\drivers\\fw01.dat", &h), STATUS_SUCCESS);
    IO_STATUS_BLOCK iosb;
    FILE_STANDARD_INFORMATION info;
    ASSERT_EQ(ZwQueryInformationFile(h, &iosb, &info, sizeof info, FileStandardInformation), STATUS_SUCCESS);
    EXPECT_EQ(info.EndOfFile.QuadPart, 9);
    EXPECT_EQ(iosb.Information, sizeof info);

    char buf[32] = {};
    LARGE_INTEGER at;
    at.QuadPart = 0;
    ASSERT_EQ(ZwReadFile(h, NULL, NULL, NULL, &iosb, buf, sizeof buf, &at, NULL), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, 9u);
    EXPECT_EQ(std::string(buf, 9), "firmware!");
    // The position follows the read: the next read from it is at the end.
    EXPECT_EQ(ZwReadFile(h, NULL, NULL, NULL, &iosb, buf, sizeof buf, NULL, NULL), STATUS_END_OF_FILE);
    EXPECT_EQ(iosb.Information, 0u);
    at.QuadPart = 4;
    ASSERT_EQ(ZwReadFile(h, NULL, NULL, NULL, &iosb, buf, 3, &at, NULL), STATUS_SUCCESS);
    EXPECT_EQ(std::string(buf, 3), "war");
    EXPECT_EQ(ZwClose(h), STATUS_SUCCESS);

    ASSERT_EQ(open_read(u"\\??\\c:\\windows\\SYSTEM32\\DRIVERS\\Fw01.Dat", &h), STATUS_SUCCESS);
    ZwClose(h);
}

TEST_F(Files, WritesCreateAndReplaceContent)
{
    IO_STATUS_BLOCK iosb;
    HANDLE h;
    const char16_t* name = u"\\SystemRoot\\system32\\drivers\\aecoef0.dat";
    ASSERT_EQ(open(name, &h, SYNCHRONIZE | FILE_WRITE_DATA, 0, FILE_OVERWRITE_IF, &iosb), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, ULONG_PTR(FILE_CREATED));
    char first[] = "0123456789";
    ASSERT_EQ(ZwWriteFile(h, NULL, NULL, NULL, &iosb, first, 10, NULL, NULL), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, 10u);
    char more[] = "ab";
    ASSERT_EQ(ZwWriteFile(h, NULL, NULL, NULL, &iosb, more, 2, NULL, NULL),
              STATUS_SUCCESS); // at the position
    // No sharing asked: a second open fails while this one lasts.
    HANDLE second;
    EXPECT_EQ(open_read(name, &second), STATUS_SHARING_VIOLATION);
    // Reading through a handle opened for writing only is refused.
    char buf[4];
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(ZwReadFile(h, NULL, NULL, NULL, &iosb, buf, 4, &zero, NULL), STATUS_ACCESS_DENIED);
    ZwClose(h);
    EXPECT_EQ(read(root / "System32" / "Drivers" / "aecoef0.dat"), "0123456789ab");

    ASSERT_EQ(open(u"\\SystemRoot\\SYSTEM32\\drivers\\AECOEF0.DAT", &h, SYNCHRONIZE | FILE_WRITE_DATA, 0,
                   FILE_OVERWRITE_IF, &iosb),
              STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, ULONG_PTR(FILE_OVERWRITTEN));
    ASSERT_EQ(ZwWriteFile(h, NULL, NULL, NULL, &iosb, more, 2, &zero, NULL), STATUS_SUCCESS);
    ZwClose(h);
    EXPECT_EQ(read(root / "System32" / "Drivers" / "aecoef0.dat"), "ab");
    // Replaced under the name it already had, not created beside it.
    EXPECT_FALSE(fs::exists(root / "SYSTEM32"));

    EXPECT_EQ(open(name, &h, FILE_WRITE_DATA, 0, FILE_CREATE, &iosb), STATUS_OBJECT_NAME_COLLISION);
    EXPECT_EQ(open(u"\\SystemRoot\\system32\\drivers\\none.dat", &h, FILE_READ_DATA, 0, FILE_OPEN, &iosb),
              STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(Files, NamesThatLeaveOrBendTheRootAreRefused)
{
    fs::create_symlink(top / "outside", root / "System32" / "escape");
    fs::create_symlink(top / "outside" / "secret.bin", root / "System32" / "Drivers" / "link.bin");
    fs::create_symlink(top / "outside" / "nothing.bin", root / "System32" / "Drivers" / "dangling.bin");
    fs::create_symlink(root / "System32" / "Drivers" / "FW01.DAT",
                       root / "System32" / "Drivers" / "inside.bin");
    struct Case
    {
        const char16_t* name;
        NTSTATUS status;
    };
    const Case cases[] = {
        {u"\\SystemRoot\\..\\outside\\secret.bin", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\system32\\..\\..\\outside\\secret.bin", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\.\\system32\\drivers\\fw01.dat", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\system32\\\\drivers\\fw01.dat", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\system32/../../outside/secret.bin", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\system32\\drivers\\fw01.dat:stream", STATUS_OBJECT_NAME_INVALID},
        {u"\\SystemRoot\\", STATUS_OBJECT_NAME_INVALID},
        {u"\\??\\D:\\outside\\secret.bin", STATUS_OBJECT_PATH_NOT_FOUND},
        {u"\\Device\\Harddisk0\\secret.bin", STATUS_OBJECT_PATH_NOT_FOUND},
        {u"C:\\Windows\\system32\\drivers\\fw01.dat", STATUS_OBJECT_PATH_NOT_FOUND},
        {u"\\SystemRoot\\system32\\escape\\secret.bin", STATUS_ACCESS_DENIED},
        {u"\\SystemRoot\\system32\\drivers\\link.bin", STATUS_ACCESS_DENIED},
        {u"\\SystemRoot\\system32\\drivers\\dangling.bin", STATUS_ACCESS_DENIED},
        {u"\\SystemRoot\\system32\\missing\\fw01.dat", STATUS_OBJECT_PATH_NOT_FOUND},
        {u"\\SystemRoot\\system32\\drivers", STATUS_FILE_IS_A_DIRECTORY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kernel::utf8_from_utf16(c.name));
        for (ULONG disposition : {ULONG(FILE_OPEN), ULONG(FILE_OVERWRITE_IF)})
        {
            IO_STATUS_BLOCK iosb;
            HANDLE h = nullptr;
            EXPECT_EQ(open(c.name, &h, FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0, disposition, &iosb),
                      c.status);
        }
    }
    EXPECT_EQ(read(top / "outside" / "secret.bin"), "secret");
    EXPECT_FALSE(fs::exists(top / "outside" / "nothing.bin"));
    // A link that stays inside the root is followed.
    HANDLE h;
    ASSERT_EQ(open_read(u"\\SystemRoot\\system32\\drivers\\inside.bin", &h), STATUS_SUCCESS);
    ZwClose(h);
}

TEST_F(Files, NoRootSetMeansNoFiles)
{
    kernel::set_system_root("");
    HANDLE h;
    EXPECT_EQ(open_read(u"\\SystemRoot\\system32\\drivers\\fw01.dat", &h), STATUS_OBJECT_PATH_NOT_FOUND);
}

using FilesDeathTest = Files;

TEST_F(FilesDeathTest, FilesAreForPassiveLevelOnly)
{
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(APC_LEVEL, &old);
            HANDLE h;
            open_read(u"\\SystemRoot\\system32\\drivers\\fw01.dat", &h);
        },
        "ZwCreateFile at IRQL 1; it may run at PASSIVE_LEVEL only");
}

} // namespace
