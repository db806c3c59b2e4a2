// Configuration intake: the tone tables, the checks of the HwInitBoard record,
// and the readers that copy it into BOARD, CHANNEL and PCM.
#include "bringup/BringUp.h"

namespace
{

const BOARD_CODE_ROW* RowOf(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode);
}

VOID RelayBits(PBOARD pB, PCHANNEL pCh, ULONG i, const UCHAR* e)
{
    if (i >= 16)
        return; // the relay words hold 16 channels
    if (pCh->ucChType == 19 && e[TBCH_AUX_RELAY] != 0)
    {
        pB->wAuxRelayMask |= USHORT(1u << i);
        pB->bAuxRelayDirty = 1;
    }
    else if (pCh->ucChType == 8 && e[TBCH_LINE_RELAY] != 0)
    {
        pB->wLineRelayMask |= USHORT(1u << i);
        pB->bLineRelayDirty = 1;
    }
}

// Board fields of TB_CFG (wMaxBCh is set by the caller).
VOID ReadTbBoardFields(PBOARD pB, const TB_CFG* t, BOOLEAN bGain)
{
    pB->ucQueueDepth = t->ucQueueDepth;
    pB->wQueueUnit = t->wQueueUnit;
    pB->wPlayBufSize = t->wPlayBufSize;
    pB->wRecBufSize = t->wRecBufSize;
    pB->bClockMaster = t->bClockMaster;
    pB->dwBiTimeLimit1 = t->dwBiTimeLimit1;
    pB->dwBiTimeLimit2 = t->dwBiTimeLimit2;
    pB->ucRingCfg = t->ucRingCfg;
    pB->nMaxFaxChNum = t->nMaxFaxChNum;
    pB->ucModuleDspParam = t->ucModuleDspParam;
    RtlCopyMemory(pB->RecAgcTable, t->RecAgcTable, sizeof(pB->RecAgcTable));
    pB->dwDtmfMinLevel = t->dwDtmfMinLevel;
    pB->bFskEventPoll = t->bFskEventPoll;
    if (bGain)
        pB->wDspGainValue = t->wDspGainValue;
    pB->ucDspStartMode = t->ucDspStartMode;
    pB->ucMaxPcm = 0;
    pB->pPcm = nullptr;
}

// The channel count that a TB_CFG gives, in 32 bits.
ULONG TbChannelCount(const BOARD_CODE_ROW* pRow, const TB_CFG* t)
{
    if (pRow->dwFlags & BOARD_F_TB_IP)
        return ULONG(t->wChNum) + t->wMaxIpChNum;
    return ULONG(t->wChNum) + t->nMaxFaxChNum;
}

NTSTATUS Refuse(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
    return STATUS_INVALID_PARAMETER;
}

// Signalling kinds that a span entry may give: ISDN user side, SS1, ISDN
// network side, SS7, IP, and the two kinds of single families.
BOOLEAN SignalingKind(UCHAR ssx)
{
    return ssx <= 2 || (ssx >= 7 && ssx <= 10);
}

// The channels that channel initialisation makes IP channels: the channels
// that span set-up places on a span of kind 8 and, when the first span is of
// that kind, every channel that no span takes (its span index stays 0).
ULONG IpChannelCount(const BOARD_CODE_ROW* pRow, const B_CFG* b)
{
    if (!(pRow->dwFlags & BOARD_F_SPAN_CHANNELS) || b->dwWorkMode == 3)
        return 0;
    const BOOLEAN t1Unplaced = (pRow->dwFlags & BOARD_F_T1_UNPLACED) != 0;
    ULONG placed = 0;
    ULONG ip = 0;
    for (ULONG j = 0; j < b->ucMaxPcm && b->dwWorkMode != 4; ++j)
    {
        const PCM_CFG* span = &b->PcmCfg[j];
        const ULONG ts = span->nSs7SignalingTS;
        ULONG n;
        if (b->dwSpanType == 0)
            n = ts >= 1 && ts <= 31 ? 30 : 31; // E1: timeslots 1 to 31 but the signalling one
        else if (t1Unplaced)
            n = 0;
        else
            n = ts >= 1 && ts <= 24 ? 23 : 24; // T1: 24 channels but the signalling one
        if (n > ULONG(b->wMaxBCh) - placed)
            n = ULONG(b->wMaxBCh) - placed;
        if (span->ucSsx == 8)
            ip += n;
        placed += n;
    }
    if (b->PcmCfg[0].ucSsx == 8)
        ip += ULONG(b->wMaxBCh) - placed;
    return ip;
}

