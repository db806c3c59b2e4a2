// The DS2652X octal framers.
#include "hw/Ds2652x.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"

namespace
{

constexpr USHORT kClock = 0xF3, kResetA = 0xF5, kResetB = 0xF6, kId = 0xF8, kGlobal = 0xF1;
constexpr ULONG kRegisters = 0x2000;

PUCHAR Reg(PBOARD pB, ULONG offset)
{
    return reinterpret_cast<PUCHAR>(ULONG_PTR(pB->pRegBase)) + offset;
}

VOID Address(PBOARD pB, USHORT wAddr)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(Reg(pB, 0)), wAddr);
    KeMemoryBarrier();
}

BOOLEAN Check(PBOARD pB, USHORT wAddr, UCHAR ucValue)
{
    io_WriteDS2652X(pB, wAddr, ucValue);
    const UCHAR r = io_ReadDS2652X(pB, wAddr);
    if (r == ucValue)
        return TRUE;
    DbgPrint("DS2652X Addr=%02x, W=%02x,R=%02x", wAddr, ucValue, r);
    return FALSE;
}

// One span's set-up: span s of the chip, its PCM, its framer registers at
// B and its line-interface registers at L.
typedef VOID (*PFN_SPAN_SETUP)(PBOARD pB, PPCM pPcm, ULONG s, ULONG B, ULONG L);

// The first min(port count, BOARD.ucMaxPcm) spans of the chip whose data
// offset is set: span s is PCM s on chip 0, PCM s + 8 on chip 1; a missing
// PCM is skipped.
VOID ForEachSpan(PBOARD pB, UCHAR ucPorts, PFN_SPAN_SETUP pfnSetUp)
{
    const ULONG n = ucPorts <= pB->ucMaxPcm ? ucPorts : pB->ucMaxPcm;
    const ULONG first = pB->dwDs2652xDataOfs == 6 ? 0 : 8;
    for (ULONG s = 0; s < n; ++s)
        if (s + first < pB->ucMaxPcm && pB->pPcm != nullptr)
            pfnSetUp(pB, &pB->pPcm[s + first], s, s * 0x200, 0x1000 + s * 0x20);
}

VOID Fill(PBOARD pB, ULONG first, ULONG last, UCHAR v)
{
    for (ULONG a = first; a <= last; ++a)
        io_WriteDS2652X(pB, USHORT(a), v);
}

BOOLEAN Signalling(UCHAR ssx)
{
    return ssx == 0 || ssx == 1 || ssx == 2 || ssx == 7;
}

} // namespace

VOID io_WriteDS2652X(PBOARD pB, USHORT wAddr, UCHAR ucValue)
{
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    Address(pB, wAddr);
    WRITE_REGISTER_UCHAR(Reg(pB, pB->dwDs2652xDataOfs), ucValue);
    KeMemoryBarrier();
    Address(pB, wAddr);
    (VOID) READ_REGISTER_UCHAR(Reg(pB, pB->dwDs2652xDataOfs));
}

UCHAR io_ReadDS2652X(PBOARD pB, USHORT wAddr)
{
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    Address(pB, wAddr);
    return READ_REGISTER_UCHAR(Reg(pB, pB->dwDs2652xDataOfs));
}

LONG InitDS2652X(PBOARD pB, ULONG ulChip)
{
    if (ulChip > 1)
        return -1;
    pB->dwDs2652xDataOfs = ulChip == 0 ? 6 : 12;
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    if ((io_ReadDS2652X(pB, kId) & 0xC0) != 0x40)
        return -1;
    if (!Check(pB, kResetB, 0xFF) || !Check(pB, kResetA, 0xFF))
        return -1;
    LARGE_INTEGER wait;
    wait.QuadPart = -20 * 10000LL;
    KeDelayExecutionThread(KernelMode, FALSE, &wait);
    if (!Check(pB, kResetB, 0) || !Check(pB, kResetA, 0))
        return -1;
    KeStallExecutionProcessor(250);
    const UCHAR id = io_ReadDS2652X(pB, kId);
    if ((id >> 6) != 1)
        return -1;
    const UCHAR ports = (id & 0xF8) == 0x58 ? 8 : (id & 0xF8) == 0x60 ? 4 : 0;
    const BOOLEAN t1 = pB->nCardType == 1;
    const ULONG r = pB->ucClkRefSpan;
    UCHAR clock = t1 ? 0x88 : 0x90;
    if (ulChip == 0 && r < ports)
        clock = UCHAR((r << 4) + (t1 ? 8 : 0));
    else if (ulChip == 1 && r >= 8 && r < pB->ucMaxPcm)
        clock = UCHAR(((r - 8) << 4) | (t1 ? 8 : 0));
    if (!Check(pB, kClock, clock))
        return -1;
    KeStallExecutionProcessor(250);
    for (ULONG a = 0; a < kRegisters; ++a)
        if (a != kClock && a != kId)
            io_WriteDS2652X(pB, USHORT(a), 0);
    if (!Check(pB, kGlobal, 0x80))
        return -1;
    if (pB->nCardType != 0)
        t1_configure(pB, ports);
    else
        e1_configure(pB, ports);
    return 1;
}

