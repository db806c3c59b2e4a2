// Ring throughput between two threads beside a reference single-producer
// single-consumer queue (Boost.Lockfree spsc_queue of bytes with the same
// capacity) moving the same chunks in the same run, memcpy bandwidth of the
// chunk sizes for scale, and messages per second through a message ring.
//
// Byte rings carry play data: the library appends each chunk through its
// producer's copy of the read index, the driver takes whatever is there with
// one FIFO_Read of up to the whole ring. The reference queue pushes the same
// whole chunks and pops in the same batches. Each round moves kVolume bytes
// through the ring, the queue, the queue again and the ring again (the next
// round starts with the queue), on the same two threads, so that both see the
// same processors and the same load on the machine. On a busy machine a
// transfer now and then loses one of its threads' processor for a while and
// runs several times slower, whichever side it belongs to: a round compares
// the faster transfer of each side. A case reports the median throughput of
// each over its transfers and the median of the rounds' ratios.
//
// Nothing the two threads touch shares a cache line with anything else: the
// ring, the queue, the flags, the producer's chunk and the consumer's batch
// buffer each have lines of their own (kLine, two lines, as the adjacent-line
// prefetcher pairs them), and each thread keeps its working state on its own
// stack.
#include "core/Fifo.h"
#include "kernel/kernel.h"
#include "kvring.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{

constexpr size_t kLine = 128;

constexpr size_t LinesFor(size_t n)
{
    return (n + kLine - 1) / kLine * kLine;
}

// n bytes, zeroed, on lines of their own.
class Block
{
  public:
    explicit Block(size_t n)
        : p_(static_cast<uint8_t*>(::operator new[](LinesFor(n), std::align_val_t(kLine))))
    {
        std::memset(p_, 0, LinesFor(n));
    }
    ~Block() { ::operator delete[](p_, std::align_val_t(kLine)); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* get() const { return p_; }

  private:
    uint8_t* p_;
};

using Clock = std::chrono::steady_clock;

// Rings of 8001 bytes (a play buffer of 8000).
constexpr uint32_t kRingSize = 8001;
// The most a byte ring holds, and the batch the consumers take at once.
constexpr uint32_t kBatch = kRingSize - 1;
constexpr uint64_t kVolume = 4u << 20;
constexpr int kRounds = 31;

// A thread that finds nothing to do spins a while, then gives up its time
// slice: on a busy machine the other side may be waiting for the processor.
class Backoff
{
  public:
    void idle()
    {
        __builtin_ia32_pause();
        if (++spins_ >= 64)
        {
            spins_ = 0;
            std::this_thread::yield();
        }
    }
    void busy() { spins_ = 0; }

  private:
    unsigned spins_ = 0;
};

// A ring laid out as the shared blocks lay them out, its header `placement`
// bytes into a line. Producer side: the library; consumer side: the driver.
class alignas(kLine) ProjectRing
{
  public:
    explicit ProjectRing(size_t placement) : mem_(placement + FIFO_HEADER_SIZE + kRingSize)
    {
        FIFO_InitShared(&ctl_, reinterpret_cast<PFIFO>(mem_.get() + placement), kRingSize, u"VQDllToSys0");
    }
    PFIFO_CTRL ctl() { return &ctl_; }

    class Producer
    {
      public:
        explicit Producer(ProjectRing& r) : hdr_(r.ctl_.pFifo) { KvRing_InitProducer(&copy_); }
        bool push(const uint8_t* chunk, uint32_t n)
        {
            return KvRing_ProducerAppend(hdr_, kRingSize, &copy_, n, chunk) == KVRING_OK;
        }

      private:
        PFIFO hdr_;
        KVRING_PRODUCER copy_;
    };

    class Consumer
    {
      public:
        explicit Consumer(ProjectRing& r) : ctl_(&r.ctl_) {}
        uint32_t pop(uint8_t* buf) { return FIFO_Read(ctl_, buf, kBatch); }

      private:
        PFIFO_CTRL ctl_;
    };

