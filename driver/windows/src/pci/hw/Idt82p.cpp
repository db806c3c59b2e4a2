// The IDT82P2288 octal framers.
#include "hw/Idt82p.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/Cpld.h"
#include "hw/SpanStatus.h"

namespace
{

// Window wiring.
constexpr ULONG kWinAddress = 4, kWinData0 = 48, kWinData1 = 54;
constexpr ULONG kAccessStallUs = 1;

// Registers.
constexpr USHORT kIdReg = 0x00, kIdValue = 3, kReset = 0x04, kClockSel = 0x07, kGlobal10 = 0x10;
constexpr USHORT kSpanFirst = 0x20, kLoop = 0x2B, kResync = 0x4D;
constexpr USHORT kStatus4F = 0x4F, kStatusB9 = 0xB9, kStatus36 = 0x36, kStatus5F = 0x5F;
constexpr USHORT kTxBusy = 0xC8, kTxSelect = 0xC9, kTxData = 0xCA;
constexpr USHORT kRxBusy = 0xD3, kRxSelect = 0xD4, kRxData = 0xD5, kChanges = 0xD6;
constexpr ULONG kBusyReads = 3;
constexpr ULONG Idt82pSpans = 8;

// The table of the spans of the boards with two chips of eight spans that
// number their spans across the chips.
constexpr UCHAR kSpanTable[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

PUCHAR WindowReg(PBOARD pB, ULONG offset)
{
    return reinterpret_cast<PUCHAR>(ULONG_PTR(pB->pRegBase)) + offset;
}

VOID ShowBoard(PBOARD pB)
{
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

UCHAR Port0Select(ULONG chip)
{
    static const UCHAR kSel[3] = {0, 16, 112};
    return chip < 3 ? kSel[chip] : 128;
}

typedef VOID (*PFN_PORT_WRITE)(PDEVICE_EXTENSION, UCHAR, UCHAR, UCHAR, USHORT);
typedef UCHAR (*PFN_PORT_READ)(PDEVICE_EXTENSION, UCHAR, UCHAR, UCHAR);
const PFN_PORT_WRITE kPortWrite[4] = {io_WriteCpldPort0, io_WriteCpldPort1, io_WriteCpldPort2,
                                      io_WriteCpldPort3};
const PFN_PORT_READ kPortRead[4] = {io_ReadCpldPort0, io_ReadCpldPort1, io_ReadCpldPort2, io_ReadCpldPort3};

ULONG GroupPort(ULONG chip)
{
    return chip < 8 ? chip / 2 : 0;
}

USHORT SpanReg(ULONG S, USHORT reg)
{
    return USHORT(S * 256 + reg);
}

// Writes and reads back; FALSE with the check text on a mismatch.
BOOLEAN Check(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG chip)
{
    io_WriteIDT82PEx(pB, wAddr, ucValue, chip);
    const UCHAR r = io_ReadIDT82PEx(pB, wAddr, chip);
    if (r == ucValue)
        return TRUE;
    DbgPrint("IDT82p2288 Check error addr=0x%x,wrdata=%x,rddata=%x\n", wAddr, ucValue, r);
    return FALSE;
}

// The E1 span registers of span S, in the order they are set.
struct SpanRegValue
{
    UCHAR ucReg;
    UCHAR ucValue;
    BOOLEAN bSs1Only;
};

ULONG SpanRegisters(PBOARD pB, PPCM pPcm, ULONG S, SpanRegValue* pOut)
{
    const ULONG flags = pPcm->dwLineFlags;
    const BOOLEAN ss1 = pPcm->ucSsx == 1;
    const BOOLEAN bit2 = (flags & 0x04) != 0, bit3 = (flags & 0x08) != 0, bit7 = (flags & 0x80) != 0;
    const BOOLEAN r46 = (BoardFramerRow(pB->wBoardMode)->ucFlags & FRAMER_F_IDT_R46) != 0;
    UCHAR r4E = 0;
    if (pPcm->ucSsx == 0 || pPcm->ucSsx == 2 || pPcm->ucSsx == 7)
        r4E = bit7 ? 0 : 0x20;
    else if (ss1)
        r4E = UCHAR((bit7 ? 0 : 0x20) | 0x40);
    const SpanRegValue regs[] = {
        {0x42, 2, FALSE},
        {0x43, 1, FALSE},
        {0x44, UCHAR(S & 3), FALSE},
        {0x45, 0, FALSE},
        {kLoop, 0, FALSE},
        {0x22, UCHAR(pB->dwWorkMode == 1 || pB->dwWorkMode == 3 ? 0x10 : 0), FALSE},
        {0x28, 0, FALSE},
        {0x46, UCHAR(r46 ? 8 : 0), FALSE},
        {0x47, 1, FALSE},
        {0x48, 0x10, FALSE},
        {0x49, UCHAR(S & 3), FALSE},
        {0x4A, 0, FALSE},
        {0x23, UCHAR(bit2 ? 0 : 1), FALSE},
        {0x32, UCHAR(bit2 ? 0 : 9), FALSE},
        {0x21, UCHAR(bit3 ? (flags >> 8) & 0x0F : 0), FALSE},
        {0x24, 0x21, FALSE},
        {0x27, UCHAR(bit3 ? (flags >> 12) & 0x0F : 0), FALSE},
        {0x29, 0, FALSE},
        {0x2A, UCHAR(0x18 + ((flags >> 5) & 3)), FALSE},
        {0x31, 0, FALSE},
        {0xD1, UCHAR(ss1 ? 1 : 0), FALSE},
        {0xCC, UCHAR(ss1 ? 1 : 0), FALSE},
        {0xCB, UCHAR(ss1 ? 0x40 : 0), FALSE},
        {0x64, 0x1F, TRUE},
        {0x65, 0x0F, TRUE},
        {0x66, 0x0F, TRUE},
        {0x67, 0x0F, TRUE},
        {0x68, 0x0F, TRUE},
        {0x69, 0x0F, TRUE},
        {0x6F, 8, TRUE},
        {0xD2, 4, TRUE},
        {0x62, UCHAR((bit7 ? 0 : 2) | (ss1 ? 4 : 0)), FALSE},
        {kResync, 6, FALSE},
        {0x4E, r4E, FALSE},
    };
    ULONG n = 0;
    for (const SpanRegValue& r : regs)
        if (ss1 || !r.bSs1Only)
            pOut[n++] = r;
    return n;
}

// Sends the idle ABCD on every timeslot of an SS1 span and clears its change
// indication; nothing is checked.
VOID SetSs1Idle(PBOARD pB, ULONG S, ULONG chip)
{
    for (UCHAR t = 1; t <= 31; ++t)
    {
        if (t == 16)
            continue;
        io_WriteIDT82PEx(pB, SpanReg(S, kTxSelect), UCHAR(0x40 + t), chip);
        for (ULONG i = 0; i < kBusyReads; ++i)
            if (io_ReadIDT82PEx(pB, SpanReg(S, kTxBusy), chip) == 0)
            {
                io_WriteIDT82PEx(pB, SpanReg(S, kTxData), 0x0F, chip);
                break;
            }
    }
    for (USHORT r = kChanges; r < kChanges + 4; ++r)
        io_WriteIDT82PEx(pB, SpanReg(S, r), 0xFF, chip);
}

// Reads up to three times until the busy flag reads 0.
BOOLEAN WaitFree(PBOARD pB, USHORT wBusy, ULONG chip)
{
    for (ULONG i = 0; i < kBusyReads; ++i)
        if (io_ReadIDT82PEx(pB, wBusy, chip) == 0)
            return TRUE;
    return FALSE;
}

BOOLEAN ReadRxCas(PBOARD pB, ULONG S, ULONG chip, UCHAR ts, PUCHAR pAbcd)
{
    io_WriteIDT82PEx(pB, SpanReg(S, kRxSelect), UCHAR(ts + 128), chip);
    if (!WaitFree(pB, SpanReg(S, kRxBusy), chip))
        return FALSE;
    *pAbcd = UCHAR(io_ReadIDT82PEx(pB, SpanReg(S, kRxData), chip) & 0x0F);
    return TRUE;
}

ULONG ReadChanges(PBOARD pB, ULONG S, ULONG chip)
{
    ULONG mask = 0;
    for (ULONG i = 0; i < 4; ++i)
    {
        UCHAR v = io_ReadIDT82PEx(pB, SpanReg(S, USHORT(kChanges + i)), chip);
        if (i == 3)
            v &= 0x3F;
        mask |= ULONG(v) << (8 * i);
    }
    return mask;
}

} // namespace

VOID io_WriteIDT82P(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip)
{
    ShowBoard(pB);
    io_WriteCpldChip(pB->pDevExt, Port0Select(ulChip), UCHAR(wAddr >> 8), UCHAR(wAddr), ucValue);
    KeStallExecutionProcessor(kAccessStallUs);
}

UCHAR io_ReadIDT82P(PBOARD pB, USHORT wAddr, ULONG ulChip)
{
    ShowBoard(pB);
    const UCHAR v = UCHAR(io_ReadCpldChip(pB->pDevExt, Port0Select(ulChip), UCHAR(wAddr >> 8), UCHAR(wAddr)));
    KeStallExecutionProcessor(kAccessStallUs);
    return v;
}

VOID io_WriteIDT82PGroup(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip)
{
    ShowBoard(pB);
    kPortWrite[GroupPort(ulChip)](pB->pDevExt, UCHAR(ulChip & 1 ? 16 : 0), UCHAR(wAddr >> 8), UCHAR(wAddr),
                                  ucValue);
    KeStallExecutionProcessor(kAccessStallUs);
}

UCHAR io_ReadIDT82PGroup(PBOARD pB, USHORT wAddr, ULONG ulChip)
{
    ShowBoard(pB);
    const UCHAR v = kPortRead[GroupPort(ulChip)](pB->pDevExt, UCHAR(ulChip & 1 ? 16 : 0), UCHAR(wAddr >> 8),
                                                 UCHAR(wAddr));
    KeStallExecutionProcessor(kAccessStallUs);
    return v;
}

VOID io_WriteIDT82PEx(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip)
{
    switch (BoardFramerRow(pB->wBoardMode)->ucIdtPath)
    {
    case IDT_PATH_CPLD:
        io_WriteIDT82P(pB, wAddr, ucValue, ulChip);
        return;
    case IDT_PATH_CPLD_PORTS:
        io_WriteIDT82PGroup(pB, wAddr, ucValue, ulChip);
        return;
    default:
        ShowBoard(pB);
        WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(WindowReg(pB, kWinAddress)), wAddr);
        KeMemoryBarrier();
        WRITE_REGISTER_UCHAR(WindowReg(pB, ulChip == 1 ? kWinData1 : kWinData0), ucValue);
        KeMemoryBarrier();
        return;
    }
}

UCHAR io_ReadIDT82PEx(PBOARD pB, USHORT wAddr, ULONG ulChip)
{
    switch (BoardFramerRow(pB->wBoardMode)->ucIdtPath)
    {
    case IDT_PATH_CPLD:
        return io_ReadIDT82P(pB, wAddr, ulChip);
    case IDT_PATH_CPLD_PORTS:
        return io_ReadIDT82PGroup(pB, wAddr, ulChip);
    default:
        ShowBoard(pB);
        WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(WindowReg(pB, kWinAddress)), wAddr);
        KeMemoryBarrier();
        return READ_REGISTER_UCHAR(WindowReg(pB, ulChip == 1 ? kWinData1 : kWinData0));
    }
}

