// Barge-in detection and the energy-detection commands.
#include "services/BargeIn.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "services/ServiceCores.h"

namespace
{

constexpr ULONG kLevels = 32;
// Below this e is no signal; the measures are compared with this floor.
constexpr ULONG kEnergyFloor = 10000;
constexpr ULONG kNoiseBound = 100000;
// Bit 3 of the status-poll flags: energy detection wants the DSP status.
constexpr UCHAR kPollEnergy = 0x08;
// The channel type of a record channel.
constexpr UCHAR kChTypeRecord = 8;
// Play event 15: stop on barge-in.
constexpr USHORT kPlayEventBargeIn = 15;
constexpr ULONG kMaxEnergyUsers = 255;

ULONG Level(PCHANNEL pCh)
{
    const ULONG l = pCh->BiCtrl.wLevel;
    return l < kLevels ? l : kLevels - 1;
}

// The measures as the detectors compare them: e' and n'.
struct Measures
{
    ULONG e;
    ULONG n;
    ULONG E; // BiLevelTable of the level
    ULONG R; // BiRatioTable of the level
    ULONG lvl;
};

Measures Prepare(PCHANNEL pCh, ULONG e, ULONG n)
{
    Measures m;
    m.e = e > kEnergyFloor ? e - kEnergyFloor : 1;
    m.n = n != 0 ? n : 1;
    m.lvl = Level(pCh);
    m.E = pCh->pBiLevelTable[m.lvl];
    m.R = pCh->pBiRatioTable[m.lvl];
    return m;
}

ULONG SqrtTerm(ULONG n)
{
    const ULONG s = IntSqrt(n) * 10000u;
    return s != 0 ? s : 1;
}

// The ratio test of the class detectors for e' / 2 <= n': with level 16 or
// above the noise root over the energy must stay below the level's ratio,
// with level 15 or below the energy over the root must pass it.
BOOLEAN RatioHit(const Measures& m, ULONG s)
{
    if (m.n <= kNoiseBound || m.e <= m.E)
        return FALSE;
    if (m.lvl >= 16)
        return s / m.e < m.R;
    return m.e / s > m.R;
}

BOOLEAN Quiet(PCHANNEL pCh, const Measures& m)
{
    return m.n < pCh->BiCtrl.dwMinLevel && m.e < pCh->BiCtrl.dwMinLevel;
}

VOID PostBargeIn(PCHANNEL pCh)
{
    const UCHAR b = pCh->BiCtrl.bIsBargeIn;
    (void)ISR_SendChMsgToDll(pCh, SYS_BARGEIN, SYS_BARGEIN_LEN, &b);
}

// The run of hits; bDirect: the 32-channel board, whose play service is
// called by name.
VOID CountRun(PCHANNEL pCh, BOOLEAN bHit, BOOLEAN bDirect)
{
    BI_CTRL& b = pCh->BiCtrl;
    b.bHit = bHit ? 1 : 0;
    if (!bHit)
    {
        b.wHits = 0;
        if (b.bIsBargeIn)
        {
            b.bIsBargeIn = 0;
            PostBargeIn(pCh);
        }
        return;
    }
    b.wHits = USHORT(b.wHits + 1);
    if (b.wHits != b.wHitsNeeded)
        return;
    b.bIsBargeIn = 1;
    PostBargeIn(pCh);
    if (bDirect)
        ISR_PlayHandler(pCh, kPlayEventBargeIn, 0);
    else if (pCh->pBoard->ops.PlayHandler != nullptr)
        pCh->pBoard->ops.PlayHandler(pCh, kPlayEventBargeIn, 0);
}

} // namespace

ULONG IntSqrt(ULONG x)
{
    ULONG z = 32;
    for (ULONG v = x; v != 0; v >>= 1)
        --z;
    if (z >= 31)
        return 32 - z;
    ULONG k = (32 - z) / 2;
    ULONG64 r = ULONG64(1) << k;
    for (;;)
    {
        const ULONG64 sq = r * r;
        if (sq == x || k == 0)
            return ULONG(r);
        --k;
        if (sq > x)
            r -= ULONG64(1) << k;
        else
            r += ULONG64(1) << k;
        if (k == 0)
            return ULONG(r);
    }
}

