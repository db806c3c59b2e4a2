// The machine side of the host benchmarks, behind plain functions (the
// program side includes the user-mode headers, which do not mix with the
// kernel's).
#pragma once

#include <cstdint>
#include <string>

namespace hostbench
{

// A live machine with a one-device echo driver ("\\.\HB-0") served on
// socket_path.
void start_echo_host(const std::string& socket_path);
void stop_echo_host();
// One 8-byte buffered echo inside the host process, as an in-process program
// sends it.
bool in_process_echo();

struct Lateness
{
    uint64_t ticks, late, missed, p50_us, p99_us, max_us;
    // The bare sleep loop the tick monitor runs on the same grid meanwhile.
    uint64_t loop_p50_us, loop_p99_us, loop_max_us;
};
// The tick timing of the default machine run live for the given time.
Lateness default_machine_ticks(const std::string& description, unsigned seconds);

} // namespace hostbench
