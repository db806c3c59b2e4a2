// The transport to the machine host: a device provider that opens "\\.\NAME"
// on the machine host of this user (host_protocol.h) when no provider of the
// process knows the name.
//
// One connection serves the whole process; it is made on the first open and
// stands for the process towards the driver (the host ends the process's
// handles when it drops). Requests from several threads run at once. Blocks
// that the driver maps into the process are mapped here at the address the
// driver reported before the request returns; a request whose block cannot
// be mapped there fails with ERROR_NOT_ENOUGH_MEMORY. When the host is not
// running, every name is unknown (ERROR_FILE_NOT_FOUND); when it goes away,
// open handles fail with ERROR_DEVICE_NOT_CONNECTED and blocks already mapped
// stay readable.
#pragma once

#include "win32/device.h"
#include "win32/host_protocol.h"

#include <memory>
#include <string>
#include <vector>

namespace win32
{

class HostTransport : public DeviceProvider
{
  public:
    // An empty path means hostwire::socket_path() at each connection.
    explicit HostTransport(std::string socket_path = {});
    ~HostTransport() override;
    HostTransport(const HostTransport&) = delete;
    HostTransport& operator=(const HostTransport&) = delete;

    std::unique_ptr<DeviceConnection> open(const std::string& name, DWORD access, DWORD share,
                                           DWORD disposition, DWORD flags, DWORD* error) override;

    // The host's process id for this program (0 before the first connection).
    uint64_t process_id() const;
    // Whether the connection is up.
    bool connected() const;

    class Session;

  private:
    std::shared_ptr<Session> session(DWORD* error);
    std::string path_;
    struct State;
    std::unique_ptr<State> state_;
};

// The transport of the process, made on first use (the device layer's last
// resort).
HostTransport& machine_host_transport();

// Queries and commands to a running host. They fail with
// ERROR_FILE_NOT_FOUND when no host listens on the path.
struct HostTickFigures
{
    unsigned slot = 0;
    uint64_t ticks = 0;
    uint64_t late = 0;
    uint64_t missed = 0;
    uint64_t max_lateness_us = 0;
};
struct HostLateness
{
    uint64_t samples = 0;
    uint64_t p50_us = 0;
    uint64_t p99_us = 0;
    uint64_t max_us = 0;
};
// The boards' figures; with ticks and sleep_loop, the lateness over every
// tick served and that of the host's bare sleep loop on the same grid.
bool query_host_ticks(std::vector<HostTickFigures>* figures, DWORD* error,
                      const std::string& socket_path = {}, HostLateness* ticks = nullptr,
                      HostLateness* sleep_loop = nullptr);
// Asks the host to stop; returns once it has accepted.
bool request_host_stop(DWORD* error, const std::string& socket_path = {});

} // namespace win32