VOID BIHandlerClear(PCHANNEL pCh)
{
    BI_CTRL& b = pCh->BiCtrl;
    b.wHits = 0;
    if (!b.bIsBargeIn)
        return;
    DbgPrint("BIHandler 2: p->bIsBargeIn = %d\n", b.bIsBargeIn);
    b.bIsBargeIn = 0;
    PostBargeIn(pCh);
}

VOID BIHandlerClass1(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise)
{
    const Measures m = Prepare(pCh, dwEnergy, dwNoise);
    BOOLEAN hit = FALSE;
    if (!Quiet(pCh, m))
    {
        if (m.e / 2 > m.n)
            hit = m.n > kNoiseBound && m.e > m.E;
        else
            hit = RatioHit(m, SqrtTerm(m.n));
        if (m.n < kNoiseBound && m.e > m.E)
            hit = TRUE;
    }
    CountRun(pCh, hit, FALSE);
}

VOID BIHandlerClass2(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise)
{
    const Measures m = Prepare(pCh, dwEnergy, dwNoise);
    BI_CTRL& b = pCh->BiCtrl;
    PBOARD pB = pCh->pBoard;
    BOOLEAN hit = FALSE;
    if (pCh->ucChType == kChTypeRecord)
    {
        hit = m.e > m.E;
    }
    else if (Quiet(pCh, m))
    {
        b.dwQuietTicks += 16;
        if (b.dwQuietTicks > pB->dwBiQuietLimit)
        {
            b.dwQuietTicks = 0;
            b.dwLoudTicks = 0;
            b.bFloorSet = 0;
        }
    }
    else
    {
        b.dwQuietTicks = 0;
        if (m.e / m.n > 2)
        {
            hit = m.n > kNoiseBound && m.e > m.E;
        }
        else
        {
            const ULONG s = SqrtTerm(m.n);
            if (b.bFloorSet)
            {
                hit = RatioHit(m, s);
            }
            else if (ULONG64(s) >= ULONG64(m.e) * 400u)
            {
                if (b.dwLoudTicks <= pB->dwBiLoudLimit)
                    b.dwLoudTicks += 16;
                if (b.dwLoudTicks > pB->dwBiLoudLimit)
                    b.bFloorSet = 1;
            }
            else
            {
                b.dwLoudTicks = 0;
            }
        }
        if (m.n < kNoiseBound && m.e > m.E)
            hit = TRUE;
    }
    CountRun(pCh, hit, FALSE);
}

VOID BIHandlerPcm(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise)
{
    const Measures m = Prepare(pCh, dwEnergy, dwNoise);
    CountRun(pCh, m.e > m.E, TRUE);
}

VOID DllCmd_EnergyDetect(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_NO_ENERGY_CMDS))
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const UCHAR* p = pCmd->pMsg;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_SetBargeInLevel:
        pCh->BiCtrl.wLevel = USHORT(p[0] | (p[1] << 8));
        return;
    case E_DLLCMD_SetBargeInTime:
        pCh->BiCtrl.wHitsNeeded = USHORT((p[0] | (p[1] << 8)) >> 4);
        return;
    case E_DLLCMD_EnergyDetectUser:
        if (p[0] != 0)
        {
            if (pCh->dwEnergyUsers != kMaxEnergyUsers)
                pCh->dwEnergyUsers += 1;
        }
        else if (pCh->dwEnergyUsers != 0)
        {
            pCh->dwEnergyUsers -= 1;
        }
        if (pCh->dwEnergyUsers != 0)
        {
            pCh->bEnergyDetect = 1;
            pCh->ucStatusPollFlags = UCHAR(pCh->ucStatusPollFlags | kPollEnergy);
        }
        else
        {
            if (pCh->bEnergyDetect)
            {
                pCh->BiCtrl.bIsBargeIn = 0;
                PostBargeIn(pCh);
            }
            pCh->bEnergyDetect = 0;
            pCh->ucStatusPollFlags = UCHAR(pCh->ucStatusPollFlags & ~kPollEnergy);
        }
        UpdateDetectMode(pCh);
        return;
    case E_DLLCMD_SetEnergyReport:
        pCh->bEnergyReport = p[0];
        pCh->bEnergyDetect = p[0] != 0 ? 1 : 0;
        UpdateDetectMode(pCh);
        return;
    default:
        return;
    }
}
