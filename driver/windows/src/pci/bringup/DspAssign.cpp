// Signalling and voice DSP assignment of the spans, by the board's row and
// work mode, and the signalling-DSP descriptors that several spans share.
#include "bringup/SpanSetup.h"

#include "core/LastError.h"

namespace
{

constexpr ULONG kSpanTable = 16;

// Voice DSPs by span.
constexpr UCHAR kTableA[kSpanTable] = {12, 16, 0, 8, 13, 17, 1, 9, 14, 18, 2, 10, 15, 19, 3, 11};
constexpr UCHAR kTableB[kSpanTable] = {12, 13, 4, 5, 14, 15, 6, 7, 16, 17, 8, 9, 18, 19, 10, 11};
constexpr UCHAR kTableC[kSpanTable] = {4, 5, 12, 13, 6, 7, 14, 15, 8, 9, 16, 17, 10, 11, 18, 19};

// The IP DSPs, two IP spans on each.
constexpr UCHAR kIpDsp[2] = {2, 3};

constexpr ULONG kSsxFree = 0xFFFFFFFF;
constexpr ULONG kNoKind = 0xFF;
constexpr UCHAR kNone = 255;

// When a span of a kind takes a new signalling DSP rather than share one.
enum
{
    NEW_EVERY_4 = 0,  // at the kind's counter 0, 4, 8 ...
    NEW_FIRST = 1,    // at counter 0 only
    NEW_AT_0_OR_4 = 2 // at counters 0 and 4
};

typedef struct _SSX_VARIANT
{
    UCHAR ucLo, ucHi; // descriptors ucLo to ucHi - 1
    UCHAR ucNewRule;  // NEW_*
    UCHAR bTrunkTs;   // the link index follows the first voice DSP
    UCHAR bBlockAll;  // every kind takes its counter as its block, not only SS7
} SSX_VARIANT;

constexpr SSX_VARIANT kShared4 = {0, 4, NEW_EVERY_4, 0, 1};
constexpr SSX_VARIANT kWide = {0, 10, NEW_EVERY_4, 0, 0};
constexpr SSX_VARIANT k32e = {0, 4, NEW_EVERY_4, 0, 0};
constexpr SSX_VARIANT kVl30 = {8, 10, NEW_FIRST, 0, 1};
constexpr SSX_VARIANT kTrunk = {0, 4, NEW_AT_0_OR_4, 1, 1};

ULONG Fail(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}

// The span's signalling kind: 7 SS7 (timeslot 16 not a circuit), 2 ISDN
// network side, 0 ISDN user side; kNoKind for the others.
ULONG SsxKind(PPCM pPcm)
{
    if (pPcm->ucSsx == 7 && pPcm->nTs16AsCircuit == 0)
        return 7;
    if (pPcm->ucSsx == 2 || pPcm->ucSsx == 0)
        return pPcm->ucSsx;
    return kNoKind;
}

PUCHAR KindCounter(PBOARD pB, ULONG kind)
{
    if (kind == 7)
        return &pB->ucSs7PcmCnt;
    return kind == 2 ? &pB->ucIsdnNPcmCnt : &pB->ucIsdnUPcmCnt;
}

// Gives span j of a signalling kind a new or a shared signalling DSP.
ULONG SsxAllocate(PBOARD pB, ULONG j, const SSX_VARIANT& v)
{
    PPCM pPcm = &pB->pPcm[j];
    const ULONG kind = SsxKind(pPcm);
    if (kind == kNoKind)
        return 1;
    PUCHAR pCount = KindCounter(pB, kind);
    const ULONG count = *pCount;
    BOOLEAN bNew;
    if (v.ucNewRule == NEW_EVERY_4)
        bNew = (count % 4) == 0;
    else if (v.ucNewRule == NEW_FIRST)
        bNew = count == 0;
    else
        bNew = count == 0 || count == 4;

    ULONG i = v.ucLo;
    for (; i < v.ucHi; ++i)
    {
        const SSX_DSP& d = pB->pSsxDsp[i];
        if (bNew ? d.dwResType == kSsxFree : (d.dwResType == kind && d.ucSsxNum < 4))
            break;
    }
    // A span without a signalling DSP would drive another span's link.
    if (i == v.ucHi)
    {
        DbgPrint("pcm %u: no signalling DSP for kind %u\n", j, kind);
        return Fail(pB, PCM_ERR_DSP_NUMBER);
    }

    SSX_DSP& d = pB->pSsxDsp[i];
    const UCHAR n = bNew ? 0 : d.ucSsxNum;
    UCHAR ts;
    if (v.bTrunkTs && pB->dwFirstVoxDsp != 4)
        ts = n;
    else
        ts = UCHAR((i & 1) * 4 + n);
    pPcm->ucDspSel = UCHAR(i);
    pPcm->ucDspSelTs = ts;
    pPcm->ucLinkDspSel[0] = UCHAR(i);
    d.dwResType = kind;
    d.ucPcmList[d.ucSsxNum] = UCHAR(j);
    d.ucSsxNum++;
    if (v.bBlockAll || kind == 7)
        pPcm->wDspBlockId = USHORT(count);
    *pCount = UCHAR(count + 1);
    return 1;
}

// One signalling DSP per span (work mode 2): descriptor j, DSP dsp.
ULONG SsxOwnDsp(PBOARD pB, ULONG j, UCHAR dsp)
{
    if (j >= SSX_DSP_COUNT)
        return Fail(pB, PCM_ERR_DSP_NUMBER);
    PPCM pPcm = &pB->pPcm[j];
    pPcm->ucVoxDspSel = 0;
    pPcm->ucDspSel = dsp;
    pPcm->ucDspSelTs = 0;
    pPcm->ucLinkDspSel[0] = dsp;
    SSX_DSP& d = pB->pSsxDsp[j];
    d.dwResType = 7;
    d.ucSsxNum = 1;
    d.ucPcmList[0] = UCHAR(j);
    pPcm->wDspBlockId = pB->ucSs7PcmCnt++;
    return 1;
}

// The IP block of an IP span: its IP DSP, and the IP DSP channel of every
// channel placed on it.
ULONG PcmIpSetup(PBOARD pB, ULONG j, PUCHAR pnIpPcm)
{
    const UCHAR n = *pnIpPcm;
    if (n >= 2 * (sizeof(kIpDsp) / sizeof(kIpDsp[0])))
    {
        DbgPrint("pcm %u: no IP DSP for IP span %u\n", j, n);
        return Fail(pB, PCM_ERR_DSP_NUMBER);
    }
    PPCM pPcm = &pB->pPcm[j];
    pPcm->ucIpPcmNo = n;
    pPcm->ucIpDspSel = kIpDsp[n / 2];
    for (ULONG t = 0; t < 32; ++t)
    {
        const ULONG c = pPcm->wTsToCh[t];
        if (c == 0xFFFF || c >= pB->wMaxBCh || pB->pBCh == nullptr)
            continue;
        pB->pBCh[c].dwIpPcmNo = n;
        pB->pBCh[c].nIpDspCh = LONG(t + (n & 1) * 32);
    }
    pPcm->dwSendMask = 0;
    pPcm->dwIpCount2 = 0;
    IP_DSP_WORDS& w = pPcm->IpWords;
    w.wIpSysWRAddr = 0x2006;
    w.wDspSendRdAddr = 0x1F00;
    w.wIpSysWRPntr = 0;
    w.wIpWord3 = 0;
    w.wDspRcvWrAddr = 0x1F02;
    w.wRcvRdPntr = 0;
    w.wIpWord6 = 0;
    w.wSendRingDspAddr = 0x2508;
    w.wRcvRingDspAddr = 0x6508;
    w.wDspSentNumAddr = 0x1F06;
    w.wSysSndedNumAddr = 0x1F86;
    w.wSysSendPacketNum = 0;
    w.wDspSentNum = 0;
    pPcm->ucPacketSeq = 0;
    *pnIpPcm = UCHAR(n + 1);
    return 1;
}

// The two voice DSPs of a span in work mode 1, below and from timeslot 16.
VOID SetVoxPair(PPCM pPcm, UCHAR lo, UCHAR hi)
{
    pPcm->ucVoxDspSel = lo;
    pPcm->ucVoxDspSelHi = hi;
}

VOID SetLink(PPCM pPcm, UCHAR dspSel, UCHAR ts, UCHAR hdlc)
{
    pPcm->ucDspSel = dspSel;
    pPcm->ucDspSelTs = ts;
    pPcm->ucLinkDspSel[0] = hdlc;
}

// The boards whose voice DSPs of work mode 1 come in pairs (the timeslots
// below 16 and from 16), with a link per span, and table A in work mode 3.
ULONG AssignPairs(PBOARD pB, ULONG j, ULONG assign)
{
    PPCM pPcm = &pB->pPcm[j];
    const ULONG wm = pB->dwWorkMode;
    if (wm != 1 && wm != 3)
        return 1;
    if (j >= kSpanTable)
        return Fail(pB, PCM_ERR_DSP_NUMBER);
    if (wm == 3)
    {
        pPcm->ucVoxDspSel = kTableA[j];
        pPcm->ucDspSel = 0;
        return 1;
    }
    const ULONG even = j & ~1UL;
    if (assign == SPAN_ASSIGN_TABLE_J4)
        SetVoxPair(pPcm, UCHAR(even + 4), UCHAR(even + 5));
    else
    {
        const UCHAR* pTable = assign == SPAN_ASSIGN_TABLE_B ? kTableB : kTableC;
        SetVoxPair(pPcm, pTable[even], pTable[even + 1]);
    }
    pPcm->ucDspSelTs = UCHAR(j + 1);
    pPcm->ucLinkDspSel[0] = assign == SPAN_ASSIGN_TABLE_B ? 0 : UCHAR(j);
    return 1;
}

} // namespace

