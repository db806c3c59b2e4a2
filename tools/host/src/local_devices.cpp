#include "host/local_devices.h"

#include "kernel/io.h"
#include "win32/ntstatus.h"

namespace sim
{

namespace
{

class LocalConnection : public win32::DeviceConnection
{
  public:
    LocalConnection(Machine& machine, kernel::Process process, kernel::UserHandle handle)
        : machine_(machine), process_(std::move(process)), handle_(handle)
    {
    }
    ~LocalConnection() override { close(); }

    BOOL ioctl(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned,
               DWORD* error) override
    {
        kernel::Kernel::Scope scope(machine_.kernel());
        kernel::ProcessScope ps(process_);
        ULONG_PTR info = 0;
        NTSTATUS st = kernel::user_device_io_control(handle_, code, in, in_len, out, out_len, &info);
        if (returned)
            *returned = DWORD(info);
        if (!NT_SUCCESS(st))
        {
            if (error)
                *error = win32::error_from_status(st);
            return FALSE;
        }
        return TRUE;
    }

    void close() override
    {
        if (handle_ == kernel::kInvalidUserHandle)
            return;
        kernel::Kernel::Scope scope(machine_.kernel());
        kernel::ProcessScope ps(process_);
        kernel::user_close(handle_);
        handle_ = kernel::kInvalidUserHandle;
    }

  private:
    Machine& machine_;
    kernel::Process process_;
    kernel::UserHandle handle_;
};

} // namespace

LocalDevices::LocalDevices(Machine& machine, const char* process_name)
    : machine_(machine), process_(kernel::make_process(process_name))
{
    win32::register_device_provider(this);
}

LocalDevices::~LocalDevices()
{
    win32::unregister_device_provider(this);
}

std::unique_ptr<win32::DeviceConnection> LocalDevices::open(const std::string& name, DWORD access,
                                                            DWORD share, DWORD disposition, DWORD flags,
                                                            DWORD* error)
{
    (void)flags;
    kernel::Kernel::Scope scope(machine_.kernel());
    kernel::ProcessScope ps(process_);
    kernel::UserHandle h = kernel::kInvalidUserHandle;
    std::string path = "\\\\.\\" + name;
    NTSTATUS st = kernel::user_open(path.c_str(), access, share, disposition, &h);
    if (!NT_SUCCESS(st))
    {
        if (error)
            *error = win32::error_from_status(st);
        return nullptr;
    }
    return std::make_unique<LocalConnection>(machine_, process_, h);
}

void LocalDevices::end()
{
    kernel::Kernel::Scope scope(machine_.kernel());
    kernel::end_process(process_);
}

} // namespace sim