// The checks of the B_CFG fields that the digital readers take over, beyond
// the channel count: the spans, the fax channels, the work mode, the span
// type, each span's signalling, the span map and the IP block.
PCWSTR CheckDigitalFields(const BOARD_CODE_ROW* pRow, const B_CFG* b, const BOARD_LIMITS* lim, BOOLEAN usage1)
{
    // Channel initialisation reaches every channel's span record, so a board
    // with channels needs at least one span.
    if (b->ucMaxPcm == 0 || b->ucMaxPcm > lim->ucSpans)
        return CFG_ERR_SPANS;
    if (b->nMaxFaxChNum > b->wMaxBCh)
        return CFG_ERR_FAX;
    if (b->dwWorkMode > 7)
        return CFG_ERR_WORK_MODE;
    if (b->dwSpanType > 2)
        return CFG_ERR_SPAN_TYPE;
    if (!usage1) // usage mode 1 sets its spans itself
        for (ULONG j = 0; j < b->ucMaxPcm; ++j)
        {
            if (!SignalingKind(b->PcmCfg[j].ucSsx))
                return CFG_ERR_SIGNALING;
            // An E1 span's signalling timeslot indexes its 32 timeslots; a
            // T1 span's is translated, out-of-range numbers meaning none.
            if (b->dwSpanType == 0 && b->PcmCfg[j].nSs7SignalingTS >= 32)
                return CFG_ERR_SIGNALING_TS;
        }
    if (pRow->dwFlags & BOARD_F_SPAN_MAP)
        for (ULONG i = 0; i < BOARD_MAX_SPAN_MAP; ++i)
            if (((b->dwSpan2Pcm >> (4 * i)) & 0x0F) >= BOARD_MAX_SPAN_MAP)
                return CFG_ERR_SPAN_MAP;
    const ULONG ip = IpChannelCount(pRow, b);
    if (ip > 0 && b->ucIpEnable == 0)
        return CFG_ERR_IP_CHANNELS;
    if (b->ucIpEnable != 0 && (b->wIpChNum > lim->wChannels || (ip > 0 && b->wIpChNum < ip)))
        return CFG_ERR_IP_CHANNELS;
    return nullptr;
}

} // namespace

const BOARD_LIMITS* BoardLimits(USHORT wBoardMode)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(wBoardMode);
    return pRow->Limits.wChannels != 0 ? &pRow->Limits : nullptr;
}

ULONG BConfigLayout(PBOARD pB)
{
    const ULONG layout = RowOf(pB)->ucCfgLayout;
    if (layout == CFG_LAYOUT_B && (pB->ucBoardCaps & 0x0F) == 4)
        return CFG_LAYOUT_USAGE1;
    return layout;
}