ULONG SpanAssignOf(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode)->ucSpanAssign;
}

ULONG SpanSetupPath(PBOARD pB)
{
    switch (SpanAssignOf(pB))
    {
    case SPAN_ASSIGN_MODULE:
        return SPAN_PATH_MODULE;
    case SPAN_ASSIGN_WIDE:
        return SPAN_PATH_WIDE;
    case SPAN_ASSIGN_32E:
    case SPAN_ASSIGN_32E_C:
        return SPAN_PATH_32E;
    default:
        return SPAN_PATH_GENERAL;
    }
}

VOID SsxDspReset(PBOARD pB)
{
    for (ULONG i = 0; i < SSX_DSP_COUNT; ++i)
    {
        pB->pSsxDsp[i].dwResType = kSsxFree;
        pB->pSsxDsp[i].ucSsxNum = 0;
        pB->pSsxDsp[i].ucResDspSel = UCHAR(i);
    }
}

ULONG PcmAssignDsp(PBOARD pB, ULONG j, PUCHAR pnIpPcm)
{
    PPCM pPcm = &pB->pPcm[j];
    const ULONG assign = SpanAssignOf(pB);
    const ULONG wm = pB->dwWorkMode;
    const ULONG first = pB->dwFirstVoxDsp;

    pPcm->wDspBlockId = USHORT(j & 1);
    if (SpanSetupPath(pB) == SPAN_PATH_GENERAL)
    {
        if (BoardCodeHas(pB->pDevExt->Device.DeviceId, BOARD_F_DEV_SIG_BLOCK0))
        {
            pPcm->ucDspSel = j == 0 ? 4 : 12;
            pPcm->wDspBlockId = 0;
        }
        else
            pPcm->ucDspSel = j < 2 ? 4 : 12;
    }

    switch (assign)
    {
    case SPAN_ASSIGN_VOX_2J:
        pPcm->ucVoxDspSel = UCHAR(2 * j);
        return 1;
    case SPAN_ASSIGN_VOX_J:
    case SPAN_ASSIGN_16E1:
        pPcm->ucVoxDspSel = UCHAR(j);
        return 1;
    case SPAN_ASSIGN_VOX_PAIRS:
        pPcm->ucVoxDspSel = UCHAR(j + (j / 8) * 2);
        return 1;
    case SPAN_ASSIGN_SPAN_MAP:
        if (j >= BOARD_MAX_SPAN_MAP)
            return Fail(pB, PCM_ERR_DSP_NUMBER);
        pPcm->ucVoxDspSel = UCHAR(pB->wPcm2Span[j] + first + 8);
        return 1;
    case SPAN_ASSIGN_TABLE_B:
    case SPAN_ASSIGN_TABLE_C:
    case SPAN_ASSIGN_TABLE_J4:
        return AssignPairs(pB, j, assign);
    case SPAN_ASSIGN_SHARED_4:
        if (wm != 0)
            return 1;
        pPcm->ucVoxDspSel = UCHAR(j < 8 ? j + 12 : j - 4);
        pPcm->ucDspSel = kNone;
        pPcm->ucDspSelTs = kNone;
        return SsxAllocate(pB, j, kShared4);
    case SPAN_ASSIGN_VL30:
        pPcm->dwCasScan = 0;
        if (wm == 2)
            return SsxOwnDsp(pB, j, UCHAR(j + 4));
        pPcm->ucVoxDspSel = UCHAR(j + 4);
        if (wm == 0)
        {
            pPcm->ucDspSel = 0;
            return SsxAllocate(pB, j, kVl30);
        }
        if (wm != 3)
            SetLink(pPcm, 8, UCHAR(j + 4), 0);
        return 1;
    case SPAN_ASSIGN_TRUNK:
        pPcm->dwCasScan = 0;
        if (wm == 2)
            return SsxOwnDsp(pB, j, UCHAR(j + first + 8));
        pPcm->ucVoxDspSel = UCHAR(j + first + 8);
        if (wm == 0 || wm == 7)
        {
            pPcm->ucDspSel = 0;
            if (pPcm->ucSsx == 8 && !PcmIpSetup(pB, j, pnIpPcm))
                return 0;
            return SsxAllocate(pB, j, kTrunk);
        }
        if (wm != 3)
            SetLink(pPcm, 0, UCHAR(j), 0);
        return 1;
    case SPAN_ASSIGN_WIDE:
        pPcm->dwCasScan = 0;
        if (wm != 0)
            return 1;
        pPcm->ucVoxDspSel = UCHAR(j + 4);
        pPcm->ucDspSel = 0;
        return SsxAllocate(pB, j, kWide);
    case SPAN_ASSIGN_32E:
    case SPAN_ASSIGN_32E_C:
        pPcm->dwCasScan = 0;
        pPcm->ucDspSel = 0;
        if (wm == 0 || wm == 7)
        {
            pPcm->ucVoxDspSel = UCHAR(j + 4);
            return SsxAllocate(pB, j, k32e);
        }
        if (assign == SPAN_ASSIGN_32E)
        {
            pPcm->ucVoxDspSel = UCHAR(j + 4);
            SetLink(pPcm, 0, UCHAR(j + 1), 0);
            return 1;
        }
        if (j >= kSpanTable)
            return Fail(pB, PCM_ERR_DSP_NUMBER);
        pPcm->ucVoxDspSel = kTableC[j];
        SetLink(pPcm, 0, UCHAR(j + 1), UCHAR(j));
        return 1;
    case SPAN_ASSIGN_MODULE:
        pPcm->dwCasScan = 0;
        pPcm->ucVoxDspSel = UCHAR(j + 4);
        pPcm->ucDspSel = 0;
        return 1;
    default:
        return 1;
    }
}

