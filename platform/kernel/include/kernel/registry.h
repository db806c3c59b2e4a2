// Object names, handles and the registry.
//
// Handles: one table per kernel, shared by registry keys and files (files.h).
// Handle values are never reused. ZwClose of a value that is not an open
// handle is a broken rule; handles still open at kernel shutdown are reported
// as leaks (see kernel::set_abort_on_leak in pool.h).
//
// Registry: an in-memory hive per kernel, holding "\REGISTRY",
// "\REGISTRY\MACHINE" and "\REGISTRY\MACHINE\SYSTEM" from the start (these
// three cannot be deleted). Names are matched without regard to case and keep
// the case they were created with. Relative opens (RootDirectory) are not
// supported (STATUS_INVALID_PARAMETER). Access rights asked for at open are
// enforced: setting a value needs KEY_SET_VALUE, querying KEY_QUERY_VALUE,
// deleting DELETE (STATUS_ACCESS_DENIED otherwise). A deleted key's handle
// stays open until closed; using it gives STATUS_KEY_DELETED.
// Every routine here runs at PASSIVE_LEVEL only (a broken rule otherwise).
#pragma once

#include "kernel/context.h"
#include "kernel/rtl.h"
#include "kernel/types.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef PVOID HANDLE;
typedef HANDLE* PHANDLE;
typedef ULONG ACCESS_MASK;

#ifndef STATUS_OBJECT_TYPE_MISMATCH
#define STATUS_OBJECT_TYPE_MISMATCH ((NTSTATUS)0xC0000024L)
#endif
#ifndef STATUS_OBJECT_PATH_SYNTAX_BAD
#define STATUS_OBJECT_PATH_SYNTAX_BAD ((NTSTATUS)0xC000003BL)
#endif
#ifndef STATUS_CANNOT_DELETE
#define STATUS_CANNOT_DELETE ((NTSTATUS)0xC0000121L)
#endif
#ifndef STATUS_KEY_DELETED
#define STATUS_KEY_DELETED ((NTSTATUS)0xC000017CL)
#endif

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define MAXIMUM_ALLOWED 0x02000000L
// Spelled as in io.h, so that either header may come first.
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_ALL 0x10000000UL

#define OBJ_CASE_INSENSITIVE 0x00000040L
#define OBJ_KERNEL_HANDLE 0x00000200L

typedef struct _OBJECT_ATTRIBUTES
{
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

#define InitializeObjectAttributes(p, n, a, r, s)                                                            \
    do                                                                                                       \
    {                                                                                                        \
        (p)->Length = sizeof(OBJECT_ATTRIBUTES);                                                             \
        (p)->RootDirectory = (r);                                                                            \
        (p)->Attributes = (a);                                                                               \
        (p)->ObjectName = (n);                                                                               \
        (p)->SecurityDescriptor = (s);                                                                       \
        (p)->SecurityQualityOfService = NULL;                                                                \
    } while (0)

// Closes a key or file handle.
NTSTATUS ZwClose(HANDLE Handle);

// ---- Registry ---------------------------------------------------------------

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x00020019L
#define KEY_WRITE 0x00020006L
#define KEY_ALL_ACCESS 0x000F003FL

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L

#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

typedef enum _KEY_VALUE_INFORMATION_CLASS
{
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2,
} KEY_VALUE_INFORMATION_CLASS;

typedef struct _KEY_VALUE_PARTIAL_INFORMATION
{
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1]; // DataLength bytes
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;
static_assert(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) == 12);
static_assert(sizeof(KEY_VALUE_PARTIAL_INFORMATION) == 16);

// Creates the key when its parent exists (STATUS_OBJECT_NAME_NOT_FOUND when
// not); Disposition (optional) gets REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. TitleIndex and Class are ignored.
NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                     ULONG TitleIndex, PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition);
// STATUS_OBJECT_NAME_NOT_FOUND when the key does not exist.
NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes);
// A NULL or empty ValueName names the key's default value.
NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type, PVOID Data,
                       ULONG DataSize);
// KeyValuePartialInformation only. ResultLength gets the size the whole record
// needs. A buffer too short for the fixed part: STATUS_BUFFER_TOO_SMALL,
// nothing written; too short for the data: STATUS_BUFFER_OVERFLOW with the
// fixed part written. STATUS_OBJECT_NAME_NOT_FOUND for a missing value.
NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                         ULONG Length, PULONG ResultLength);
// STATUS_CANNOT_DELETE while the key has subkeys. The handle stays open.
NTSTATUS ZwDeleteKey(HANDLE KeyHandle);

namespace kernel
{

// ---- Handles (for the kernel layer's object kinds) ---------------------

class HandleObject
{
  public:
    virtual ~HandleObject() = default;
    // For leak reports, e.g. "key \REGISTRY\MACHINE\SYSTEM\Karvel".
    virtual std::string describe() const = 0;
};

HANDLE insert_handle(std::shared_ptr<HandleObject> object, Kernel& k = Kernel::current());
// The object of an open handle; null when the handle is not open.
std::shared_ptr<HandleObject> reference_handle(HANDLE handle, Kernel& k = Kernel::current());
// Descriptions of the open handles, in opening order.
std::vector<std::string> open_handles(Kernel& k = Kernel::current());

// ---- Registry for tests and the machine ---------------------------------
// Paths are UTF-8 full key names such as "\REGISTRY\MACHINE\SYSTEM\Karvel",
// matched without regard to case. Value data are the raw bytes (REG_SZ:
// UTF-16 with its NUL).

struct RegistryValue
{
    std::string name;
    ULONG type = REG_NONE;
    std::vector<UCHAR> data;
};

bool registry_key_exists(const std::string& path, Kernel& k = Kernel::current());
// Creates the key and any missing parent; false for a malformed path.
bool registry_create_key(const std::string& path, Kernel& k = Kernel::current());
// Names of the subkeys, in creation order; empty when the key is missing.
std::vector<std::string> registry_subkeys(const std::string& path, Kernel& k = Kernel::current());
std::vector<RegistryValue> registry_values(const std::string& path, Kernel& k = Kernel::current());
std::optional<RegistryValue> registry_value(const std::string& path, const std::string& name,
                                            Kernel& k = Kernel::current());
// false when the key is missing.
bool registry_set_value(const std::string& path, const RegistryValue& value, Kernel& k = Kernel::current());
bool registry_set_dword(const std::string& path, const std::string& name, ULONG value,
                        Kernel& k = Kernel::current());
// The value when it exists as a REG_DWORD of 4 bytes.
std::optional<ULONG> registry_dword(const std::string& path, const std::string& name,
                                    Kernel& k = Kernel::current());

} // namespace kernel