NTSTATUS BCheckConfig(PBOARD pB, const UCHAR* pCfg, ULONG cbCfg)
{
    if (pCfg == nullptr)
        return Refuse(pB, CFG_ERR_TOO_SMALL);

    const BOARD_CODE_ROW* pRow = RowOf(pB);
    const BOARD_LIMITS* lim = BoardLimits(pB->wBoardMode);
    if (lim == nullptr)
        return Refuse(pB, CFG_ERR_CHANNELS);

    // Sizing values as the readers will set them, checked by the same rules
    // that InitSys applies.
    SYS_SIZE_PARAMS sizes;
    RtlZeroMemory(&sizes, sizeof(sizes));
    ULONG nChannels = 0;

    switch (BConfigLayout(pB))
    {
    case CFG_LAYOUT_TB:
    {
        if (cbCfg < sizeof(TB_CFG))
            return Refuse(pB, CFG_ERR_TOO_SMALL);
        const TB_CFG* t = reinterpret_cast<const TB_CFG*>(pCfg);
        ULONG need = sizeof(TB_CFG) + ULONG(KV_CH_CFG_TB_BYTES) * t->wChNum;
        if ((pRow->dwFlags & BOARD_F_ONE_ENTRY) && t->wChNum == 0)
            need = sizeof(TB_CFG) + KV_CH_CFG_TB_BYTES; // every channel reads the first entry
        if (cbCfg < need)
            return Refuse(pB, CFG_ERR_TOO_SMALL);
        if (t->wChNum > lim->wChannels)
            return Refuse(pB, CFG_ERR_ENTRIES);
        // The fax and IP channels count against the capacity too: the
        // coefficient array and the per-channel DSP words hold that many.
        nChannels = TbChannelCount(pRow, t);
        if (nChannels > lim->wChannels)
            return Refuse(pB, CFG_ERR_CHANNELS);
        sizes.ucQueueDepth = t->ucQueueDepth;
        sizes.wQueueUnit = t->wQueueUnit;
        sizes.wPlayBufSize = t->wPlayBufSize;
        sizes.wRecBufSize = t->wRecBufSize;
        break;
    }
    case CFG_LAYOUT_284:
    {
        if (cbCfg < sizeof(CFG_284))
            return Refuse(pB, CFG_ERR_TOO_SMALL);
        const CFG_284* c = reinterpret_cast<const CFG_284*>(pCfg);
        // Channel initialisation serves 32 channels in two banks of 16; a
        // channel beyond them would stay live without its DSP and pointers.
        if (c->wChNum > lim->wChannels)
            return Refuse(pB, CFG_ERR_CHANNELS);
        nChannels = lim->wChannels; // the bring-up sizes board 284 for all its channels
        sizes.ucQueueDepth = c->ucQueueDepth;
        sizes.wQueueUnit = c->wQueueUnit;
        sizes.wPlayBufSize = c->wPlayBufSize;
        sizes.wRecBufSize = c->wRecBufSize;
        sizes.bStream = TRUE;
        sizes.wDwnStrmSize = c->wDwnStrmSize;
        sizes.wUpStrmSize = c->wUpStrmSize;
        break;
    }
    case CFG_LAYOUT_USAGE1:
    case CFG_LAYOUT_B:
    {
        const BOOLEAN usage1 = BConfigLayout(pB) == CFG_LAYOUT_USAGE1;
        if (cbCfg < sizeof(B_CFG))
            return Refuse(pB, CFG_ERR_TOO_SMALL);
        const B_CFG* b = reinterpret_cast<const B_CFG*>(pCfg);
        if (usage1)
        {
            ULONG need = KV_UM1_ENTRY_BASE + ULONG(KV_CH_CFG_TB_BYTES) * b->wRecBufSize;
            if (cbCfg < need)
                return Refuse(pB, CFG_ERR_TOO_SMALL);
            if (b->wRecBufSize > b->wMaxBCh)
                return Refuse(pB, CFG_ERR_ENTRIES);
        }
        nChannels = b->wMaxBCh;
        if (nChannels > lim->wChannels)
            return Refuse(pB, CFG_ERR_CHANNELS);
        sizes.ucQueueDepth = b->ucQueueDepth;
        sizes.wQueueUnit = b->wQueueUnit;
        sizes.wPlayBufSize = b->wPlayBufSize;
        sizes.wRecBufSize = b->wRecBufSize;
        if (pRow->dwFlags & BOARD_F_CFG_SIZES_ONLY)
            break; // nothing else of the record is read
        PCWSTR pszWhy = CheckDigitalFields(pRow, b, lim, usage1);
        if (pszWhy != nullptr)
            return Refuse(pB, pszWhy);
        sizes.dwWorkMode = b->dwWorkMode;
        sizes.ucIpEnable = b->ucIpEnable;
        sizes.wIpChNum = b->wIpChNum;
        sizes.wIpPlayBufSize = b->wIpPlayBufSize;
        sizes.wIpRecBufSize = b->wIpRecBufSize;
        break;
    }
    }

    sizes.wMaxBCh = USHORT(nChannels);
    SYS_BLOCK_SIZES s;
    PCWSTR pszWhy = nullptr;
    if (!SysBlockSizes(&sizes, &s, &pszWhy))
        return Refuse(pB, pszWhy);
    return STATUS_SUCCESS;
}

