// KvdTrk_: the spans as kvcfg.ini sets them up and their line status as the
// driver reports it.
#include "library.h"

#include "kvdllcmd.h"

using namespace kvkern::lib;

namespace
{

Span* SpanOf(int nPcm)
{
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    if (nPcm < 0 || nPcm >= int(Spans().size()))
        return Fail(kErrArgument, "span " + std::to_string(nPcm) + " is not a span of the boards"), nullptr;
    return &Spans()[size_t(nPcm)];
}

} // namespace

extern "C"
{

    int KvdTrk_GetPcmInfo(int nPcm, KVD_PCM_INFO* pInfo)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Span* s = SpanOf(nPcm);
        if (!s)
            return -1;
        if (!pInfo)
            return Fail(kErrArgument, "the span information record is missing");
        *pInfo = KVD_PCM_INFO{};
        pInfo->nSignalling = s->settings.ssx;
        pInfo->nBoard = s->board;
        pInfo->nBoardPcm = s->boardPcm;
        pInfo->nSlotMode = s->settings.slotMode;
        pInfo->nSignallingSlot = s->settings.signalingTs;
        pInfo->nRcvGain = s->settings.rcvGain;
        // The two values of AutoCallInTimeSlot.
        pInfo->nAutoConnect = s->settings.callInTs[0];
        pInfo->nCallDir = s->settings.callInTs[1];
        return 0;
    }

    int KvdTrk_GetPcmLinkStatus(int nPcm)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Span* s = SpanOf(nPcm);
        return s ? s->status & 0xFFFF : -1;
    }

    int KvdTrk_SetPcmLoopBack(int nPcm, int bOn)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Span* s = SpanOf(nPcm);
        if (!s)
            return -1;
        const uint8_t on = bOn ? 1 : 0;
        return SendBoardCommand(s->board, DLLCMD_SETPCMLOOPBACK, uint16_t(s->boardPcm), &on, 1) ? 0 : -1;
    }
}
