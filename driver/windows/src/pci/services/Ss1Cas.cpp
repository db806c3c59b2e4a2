// SS1 CAS receive: the debounce and the four receive scans.
#include "services/Ss1Cas.h"

#include "core/Message.h"
#include "hw/Idt82p.h"
#include "hw/Mt9075.h"
#include "hw/Vl30.h"
#include "services/ChannelServices.h"

namespace
{

constexpr UCHAR kCasMask = 0x0F;
// The MT9075 page of the received signalling; register 16 + t holds the
// ABCD of timeslot t (high nibble) and of timeslot t + 16 (low nibble).
constexpr UCHAR kMtRxPage = 6, kMtRxReg = 16;
// The channel of timeslot t + 16 on the MT9075 boards.
constexpr ULONG kMtPairOffset = 15;
// The XRT86VL30 change registers (one bit per timeslot, 0x10D in the low
// byte) and the received ABCD of timeslot t at 0x500 + t.
constexpr USHORT kVlChanges = 0x10D, kVlRxCas = 0x500;
constexpr UCHAR kVlChips = 4;

PCHANNEL ChannelOfTs(PBOARD pB, PPCM pPcm, ULONG t)
{
    return Ss1Channel(pB, pPcm->wTsToCh[t]);
}

VOID PostCas(PCHANNEL pCh, UCHAR ucCas)
{
    ISR_SendChMsgToDll(pCh, SYS_SS1_CAS, 1, &ucCas);
}

// Timeslots 1-31 but 16 of an E1 span, counted by channel bit c (0-29).
template <class VISIT> VOID ForE1Timeslots(VISIT visit)
{
    ULONG c = 0;
    for (ULONG t = 1; t <= 31; ++t)
        if (t != 16)
            visit(t, c++);
}

} // namespace

PCHANNEL Ss1Channel(PBOARD pB, ULONG ulChNo)
{
    if (pB->pBCh == nullptr || ulChNo >= pB->wMaxBCh)
        return nullptr;
    return &pB->pBCh[ulChNo];
}

BOOLEAN Ss1CasSettled(PUCHAR pRxCas, PULONG pChgTick, PUCHAR pReported, ULONG dwDebounce, ULONG dwNow,
                      UCHAR ucCas)
{
    if (ucCas != *pRxCas)
    {
        *pChgTick = dwNow;
        *pRxCas = ucCas;
    }
    if (dwNow - *pChgTick != dwDebounce || ucCas == *pReported)
        return FALSE;
    *pReported = ucCas;
    return TRUE;
}

VOID ISR_Ss1CasDebounce(PCHANNEL pCh, UCHAR ucCas)
{
    SS1_CTRL* p = &pCh->Ss1;
    if (!Ss1CasSettled(&p->ucRxCas, &p->dwCasChgTick, &p->ucCasReported, p->dwCasDebounce,
                       pCh->pBoard->dwIntCount, ucCas))
        return;
    PostCas(pCh, ucCas);
    DbgPrint("[SS1] CH %d Recieves 0x%x", pCh->wChNo, ucCas);
}

VOID Ss1SendR2Tick(PCHANNEL pCh)
{
    if (pCh == nullptr || pCh->Ss1.ucSendR2Step == 0)
        return;
    PBOARD pB = pCh->pBoard;
    if (pB->ops.SendR2 != nullptr)
        pB->ops.SendR2(pCh, 0, nullptr);
}

VOID ISR_Ss1ScanCasTs16(PBOARD pB, PPCM pPcm)
{
    for (ULONG t = 1; t <= 15; ++t)
    {
        const UCHAR b = io_Read9075(pPcm, kMtRxPage, UCHAR(kMtRxReg + t));
        PCHANNEL pHigh = ChannelOfTs(pB, pPcm, t);
        PCHANNEL pLow = pHigh != nullptr ? Ss1Channel(pB, pHigh->wChNo + kMtPairOffset) : nullptr;
        if (pHigh != nullptr)
            ISR_Ss1CasDebounce(pHigh, UCHAR(b >> 4));
        if (pLow != nullptr)
            ISR_Ss1CasDebounce(pLow, UCHAR(b & kCasMask));
        Ss1SendR2Tick(pHigh);
        Ss1SendR2Tick(pLow);
    }
}

