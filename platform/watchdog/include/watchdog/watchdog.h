// The stand-in hardware watchdog driver "WatchDog" and its device.
//
// install() registers the driver's image "WatchDog.sys" with the service
// table; a service created over that image (any service name) starts it.
// While started the device "\\.\WatchDogDev" can be opened once at a time and
// takes three I/O controls, all buffered and without output:
//   IOCTL_WATCHDOG_START  8 bytes WATCHDOG_PORT: arms the watchdog;
//   IOCTL_WATCHDOG_KICK   8 bytes WATCHDOG_PORT: serves it (armed only);
//   IOCTL_WATCHDOG_STOP   4 bytes PortAddress: disarms it (armed only, same
//                         port address as armed).
// The watchdog "fires" when it is armed and no kick came for the timeout: the
// low byte of PortValue in seconds (the count a watchdog timer port takes).
// Nothing is reset; the driver records each firing so a test or a tool can see
// that the machine would have been reset. A bad buffer size fails with
// ERROR_INVALID_PARAMETER, a control in the wrong state with
// ERROR_GEN_FAILURE, an unknown control with ERROR_INVALID_FUNCTION.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <functional>
#include <string>

#define IOCTL_WATCHDOG_START 0xEFFFE400UL
#define IOCTL_WATCHDOG_KICK 0xEFFFE404UL
#define IOCTL_WATCHDOG_STOP 0xEFFFE408UL

#pragma pack(push, 1)
struct WATCHDOG_PORT
{
    uint32_t PortAddress;
    uint32_t PortValue; // low byte: the configured value; the other bytes 0
};
#pragma pack(pop)
static_assert(sizeof(WATCHDOG_PORT) == 8);

namespace watchdog
{

constexpr char kImageName[] = "WatchDog.sys";
constexpr char kDeviceName[] = "WatchDogDev";

struct State
{
    bool loaded = false; // the service runs
    bool open = false;   // the device is open
    bool armed = false;
    WATCHDOG_PORT port{};
    uint64_t arms = 0;
    uint64_t kicks = 0;
    uint64_t disarms = 0;
    uint64_t fired = 0;          // times it would have reset the machine
    uint64_t last_kick_ms = 0;   // clock of the last arm or kick
    uint64_t longest_gap_ms = 0; // longest time between two serves while armed
};

// Registers the driver (idempotent). The clock gives milliseconds; by default
// the monotonic clock.
void install(std::function<uint64_t()> clock = {});
// Removes the driver's registrations and forgets its state.
void uninstall();

// The driver's record, after checking for a firing at the current clock.
State state();

} // namespace watchdog