namespace
{

VOID E1Span(PBOARD pB, PPCM pPcm, ULONG s, ULONG B, ULONG L)
{
    const UCHAR ssx = pPcm->ucSsx;
    const BOOLEAN ss1 = ssx == 1, bit7 = (pPcm->dwLineFlags & 0x80) != 0;
    io_WriteDS2652X(pB, USHORT(B + 0x80), 0x81);
    if (ssx == 0 || ssx == 2 || ssx == 7)
        io_WriteDS2652X(pB, USHORT(B + 0x81), 0x60);
    else if (ss1)
        io_WriteDS2652X(pB, USHORT(B + 0x81), 0x40);
    io_WriteDS2652X(pB, USHORT(B + 0x180), 0x81);
    io_WriteDS2652X(pB, USHORT(B + 0x83), 0);
    if (Signalling(ssx))
        io_WriteDS2652X(pB, USHORT(B + 0x84), 0x74);
    io_WriteDS2652X(pB, USHORT(B + 0x85), 5);
    io_WriteDS2652X(pB, USHORT(B + 0x85), 1);
    io_WriteDS2652X(pB, USHORT(B + 0x88), UCHAR(0x28 + (s & 3)));
    io_WriteDS2652X(pB, USHORT(B + 0x164), 0x1B);
    io_WriteDS2652X(pB, USHORT(B + 0x165), 0x40);
    if (ssx == 0 || ssx == 2 || ssx == 7)
        io_WriteDS2652X(pB, USHORT(B + 0x181), bit7 ? 4 : 5);
    else if (ss1)
        io_WriteDS2652X(pB, USHORT(B + 0x181), bit7 ? 0x44 : 0x45);
    io_WriteDS2652X(pB, USHORT(B + 0x183), pPcm->dwCrcMode == 1 ? 1 : 0);
    if (ss1)
        io_WriteDS2652X(pB, USHORT(B + 0x13), 1);
    if (Signalling(ssx))
        io_WriteDS2652X(pB, USHORT(B + 0x184), 0x74);
    io_WriteDS2652X(pB, USHORT(B + 0x140), 0x0B);
    Fill(pB, B + 0x141, B + 0x14F, 0xDD);
    if (ss1)
    {
        static const UCHAR kIdle[4] = {0xFE, 0xFF, 0xFE, 0xFF};
        for (ULONG i = 0; i < 4; ++i)
            io_WriteDS2652X(pB, USHORT(B + 0x118 + i), kIdle[i]);
        Fill(pB, B + 0x1C8, B + 0x1CB, 0);
        Fill(pB, B + 0xC8, B + 0xCB, 0);
    }
    io_WriteDS2652X(pB, USHORT(B + 0x185), 5);
    io_WriteDS2652X(pB, USHORT(B + 0x185), 1);
    io_WriteDS2652X(pB, USHORT(B + 0x188), UCHAR(0x28 + (s & 3)));
    const BOOLEAN bit2 = (pPcm->dwLineFlags & 0x04) != 0;
    io_WriteDS2652X(pB, USHORT(L + 0x01), bit2 ? 0 : 0x31);
    io_WriteDS2652X(pB, USHORT(L + 0x07), bit2 ? 2 : 0x32);
    io_WriteDS2652X(pB, USHORT(L + 0x02), 1);
    io_WriteDS2652X(pB, USHORT(B + 0x80), 0xC1);
    io_WriteDS2652X(pB, USHORT(B + 0x180), 0xC1);
}

VOID T1Span(PBOARD pB, PPCM pPcm, ULONG s, ULONG B, ULONG L)
{
    const ULONG framing = pPcm->dwFraming;
    const UCHAR lb = pPcm->ucLoopback;
    const BOOLEAN alt = pB->bT1Alt != 0;
    io_WriteDS2652X(pB, USHORT(B + 0x80), 0x80);
    io_WriteDS2652X(pB, USHORT(B + 0x180), 0x80);
    if (framing == 8)
        io_WriteDS2652X(pB, USHORT(B + 0x14), 0x10);
    // A framing code other than 3 and 8 is taken as 2.
    UCHAR v = framing == 3 ? 0xE8 : framing == 8 ? 0x68 : 0xC8;
    if (alt)
        v |= 4;
    DbgPrint("0x0081, ucData=%02x", v);
    io_WriteDS2652X(pB, USHORT(B + 0x81), v);
    io_WriteDS2652X(pB, USHORT(B + 0x84), 0x74);
    Fill(pB, B + 0xC0, B + 0xC3, 0x11);
    io_WriteDS2652X(pB, USHORT(B + 0x85), 1);
    io_WriteDS2652X(pB, USHORT(B + 0x85), 5);
    io_WriteDS2652X(pB, USHORT(B + 0x88), UCHAR(0x28 + (s & 3)));
    v = alt ? 0x94 : 0x14;
    DbgPrint("0x0181, ucData=%02x", v);
    io_WriteDS2652X(pB, USHORT(B + 0x181), v);
    io_WriteDS2652X(pB, USHORT(B + 0x183), framing == 3 || framing == 8 ? 4 : 0);
    if (framing == 8)
        io_WriteDS2652X(pB, USHORT(B + 0x182), 0x40);
    io_WriteDS2652X(pB, USHORT(B + 0x184), 0x74);
    Fill(pB, B + 0x1C0, B + 0x1C3, 0x11);
    io_WriteDS2652X(pB, USHORT(B + 0x185), 1);
    io_WriteDS2652X(pB, USHORT(B + 0x185), 5);
    io_WriteDS2652X(pB, USHORT(B + 0x188), UCHAR(0x28 + (s & 3)));
    io_WriteDS2652X(pB, USHORT(B + 0x162), 0x1C);
    io_WriteDS2652X(pB, USHORT(B + 0x164), 0);
    io_WriteDS2652X(pB, USHORT(B + 0x165), 0x10);
    io_WriteDS2652X(pB, USHORT(B + 0x166), 0x80);
    Fill(pB, B + 0x140, B + 0x14B, 0xDD);
    if (pPcm->ucSsx == 1)
        Fill(pB, B + 0x118, B + 0x11A, 0xFF);
    io_WriteDS2652X(pB, USHORT(B + 0x83), UCHAR(((lb & 0x01) ? 1 : 0) | ((lb & 0x20) ? 2 : 0)));
    io_WriteDS2652X(pB, USHORT(L + 0x00), 2);
    if (alt)
        DbgPrint("0x1001, 0x20, 0x1007, 0x22");
    io_WriteDS2652X(pB, USHORT(L + 0x01), alt ? 0x20 : 0x10);
    io_WriteDS2652X(pB, USHORT(L + 0x07), alt ? 0x22 : 0x12);
    io_WriteDS2652X(pB, USHORT(L + 0x02),
                    UCHAR(1 | ((lb & 0x10) ? 8 : 0) | ((lb & 0x04) ? 0x10 : 0) | ((lb & 0x02) ? 0x20 : 0)));
    io_WriteDS2652X(pB, USHORT(B + 0x189), 0);
    if (s == 0)
    {
        static const UCHAR kAddr[4] = {0x10, 0x87, 0x10, 0x10};
        static const UCHAR kValue[4] = {0, 2, 0x40, 0};
        for (ULONG i = 0; i < 4; ++i)
            io_WriteDS2652X(pB, kAddr[i], kValue[i]);
    }
    io_WriteDS2652X(pB, USHORT(B + 0x80), 0xC0);
    io_WriteDS2652X(pB, USHORT(B + 0x180), 0xC0);
}

} // namespace

VOID e1_configure(PBOARD pB, UCHAR ucPorts)
{
    ForEachSpan(pB, ucPorts, E1Span);
}

VOID t1_configure(PBOARD pB, UCHAR ucPorts)
{
    ForEachSpan(pB, ucPorts, T1Span);
}
