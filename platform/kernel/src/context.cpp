#include "kernel/context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kernel
{

namespace
{
thread_local Kernel* t_current = nullptr;
std::atomic<Kernel*> g_default{nullptr};
thread_local BlockHook t_block_hook = nullptr;
thread_local void* t_block_context = nullptr;
} // namespace

void on_next_block(BlockHook hook, void* context)
{
    t_block_hook = hook;
    t_block_context = hook ? context : nullptr;
}

void before_block()
{
    BlockHook hook = t_block_hook;
    void* context = t_block_context;
    t_block_hook = nullptr;
    t_block_context = nullptr;
    if (hook)
        hook(context);
}

void rule_violation(const char* fmt, ...)
{
    std::fprintf(stderr, "kernel rule broken: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
}

Kernel::Kernel()
{
    Kernel* expected = nullptr;
    g_default.compare_exchange_strong(expected, this);
}

size_t Kernel::next_state_index()
{
    static std::atomic<size_t> next{0};
    size_t index = next++;
    if (index >= kMaxStates)
        rule_violation("more than %zu parts of the kernel layer keep a state", kMaxStates);
    return index;
}

Kernel::~Kernel()
{
    shutdown();
    while (!states_.empty())
    {
        fast_[states_.back().index].store(nullptr, std::memory_order_release);
        states_.pop_back();
    }
    Kernel* self = this;
    g_default.compare_exchange_strong(self, nullptr);
    if (t_current == this)
        t_current = nullptr;
}

void Kernel::shutdown()
{
    if (shut_down_)
        return;
    shut_down_ = true;
    Scope scope(*this);
    for (size_t i = states_.size(); i-- > 0;)
        states_[i].shutdown(states_[i].ptr.get(), *this);
}

Kernel* Kernel::current_or_null()
{
    return t_current ? t_current : g_default.load();
}

Kernel& Kernel::current()
{
    Kernel* k = current_or_null();
    if (!k)
        rule_violation("no kernel is current on this thread (create a kernel::Kernel first)");
    return *k;
}

void Kernel::make_default()
{
    g_default.store(this);
}

Kernel::Scope::Scope(Kernel& k) : prev_(t_current)
{
    t_current = &k;
}
Kernel::Scope::~Scope()
{
    t_current = prev_;
}

} // namespace kernel
