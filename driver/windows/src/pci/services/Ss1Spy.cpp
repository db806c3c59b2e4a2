// SS1 monitoring: scans, debounce, direction tracker and R2 receivers.
#include "services/Ss1Spy.h"

#include "core/Message.h"
#include "hw/Idt82p.h"
#include "hw/Mt9075.h"
#include "services/ChannelServices.h"
#include "services/IsrCore.h"
#include "services/Ss1Cas.h"
#include "services/Ss1R2.h"

namespace
{

constexpr UCHAR kCasMask = 0x0F;
constexpr UCHAR kMtRxPage = 6, kMtRxReg = 16;
constexpr ULONG kMtPairOffset = 15;
// The two directions of a link lie 30 channels apart.
constexpr ULONG kDirections = 30;
// Receive states and modes.
constexpr UCHAR kArmed = 1, kTiming = 3, kFound = 4, kOffTiming = 5;
constexpr UCHAR kModeForward = 2, kModeBackward = 3;
constexpr UCHAR kNoIndex = 255;
constexpr UCHAR kBwdLastIndex = 6;
// Detect users: bit 1 DTMF, bit 2 R2.
constexpr UCHAR kPollDtmf = 0x02, kPollR2 = 0x04;
// DTMF receive on.
constexpr USHORT kDtmfOn = 11;
// The DSP5502 detector byte shows a tone in bit 6, the host-port word in
// bit 15; the index is in bits 0-4.
constexpr USHORT kHdcTone = 0x0040, kHpiTone = 0x8000, kIndexMask = 0x1F;

PCHANNEL OtherDirection(PCHANNEL pCh)
{
    const ULONG n = pCh->wChNo;
    return Ss1Channel(pCh->pBoard, (n / kDirections) % 2 == 0 ? n + kDirections : n - kDirections);
}

UCHAR AbOf(UCHAR ucCas)
{
    return UCHAR((ucCas >> 2) & 3);
}

VOID ArmReceiver(PCHANNEL pCh, UCHAR ucMode)
{
    pCh->Ss1.ucSpyRcvR2Mode = ucMode;
    PBOARD pB = pCh->pBoard;
    if (pB->ops.SetRxR2Mode != nullptr)
        pB->ops.SetRxR2Mode(pCh, ucMode);
    pCh->Ss1.ucSpyR2State = kArmed;
    pCh->bR2RcvOn = 1;
    pCh->ucDetectUsers = UCHAR(pCh->ucDetectUsers | kPollR2);
}

VOID ToDtmf(PCHANNEL pCh)
{
    pCh->bR2RcvOn = 0;
    pCh->ucDetectUsers = UCHAR((pCh->ucDetectUsers & ~kPollR2) | kPollDtmf);
    g_IsrCalls.DtmfRcvHandler(pCh, kDtmfOn, 0);
}

VOID PostFound(PCHANNEL pCh, ULONG dwNow)
{
    const SS1_CTRL* s = &pCh->Ss1;
    const ULONG start = s->dwSpyR2StartTick, d = dwNow - start;
    const UCHAR b[10] = {UCHAR(start),       UCHAR(start >> 8),
                         UCHAR(start >> 16), UCHAR(start >> 24),
                         UCHAR(d),           UCHAR(d >> 8),
                         UCHAR(d >> 16),     UCHAR(d >> 24),
                         s->ucSpyR2Digit,    UCHAR(s->ucSpyRcvR2Mode == kModeForward ? 0 : 1)};
    ISR_SendChMsgToDll(pCh, SYS_SS1_SPY_R2FOUND, sizeof b, b);
    pCh->Ss1.ucSpyR2State = kArmed;
}

// The two monitoring receivers differ in their tone bit, their texts and
// the end of a found signal: the host-port one reports on the first tick
// without the tone, the DSP5502 one once the minimum time (from the start)
// is over, which is at once for a minimum of 0.
struct SpyForm
{
    USHORT wToneBit;
    BOOLEAN bHdc;
    const char* pszName;
};

const SpyForm kHpiForm = {kHpiTone, FALSE, "ISR_Ss1SpyRcvR2Handler"};
const SpyForm kHdcForm = {kHdcTone, TRUE, "ISR_Ss1RcvR2Handler"};

VOID TimeTone(PCHANNEL pCh, UCHAR x, ULONG dwNow, const SpyForm& f)
{
    SS1_CTRL* s = &pCh->Ss1;
    if (x != s->ucSpyR2Index)
    {
        s->ucSpyR2Index = x;
        s->dwSpyR2StartTick = dwNow;
    }
    if (dwNow - s->dwSpyR2StartTick < s->dwSpyR2MinTicks)
        return;
    const UCHAR last = s->ucSpyRcvR2Mode == kModeForward ? SS1_R2_MAP_ENTRIES - 1 : kBwdLastIndex;
    if (x > last)
        DbgPrint("fata error: %s(ch=%u): Received R2-index=%d out of range! ", f.pszName, pCh->wChNo, x);
    s->ucSpyR2Digit = pCh->pR2DigitMap != nullptr ? pCh->pR2DigitMap[x] : x;
    s->ucSpyR2Index = kNoIndex;
    s->ucSpyR2State = kFound;
    if (f.bHdc)
        DbgPrint("wDtmfMsg-SYS_SS1_SPY_R2FOUND-0000-ch=%d,dir=%d,dtcode=%d", pCh->wChNo,
                 s->ucSpyRcvR2Mode == kModeForward ? 0 : 1, s->ucSpyR2Digit);
}

VOID SpyRcvR2(PCHANNEL pCh, USHORT w, const SpyForm& f)
{
    SS1_CTRL* s = &pCh->Ss1;
    const ULONG now = pCh->pBoard->dwIntCount;
    const UCHAR x = UCHAR(w & kIndexMask);
    BOOLEAN present = (w & f.wToneBit) != 0;
    if (present && f.bHdc)
        DbgPrint("wDtmfMsg---ch=%d,dtcode=%d,filter=%d", pCh->wChNo, x, s->ucSpyRcvR2Mode);
    if (present && x >= SS1_R2_MAP_ENTRIES)
    {
        DbgPrint("fata error: %s(ch=%u): Received R2-index=%d out of range! ", f.pszName, pCh->wChNo, x);
        present = FALSE;
    }
    switch (s->ucSpyR2State)
    {
    case kArmed:
        if (!present)
            return;
        s->ucSpyR2Index = x;
        s->dwSpyR2StartTick = now;
        s->ucSpyR2State = kTiming;
        TimeTone(pCh, x, now, f);
        break;
    case kTiming:
        if (present)
            TimeTone(pCh, x, now, f);
        else
            s->ucSpyR2State = kArmed;
        break;
    case kFound:
        if (present)
            return;
        if (!f.bHdc || s->dwSpyR2MinTicks == 0)
            PostFound(pCh, now);
        else
            s->ucSpyR2State = kOffTiming;
        break;
    case kOffTiming:
        if (!f.bHdc)
            return;
        if (present)
        {
            s->ucSpyR2State = kTiming;
            TimeTone(pCh, x, now, f);
        }
        else if (now - s->dwSpyR2StartTick >= s->dwSpyR2MinTicks)
        {
            const UCHAR digit = s->ucSpyR2Digit;
            PostFound(pCh, now);
            DbgPrint("wDtmfMsg-SYS_SS1_SPY_R2FOUND-1111-ch=%d,dir=%d,dtcode=%d", pCh->wChNo,
                     s->ucSpyRcvR2Mode == kModeForward ? 0 : 1, digit);
        }
        break;
    default:
        break;
    }
}

} // namespace

