// Device files: "\\.\NAME" opened with CreateFile and driven with
// DeviceIoControl. Where a name leads is decided by device providers: a
// machine in this process, the machine host in another process, or a
// user-mode stand-in device (a watchdog, a test double). Providers are asked
// in the order they were registered, newest first; the first that knows the
// name opens it.
#pragma once

#include "win32/types.h"

#include <memory>
#include <string>

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_EXECUTE 0x20000000UL
#define GENERIC_ALL 0x10000000UL
// The kernel layer's headers spell some of these too; glue code sees both.
#ifndef FILE_SHARE_READ
#define FILE_SHARE_READ 0x00000001UL
#define FILE_SHARE_WRITE 0x00000002UL
#define FILE_SHARE_DELETE 0x00000004UL
#endif
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080UL
#endif
#define FILE_FLAG_OVERLAPPED 0x40000000UL

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

extern "C"
{
    HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                         LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                         LPOVERLAPPED lpOverlapped);
    BOOL CloseHandle(HANDLE hObject);
}

namespace win32
{

// One open device handle. ioctl returns FALSE with a Win32 error code in
// *error on failure; *returned gets the bytes the device reported.
class DeviceConnection
{
  public:
    virtual ~DeviceConnection() = default;
    virtual BOOL ioctl(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned,
                       DWORD* error) = 0;
    // Cleanup and close of the handle.
    virtual void close() = 0;
};

class DeviceProvider
{
  public:
    virtual ~DeviceProvider() = default;
    // name is the part after "\\.\" as given (e.g. "KVdev-0"). Returns null
    // with *error set when this provider does not know the name
    // (ERROR_FILE_NOT_FOUND) or refuses the open.
    virtual std::unique_ptr<DeviceConnection> open(const std::string& name, DWORD access, DWORD share,
                                                   DWORD disposition, DWORD flags, DWORD* error) = 0;
};

// The provider stays registered until unregistered; it is not owned.
void register_device_provider(DeviceProvider* provider);
void unregister_device_provider(DeviceProvider* provider);

} // namespace win32