BOOLEAN Idt82pSpanOf(PBOARD pB, ULONG ulPcm, UCHAR ucMap, PULONG pS, PULONG pChip)
{
    switch (ucMap)
    {
    case IDT_MAP_SPAN:
        *pS = pB->wPcm2Span[ulPcm % BOARD_MAX_SPAN_MAP] & 0xFF;
        *pChip = ulPcm / 8;
        return TRUE;
    case IDT_MAP_TABLE:
        if (ulPcm < sizeof(kSpanTable))
        {
            *pS = kSpanTable[ulPcm] % 8;
            *pChip = kSpanTable[ulPcm] / 8;
            return TRUE;
        }
        *pS = ulPcm % 8;
        *pChip = ulPcm / 8;
        return TRUE;
    case IDT_MAP_DIRECT:
        *pS = ulPcm % 8;
        *pChip = ulPcm / 8;
        return TRUE;
    default:
        return FALSE;
    }
}

LONG InitIDT82P(PBOARD pB, ULONG ulChip)
{
    ShowBoard(pB);
    DbgPrint("--8et_debug--  InitIDT82P 42: dwPcmMode e1/t1 = %x  [%d]\n ", pB->nCardType, ulChip);
    const UCHAR id = io_ReadIDT82PEx(pB, kIdReg, ulChip);
    if (id != kIdValue)
    {
        DbgPrint("io_ReadIDT82PEx read data =%x\n ", id);
        return -1;
    }
    const LONG ret =
        pB->nCardType != 0 ? idt82p2288_t1_configure(pB, 8, ulChip) : idt82p2288_e1_configure(pB, 8, ulChip);
    DbgPrint("--8et_debug-- init IDT82P ret = %d\n", ret);
    return ret;
}