VOID Ss1SpyTrackDirection(PCHANNEL pCh, UCHAR ucCas)
{
    PCHANNEL pOther = OtherDirection(pCh);
    if (pOther == nullptr)
        return;
    const UCHAR ab = AbOf(ucCas), abOther = AbOf(pOther->Ss1.ucSpyRxCas);
    if ((ab == 0 && abOther == 3) || (ab == 3 && abOther == 0))
    {
        const BOOLEAN seized = ab == 0;
        ArmReceiver(pCh, seized ? kModeForward : kModeBackward);
        ArmReceiver(pOther, seized ? kModeBackward : kModeForward);
    }
    else if ((ab == 1 || ab == 2) && (pCh->bR2RcvOn || pOther->bR2RcvOn))
    {
        ToDtmf(pCh);
        ToDtmf(pOther);
    }
}

VOID ISR_Ss1SpyCasDebounce(PCHANNEL pCh, UCHAR ucCas)
{
    SS1_CTRL* p = &pCh->Ss1;
    if (!Ss1CasSettled(&p->ucSpyRxCas, &p->dwSpyCasChgTick, &p->ucSpyCasReported, p->dwSpyCasDebounce,
                       pCh->pBoard->dwIntCount, ucCas))
        return;
    Ss1SpyTrackDirection(pCh, ucCas);
    ISR_SendChMsgToDll(pCh, SYS_SS1_CAS_SPY, 1, &ucCas);
    DbgPrint("--8et_debug-0---SYS_SS1_CAS_SPY ch=%d,cas=%d", pCh->wChNo, ucCas);
}

VOID ISR_Ss1SpyScanCasTs16(PBOARD pB, PPCM pPcm)
{
    for (ULONG t = 1; t <= 15; ++t)
    {
        const UCHAR b = io_Read9075(pPcm, kMtRxPage, UCHAR(kMtRxReg + t));
        PCHANNEL pHigh = Ss1Channel(pB, pPcm->wTsToCh[t]);
        if (pHigh == nullptr)
            continue;
        ISR_Ss1SpyCasDebounce(pHigh, UCHAR(b >> 4));
        if (PCHANNEL pLow = Ss1Channel(pB, pHigh->wChNo + kMtPairOffset))
            ISR_Ss1SpyCasDebounce(pLow, UCHAR(b & kCasMask));
    }
}

VOID ISR_Ss1SpyScanCasIdt(PBOARD pB, PPCM pPcm)
{
    UCHAR abcd[32] = {};
    const ULONG read = Idt82pSpyScanCas(pPcm, abcd);
    for (ULONG t = 1; t <= 31; ++t)
    {
        if (!((read >> t) & 1))
            continue;
        if (PCHANNEL pCh = Ss1Channel(pB, pPcm->wTsToCh[t]))
            ISR_Ss1SpyCasDebounce(pCh, abcd[t]);
    }
}

VOID ISR_Ss1SpyRcvR2Handler(PCHANNEL pCh, USHORT wDetector)
{
    SpyRcvR2(pCh, wDetector, kHpiForm);
}

VOID ISR_Ss1SpyRcvR2FromDtmfMsg(PCHANNEL pCh, USHORT wDetector)
{
    SpyRcvR2(pCh, wDetector, kHdcForm);
}
