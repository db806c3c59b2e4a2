// KvdEvt_: the event mode and filter, the event queue and the channel state
// changes that make events.
#include "events.h"

#include "library.h"

#include <map>
#include <utility>

namespace kvkern::lib
{
namespace
{

bool g_modeSet = false;
KVD_EVT_MODE g_mode{};
bool g_codeOn[KVD_EVT_CODES] = {true, true, true, true, true, true, true, true, true, true,
                                true, true, true, true, true, true, true, true, true, true};
std::map<std::pair<int, uint32_t>, bool> g_channelOn; // a channel's own setting of a code
std::vector<Event> g_queue;

bool Passes(int code, uint32_t channel)
{
    if (code < 0 || code >= KVD_EVT_CODES)
        return true;
    const auto it = g_channelOn.find({code, channel});
    return it != g_channelOn.end() ? it->second : g_codeOn[code];
}

} // namespace

void QueueEvent(int code, uint32_t channel, uint32_t value)
{
    if (g_modeSet && Passes(code, channel))
        g_queue.push_back(Event{code, channel, value});
}

void SetState(Channel* c, uint32_t ch, int state)
{
    if (c->state == state)
        return;
    c->state = state;
    c->since = Clock::now();
    QueueEvent(KVD_EVT_CHSTAT_CHG, ch, uint32_t(state));
}

std::mutex g_deliverMutex;

void DropEvents(int code, uint32_t channel, uint32_t value)
{
    std::erase_if(g_queue,
                  [&](const Event& e) { return e.code == code && e.channel == channel && e.value == value; });
}

void TakeEvents(std::vector<Event>* events, KVD_EVT_MODE* mode)
{
    if (!g_modeSet)
    {
        g_queue.clear();
        return;
    }
    events->swap(g_queue);
    g_queue.clear();
    *mode = g_mode;
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    int KvdEvt_ModeSet(const KVD_EVT_MODE* pMode)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!pMode)
            return Fail(kErrArgument, "the event mode is missing");
        if (pMode->nMode != KVD_EVT_MODE_POST)
            return Fail(kErrArgument, "event mode " + std::to_string(pMode->nMode) + " is not known");
        if (!pMode->pfnPost)
            return Fail(kErrArgument, "the event mode has no routine to post the events to");
        g_mode = *pMode;
        g_modeSet = true;
        return 0;
    }

    int KvdEvt_FilterSet(int nCode, int nCh, int bOn)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (nCode != KVD_EVT_ALL_CODES && (nCode < 0 || nCode >= KVD_EVT_CODES))
            return Fail(kErrArgument, "event code " + std::to_string(nCode) + " is not known");
        if (nCh != KVD_EVT_ALL_CHANNELS && nCh < 0)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " is not a channel");
        for (int c = 0; c < KVD_EVT_CODES; ++c)
        {
            if (nCode != KVD_EVT_ALL_CODES && nCode != c)
                continue;
            if (nCh == KVD_EVT_ALL_CHANNELS)
            {
                g_codeOn[c] = bOn != 0;
                std::erase_if(g_channelOn, [c](const auto& e) { return e.first.first == c; });
            }
            else
                g_channelOn[{c, uint32_t(nCh)}] = bOn != 0;
        }
        return 0;
    }
}
