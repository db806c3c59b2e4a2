// KvdChl_: the channel's type and state as the driver reports them. Call
// control of the digital spans (SS7, ISDN, SS1 call set-up) is not served
// by this library: those calls fail with a text that says so.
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

    int KvdChl_GetCallDir(int nCh, int* pnDir)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (!pnDir)
            return Fail(kErrArgument, "the direction is missing");
        // The library places no calls: a channel has no direction of its own.
        *pnDir = -1;
        return 0;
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

namespace
{

// A number getter: the library places and takes no calls, so a channel
// never has a number.
int NoNumber(int nCh, char* szNumber)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!ChannelOf(nCh))
        return -1;
    if (!szNumber)
        return Fail(kErrArgument, "the number buffer is missing");
    szNumber[0] = 0;
    return 0;
}

} // namespace

extern "C"
{

    int KvdChl_CallerNumberGet(int nCh, char* szNumber)
    {
        return NoNumber(nCh, szNumber);
    }

    int KvdChl_CalleeNumberGet(int nCh, char* szNumber)
    {
        return NoNumber(nCh, szNumber);
    }

    int KvdChl_GetRxOriginalNumber(int nCh, char* szNumber)
    {
        return NoNumber(nCh, szNumber);
    }

    int KvdChl_GetRxOriginalNumLen(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return ChannelOf(nCh) ? 0 : -1;
    }
}