VOID InitBoardToneTables(PBOARD pB)
{
    static const USHORT r2Fwd[16][2] = {{0, 0},       {1380, 1500}, {1380, 1620}, {1500, 1620},
                                        {1380, 1740}, {1500, 1740}, {1620, 1740}, {1380, 1860},
                                        {1500, 1860}, {1620, 1860}, {1740, 1860}, {1380, 1980},
                                        {1500, 1980}, {1620, 1980}, {1740, 1980}, {1860, 1980}};
    static const USHORT r2Bwd[7][2] = {{0, 0},      {1140, 1020}, {1140, 900}, {1020, 900},
                                       {1140, 780}, {1020, 780},  {900, 780}};
    static const USHORT dtmf[16][2] = {{941, 1336}, {697, 1209}, {697, 1336}, {697, 1477},
                                       {770, 1209}, {770, 1336}, {770, 1477}, {852, 1209},
                                       {852, 1336}, {852, 1477}, {697, 1633}, {770, 1633},
                                       {852, 1633}, {941, 1633}, {941, 1209}, {941, 1477}};
    static const USHORT levels[32] = {13000, 10240, 9000, 7000, 5400, 4000, 3000, 2200, 1500, 1000, 600,
                                      400,   200,   100,  50,   10,   1,    2,    3,    4,    6,    10,
                                      28,    50,    100,  180,  300,  450,  650,  900,  1400, 2000};
    static const ULONG energyTail[12] = {4063, 2031, 1016, 508, 254, 127, 64, 32, 16, 8, 4, 2};
    static const UCHAR r2Map[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 0, 14, 0, 0, 15};
    const USHORT kLevelWord = 0x3F3F;

    for (ULONG i = 0; i < 16; ++i)
    {
        pB->R2FwdPair[i][0] = r2Fwd[i][0];
        pB->R2FwdPair[i][1] = r2Fwd[i][1];
        pB->R2FwdTone[i] = {kLevelWord, r2Fwd[i][0], r2Fwd[i][1]};
        pB->DtmfPair[i][0] = dtmf[i][0];
        pB->DtmfPair[i][1] = dtmf[i][1];
        pB->DtmfTone[i] = {kLevelWord, dtmf[i][0], dtmf[i][1]};
    }
    for (ULONG i = 0; i < 7; ++i)
    {
        pB->R2BwdPair[i][0] = r2Bwd[i][0];
        pB->R2BwdPair[i][1] = r2Bwd[i][1];
        pB->R2BwdTone[i] = {kLevelWord, r2Bwd[i][0], r2Bwd[i][1]};
    }
    for (ULONG i = 0; i < 32; ++i)
        pB->wLevelTable[i] = levels[i];
    for (ULONG i = 0; i < 20; ++i)
        pB->dwEnergyTable[i] = ULONG(65000ULL << 16 >> i);
    for (ULONG i = 0; i < 12; ++i)
        pB->dwEnergyTable[20 + i] = energyTail[i];
    RtlCopyMemory(pB->szDigitMap, "123a456b789c*0#d", 16);
    RtlCopyMemory(pB->ucR2DigitMap, r2Map, sizeof(r2Map));
}

