// The FPGA stream switches of the 120e and 32e boards.
#include "hw/StreamSwitch.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"

namespace
{

// 120e.
const ULONG k120eOpen = 128;
const ULONG k120eClose = 130;
const ULONG k120eDest = 144;
const ULONG k120eSource = 96;
const ULONG k120eSpanBase = 1280;
const ULONG k120eMixBase = 512;
// 32e.
const ULONG k32eEnable = 64;
const ULONG k32eDest = 74;
const ULONG k32eSource = 76;
const ULONG k32eVoiceBase = 2304;

PUSHORT Reg(PBOARD pB, ULONG offset)
{
    return reinterpret_cast<PUSHORT>(ULONG_PTR(pB->pRegBase) + offset);
}

VOID Write16(PBOARD pB, ULONG offset, USHORT value)
{
    WRITE_REGISTER_USHORT(Reg(pB, offset), value);
    KeMemoryBarrier();
}

VOID Read16(PBOARD pB, ULONG offset)
{
    (void)READ_REGISTER_USHORT(Reg(pB, offset));
}

VOID BoardView(PBOARD pB)
{
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

VOID Connect120e(PBOARD pB, ULONG dest, ULONG source)
{
    Write16(pB, k120eDest, USHORT(dest));
    Write16(pB, k120eSource, USHORT(source));
    KeStallExecutionProcessor(10);
}

// The send port of the span block that goes with receive port y.
ULONG SendPort120e(ULONG y)
{
    return k120eSpanBase + (y - 1158) % 128;
}

VOID Connect32e(PBOARD pB, ULONG dest, ULONG source)
{
    Write16(pB, k32eDest, USHORT(dest));
    Write16(pB, k32eSource, USHORT(source));
    KeStallExecutionProcessor(10);
}

// A voice connection with its trace: the span, the timeslot, then the
// source and the destination.
VOID Voice32e(PBOARD pB, ULONG p, ULONG t, ULONG dest, ULONG source)
{
    Connect32e(pB, dest, source);
    DbgPrint("[%d:%d] %04x===>>>%04x\n", p, t, source, dest);
}

ULONG SpanPort32e(ULONG p, ULONG t)
{
    return 128 * (p & 1) + (p >> 1) + 4 * t;
}

BOOLEAN NoSignalling(const PCM* pPcm)
{
    return pPcm->ucSsx == 1 || (pPcm->ucSsx == 7 && pPcm->nTs16AsCircuit != 0);
}

VOID SigText32e(ULONG p, const PCM* pPcm, ULONG source, ULONG dest)
{
    DbgPrint("[%d]Signal switch: %04x===>>>%04x\n", p, source, dest);
    DbgPrint("nPcm=%d, nSs7SignalingTS=%d, ucDspSelTs=%d, ucDspSel=%d\n", p, pPcm->nSs7SignalingTS,
             pPcm->ucDspSelTs, pPcm->ucDspSel);
}

} // namespace

LONG init_120e_stream(PBOARD pB)
{
    BoardView(pB);
    Read16(pB, k120eOpen);
    KeStallExecutionProcessor(50);
    for (ULONG n = 0; n < k120eSpanBase; ++n)
        Connect120e(pB, n, n);
    for (ULONG k = 0; k < 128; ++k)
        Connect120e(pB, k120eSpanBase + (k + 122) % 128, k120eSpanBase + k);
    Read16(pB, k120eClose);
    KeStallExecutionProcessor(50);
    Read16(pB, k120eOpen);
    KeStallExecutionProcessor(50);
    const ULONG spans = pB->ucMaxPcm < 4 ? pB->ucMaxPcm : 4;
    for (ULONG q = 0; q < spans; ++q)
    {
        const PCM* pPcm = &pB->pPcm[q];
        // Timeslots 1 to 31: a timeslot 32 would take a port past the span
        // block and overwrite the send port of timeslot 0.
        for (ULONG t = 1; t < 32; ++t)
        {
            const ULONG x = 128 * pPcm->ucVoxDspSel + t;
            const ULONG y = k120eSpanBase + q + 4 * t;
            DbgPrint("[%d:%d] %04x----->%04x\n", q, t, y, x);
            Connect120e(pB, x, y);
            const ULONG z = SendPort120e(y);
            Connect120e(pB, z, x);
            DbgPrint("[%d:%d] %04x----->%04x\n", q, t, x, z);
        }
    }
    for (ULONG q = 0; q < spans; ++q)
    {
        const PCM* pPcm = &pB->pPcm[q];
        if (NoSignalling(pPcm))
            continue;
        const ULONG s = 1025 + 2 * pPcm->ucDspSelTs;
        const ULONG y = k120eSpanBase + q + 4 * pPcm->nSs7SignalingTS;
        Connect120e(pB, s, y);
        DbgPrint("[%d]Signal switch ：%04x----->%04x\n", q, y, s);
        const ULONG z = SendPort120e(y);
        Connect120e(pB, z, s);
        DbgPrint("[%d]Signal switch ：%04x----->%04x\n", q, s, z);
    }
    Read16(pB, k120eClose);
    KeStallExecutionProcessor(50);
    return 1;
}

LONG init_vgsxtw_stream(PBOARD pB)
{
    DbgPrint("init_vgsxtw_stream........\n");
    BoardView(pB);
    Write16(pB, k32eEnable, 1);
    KeStallExecutionProcessor(50);
    for (ULONG n = 0; n < 4095; ++n)
    {
        Write16(pB, k32eDest, USHORT(n));
        KeStallExecutionProcessor(10);
        Write16(pB, k32eSource, USHORT(n));
        KeStallExecutionProcessor(10);
    }
    const ULONG wm = pB->dwWorkMode;
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const PCM* pPcm = &pB->pPcm[p];
        if (wm != 0 && wm != 1 && wm != 3 && wm != 7)
            continue;
        for (ULONG t = 1; t < 32; ++t)
        {
            const ULONG sp = SpanPort32e(p, t);
            if (wm == 7)
            {
                const ULONG i = 3584 + 256 * (p >> 2) + 32 * (p & 3) + t;
                const ULONG lo = p < 4 ? i : i - 1;
                Voice32e(pB, p, t, lo, sp);
                Voice32e(pB, p, t, lo + 128, sp);
                Voice32e(pB, p, t, sp, i);
                continue;
            }
            const ULONG dp = k32eVoiceBase + 128 * p + t;
            Voice32e(pB, p, t, dp, sp);
            if (wm != 1)
                Voice32e(pB, p, t, sp, dp);
        }
        if (wm == 3 || NoSignalling(pPcm))
            continue;
        const ULONG T = pPcm->nSs7SignalingTS;
        const ULONG sp = SpanPort32e(p, T);
        if (wm == 1)
        {
            Connect32e(pB, 2049 + p, sp);
            SigText32e(p, pPcm, sp, 2049 + p);
            continue;
        }
        const ULONG g = 2048 + 128 * (pPcm->ucDspSel >> 1) + 2 * pPcm->ucDspSelTs + 1;
        Connect32e(pB, g, sp);
        SigText32e(p, pPcm, sp, g);
        Connect32e(pB, sp, g);
        SigText32e(p, pPcm, g, sp);
    }
    Write16(pB, k32eEnable, 0);
    KeStallExecutionProcessor(50);
    return 1;
}

LONG io_LinkFromLocalStream(PBOARD pB, USHORT wFrom, USHORT wTo)
{
    if (wFrom == wTo)
        return 0;
    BoardView(pB);
    Read16(pB, k120eOpen);
    KeStallExecutionProcessor(50);
    Write16(pB, k120eDest, USHORT(wTo + k120eMixBase));
    Write16(pB, k120eSource, USHORT(wFrom + k120eMixBase));
    Read16(pB, k120eClose);
    return 0;
}

LONG io_LinkFromLocalStreamEx(PBOARD pB, USHORT wFrom, USHORT wTo)
{
    if (wFrom == wTo)
        return 0;
    DbgPrint("io_LinkFromLocalStreamEx nFrom=%d, nTo=%d\n", wFrom, wTo);
    BoardView(pB);
    Write16(pB, k32eEnable, 1);
    KeStallExecutionProcessor(50);
    Write16(pB, k32eDest, USHORT(wTo + k32eVoiceBase));
    Write16(pB, k32eSource, USHORT(wFrom + k32eVoiceBase));
    KeStallExecutionProcessor(10);
    Write16(pB, k32eEnable, 0);
    return 0;
}