LONG idt82p2288_t1_configure(PBOARD, UCHAR, ULONG)
{
    return 0;
}

LONG idt82p2288_e1_configure(PBOARD pB, UCHAR n, ULONG ulChip)
{
    const UCHAR kind = BoardFramerRow(pB->wBoardMode)->ucIdtCfg;
    if (kind == IDT_CFG_NONE)
        return -1;
    ULONG count = n <= pB->ucMaxPcm ? n : pB->ucMaxPcm;
    if (count > Idt82pSpans)
        count = Idt82pSpans;
    const BOOLEAN byChip = kind == IDT_CFG_CHIP || kind == IDT_CFG_MAP_CHIP;
    // The span of loop index s while the spans' first register is cleared
    // (step 2) and while they are set up (step 3).
    ULONG span2[Idt82pSpans], span3[Idt82pSpans];
    PPCM pcm[Idt82pSpans];
    for (ULONG s = 0; s < count; ++s)
    {
        const ULONG p = byChip ? s + 8 * ulChip : s;
        pcm[s] = p < pB->ucMaxPcm && pB->pPcm != nullptr ? &pB->pPcm[p] : nullptr;
        const ULONG mapped = pB->wPcm2Span[s % BOARD_MAX_SPAN_MAP] & 0xFF;
        span2[s] = kind == IDT_CFG_CHIP ? s % 8 : mapped;
        span3[s] = kind == IDT_CFG_MAP_LINE ? s : span2[s];
        if (kind == IDT_CFG_MAP)
            DbgPrint("e1_configure@ span<--->pcm [%u--%u] new000", span2[s], s);
        else if (kind == IDT_CFG_MAP_LINE)
            DbgPrint("e1_configure@ span<--->pcm [%u--%u]", span2[s], s);
    }
    for (ULONG s = 0; s < count; ++s)
        if (pcm[s] != nullptr && !Check(pB, SpanReg(span2[s], kSpanFirst), 0, ulChip))
            return -1;
    KeStallExecutionProcessor(250);
    for (ULONG s = 0; s < count; ++s)
    {
        PPCM pPcm = pcm[s];
        if (pPcm == nullptr)
            continue;
        const ULONG S = span3[s];
        if (s == 0)
        {
            io_WriteIDT82PEx(pB, kReset, 0xFF, ulChip);
            KeStallExecutionProcessor(1000);
            const UCHAR clock = UCHAR((pB->ucClkRefSpan & 7) * 9);
            io_WriteIDT82PEx(pB, kClockSel, clock, ulChip);
            KeStallExecutionProcessor(250);
            const UCHAR r = io_ReadIDT82PEx(pB, kClockSel, ulChip);
            if (r != clock)
            {
                DbgPrint("IDT82p2288 Check error addr=0x%x,wrdata=%x,rddata=%x\n", kClockSel, clock, r);
                return -1;
            }
            KeStallExecutionProcessor(250);
            if (!Check(pB, kGlobal10, 0x1F, ulChip))
                return -1;
        }
        SpanRegValue regs[40];
        const ULONG nRegs = SpanRegisters(pB, pPcm, S, regs);
        for (ULONG i = 0; i < nRegs; ++i)
            if (!Check(pB, SpanReg(S, regs[i].ucReg), regs[i].ucValue, ulChip))
                return -1;
        if (pPcm->ucSsx == 1)
            SetSs1Idle(pB, S, ulChip);
    }
    return 1;
}