VOID BReadConfig(PBOARD pB, const UCHAR* pCfg)
{
    const USHORT code = pB->wBoardMode;
    const BOARD_CODE_ROW* pRow = RowOf(pB);

    if (pRow->ucCfgLayout == CFG_LAYOUT_TB)
    {
        const TB_CFG* t = reinterpret_cast<const TB_CFG*>(pCfg);
        const BOOLEAN bGain = (pRow->dwFlags & BOARD_F_TB_GAIN) != 0;
        ReadTbBoardFields(pB, t, bGain);
        pB->wMaxBCh = USHORT(TbChannelCount(pRow, t));
        if (pRow->dwFlags & BOARD_F_TB_IP)
            DbgPrint("pB->wMaxBCh=%d,pTBCfg->wMaxIpChNum=%d\n", pB->wMaxBCh, t->wMaxIpChNum);
        else if (!bGain) // the recorders trace nothing here
            DbgPrint("pB->wMaxBCh=%d,pTBCfg->nMaxFaxChNum=%d\n", pB->wMaxBCh, t->nMaxFaxChNum);
        return;
    }

    if (pRow->dwFlags & BOARD_F_CFG_SIZES_ONLY)
    {
        const B_CFG* b = reinterpret_cast<const B_CFG*>(pCfg);
        pB->wMaxBCh = b->wMaxBCh;
        pB->bClockMaster = b->bClockMaster;
        pB->ucQueueDepth = b->ucQueueDepth;
        pB->wQueueUnit = b->wQueueUnit;
        pB->wPlayBufSize = b->wPlayBufSize;
        pB->wRecBufSize = b->wRecBufSize;
        pB->ucMaxPcm = 0;
        pB->pPcm = nullptr;
        pB->nMaxFaxChNum = 0;
        return;
    }

    if (pRow->ucCfgLayout == CFG_LAYOUT_284)
    {
        const CFG_284* c = reinterpret_cast<const CFG_284*>(pCfg);
        pB->wMaxBCh = c->wChNum;
        pB->ucQueueDepth = c->ucQueueDepth;
        pB->wQueueUnit = c->wQueueUnit;
        pB->wPlayBufSize = c->wPlayBufSize;
        pB->wRecBufSize = c->wRecBufSize;
        pB->Strm284.wDwnStrmSize = c->wDwnStrmSize;
        pB->Strm284.wUpStrmSize = c->wUpStrmSize;
        RtlCopyMemory(pB->RecAgcTable, c->RecAgcTable, sizeof(pB->RecAgcTable));
        pB->dwDtmfMinLevel = c->dwDtmfMinLevel;
        pB->bClockMaster = c->bClockMaster;
        pB->ucMaxPcm = 0;
        pB->nMaxFaxChNum = 0;
        return;
    }

    const B_CFG* b = reinterpret_cast<const B_CFG*>(pCfg);
    pB->wIpPlayBufSize = b->wIpPlayBufSize;
    pB->wIpRecBufSize = b->wIpRecBufSize;
    pB->wIpChNum = b->wIpChNum;
    pB->ucIpEnable = b->ucIpEnable;
    pB->ucQueueDepth = b->ucQueueDepth;
    pB->wQueueUnit = b->wQueueUnit;
    pB->wPlayBufSize = b->wPlayBufSize;
    pB->wRecBufSize = b->wRecBufSize;
    pB->bClockMaster = b->bClockMaster;
    pB->wMaxBCh = b->wMaxBCh;
    pB->ucMaxPcm = b->ucMaxPcm;
    pB->nMaxFaxChNum = b->nMaxFaxChNum;
    pB->bRunAsSS7Spy = b->bRunAsSS7Spy;
    pB->bResetOnClose = b->bResetOnClose;
    RtlCopyMemory(pB->RecAgcTable, b->RecAgcTable, sizeof(pB->RecAgcTable));
    pB->dwDtmfMinLevel = b->dwDtmfMinLevel;
    pB->dwWorkMode = b->dwWorkMode;
    pB->ucDspStartMode = b->ucDspStartMode;
    pB->ucDspWinMode = b->ucDspWinMode;
    pB->dwHpiDspVariant = b->dwHpiDspVariant;
    pB->ucHdcCtrlOpt = b->ucHdcCtrlOpt;
    if (b->dwSpanType == 2)
    {
        pB->nCardType = 1;
        pB->bT1Alt = 1;
    }
    else
    {
        pB->nCardType = b->dwSpanType;
        pB->bT1Alt = 0;
    }
    pB->ucVoxFormat = b->ucVoxFormat;
    pB->bWatchDog = b->bWatchDog;
    pB->bEcImage = b->bEcImage;
    pB->ucCTInterfaceMode = pB->bClockMaster != 0 ? 0 : 2;
    DbgPrint("---8et----pB->wBoardMode=%d,pBCfg->span2pcm=%x \n", code, b->dwSpan2Pcm);
    if (pRow->dwFlags & BOARD_F_SPAN_MAP)
    {
        for (ULONG i = 0; i < BOARD_MAX_SPAN_MAP; ++i)
        {
            ULONG p = (b->dwSpan2Pcm >> (4 * i)) & 0x0F;
            if (p >= BOARD_MAX_SPAN_MAP)
                continue; // refused by BCheckConfig
            pB->wSpan2Pcm[i] = USHORT(p);
            pB->wPcm2Span[p] = USHORT(i);
            DbgPrint((pRow->dwFlags & BOARD_F_SPAN_MAP_TRACE) ? "---8et---i=%d,span2pcm=%d,pcm2span=%d\n"
                                                              : "---8et---i=%d,span2pcm=%d,pcm2span=%d",
                     i, pB->wSpan2Pcm[i], pB->wPcm2Span[p]);
        }
    }
}

