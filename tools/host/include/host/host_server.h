// The machine host's server: serves the devices of a live machine to other
// programs over a unix socket (win32/host_protocol.h).
//
// Each connection is a process of the kernel layer. Its requests run at
// passive level on threads of the connection, in that process's context: the
// thread that reads a request serves it, once it has given the reading over
// to another (so that one request in flight crosses no thread hand-off in the
// host, and a request that waits does not stop the next from being read);
// METHOD_BUFFERED and METHOD_NEITHER buffers arrive by value and are handed to
// the driver as the caller's buffers. While the server runs, user buffers that
// the driver probes are checked against the current request's own buffers and
// the current process's user mappings only, so that no address a program
// sends can reach the host's memory. After each request the user mappings of
// the process are compared with what the program was told: new ones go to it
// as file descriptors (Map), gone ones as Unmap, before the reply.
//
// When a connection drops, its requests still running are waited for, then
// kernel::end_process gives its handles cleanup and close.
//
// A connection holds at most max_held_bytes in requests read and not yet
// answered (or one larger request alone): beyond that its socket is read no further until replies have gone
// out, and a program whose replies cannot be sent for reply_timeout_ms is
// dropped. A connection that has not greeted within greeting_timeout_ms is
// dropped; while the host is full, the oldest such connection gives way to
// each new one, so that silent connections never lock programs out.
//
// The socket is made only by its owner: mode 0600, in a folder that belongs
// to the user and that no one else may write (a folder it creates is 0700).
// A path that exists and is not a socket is refused; a socket that no host
// answers on is replaced. Only peers of the same user are served.
#pragma once

#include "sim/machine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim::host
{

class TickMonitor;

struct ServerOptions
{
    std::string socket_path;                     // required
    TickMonitor* ticks = nullptr;                // answers tick queries when set
    std::function<void()> on_stop;               // a program asked the host to stop
    std::function<void(const std::string&)> log; // the host's own notes
    unsigned max_connections = 64;
    unsigned max_workers = 32; // per connection
    // Per connection: the payloads of its requests, their buffers and their
    // replies. A request above it on its own is taken alone.
    size_t max_held_bytes = size_t(8) << 20;
    unsigned greeting_timeout_ms = 10000;
    unsigned reply_timeout_ms = 10000;
};

class Server
{
  public:
    // Makes and binds the socket; throws std::runtime_error with the reason.
    Server(Machine& machine, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& socket_path() const { return options_.socket_path; }

    // Starts accepting. Stop disconnects every program (their processes end),
    // removes the socket and returns once all is done; both may be called more
    // than once.
    void start();
    void stop();

    size_t connection_count() const;
    // Connections dropped for breaking the wire format.
    uint64_t protocol_errors() const;
    // The most bytes one connection has held at once (max_held_bytes).
    uint64_t held_bytes_peak() const;

    class Connection;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ServerOptions options_;
};

// The Win32 error a kernel status stands for, as the device layer reports it
// in process too (win32/ntstatus.h); 0 for success and informational statuses.
uint32_t win32_error_of(uint32_t status);

// Checks the folder of a socket path and makes it (mode 0700) when missing.
// Returns an empty string when fit, else the reason.
std::string prepare_socket_folder(const std::string& socket_path);

} // namespace sim::host