VOID ISR_PcmStatusIDT82P(PPCM pPcm)
{
    PBOARD pB = pPcm->pBoard;
    const BOARD_FRAMER_ROW* pRow = BoardFramerRow(pB->wBoardMode);
    ULONG S, c;
    if (pRow->ucFramer != FRAMER_IDT82P2288 || !Idt82pSpanOf(pB, pPcm->ucPcmId, pRow->ucIdtPoll, &S, &c))
        return;
    const UCHAR r4F = io_ReadIDT82PEx(pB, SpanReg(S, kStatus4F), c);
    const UCHAR rB9 = io_ReadIDT82PEx(pB, SpanReg(S, kStatusB9), c);
    const UCHAR r36 = io_ReadIDT82PEx(pB, SpanReg(S, kStatus36), c);
    const UCHAR r5F = io_ReadIDT82PEx(pB, SpanReg(S, kStatus5F), c);
    const BOOLEAN e1 = pB->nCardType == 0;
    const USHORT status =
        USHORT(SpanStatusBit(r4F, 0, 0x0001) | SpanStatusBit(rB9, 0, 0x0002) | SpanStatusBit(r4F, 3, 0x0004) |
               SpanStatusBit(r4F, 2, 0x0008) |
               (e1 ? SpanStatusBit(rB9, 3, 0x0020) | SpanStatusBit(rB9, 4, 0x0040) : 0) |
               SpanStatusBit(r36, 0, 0x0080) | SpanStatusBit(rB9, 1, 0x0200) | SpanStatusBit(r5F, 2, 0x0400) |
               SpanStatusBit(rB9, 2, 0x0800) | SpanStatusBit(r36, 2, 0x1000));
    if (pPcm->ucSsx == 1)
    {
        if (status & 0x0007)
        {
            const USHORT before = pPcm->wResyncCount;
            pPcm->wResyncCount = USHORT(before + 1);
            if (before >= 16)
            {
                io_WriteIDT82PEx(pB, SpanReg(S, kResync), 6, c);
                io_WriteIDT82PEx(pB, SpanReg(S, kResync), 8, c);
                pPcm->wResyncCount = 0;
                io_WriteIDT82PEx(pB, SpanReg(S, kResync), 7, c);
            }
        }
        else
            pPcm->wResyncCount = 0;
    }
    if (status == pPcm->wLineStatus)
        return;
    const ULONG p = pPcm->ucPcmId;
    DbgPrint("PcmStatus is Change pcm%d(%d)(chip=%d): old %x,new %x ->light %x\n", p, S, c, pPcm->wLineStatus,
             status, pB->PcmLed[0].uLightF);
    ISR_SendPcmMsgToDll(pPcm, SYS_PCM_STATUS, SYS_PCM_STATUS_LEN, &status);
    if (c <= 3)
    {
        PCM_LED* pLed = &pB->PcmLed[c];
        const UCHAR spanBit = UCHAR(1u << S), pcmBit = UCHAR(1u << ((p + 4) & 7));
        if (status & 0x0003)
        {
            pLed->uLightF |= spanBit;
            pLed->uFLightF &= UCHAR(~pcmBit);
        }
        else
        {
            pLed->uLightF &= UCHAR(~spanBit);
            pLed->uFLightF |= pcmBit;
        }
    }
    pPcm->wLineStatus = status;
}

