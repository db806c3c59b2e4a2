// Board devices "\\.\KVdev-N" that answer the two board-information controls
// the way the driver does: the board model through METHOD_NEITHER (a u16
// written at the caller's pointer, 4 bytes reported, the output length not
// looked at) and the serial number through METHOD_BUFFERED (at least 4
// bytes). Stands in for the driver until a machine with real boards is used.
#pragma once

#include "win32/device.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvtest
{

constexpr DWORD kIoctlGetBoardModel = 0xAFC821A3;
constexpr DWORD kIoctlGetSerialNum = 0xAFC82110;

struct FakeBoard
{
    uint16_t code = 0;
    uint32_t serial = 0;
    bool model_fails = false; // the model query fails
    bool dirty_slot = false;  // the caller's slot held 0xFFFF in its upper half
};

struct OpenRequest
{
    std::string name;
    DWORD access, share, disposition, flags;
};

class FakeBoards : public win32::DeviceProvider
{
  public:
    FakeBoards() { win32::register_device_provider(this); }
    ~FakeBoards() override { win32::unregister_device_provider(this); }

    void add(int device, FakeBoard board)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        boards_[device] = board;
    }
    void remove(int device)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        boards_.erase(device);
    }

    std::unique_ptr<win32::DeviceConnection> open(const std::string& name, DWORD access, DWORD share,
                                                  DWORD disposition, DWORD flags, DWORD* error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.push_back(name);
        const std::string prefix = "KVdev-";
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size())
        {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        char* end = nullptr;
        long device = std::strtol(name.c_str() + prefix.size(), &end, 10);
        auto it = boards_.find(static_cast<int>(device));
        if (*end || it == boards_.end())
        {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        opens_.push_back({name, access, share, disposition, flags});
        ++open_now_;
        return std::make_unique<Connection>(this, static_cast<int>(device), it->second);
    }

    std::vector<std::string> asked() const
    {
        std::lock_guard<std::mutex> l(mutex_);
        return asked_;
    }
    std::vector<OpenRequest> opens() const
    {
        std::lock_guard<std::mutex> l(mutex_);
        return opens_;
    }
    // (device, control code) in the order received.
    std::vector<std::pair<int, DWORD>> requests() const
    {
        std::lock_guard<std::mutex> l(mutex_);
        return requests_;
    }
    int open_now() const
    {
        std::lock_guard<std::mutex> l(mutex_);
        return open_now_;
    }

  private:
    class Connection : public win32::DeviceConnection
    {
      public:
        Connection(FakeBoards* owner, int device, FakeBoard board)
            : owner_(owner), device_(device), board_(board)
        {
        }

        BOOL ioctl(DWORD code, void*, DWORD, void* out, DWORD out_len, DWORD* returned, DWORD* error) override
        {
            {
                std::lock_guard<std::mutex> lock(owner_->mutex_);
                owner_->requests_.emplace_back(device_, code);
            }
            *returned = 0;
            if (code == kIoctlGetBoardModel)
            {
                if (board_.model_fails)
                {
                    *error = ERROR_GEN_FAILURE;
                    return FALSE;
                }
                if (!out)
                {
                    *error = ERROR_INVALID_PARAMETER;
                    return FALSE;
                }
                if (board_.dirty_slot && out_len >= 4)
                    std::memset(static_cast<char*>(out) + 2, 0xFF, 2);
                std::memcpy(out, &board_.code, sizeof board_.code);
                *returned = 4;
                return TRUE;
            }
            if (code == kIoctlGetSerialNum)
            {
                if (!out || out_len < 4)
                {
                    *error = ERROR_INVALID_PARAMETER;
                    return FALSE;
                }
                std::memcpy(out, &board_.serial, sizeof board_.serial);
                *returned = 4;
                return TRUE;
            }
            *error = ERROR_INVALID_FUNCTION;
            return FALSE;
        }

        void close() override
        {
            std::lock_guard<std::mutex> lock(owner_->mutex_);
            --owner_->open_now_;
        }

      private:
        FakeBoards* owner_;
        int device_;
        FakeBoard board_;
    };

    mutable std::mutex mutex_;
    std::map<int, FakeBoard> boards_;
    std::vector<std::string> asked_;
    std::vector<OpenRequest> opens_;
    std::vector<std::pair<int, DWORD>> requests_;
    int open_now_ = 0;
};

} // namespace kvtest