USHORT PcmLapdWord(PBOARD pB, ULONG j)
{
    switch (SpanAssignOf(pB))
    {
    case SPAN_ASSIGN_VOX_2J:
        return 0x15EE;
    case SPAN_ASSIGN_VOX_J:
        return (j & 1) ? 0x15EF : 0x15EE;
    default:
        return (pB->pPcm[j].ucDspSelTs & 1) ? 0x15EF : 0x15EE;
    }
}

ULONG PcmAssignLinks31(PBOARD pB)
{
    // Timeslot 0 carries the frame alignment, never a link.
    ULONG links = 0;
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
    {
        PPCM pPcm = &pB->pPcm[j];
        pPcm->Ss7Link[1].wEnabled = 0;
        for (ULONG t = 1; t < 32; ++t)
        {
            const USHORT en = USHORT((pPcm->dwSs7TsMask >> t) & 1);
            pPcm->Ss7Link[1 + t].wEnabled = en;
            links += en;
        }
    }
    ULONG fitted = 0;
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
        fitted += pB->ucDspExist[i] == 0;
    if (links > 4 * fitted)
        return Fail(pB, PCM_ERR_DSP_NUMBER);

    SsxDspReset(pB);
    ULONG d = 0;
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
    {
        PPCM pPcm = &pB->pPcm[j];
        pPcm->ucDspSel = j < 2 ? 4 : 12;
        pPcm->wDspBlockId = USHORT(j & 1);
        pPcm->ucVoxDspSel = 0;
        for (ULONG t = 1; t < 32; ++t)
        {
            SS7_LINK_CTRL& link = pPcm->Ss7Link[1 + t];
            if (!link.wEnabled)
                continue;
            // Past the absent DSPs before every link, not only per span.
            while (d < BOARD_DSP_COUNT && pB->ucDspExist[d] != 0)
                ++d;
            if (d >= BOARD_DSP_COUNT)
                return Fail(pB, PCM_ERR_DSP_NUMBER);
            SSX_DSP& s = pB->pSsxDsp[d];
            const UCHAR n = s.ucSsxNum;
            s.dwResType = 7;
            s.ucPcmList[n] = UCHAR(j);
            s.ucTsList[n] = UCHAR(t);
            pPcm->ucLinkDspSel[1 + t] = UCHAR(d);
            link.ucSsxLink = n;
            link.ucSsxDspIdx = UCHAR(d);
            s.ucSsxNum = UCHAR(n + 1);
            if (s.ucSsxNum == 4)
                ++d;
        }
    }
    return 1;
}