VOID TBChReadConfig(PBOARD pB, const UCHAR* pCfg)
{
    const BOARD_CODE_ROW* pRow = RowOf(pB);
    const ULONG nEntries = CfgRd16(pCfg + 12);
    RtlFillMemory(pB->ucScanList, sizeof(pB->ucScanList), 255);
    pB->wAuxRelayMask = 0;
    pB->bAuxRelayDirty = 1;
    ULONG k = 0;

    for (ULONG i = 0; i < nEntries && i < pB->wMaxBCh; ++i)
    {
        const UCHAR* e = pCfg + KV_UM1_ENTRY_BASE + KV_CH_CFG_TB_BYTES * i;
        PCHANNEL pCh = &pB->pBCh[i];
        ULONG t;
        if (pRow->ucTbChTypes == TB_CHTYPES_RECORDER)
            t = 1;
        else if (pRow->ucTbChTypes == TB_CHTYPES_EM_FXO)
            t = i < 4 ? 8 : 0;
        else
            t = i < 16 ? (pB->dwChTypeMap >> (2 * i)) & 3 : 3; // the map holds 16 channels
        BOOLEAN scan = FALSE;
        switch (t)
        {
        case 0:
            pCh->ucChType = 19;
            scan = pRow->ucFamily == BOARD_FAMILY_VESXTK;
            DbgPrint("\n--debug--TBChReadConfig,ch=%d,type=AFXO\n", i);
            break;
        case 1:
            pCh->ucChType = 8;
            scan = e[TBCH_CFG_BYTE2] == 0;
            // Kept, so that a rebuild of the scan list leaves it out again.
            pCh->bAdScanOff = scan ? 0 : 1;
            DbgPrint("\n--debug--TBChReadConfig,ch=%d,type=REC\n", i);
            break;
        case 2:
            pCh->ucChType = 20;
            DbgPrint("\n--debug--TBChReadConfig,ch=%d,type=AFXS\n", i);
            break;
        case 3:
            pCh->ucChType = 17;
            DbgPrint("\n--debug--TBChReadConfig,ch=%d,type=IDL\n", i);
            break;
        case 8:
            pCh->ucChType = 23;
            DbgPrint("\n--debug--TBChReadConfig,ch=%d,type=CTYPE_AEM\n", i);
            break;
        }
        if (scan && k < BOARD_SCAN_LIST_BYTES - 1)
            pB->ucScanList[k++] = UCHAR(i);
        ChReadEntry(pCh, CH_ENTRY_TB, e, pCfg);
        RelayBits(pB, pCh, i, e);
    }
}

