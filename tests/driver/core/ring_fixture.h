// Rings in plain test memory, laid out as the driver lays out its shared rings.
#pragma once

#include <gtest/gtest.h>

#include "core/Fifo.h"
#include "kernel/kernel.h"
#include "kvring.h"

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <sanitizer/asan_interface.h>
#include <string>
#include <vector>

namespace ringtest
{

// One ring whose header lies misalign bytes past the start of a cache line
// (the shared blocks keep every header FIFO_ALIGN aligned). The bytes in front
// of the header are a canary and the byte after the data area a guard, which
// no operation may change; the sanitizer sees any access to the guard.
class TestRing
{
  public:
    static constexpr size_t kLead = 64;
    static constexpr size_t kLine = 64;

    explicit TestRing(uint32_t size, size_t misalign = 4, const char16_t* name = u"pQ_DllToSys")
        : size_(size), offset_(kLead + misalign),
          mem_(
              static_cast<uint8_t*>(::operator new[](kLead + misalign + FIFO_HEADER_SIZE + size + 1, kAlign)))
    {
        std::memset(mem_.get(), kCanary, offset_);
        std::memset(mem_.get() + offset_, 0x5A, FIFO_HEADER_SIZE + size);
        *guard() = kCanary;
        ASAN_POISON_MEMORY_REGION(guard(), 1);
        FIFO_InitShared(&ctl_, header(), size, name);
    }
    ~TestRing() { ASAN_UNPOISON_MEMORY_REGION(guard(), 1); }
    TestRing(const TestRing&) = delete;
    TestRing& operator=(const TestRing&) = delete;

    PFIFO header() { return reinterpret_cast<PFIFO>(mem_.get() + offset_); }
    uint8_t* data() { return KvRing_Data(header()); }
    PFIFO_CTRL ctl() { return &ctl_; }
    uint32_t size() const { return size_; }

    void set(uint32_t w, uint32_t r)
    {
        KvRing_StoreWrite(header(), w);
        KvRing_StoreRead(header(), r);
    }
    uint32_t w() { return KvRing_LoadWrite(header()); }
    uint32_t r() { return KvRing_LoadRead(header()); }

    // The canary in front of the header and the guard after the data area.
    bool canary_intact()
    {
        for (size_t i = 0; i < offset_; ++i)
            if (mem_[i] != kCanary)
                return false;
        ASAN_UNPOISON_MEMORY_REGION(guard(), 1);
        const bool guardKept = *guard() == kCanary;
        ASAN_POISON_MEMORY_REGION(guard(), 1);
        return guardKept;
    }

  private:
    uint8_t* guard() { return mem_.get() + offset_ + FIFO_HEADER_SIZE + size_; }

    static constexpr uint8_t kCanary = 0xC3;
    uint32_t size_;
    size_t offset_;
    struct Free
    {
        void operator()(uint8_t* p) const { ::operator delete[](p, kAlign); }
    };
    static constexpr std::align_val_t kAlign{kLine};
    std::unique_ptr<uint8_t[], Free> mem_;
    FIFO_CTRL ctl_{};
};

// The bound of a live test's loops. It only ends a test that no longer makes
// progress, with a message; it never judges speed.
class Deadline
{
  public:
    Deadline() : end_(std::chrono::steady_clock::now() + std::chrono::minutes(2)) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

  private:
    std::chrono::steady_clock::time_point end_;
};

// A whole item: head and payload.
inline std::vector<uint8_t> Item(uint8_t code, uint16_t para, const std::vector<uint8_t>& payload = {})
{
    const uint16_t len = uint16_t(payload.size());
    std::vector<uint8_t> v = {code, uint8_t(para), uint8_t(para >> 8), uint8_t(len), uint8_t(len >> 8)};
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

inline std::vector<uint8_t> Bytes(size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(first + i);
    return v;
}

// A kernel of its own for each test, with an empty debug log.
class KernelTest : public ::testing::Test
{
  protected:
    KernelTest() : scope_(kernel_) {}
    std::vector<std::string> log() { return kernel::debug_log(kernel_); }
    size_t log_count(const std::string& needle)
    {
        size_t n = 0;
        for (const auto& e : log())
            if (e.find(needle) != std::string::npos)
                ++n;
        return n;
    }

    kernel::Kernel kernel_;
    kernel::Kernel::Scope scope_;
};

} // namespace ringtest