  private:
    FIFO_CTRL ctl_{};
    Block mem_;
};

// The reference: the same capacity in bytes, whole chunks pushed, batches popped.
class alignas(kLine) ReferenceQueue
{
    using Queue = boost::lockfree::spsc_queue<uint8_t>;

  public:
    explicit ReferenceQueue(size_t) : q_(kBatch) {}

    class Producer
    {
      public:
        explicit Producer(ReferenceQueue& r) : q_(&r.q_) {}
        bool push(const uint8_t* chunk, uint32_t n)
        {
            if (q_->write_available() < n)
                return false;
            q_->push(chunk, n);
            return true;
        }

      private:
        Queue* q_;
    };

    class Consumer
    {
      public:
        explicit Consumer(ReferenceQueue& r) : q_(&r.q_) {}
        uint32_t pop(uint8_t* buf) { return uint32_t(q_->pop(buf, kBatch)); }

      private:
        Queue* q_;
    };

  private:
    Queue q_;
};

// The consumer's thread, kept for a whole case: it runs one job at a time.
class Worker
{
  public:
    explicit Worker(kernel::Kernel& k)
        : t_(
              [this, &k]
              {
                  kernel::Kernel::Scope scope(k);
                  loop();
              })
    {
    }
    ~Worker()
    {
        post(nullptr, nullptr);
        t_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // fn(arg) runs on the worker; post again only after wait().
    void post(void (*fn)(void*), void* arg)
    {
        slot_.fn = fn;
        slot_.arg = arg;
        slot_.posted.store(true, std::memory_order_release);
    }
    void wait()
    {
        Backoff b;
        while (slot_.posted.load(std::memory_order_acquire))
            b.idle();
    }

  private:
    void loop()
    {
        Backoff b;
        for (;;)
        {
            while (!slot_.posted.load(std::memory_order_acquire))
                b.idle();
            if (slot_.fn == nullptr)
                return;
            slot_.fn(slot_.arg);
            slot_.posted.store(false, std::memory_order_release);
        }
    }

    struct alignas(kLine) Slot
    {
        std::atomic<bool> posted{false};
        void (*fn)(void*) = nullptr;
        void* arg = nullptr;
    } slot_;
    std::thread t_;
};

// One transfer's consumer side, and its start and end, touched only before
// and after the transfer.
template <class Q> struct alignas(kLine) Transfer
{
    Q* q;
    uint8_t* buf;
    uint64_t total;
    std::atomic<bool> ready{false}; // the consumer is waiting
    std::atomic<bool> go{false};
    Clock::time_point end; // the consumer has taken everything

    static void Consume(void* arg)
    {
        Transfer* t = static_cast<Transfer*>(arg);
        typename Q::Consumer c(*t->q);
        uint8_t* const buf = t->buf;
        const uint64_t total = t->total;
        Backoff b;
        t->ready.store(true, std::memory_order_release);
        while (!t->go.load(std::memory_order_acquire))
            b.idle();
        for (uint64_t got = 0; got < total;)
        {
            const uint32_t m = c.pop(buf);
            got += m;
            if (m)
                b.busy();
            else
                b.idle();
        }
        t->end = Clock::now();
    }
};

// Bytes per second of kVolume bytes in chunks of `chunk`, produced here and
// consumed on the worker.
template <class Q> double Move(Worker& worker, uint32_t chunk, size_t placement)
{
    const auto q = std::make_unique<Q>(placement);
    Block src(chunk), dst(kBatch);
    std::memset(src.get(), 7, chunk);
    const uint64_t chunks = kVolume / chunk;
    const auto t = std::make_unique<Transfer<Q>>();
    t->q = q.get();
    t->buf = dst.get();
    t->total = chunks * chunk;
    worker.post(&Transfer<Q>::Consume, t.get());

    typename Q::Producer p(*q);
    const uint8_t* const s = src.get();
    Backoff b;
    while (!t->ready.load(std::memory_order_acquire))
        b.idle();
    const auto start = Clock::now();
    t->go.store(true, std::memory_order_release);
    for (uint64_t i = 0; i < chunks; ++i)
    {
        while (!p.push(s, chunk))
            b.idle();
        b.busy();
    }
    worker.wait();
    return double(t->total) / std::chrono::duration<double>(t->end - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Args: chunk bytes, header placement in its line (4: both indexes in one
// line; 16: the read index starts the next line).
void BM_ByteRingVsSpscQueue(benchmark::State& state)
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope(k);
    const uint32_t chunk = uint32_t(state.range(0));
    const size_t placement = size_t(state.range(1));
    Worker worker(k);
    std::vector<double> ring, ref, ratio;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            // The faster of each side's two transfers: a transfer that lost
            // its processor for a while says nothing of either side.
            double ring_best = 0, ref_best = 0;
            for (int leg = 0; leg < 4; ++leg)
            {
                // ABBA, then BAAB.
                if (((leg == 0 || leg == 3) ? 0 : 1) == (round & 1))
                {
                    const double a = Move<ProjectRing>(worker, chunk, placement);
                    ring.push_back(a);
                    ring_best = std::max(ring_best, a);
                }
                else
                {
                    const double b = Move<ReferenceQueue>(worker, chunk, placement);
                    ref.push_back(b);
                    ref_best = std::max(ref_best, b);
                }
            }
            ratio.push_back(ring_best / ref_best);
        }
    state.counters["ring_MBps"] = Median(ring) / 1e6;
    state.counters["spsc_queue_MBps"] = Median(ref) / 1e6;
    state.counters["ratio"] = Median(ratio);
}
BENCHMARK(BM_ByteRingVsSpscQueue)->ArgsProduct({{32, 160, 1024}, {4, 16}})->Iterations(1)->UseRealTime();

void BM_MemcpyChunk(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    Block src(kRingSize), dst(kRingSize);
    std::memset(src.get(), 1, kRingSize);
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + chunk > kRingSize)
            pos = 0;
        std::memcpy(dst.get() + pos, src.get() + pos, chunk);
        benchmark::DoNotOptimize(dst.get());
        pos += chunk;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk));
}
BENCHMARK(BM_MemcpyChunk)->Arg(32)->Arg(160)->Arg(1024);

