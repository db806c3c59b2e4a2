// KvdSys_StartTimer and KvdSys_StopTimer: each expiry is event
// KVD_EVT_TIMEOUT of the library itself, with the timer's identifier.
#include "timers.h"

#include "events.h"
#include "library.h"

#include <algorithm>

namespace kvkern::lib
{
namespace
{

struct Timer
{
    int id;
    Clock::duration period; // zero: one-shot
    Clock::time_point due;
    Clock::duration length;
};

std::vector<Timer> g_timers;
int g_nextId = 1;

} // namespace

void RunTimers()
{
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < g_timers.size();)
    {
        Timer& t = g_timers[i];
        if (t.due > now)
        {
            ++i;
            continue;
        }
        QueueEvent(KVD_EVT_TIMEOUT, KVD_EVT_NO_CHANNEL, uint32_t(t.id));
        if (t.period == Clock::duration::zero())
        {
            g_timers.erase(g_timers.begin() + long(i));
            continue;
        }
        // A late pass does not pile up expiries: the next one is a period
        // after now at the latest.
        t.due = std::max(t.due + t.period, now);
        ++i;
    }
}

void ClearTimers()
{
    g_timers.clear();
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    int KvdSys_StartTimer(int nMs, int bPeriodic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (nMs < 1)
            return Fail(kErrArgument, "a timer of " + std::to_string(nMs) + " ms is not a timer");
        const Clock::duration length = std::chrono::milliseconds(nMs);
        const int id = g_nextId;
        g_nextId = g_nextId == 0x7FFFFFFF ? 1 : g_nextId + 1;
        g_timers.push_back(
            Timer{id, bPeriodic ? length : Clock::duration::zero(), Clock::now() + length, length});
        return id;
    }

    int KvdSys_StopTimer(int nId)
    {
        // No expiry of the timer is on its way to the target once this returns.
        std::lock_guard<std::mutex> delivering(g_deliverMutex);
        std::lock_guard<std::mutex> lock(g_mutex);
        DropEvents(KVD_EVT_TIMEOUT, KVD_EVT_NO_CHANNEL, uint32_t(nId));
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (std::erase_if(g_timers, [nId](const Timer& t) { return t.id == nId; }) == 0)
            return Fail(kErrArgument, "timer " + std::to_string(nId) + " does not run");
        return 0;
    }
}
