// The events the library queues for KvdEvt_ and hands to the target the
// event mode names.
#pragma once

#include "kvkern.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace kvkern::lib
{

struct Event
{
    int code;
    uint32_t channel;
    uint32_t value;
};

// With g_mutex held: moves the queued events that the filter lets through
// into *events with the mode to hand them to; none without a mode set.
void TakeEvents(std::vector<Event>* events, KVD_EVT_MODE* mode);
// With g_mutex held: drops the queued events of that code, channel and value.
void DropEvents(int code, uint32_t channel, uint32_t value);

// Held while events are handed to the target (taken before g_mutex by a
// call that must know no event of its own is on its way).
extern std::mutex g_deliverMutex;

} // namespace kvkern::lib
