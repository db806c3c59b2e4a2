#include "services/LineCmd.h"

#include "core/Board.h"
#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/Cpld.h"
#include "hw/HdcCtrlWords.h"
#include "hw/HostPort.h"
#include "hw/Slic.h"
#include "services/ServiceCores.h"

namespace
{

const USHORT kCodeModule = 341;
const USHORT kCodeNoLineCommands = 352;
const USHORT kCodeEmOnly = 368;
const USHORT kCodeRingGenerator = 320;
const UCHAR kRingGeneratorBit = 0x02; // board control byte of code 320
const ULONG kClassCasBoard = 4;

const UCHAR kTypeTrunk = 6;
const UCHAR kTypeSubscriber = 7;
const UCHAR kTypeRecorder = 8;
const UCHAR kTypeAnalogTrunk = 19;
const UCHAR kTypeEm = 23;
const UCHAR kKindMixed = 9;

const UCHAR kFreeEntry = BOARD_RING_SLOT_FREE;
const ULONG kRingGroups = BOARD_RING_GROUPS;
const ULONG kRingEntries = BOARD_RING_GROUP_SLOTS;
const ULONG kRelayChannels = 16;
const UCHAR kSelEmHookMask = 0;

// ---------------------------------------------------------------------------
// Shared helpers.

USHORT RelayBit(ULONG ch)
{
    return ch < kRelayChannels ? USHORT(1u << ch) : USHORT(0);
}

VOID SetLineRelay(PBOARD pB, ULONG ch, BOOLEAN on)
{
    if (on)
        pB->wLineRelayMask = USHORT(pB->wLineRelayMask | RelayBit(ch));
    else
        pB->wLineRelayMask = USHORT(pB->wLineRelayMask & ~RelayBit(ch));
    pB->bLineRelayDirty = 1;
}

VOID CountDown(PBOARD pB)
{
    if (pB->ucRingGroupCnt > 0)
        pB->ucRingGroupCnt -= 1;
}

BOOLEAN InGroups(PBOARD pB, ULONG ch, ULONG entries)
{
    for (ULONG g = 0; g < kRingGroups; ++g)
        for (ULONG e = 0; e < entries; ++e)
            if (pB->ucRingGroup[g][e] == ch)
                return TRUE;
    return FALSE;
}

BOOLEAN GroupEmpty(PBOARD pB, ULONG g)
{
    for (ULONG e = 0; e < kRingEntries; ++e)
        if (pB->ucRingGroup[g][e] != kFreeEntry)
            return FALSE;
    return TRUE;
}

// The first free entry 0 to entries - 1 of the five groups from group
// start on: its group (255 when none) and step k.
ULONG FreeEntry(PBOARD pB, ULONG start, ULONG entries, PULONG pEntry, PULONG pStep)
{
    for (ULONG k = 0; k < kRingGroups; ++k)
    {
        const ULONG g = (start + k) % kRingGroups;
        for (ULONG e = 0; e < entries; ++e)
            if (pB->ucRingGroup[g][e] == kFreeEntry)
            {
                *pEntry = e;
                *pStep = k;
                return g;
            }
    }
    return kFreeEntry;
}

// The value at the channel's init word, on the boards whose channels reach
// their DSP words through the host port; a board without one has no such
// word to write.
VOID WriteInitWord(PCHANNEL pCh, USHORT wValue)
{
    if (pCh->pHpiReg == nullptr || pCh->pHpiReg->pData == nullptr)
    {
        DbgPrint("CH[%d] no init word on this board\n", pCh->wChNo);
        return;
    }
    io_SetChDspAddr(pCh, pCh->wInitWordAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

// FFT mode 0 for a channel that has the word.
VOID FftModeOff(PCHANNEL pCh)
{
    if (pCh->wFFTModeAddr != 0)
        io_SetFFTMode(pCh, 0);
}

// Ends a barge-in that energy detection armed.
VOID EndBargeIn(PCHANNEL pCh)
{
    if (!pCh->BiCtrl.bEnergyArmed)
        return;
    pCh->BiCtrl.bIsBargeIn = 0;
    const UCHAR b = 0;
    ISR_SendChMsgToDll(pCh, SYS_BARGEIN, 1, &b);
    pCh->BiCtrl.bEnergyArmed = 0;
}

// ---------------------------------------------------------------------------
// Ordinary boards.

VOID OrdinaryStartRing(PBOARD pB, PCHANNEL pCh, ULONG ch)
{
    const BOOLEAN gen = pB->wBoardMode == kCodeRingGenerator;
    if ((pB->ucBoardCaps & 15) == kClassCasBoard)
    {
        pCh->ucRingCount = 0;
        return;
    }
    if (pB->ucRingCfg != 0)
    {
        if (gen && pB->ucRingGroupCnt == 0)
            pB->ucCtrlShadow |= kRingGeneratorBit;
        SetLineRelay(pB, ch, TRUE);
        pB->ucRingGroupCnt += 1;
        return;
    }
    ULONG w = pB->usMaxChlOnBoard / 4;
    if (w > kRingEntries)
        w = kRingEntries;
    if (!InGroups(pB, ch, w))
    {
        const ULONG start = pB->ucRingGroupIdx + ((pB->dwIntCount & 127) >= 64 ? 1 : 0);
        ULONG e = 0, k = 0;
        const ULONG g = FreeEntry(pB, start, w, &e, &k);
        if (g != kFreeEntry)
        {
            pB->ucRingGroup[g][e] = UCHAR(ch);
            pB->ucRingGroupCnt += 1;
            if (g == pB->ucRingGroupIdx && k == 0 && gen)
            {
                pB->ucCtrlShadow |= kRingGeneratorBit;
                SetLineRelay(pB, ch, TRUE);
            }
        }
    }
    pCh->ucRingCount = 0;
}

// The ring generator of code 320 goes off only when nothing that uses it
// is left: the last continuous ringer, or the last channel of the group
// that rings now.
VOID OrdinaryStopRing(PBOARD pB, ULONG ch)
{
    const BOOLEAN gen = pB->wBoardMode == kCodeRingGenerator;
    if ((pB->ucBoardCaps & 15) == kClassCasBoard)
        return;
    if (pB->ucRingCfg != 0)
    {
        CountDown(pB);
        if (gen && pB->ucRingGroupCnt == 0)
            pB->ucCtrlShadow = UCHAR(pB->ucCtrlShadow & ~kRingGeneratorBit);
        SetLineRelay(pB, ch, FALSE);
        return;
    }
    BOOLEAN stopped = FALSE;
    for (ULONG g = 0; g < kRingGroups; ++g)
        for (ULONG e = 0; e < kRingEntries; ++e)
            if (pB->ucRingGroup[g][e] == ch)
            {
                pB->ucRingGroup[g][e] = kFreeEntry;
                CountDown(pB);
                SetLineRelay(pB, ch, FALSE);
                stopped = TRUE;
            }
    if (stopped && gen && GroupEmpty(pB, pB->ucRingGroupIdx % kRingGroups))
        pB->ucCtrlShadow = UCHAR(pB->ucCtrlShadow & ~kRingGeneratorBit);
}

// The scan list: every channel bring-up lists (recorders, and the analog
// trunks of the VESXTK boards) that is not left out, at most 121 and the
// end mark.
VOID RebuildScanList(PBOARD pB)
{
    RtlFillMemory(pB->ucScanList, sizeof pB->ucScanList, 255);
    const BOOLEAN fxo = pB->ucOpsFamily == BOARD_FAMILY_VESXTK;
    ULONG k = 0;
    for (ULONG i = 0; i < pB->wMaxBCh && i < kFreeEntry && k < BOARD_SCAN_LIST_BYTES - 1; ++i)
    {
        const PCHANNEL pCh = &pB->pBCh[i];
        const BOOLEAN listed = pCh->ucChType == kTypeRecorder || (fxo && pCh->ucChType == kTypeAnalogTrunk);
        if (listed && pCh->bAdScanOff == 0)
            pB->ucScanList[k++] = UCHAR(i);
    }
}

VOID Ordinary(PBOARD pB, PCHANNEL pCh, ULONG ch, UCHAR cmd, const DLLCMD_ITEM* pCmd)
{
    const UCHAR v = pCmd->Head.wLen > 0 ? pCmd->pMsg[0] : 0;
    switch (cmd)
    {
    case DLLCMD_STARTRING:
        OrdinaryStartRing(pB, pCh, ch);
        break;
    case DLLCMD_STOPRING:
        OrdinaryStopRing(pB, ch);
        break;
    case DLLCMD_PICKUP:
        SetLineRelay(pB, ch, TRUE);
        pCh->ucFlashState = 1;
        pCh->BiCtrl.bEnergyArmed = 1;
        UpdateDetectMode(pCh);
        if (pCh->ucEnergyDetPara != 0)
            WriteInitWord(pCh, pCh->ucEnergyDetPara);
        pCh->bEnergyDetOn = 1;
        break;
    case DLLCMD_HANGUP:
        SetLineRelay(pB, ch, FALSE);
        pCh->ucFlashState = 0;
        EndBargeIn(pCh);
        UpdateDetectMode(pCh);
        if (pCh->ucEnergyDetPara != 0)
            WriteInitWord(pCh, 0);
        pCh->bEnergyDetOn = 0;
        break;
    case E_DLLCMD_FLASH:
        SetLineRelay(pB, ch, FALSE);
        pCh->ucFlashState = 2;
        pCh->wFlashTicks = USHORT((pCmd->pMsg[0] | (pCmd->pMsg[1] << 8)) / 8);
        pCh->dwFlashStart = pB->dwIntCount;
        break;
    case E_DLLCMD_SetAdCtrlBits:
        pB->ucScanSelShadow = UCHAR((pB->ucScanSelShadow & 0xF8) | (v & 7));
        break;
    case DLLCMD_ResetCallerIdReceiver:
        if (BoardFamilyIsDsp5502(pB->ucOpsFamily))
        {
            io_HDCSetChMode(pCh, 0);
            pCh->ucFskState = 4;
            pCh->dwCidCount = 0;
        }
        else
        {
            FftModeOff(pCh);
            pCh->ucDspCidState = 3;
            pCh->dwCidStartTick = pB->dwIntCount;
            pCh->wFskRcvCount = 0;
            pCh->ucFskFftMode = pB->wBoardMode == kCodeRingGenerator ? 2 : 1;
            pCh->wDspCidLen = 0;
        }
        DbgPrint("CH[%d] DLLCMD_ResetCallerIdReceiver\n", ch);
        break;
    case DLLCMD_CloseCallerIdReceiver:
        if (BoardFamilyIsDsp5502(pB->ucOpsFamily))
        {
            io_HDCSetChMode(pCh, 1);
            pCh->ucFskState = 0;
            pCh->dwCidCount = 0;
        }
        else
        {
            if (pCh->ucDspCidState == 1)
                pCh->ucDspCidState = 0;
            FftModeOff(pCh);
            pCh->ucFskFftMode = 0;
        }
        DbgPrint("CH[%d] DLLCMD_CloseCallerIdReceiver\n", ch);
        break;
    case E_DLLCMD_SetAuxRelay:
        if (v != 0)
            pB->wAuxRelayMask = USHORT(pB->wAuxRelayMask | RelayBit(ch));
        else
            pB->wAuxRelayMask = USHORT(pB->wAuxRelayMask & ~RelayBit(ch));
        pB->bAuxRelayDirty = 1;
        break;
    case E_DLLCMD_SetLineRelay:
        SetLineRelay(pB, ch, v != 0);
        break;
    case E_DLLCMD_SetBargeInDetect:
        pCh->bEnergyDetOn = v;
        if (v != 0)
        {
            pCh->BiCtrl.bEnergyArmed = 1;
            if (pCh->ucChType != kTypeRecorder && pCh->ucEnergyDetPara != 0)
                WriteInitWord(pCh, pCh->ucEnergyDetPara);
            if (pCh->ucChType == kTypeAnalogTrunk)
            {
                FftModeOff(pCh);
                pCh->ucDspCidState = 0;
            }
        }
        else if (pCh->ucChType != kTypeRecorder)
        {
            EndBargeIn(pCh);
            if (pCh->ucEnergyDetPara != 0)
                WriteInitWord(pCh, 0);
        }
        UpdateDetectMode(pCh);
        break;
    case E_DLLCMD_SetAdScanOff:
        if (v == pCh->bAdScanOff)
            break;
        pCh->bAdScanOff = v;
        RebuildScanList(pB);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The module board.

VOID ModuleStartRing(PBOARD pB, PCHANNEL pCh, ULONG ch)
{
    if (pB->ucRingCfg != 0)
    {
        SlicRingStart(pB, ch);
        pB->ucRingGroupCnt += 1;
    }
    else if (!InGroups(pB, ch, kRingEntries))
    {
        ULONG e = 0, k = 0;
        const ULONG g = FreeEntry(pB, pB->ucRingGroupIdx + 1u, kRingEntries, &e, &k);
        if (g != kFreeEntry)
        {
            pB->ucRingGroup[g][e] = UCHAR(ch);
            pB->ucRingGroupCnt += 1;
            pCh->ucRingCount = 0;
        }
    }
    DbgPrint("DLLCMD_STARTRING:---ch=%d\n", ch);
}

VOID ModuleStopRing(PBOARD pB, ULONG ch)
{
    if (pB->ucRingCfg != 0)
    {
        CountDown(pB);
        SlicRingStop(pB, ch);
    }
    else
    {
        BOOLEAN found = FALSE;
        for (ULONG g = 0; g < kRingGroups && !found; ++g)
            for (ULONG e = 0; e < kRingEntries && !found; ++e)
                if (pB->ucRingGroup[g][e] == ch)
                {
                    pB->ucRingGroup[g][e] = kFreeEntry;
                    CountDown(pB);
                    SlicRingStop(pB, ch);
                    found = TRUE;
                }
    }
    DbgPrint("DLLCMD_STOPRING:---ch=%d\n", ch);
}

// The E&M hook mask of the module board's span, written to the CPLD.
VOID EmHook(PBOARD pB, PCHANNEL pCh, ULONG ch, BOOLEAN off)
{
    if (pB->pPcm == nullptr || pCh->ucPcmIdx >= pB->ucMaxPcm || ch >= 8)
        return;
    PPCM pPcm = &pB->pPcm[pCh->ucPcmIdx];
    if (off)
        pPcm->ucEmHookMask = UCHAR(pPcm->ucEmHookMask | (1u << ch));
    else
        pPcm->ucEmHookMask = UCHAR(pPcm->ucEmHookMask & ~(1u << ch));
    io_WriteCpldChip(pB->pDevExt, kSelEmHookMask, 0, 0, pPcm->ucEmHookMask);
    if (off)
        DbgPrint("DLLCMD_PICKUP:---dsp=%d,ch=%d  %02x\n", pCh->ucVoxDspSel, ch, pPcm->ucEmHookMask);
    else
        DbgPrint("DLLCMD_HANGUP:---dsp=%d,ch=%d  %02x\n", pCh->ucVoxDspSel, ch, pPcm->ucEmHookMask);
}

VOID TrunkHook(PBOARD pB, ULONG ch, BOOLEAN off)
{
    if (pB->ucModuleKind == kKindMixed)
        off ? UniDaaOffHook(pB, ch) : UniDaaOnHook(pB, ch);
    else
        off ? Si3050OffHook(pB->pDevExt, ch) : Si3050OnHook(pB->pDevExt, ch);
    DbgPrint(off ? "DLLCMD_PICKUP:---ch=%d\n" : "DLLCMD_HANGUP:---ch=%d\n", ch);
}

VOID Module(PBOARD pB, PCHANNEL pCh, ULONG ch, UCHAR cmd)
{
    const UCHAR type = pCh->ucChType;
    // Only the eight line interfaces have a line to drive.
    const BOOLEAN line = ch < SLIC_CHANNELS;
    switch (cmd)
    {
    case DLLCMD_STARTRING:
        if (type == kTypeSubscriber && line)
            ModuleStartRing(pB, pCh, ch);
        break;
    case DLLCMD_STOPRING:
        if (type == kTypeSubscriber && line)
            ModuleStopRing(pB, ch);
        break;
    case DLLCMD_PICKUP:
    case DLLCMD_HANGUP:
        if (type == kTypeEm)
            EmHook(pB, pCh, ch, cmd == DLLCMD_PICKUP);
        else if (type == kTypeTrunk && line)
            TrunkHook(pB, ch, cmd == DLLCMD_PICKUP);
        break;
    case DLLCMD_ResetCallerIdReceiver:
        DbgPrint("DLLCMD_ResetCallerIdReceiver:---dsp=%d,ch=%d \n", pCh->ucVoxDspSel, ch);
        io_HDCSetChMode(pCh, 0);
        pCh->ucFskState = 4;
        pCh->dwCidCount = 0;
        break;
    case DLLCMD_CloseCallerIdReceiver:
        DbgPrint("DLLCMD_CloseCallerIdReceiver:---dsp=%d,ch=%d \n", pCh->ucVoxDspSel, ch);
        io_HDCSetChMode(pCh, 1);
        pCh->ucFskState = 0;
        pCh->dwCidCount = 0;
        break;
    default:
        break;
    }
}

} // namespace

VOID ISR_OnDllCmdModuleProc(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const ULONG ch = pCmd->Head.wPara;
    const UCHAR cmd = pCmd->Head.ucCmd;
    if (ch >= pB->wMaxBCh || pB->wBoardMode == kCodeNoLineCommands)
        return;
    PCHANNEL pCh = &pB->pBCh[ch];
    DbgPrint("KVdev: ");
    DbgPrint("ISR_OnDllCmdModuleProc:---board=%x,dsp=%d,ch=%d,cmd=%d,chtype=%d\n", pB->wBoardMode,
             pCh->ucVoxDspSel, ch, cmd, pCh->ucChType);
    DbgPrint("\n");
    if (pB->wBoardMode == kCodeEmOnly)
    {
        if ((cmd == DLLCMD_PICKUP || cmd == DLLCMD_HANGUP) && pCh->ucChType == kTypeEm)
        {
            DbgPrint("KVdev: ");
            DbgPrint(cmd == DLLCMD_PICKUP ? "DLLCMD_PICKUP:---dsp=%d,ch=%d\n"
                                          : "DLLCMD_HANGUP:---dsp=%d,ch=%d\n",
                     pCh->ucVoxDspSel, ch);
            DbgPrint("\n");
        }
        return;
    }
    if (pB->wBoardMode == kCodeModule)
        Module(pB, pCh, ch, cmd);
    else
        Ordinary(pB, pCh, ch, cmd, pCmd);
}