struct alignas(kLine) Flag
{
    std::atomic<bool> set{false};
};

// The library appends commands of the given payload, the driver takes them
// with bounded passes.
void BM_MessageRing(benchmark::State& state)
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope(k);
    const uint32_t n = FIFO_ITEM_HEAD_SIZE + uint32_t(state.range(0));
    const auto ring = std::make_unique<ProjectRing>(FIFO_ALIGN);
    const auto stop = std::make_unique<Flag>();
    PFIFO_CTRL ctl = ring->ctl();
    std::thread driver(
        [k = &k, ctl, stop = stop.get()]
        {
            kernel::Kernel::Scope s(*k);
            FIFO_PASS pass;
            Backoff b;
            while (!stop->set.load(std::memory_order_relaxed))
            {
                if (!FIFO_PassBegin(ctl, &pass))
                {
                    b.idle();
                    continue;
                }
                b.busy();
                while (FIFO_PassNext(ctl, &pass, nullptr))
                    FIFO_PassRemove(ctl, &pass);
            }
        });
    Block item(n);
    const uint16_t len = uint16_t(n - FIFO_ITEM_HEAD_SIZE);
    std::memcpy(item.get() + 3, &len, 2);
    item.get()[0] = 3;
    const uint8_t* const it = item.get();
    PFIFO hdr = ctl->pFifo;
    Backoff b;
    for (auto _ : state)
    {
        while (KvRing_AppendMsg(hdr, kRingSize, n, it) != KVRING_OK)
            b.idle();
        b.busy();
    }
    stop->set.store(true, std::memory_order_relaxed);
    driver.join();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MessageRing)->Arg(0)->Arg(16)->Arg(128)->UseRealTime();

} // namespace