VOID DllCmd_SetPcmLoopback(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (pCmd->Head.ucCmd != DLLCMD_SETPCMLOOPBACK || pCmd->Head.wLen < 1)
        return;
    const ULONG p = pCmd->Head.wPara;
    ULONG S, c;
    if (p >= pB->ucMaxPcm || !Idt82pSpanOf(pB, p, BoardFramerRow(pB->wBoardMode)->ucIdtLoop, &S, &c))
        return;
    const UCHAR on = pCmd->pMsg[0];
    io_WriteIDT82PEx(pB, SpanReg(S, kLoop), UCHAR(on ? 4 : 0), c);
    DbgPrint("DLLCMD_SETPCMLOOPBACK [%d] %d", p, on);
}

VOID io_Ss1TxCAStoIDT(PPCM pPcm, PCHANNEL pCh, PCHANNEL, UCHAR ucCas)
{
    pCh->Ss1.ucSs1TxCas = ucCas;
    PBOARD pB = pPcm->pBoard;
    ULONG S, c;
    if (!Idt82pSpanOf(pB, pPcm->ucPcmId, BoardFramerRow(pB->wBoardMode)->ucIdtTxCas, &S, &c))
        return;
    if (io_ReadIDT82PEx(pB, SpanReg(S, kTxBusy), c) != 0)
        return;
    io_WriteIDT82PEx(pB, SpanReg(S, kTxSelect), UCHAR(pCh->ucTs + 64), c);
    if (!WaitFree(pB, SpanReg(S, kTxBusy), c))
        return;
    io_WriteIDT82PEx(pB, SpanReg(S, kTxData), ucCas, c);
}

