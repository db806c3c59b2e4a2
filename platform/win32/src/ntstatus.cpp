#include "win32/ntstatus.h"

namespace win32
{

DWORD error_from_status(LONG status)
{
    switch (uint32_t(status))
    {
    case 0x00000000u:
        return ERROR_SUCCESS;
    case 0xC0000002u: // not implemented
    case 0xC0000010u: // invalid device request
        return ERROR_INVALID_FUNCTION;
    case 0xC0000008u: // invalid handle
        return ERROR_INVALID_HANDLE;
    case 0xC000000Du: // invalid parameter
        return ERROR_INVALID_PARAMETER;
    case 0xC000000Eu: // no such device
    case 0xC0000034u: // object name not found
        return ERROR_FILE_NOT_FOUND;
    case 0xC000003Au: // object path not found
        return ERROR_PATH_NOT_FOUND;
    case 0xC0000022u: // access denied
    case 0xC0000056u: // delete pending
        return ERROR_ACCESS_DENIED;
    case 0xC0000023u: // buffer too small
        return ERROR_INSUFFICIENT_BUFFER;
    case 0xC0000005u: // access violation
        return ERROR_NOACCESS;
    case 0xC000009Au: // insufficient resources
        return 1450;  // ERROR_NO_SYSTEM_RESOURCES
    case 0xC00000A3u: // device not ready
        return 21;    // ERROR_NOT_READY
    case 0xC0000185u: // I/O device error
        return 1117;  // ERROR_IO_DEVICE
    case 0xC000009Du: // device not connected
    case 0xC00002B6u: // device removed
        return ERROR_DEVICE_NOT_CONNECTED;
    case 0xC0000035u: // name collision
        return ERROR_ALREADY_EXISTS;
    case 0xC00000BBu: // not supported
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace win32
