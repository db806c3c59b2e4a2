// Bytes per second through a byte ring and messages per second through a
// message ring, the driver's operations on one thread and the user-side ones
// on the other, beside memcpy bandwidth of the same chunk size: the ratio of
// the ring's bytes_per_second to memcpy's is the share of the copying limit.
#include "core/Fifo.h"
#include "kernel/kernel.h"
#include "kvring.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

struct Ring
{
    explicit Ring(uint32_t size, size_t misalign)
        : mem(static_cast<uint8_t*>(::operator new[](64 + misalign + FIFO_HEADER_SIZE + size, std::align_val_t(64)))),
          size(size)
    {
        hdr = reinterpret_cast<PFIFO>(mem + 64 + misalign);
        FIFO_InitShared(&ctl, hdr, size, u"bench");
    }
    ~Ring() { ::operator delete[](mem, std::align_val_t(64)); }
    uint8_t* mem;
    uint32_t size;
    PFIFO hdr;
    FIFO_CTRL ctl{};
};

// Rings of 8001 bytes (a play buffer of 8000), header 3 bytes into a line.
constexpr uint32_t kRingSize = 8001;

void BM_MemcpyChunk(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    std::vector<uint8_t> src(kRingSize, 1), dst(kRingSize);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + chunk > kRingSize)
            pos = 0;
        std::memcpy(dst.data() + pos, src.data() + pos, chunk);
        benchmark::DoNotOptimize(dst.data());
        pos += chunk;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk));
}
BENCHMARK(BM_MemcpyChunk)->Arg(32)->Arg(160)->Arg(1024);

// The driver appends (record data), a user-side thread reads.
void BM_ByteRing(benchmark::State& state)
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope(k);
    const uint32_t chunk = uint32_t(state.range(0));
    Ring ring(kRingSize, FIFO_ALIGN); // placed as the shared blocks place ring headers
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<uint8_t> buf(chunk);
        uint32_t m;
        while (!stop.load(std::memory_order_relaxed))
            KvRing_Read(ring.hdr, ring.size, buf.data(), chunk, &m);
    });
    std::vector<uint8_t> src(chunk, 7);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        while (FIFO_QueryFreeBytes(&ring.ctl) < chunk)
        {
        }
        FIFO_Append(&ring.ctl, chunk, src.data());
        bytes += chunk;
    }
    stop = true;
    reader.join();
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ByteRing)->Arg(32)->Arg(160)->Arg(1024)->UseRealTime();

// The library appends commands of the given payload, the driver takes them
// with a bounded pass.
void BM_MessageRing(benchmark::State& state)
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope(k);
    const uint32_t n = FIFO_ITEM_HEAD_SIZE + uint32_t(state.range(0));
    Ring ring(kRingSize, FIFO_ALIGN); // placed as the shared blocks place ring headers
    std::atomic<bool> stop{false};
    std::atomic<int64_t> taken{0};
    std::thread driver([&] {
        kernel::Kernel::Scope s(k);
        FIFO_PASS pass;
        while (!stop.load(std::memory_order_relaxed))
            if (FIFO_PassBegin(&ring.ctl, &pass))
                while (FIFO_PassNext(&ring.ctl, &pass, nullptr))
                {
                    FIFO_PassRemove(&ring.ctl, &pass);
                    taken.fetch_add(1, std::memory_order_relaxed);
                }
    });
    std::vector<uint8_t> item(n, 0);
    const uint16_t len = uint16_t(n - FIFO_ITEM_HEAD_SIZE);
    std::memcpy(&item[3], &len, 2);
    item[0] = 3;
    for (auto _ : state)
        while (KvRing_AppendMsg(ring.hdr, ring.size, n, item.data()) != KVRING_OK)
        {
        }
    stop = true;
    driver.join();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MessageRing)->Arg(0)->Arg(16)->Arg(128)->UseRealTime();

} // namespace