ULONG Idt82pScanCasT1(PPCM pPcm, UCHAR ucAbcd[32])
{
    PBOARD pB = pPcm->pBoard;
    ULONG S, c;
    if (!Idt82pSpanOf(pB, pPcm->ucPcmId, BoardFramerRow(pB->wBoardMode)->ucIdtCosi, &S, &c))
        return 0;
    const ULONG changes = ReadChanges(pB, S, c);
    ULONG read = 0, handled = 0;
    for (ULONG t = 1; t <= 24; ++t)
    {
        const ULONG bit = t - 1;
        if ((changes >> bit) & 1)
        {
            DbgPrint("--8et_debug-0---SYS_SS1_CAS pcm[%d---%d]", pPcm->ucPcmId, t);
            if (ReadRxCas(pB, S, c, UCHAR(t), &ucAbcd[t]))
            {
                read |= 1u << t;
                handled |= 1u << bit;
            }
        }
        if (bit % 8 == 7)
        {
            const ULONG i = bit / 8;
            const UCHAR done = UCHAR(handled >> (8 * i));
            if (UCHAR(changes >> (8 * i)) != 0 && done != 0)
            {
                io_WriteIDT82PEx(pB, SpanReg(S, USHORT(kChanges + i)), done, c);
                DbgPrint("--8et_debug-pcm%d--ch%d Csosi[%d]=%x  pcm[%d---%d]", pPcm->ucPcmId, bit, i, done, S,
                         c);
            }
        }
    }
    return read;
}

ULONG Idt82pScanCasE1(PPCM pPcm, UCHAR ucAbcd[32])
{
    PBOARD pB = pPcm->pBoard;
    ULONG S, c;
    if (!Idt82pSpanOf(pB, pPcm->ucPcmId, BoardFramerRow(pB->wBoardMode)->ucIdtRxCas, &S, &c))
        return 0;
    ULONG changes;
    UCHAR counted[4];
    if (pPcm->dwCasScan == 0)
    {
        changes = 0x3FFFFFFF;
        for (UCHAR& b : counted)
            b = 1;
        pPcm->dwCasScan = 1;
    }
    else
    {
        changes = ReadChanges(pB, S, c);
        for (ULONG i = 0; i < 4; ++i)
            counted[i] = UCHAR(changes >> (8 * i));
    }
    ULONG read = 0;
    UCHAR handled = 0;
    ULONG bit = 0;
    for (ULONG t = 1; t <= 31; ++t)
    {
        if (t == 16)
            continue;
        if (((changes >> bit) & 1) && io_ReadIDT82PEx(pB, SpanReg(S, kRxBusy), c) == 0 &&
            ReadRxCas(pB, S, c, UCHAR(t), &ucAbcd[t]))
        {
            read |= 1u << t;
            handled |= UCHAR(1u << (bit % 8));
        }
        if (bit % 8 == 7 || t == 31)
        {
            const ULONG i = bit / 8;
            if (counted[i] != 0)
                io_WriteIDT82PEx(pB, SpanReg(S, USHORT(kChanges + i)), handled, c);
            handled = 0;
        }
        ++bit;
    }
    return read;
}

ULONG Idt82pSpyScanCas(PPCM pPcm, UCHAR ucAbcd[32])
{
    PBOARD pB = pPcm->pBoard;
    ULONG S, c;
    if (!Idt82pSpanOf(pB, pPcm->ucPcmId, BoardFramerRow(pB->wBoardMode)->ucIdtSpyCas, &S, &c))
        return 0;
    const ULONG changes = ReadChanges(pB, S, c);
    ULONG read = 0;
    ULONG bit = 0;
    for (ULONG t = 1; t <= 31; ++t)
    {
        if (t == 16)
            continue;
        if (((changes >> bit) & 1) && ReadRxCas(pB, S, c, UCHAR(t), &ucAbcd[t]))
            read |= 1u << t;
        ++bit;
    }
    return read;
}
