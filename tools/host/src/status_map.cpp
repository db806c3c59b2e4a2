// Kept apart: the user-mode types do not mix with the kernel's.
#include "host/host_server.h"

#include "win32/ntstatus.h"

namespace sim::host
{

uint32_t win32_error_of(uint32_t status)
{
    // Success and informational statuses complete the call successfully.
    if (status < 0x80000000U)
        return 0;
    return win32::error_from_status(LONG(status));
}

} // namespace sim::host
