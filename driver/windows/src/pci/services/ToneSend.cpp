// Tone send of the host-port and DSP5502 channels.
#include "services/ToneSend.h"

#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/HdcCtrlWords.h"
#include "services/BargeIn.h"
#include "services/ServiceCores.h"

namespace
{

// Entries of the channel's tone table.
constexpr USHORT kToneEntries = 16;

ULONG Now(PCHANNEL pCh)
{
    return *pCh->pdwIntCount;
}

// Whether the period that began at dwStartTick has lasted wTicks ticks
// (modulo 2^32, so that a wrapping count does not lengthen it).
BOOLEAN Elapsed(PCHANNEL pCh, USHORT wTicks)
{
    return ULONG(Now(pCh) - pCh->ToneSend.dwStartTick) >= wTicks;
}

const TONE_DESC* ToneEntry(PCHANNEL pCh, USHORT wIndex)
{
    return static_cast<const TONE_DESC*>(pCh->pToneTable) + wIndex;
}

VOID PostEnd(PCHANNEL pCh, UCHAR ucCode)
{
    (void)ISR_SendChMsgToDll(pCh, ucCode, 0, nullptr);
}

} // namespace

VOID ISR_ToneSendHandler(PCHANNEL pCh, USHORT wEvent, USHORT wIndex)
{
    TONE_SEND& t = pCh->ToneSend;
    switch (wEvent)
    {
    case TONE_SEND_EVENT_START:
    {
        if (pCh->ucToneSendState != 0 || wIndex >= kToneEntries)
            return;
        const TONE_DESC* e = ToneEntry(pCh, wIndex);
        ISR_ScheduleChAction(pCh, 1, 0);
        io_ToneOn(pCh, t.wToneSendPara, e->wFreq1, e->wFreq2);
        t.dwStartTick = Now(pCh);
        pCh->ucToneSendState = 1;
        BIHandlerClear(pCh);
        return;
    }
    case TONE_SEND_EVENT_TICK:
        if (pCh->ucToneSendState == 1 && Elapsed(pCh, t.wToneOnTicks))
        {
            io_ClearToneCmd(pCh);
            t.dwStartTick = Now(pCh);
            pCh->ucToneSendState = 2;
            UpdateDetectMode(pCh);
        }
        else if (pCh->ucToneSendState == 2 && Elapsed(pCh, t.wToneOffTicks))
        {
            PostEnd(pCh, SYS_SENDTONE_END);
            ISR_ScheduleChAction(pCh, UCHAR(pCh->ucPlayState != 0 ? 0 : 2), 0);
            pCh->ucToneSendState = 0;
            UpdateDetectMode(pCh);
        }
        return;
    case TONE_SEND_EVENT_STOP:
        if (pCh->ucToneSendState == 1)
            io_ClearToneCmd(pCh);
        pCh->ucToneSendState = 0;
        UpdateDetectMode(pCh);
        PostEnd(pCh, SYS_SENDTONE_STOP);
        return;
    default:
        return;
    }
}

VOID ISR_HDCToneSendHandler(PCHANNEL pCh, USHORT wEvent, USHORT wIndex)
{
    TONE_SEND& t = pCh->ToneSend;
    if (wEvent == TONE_SEND_EVENT_START)
    {
        if (pCh->ucToneSendState != 0 || wIndex >= kToneEntries)
            return;
        const TONE_DESC* e = ToneEntry(pCh, wIndex);
        io_HDCToneOn(pCh, e->wLevel, e->wFreq1, e->wFreq2);
        t.dwStartTick = Now(pCh);
        pCh->ucToneSendState = 1;
        BIHandlerClear(pCh);
    }
    else if (wEvent == TONE_SEND_EVENT_TICK)
    {
        if (pCh->ucToneSendState == 1 && Elapsed(pCh, t.wToneOnTicks))
        {
            io_HDCToneOff(pCh);
            t.dwStartTick = Now(pCh);
            pCh->ucToneSendState = 2;
            UpdateDetectMode(pCh);
        }
        else if (pCh->ucToneSendState == 2 && Elapsed(pCh, t.wToneOffTicks))
        {
            PostEnd(pCh, SYS_SENDTONE_END);
            pCh->ucToneSendState = 0;
            UpdateDetectMode(pCh);
        }
    }
}
