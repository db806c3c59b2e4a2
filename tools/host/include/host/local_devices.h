// The devices of a machine living in this process, offered to the user-mode
// system layer: CreateFile of "\\.\NAME" opens the machine's device through
// its I/O manager, DeviceIoControl sends device-control requests, CloseHandle
// gives cleanup and close. Every request runs in the machine's kernel in the
// context of one user process that this object stands for.
#pragma once

#include "kernel/process.h"
#include "sim/machine.h"
#include "win32/device.h"

namespace sim
{

class LocalDevices : public win32::DeviceProvider
{
  public:
    // Registers itself with the system layer; unregisters when destroyed.
    explicit LocalDevices(Machine& machine, const char* process_name = "user");
    ~LocalDevices() override;
    LocalDevices(const LocalDevices&) = delete;
    LocalDevices& operator=(const LocalDevices&) = delete;

    std::unique_ptr<win32::DeviceConnection> open(const std::string& name, DWORD access, DWORD share,
                                                  DWORD disposition, DWORD flags, DWORD* error) override;

    const kernel::Process& process() const { return process_; }
    // Ends the process: its open handles get cleanup and close.
    void end();

  private:
    Machine& machine_;
    kernel::Process process_;
};

} // namespace sim
