// KvdChl_: the channel's type and state as the driver and the signalling
// report them (the call control is in calls.cpp).
#include "library.h"

using namespace kvkern::lib;

extern "C"
{

    int KvdChl_GetState(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        return c ? c->state : -1;
    }

    int KvdChl_GetType(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        return c ? c->type : -1;
    }

    int KvdChl_GetStateDuration(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->since).count();
        return ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
    }
}