VOID ISR_Ss1ScanCasCosi(PBOARD pB, PPCM pPcm)
{
    UCHAR abcd[32] = {};
    const ULONG read = Idt82pScanCasT1(pPcm, abcd);
    for (ULONG t = 1; t <= 24; ++t)
    {
        PCHANNEL pCh = ChannelOfTs(pB, pPcm, t);
        if (pCh == nullptr)
            continue;
        Ss1SendR2Tick(pCh);
        if (!((read >> t) & 1))
            continue;
        PostCas(pCh, abcd[t]);
        DbgPrint("--8et_debug--1-wBChl=%d--ch%d---%d-SYS_SS1_CAS [%d:%d]=%x.[%x:%x],ucSendR2Step=%d",
                 pCh->wChNo, t - 1, t, pPcm->ucPcmId, t, abcd[t], pCh->Ss1.ucSs1TxCas, pCh->Ss1.ucRxCas,
                 pCh->Ss1.ucSendR2Step);
    }
}

VOID ISR_Ss1ScanCasAbcd(PBOARD pB, PPCM pPcm)
{
    UCHAR abcd[32] = {};
    const ULONG read = Idt82pScanCasE1(pPcm, abcd);
    ForE1Timeslots(
        [&](ULONG t, ULONG)
        {
            PCHANNEL pCh = ChannelOfTs(pB, pPcm, t);
            if (pCh == nullptr)
                return;
            Ss1SendR2Tick(pCh);
            if (!((read >> t) & 1))
                return;
            PostCas(pCh, abcd[t]);
            DbgPrint("--8et_debug--1-GETABCD____ch=%d,ABCD=%x,uRead=%x(%x)", pCh->wChNo, abcd[t], abcd[t], t);
        });
}

// The 120e board's four framers are scanned together, once per tick: on the
// call for the board's first SS1 span. Every SS1 span's channels get their
// R2 sender tick on every scan, a CAS report only when their framer shows a
// change.
VOID ISR_Ss1ScanCasVL30(PBOARD pB, PPCM pPcm)
{
    const ULONG spans = pB->ucMaxPcm < kVlChips ? pB->ucMaxPcm : kVlChips;
    ULONG first = spans;
    for (ULONG p = 0; p < spans && first == spans; ++p)
        if (pB->pPcm[p].ucSsx == 1)
            first = p;
    if (first == spans || &pB->pPcm[first] != pPcm)
        return;
    for (ULONG p = first; p < spans; ++p)
    {
        PPCM pSpan = &pB->pPcm[p];
        if (pSpan->ucSsx != 1)
            continue;
        ULONG dw = 0;
        for (ULONG i = 0; i < 4; ++i)
            dw |= ULONG(io_ReadVL30(pB, UCHAR(p), USHORT(kVlChanges + i))) << (8 * i);
        if (dw != 0)
            DbgPrint("Some ADBC value changed, vlNum=%d,dw=%x\n", p, dw);
        ForE1Timeslots(
            [&](ULONG t, ULONG)
            {
                PCHANNEL pCh = ChannelOfTs(pB, pSpan, t);
                if (pCh == nullptr)
                    return;
                Ss1SendR2Tick(pCh);
                if (!((dw >> (8 * (t / 8) + 7 - t % 8)) & 1))
                    return;
                const UCHAR v = UCHAR(io_ReadVL30(pB, UCHAR(p), USHORT(kVlRxCas + t)) & kCasMask);
                PostCas(pCh, v);
                DbgPrint("Some ADBC value changed, vlNum=%d,time slot %d=%x\n", p, t, v);
            });
    }
}
