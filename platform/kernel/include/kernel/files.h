// Kernel files, confined to the kernel's system root.
//
// "\SystemRoot\<path>" and "\??\C:\Windows\<path>" name files below the
// system root, a host folder set with kernel::set_system_root. Each component
// of <path> is looked up without regard to case (a name that matches exactly
// wins; among several that differ only in case, the first in byte order).
// Refused:
//  - a name outside those two prefixes: STATUS_OBJECT_PATH_NOT_FOUND;
//  - an empty, "." or ".." component, or one holding '/', a control
//    character or one of < > : " | ? *: STATUS_OBJECT_NAME_INVALID;
//  - a component that resolves (through a symbolic link) to a place outside
//    the root: STATUS_ACCESS_DENIED;
//  - a missing folder on the way: STATUS_OBJECT_PATH_NOT_FOUND; a folder as
//    the file: STATUS_FILE_IS_A_DIRECTORY;
//  - opening against the share mode of another open handle of the same file:
//    STATUS_SHARING_VIOLATION.
// Only files (no folders), synchronous I/O only (no event, no APC), no
// extended attributes. Every routine runs at PASSIVE_LEVEL only (a broken
// rule otherwise). Handles are closed with ZwClose (registry.h).
#pragma once

#include "kernel/context.h"
#include "kernel/registry.h"
#include "kernel/types.h"

#include <string>

#ifndef STATUS_INVALID_INFO_CLASS
#define STATUS_INVALID_INFO_CLASS ((NTSTATUS)0xC0000003L)
#endif
#ifndef STATUS_INFO_LENGTH_MISMATCH
#define STATUS_INFO_LENGTH_MISMATCH ((NTSTATUS)0xC0000004L)
#endif
#ifndef STATUS_SHARING_VIOLATION
#define STATUS_SHARING_VIOLATION ((NTSTATUS)0xC0000043L)
#endif
#ifndef STATUS_DISK_FULL
#define STATUS_DISK_FULL ((NTSTATUS)0xC000007FL)
#endif
#ifndef STATUS_FILE_IS_A_DIRECTORY
#define STATUS_FILE_IS_A_DIRECTORY ((NTSTATUS)0xC00000BAL)
#endif

#ifndef KV_IO_STATUS_BLOCK_DEFINED
#define KV_IO_STATUS_BLOCK_DEFINED
typedef struct _IO_STATUS_BLOCK
{
    union
    {
        NTSTATUS Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;
#endif

typedef VOID (*PIO_APC_ROUTINE)(PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock, ULONG Reserved);

#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define FILE_GENERIC_READ 0x00120089L
#define FILE_GENERIC_WRITE 0x00120116L

#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Create dispositions.
#define FILE_SUPERSEDE 0x00000000
#define FILE_OPEN 0x00000001
#define FILE_CREATE 0x00000002
#define FILE_OPEN_IF 0x00000003
#define FILE_OVERWRITE 0x00000004
#define FILE_OVERWRITE_IF 0x00000005

// Create options.
#define FILE_DIRECTORY_FILE 0x00000001
#define FILE_SYNCHRONOUS_IO_ALERT 0x00000010
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#define FILE_NON_DIRECTORY_FILE 0x00000040

// IO_STATUS_BLOCK.Information of ZwCreateFile.
#define FILE_SUPERSEDED 0x00000000
#define FILE_OPENED 0x00000001
#define FILE_CREATED 0x00000002
#define FILE_OVERWRITTEN 0x00000003
#define FILE_EXISTS 0x00000004
#define FILE_DOES_NOT_EXIST 0x00000005

// ByteOffset.LowPart values with HighPart -1.
#define FILE_WRITE_TO_END_OF_FILE 0xffffffff
#define FILE_USE_FILE_POINTER_POSITION 0xfffffffe

typedef enum _FILE_INFORMATION_CLASS
{
    FileStandardInformation = 5,
} FILE_INFORMATION_CLASS;

typedef struct _FILE_STANDARD_INFORMATION
{
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
} FILE_STANDARD_INFORMATION, *PFILE_STANDARD_INFORMATION;
static_assert(sizeof(FILE_STANDARD_INFORMATION) == 24);
static_assert(offsetof(FILE_STANDARD_INFORMATION, EndOfFile) == 8);

// AllocationSize and FileAttributes are ignored; EaBuffer must be NULL.
NTSTATUS ZwCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                      PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER AllocationSize, ULONG FileAttributes,
                      ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                      ULONG EaLength);
// ByteOffset NULL (or FILE_USE_FILE_POINTER_POSITION) uses the current
// position, for files opened for synchronous I/O. Information = bytes moved.
// Reading at or past the end: STATUS_END_OF_FILE. Event and ApcRoutine must be
// NULL.
NTSTATUS ZwReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                    PULONG Key);
// As ZwReadFile; FILE_WRITE_TO_END_OF_FILE appends.
NTSTATUS ZwWriteFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                     PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                     PULONG Key);
// FileStandardInformation only.
NTSTATUS ZwQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                ULONG Length, FILE_INFORMATION_CLASS FileInformationClass);

namespace kernel
{

// The host folder that stands for the system root; until one is set, every
// kernel file name gives STATUS_OBJECT_PATH_NOT_FOUND.
void set_system_root(const std::string& host_folder, Kernel& k = Kernel::current());
std::string system_root(Kernel& k = Kernel::current());

} // namespace kernel
