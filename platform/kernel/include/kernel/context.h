// The kernel layer's per-machine state and the checked-rule failure path.
//
// One Kernel object stands for the kernel of one simulated machine. Each part
// of the kernel layer (pool, registry, DPC queue, ...) keeps its own state in a
// struct of its own, reached with state<T>(); the struct is created on first use
// and destroyed with the Kernel, in the reverse order of creation. A state
// struct may define `void shutdown(Kernel&)`, called before any state is
// destroyed (the pool reports leaks there).
//
// Kernel routines act on the current kernel of the calling thread: the one
// entered with Kernel::Scope, else the one most recently made the process
// default (the first Kernel created becomes the default).
#pragma once

#include "kernel/bus.h"
#include "kernel/clock.h"
#include "kernel/types.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kernel
{

// Reports a broken kernel rule ("kernel rule broken: <text>") on stderr and
// aborts the process. Tests catch it with death tests.
[[noreturn]] void rule_violation(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A thread that serves requests in turn (the machine host's) may ask to be
// told once, before it next blocks in a real wait of the kernel layer (an
// event or a request's completion waited for, a delay that really sleeps,
// another request or deferred routine waited for), so that it can give its
// other work to another thread first. The hook is the calling thread's own;
// null removes it. before_block runs and removes it; the kernel layer calls it
// before each such wait, and other blocking code of the thread may too.
using BlockHook = void (*)(void* context);
void on_next_block(BlockHook hook, void* context);
void before_block();

class Kernel
{
  public:
    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    Clock& clock() { return clock_; }

    // The bus that register accesses and DMA registrations are routed to.
    void set_bus(PhysicalBus* bus) { bus_ = bus; }
    PhysicalBus* bus() const { return bus_; }

    // Runs every connected interrupt routine of the vector in connection order
    // at its device IRQL, holding its interrupt lock, until one claims it.
    // Returns TRUE when one claimed it. (Implemented with the interrupt objects.)
    bool deliver_interrupt(ULONG vector);
    // Runs the queued deferred routines at DISPATCH_LEVEL until none is left.
    void run_dpcs();

    // Per-part state, created on first use. Each part's struct has a fixed
    // index, so that a state that exists is found without a lock or a search.
    template <class T> T& state()
    {
        const size_t index = state_index<T>();
        if (void* p = fast_[index].load(std::memory_order_acquire))
            return *static_cast<T*>(p);
        return make_state<T>(index);
    }

    // Calls the shutdown hooks of every state (once); the destructor does it too.
    void shutdown();

  private:
    template <class T> [[gnu::noinline]] T& make_state(size_t index)
    {
        std::lock_guard<std::recursive_mutex> g(state_mutex_);
        for (auto& s : states_)
            if (s.index == index)
                return *static_cast<T*>(s.ptr.get());
        T* obj = new T();
        Slot slot{index, std::unique_ptr<void, void (*)(void*)>(obj, &destroy<T>), &shutdown_of<T>};
        states_.push_back(std::move(slot));
        fast_[index].store(obj, std::memory_order_release);
        return *obj;
    }

  public:
    // The current kernel of the calling thread.
    static Kernel& current();
    static Kernel* current_or_null();
    void make_default();

    // Makes k the current kernel of this thread for the scope's life.
    class Scope
    {
      public:
        explicit Scope(Kernel& k);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Kernel* prev_;
    };

  private:
    static constexpr size_t kMaxStates = 64;
    // A fresh index for each part's struct (fatal past kMaxStates).
    static size_t next_state_index();
    template <class T> static size_t state_index()
    {
        static const size_t index = next_state_index();
        return index;
    }
    template <class T> static void destroy(void* p) { delete static_cast<T*>(p); }
    template <class T, class = void> struct has_shutdown
    {
        static void call(void*, Kernel&) {}
    };
    template <class T>
    struct has_shutdown<T, std::void_t<decltype(std::declval<T&>().shutdown(std::declval<Kernel&>()))>>
    {
        static void call(void* p, Kernel& k) { static_cast<T*>(p)->shutdown(k); }
    };
    template <class T> static void shutdown_of(void* p, Kernel& k) { has_shutdown<T>::call(p, k); }

    struct Slot
    {
        size_t index;
        std::unique_ptr<void, void (*)(void*)> ptr;
        void (*shutdown)(void*, Kernel&);
    };

    Clock clock_;
    PhysicalBus* bus_ = nullptr;
    std::recursive_mutex state_mutex_;
    std::vector<Slot> states_;
    std::array<std::atomic<void*>, kMaxStates> fast_{};
    bool shut_down_ = false;
};

} // namespace kernel