VOID TBChReadConfigModule(PBOARD pB, const UCHAR* pCfg)
{
    const ULONG nEntries = CfgRd16(pCfg + 12);
    const UCHAR* e = pCfg + KV_UM1_ENTRY_BASE;
    pB->wAuxRelayMask = 0;
    pB->bAuxRelayDirty = 1;
    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        if (i >= nEntries)
            pCh->ucChType = 22;
        else
        {
            const UCHAR t = ModuleLineType(pB->ucModuleKind, i);
            pCh->ucChType = t != 0 ? t : 21;
        }
        ChReadEntry(pCh, CH_ENTRY_TB, e, pCfg);
        RelayBits(pB, pCh, i, e);
    }
}

UCHAR ModuleLineType(UCHAR ucModuleKind, ULONG n)
{
    switch (ucModuleKind)
    {
    case 6:
        return 8;
    case 7:
        return 6;
    case 8:
        return 7;
    case 9:
        return (n & 1) ? 6 : 7;
    default:
        return 0;
    }
}

VOID ChReadDigitalConfig(PCHANNEL pCh, const CH_CFG* pEntry)
{
    ChReadEntry(pCh, CH_ENTRY_DIGITAL, pEntry->b, nullptr);
}

VOID ChReadConfig8et(PCHANNEL pCh, const CH_CFG* pEntry)
{
    pCh->wHdcParam0 = CfgRd16(pEntry->b + CCH_8ET_PARAM0);
}

VOID ChReadConfigShv(PCHANNEL pCh, const CH_CFG* pEntry)
{
    pCh->wHdcTaCache[5] = CfgRd16(pEntry->b + CCH_SHV_INIT_WORD); // wInitWord
}

VOID ChReadConfig284(PCHANNEL pCh, const CH_CFG_284* pEntry)
{
    const UCHAR* e = pEntry->b;
    if (e[C284_TYPE] == 0)
        pCh->ucChType = 14;
    else if (e[C284_TYPE] == 1)
        pCh->ucChType = 15;
    ChReadEntry(pCh, CH_ENTRY_284, e, nullptr);
}

VOID PcmReadConfig(PPCM pPcm, const PCM_CFG* pEntry, ULONG nSpan)
{
    pPcm->dwLineFlags = pEntry->dwLineFlags;
    pPcm->ucSsx = pEntry->ucSsx;
    pPcm->nTs16AsCircuit = pEntry->nTs16AsCircuit;
    pPcm->dwCfgReserved1 = pEntry->dwReserved9;
    pPcm->dwCfgReserved2 = pEntry->dwReserved13;
    pPcm->nSs7SignalingTS = pEntry->nSs7SignalingTS;
    pPcm->dwSs7TsMask = pEntry->dwSs7TsMask;
    pPcm->dwDs21q50Opt1 = pEntry->dwDs21q50Opt1;
    pPcm->dwDs21q50Opt2 = pEntry->dwDs21q50Opt2;
    pPcm->ucLoopback = pEntry->ucLoopback;
    pPcm->dwFraming = pEntry->dwFraming;
    pPcm->dwBaudRate = pEntry->dwBaudRate;
    pPcm->dwCrcMode = pEntry->dwCrcMode;
    DbgPrint("%upcmucSsx=%d,loopback=%02x,framing=%u,baud_rate=%u,crc_mode=%u", nSpan, pPcm->ucSsx,
             pPcm->ucLoopback, pPcm->dwFraming, pPcm->dwBaudRate, pPcm->dwCrcMode);
}
