// A live machine with the test driver behind a host server on a socket of a
// private folder, and client programs started against it.
#pragma once

#include "sim/driver_host.h"
#include "host/host_server.h"
#include "test_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace hosttest
{

// A client program (the helper) that takes one command per line.
class Client
{
  public:
    explicit Client(const std::string& socket_path);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends a command and returns its answer line; "timeout" or "gone" when
    // none comes within the time.
    std::string ask(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The answer's words after "ok" (empty when it is not ok).
    std::string value(const std::string& command);
    void kill();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffered_;
};

class HostFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Waits (up to a few seconds) until pred holds.
    template <class F> bool eventually(F pred)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }
    size_t live_mappings();
    // Serves again on the same socket with these options.
    void serve_with(sim::host::ServerOptions options);

    std::string dir_;
    std::string socket_;
    sim::Machine machine_;
    std::unique_ptr<sim::DriverHost> driver_;
    std::unique_ptr<sim::host::Server> server_;
};

} // namespace hosttest
