// The channel parameter commands.
#include "services/ChParam.h"

#include "hw/ChDspWords.h"
#include "hw/HdcCtrlWords.h"
#include "hw/HostPort.h"

namespace
{

// The codes on which a command does nothing.
constexpr USHORT kIgnoredCodes[] = {295, 306, 307, 323, 339, 352};
constexpr USHORT kNoMixerCodes[] = {306, 307, 352};
// The DSP5502 codes whose channels take each command in their command words.
constexpr USHORT kCtrlBit0Codes[] = {32, 278, 279, 280, 290, 300, 310, 321, 322, 337, 338, 341, 384};
constexpr USHORT kCmdWordCodes[] = {32, 278, 279, 280, 290, 300, 310, 321, 322, 337, 338, 384};
constexpr USHORT kModeCodes[] = {32, 278, 279, 280, 290, 300, 310, 321, 322, 341};
// The VESXTK codes with the FSK detector words.
constexpr USHORT kFskDetectorCodes[] = {320, 368};

constexpr ULONG kClassDigital = 1, kClassUsage1 = 4, kClass284 = 11;
constexpr UCHAR kTypeRecord = 8;

// Bits of the DSP5502 channel control word and channel parameter word.
constexpr USHORT kCtrlBit0 = 0x0200, kCtrlBit1 = 0x0400, kCtrlEnergy = 0x0800;
constexpr USHORT kParamField5 = 0x007C, kParamFlagB = 0x0080, kParamFlagA = 0x0900, kParamMode = 0x0600;

template <size_t N> BOOLEAN CodeIn(PBOARD pB, const USHORT (&list)[N])
{
    for (USHORT c : list)
        if (c == pB->wBoardMode)
            return TRUE;
    return FALSE;
}

ULONG ClassOf(PBOARD pB)
{
    return pB->ucBoardCaps & 15u;
}

PCHANNEL ChannelOf(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    return &pB->pBCh[pCmd->Head.wPara];
}

USHORT WordAt(const UCHAR* p)
{
    return USHORT(p[0] | (p[1] << 8));
}

// A word the board family does not have (address 0) is not written.
VOID HpiWrite(PCHANNEL pCh, USHORT wAddr, USHORT wValue)
{
    if (wAddr == 0)
        return;
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

USHORT WithBits(USHORT w, USHORT mask, USHORT bits)
{
    return USHORT((w & ~mask) | (bits & mask));
}

VOID SetCtrlBits(PCHANNEL pCh, USHORT mask, USHORT bits)
{
    pCh->wHdcCmdWord = WithBits(pCh->wHdcCmdWord, mask, bits);
    (void)HdcWriteCmdWord(pCh);
}

VOID SetParamBits(PBOARD pB, PCHANNEL pCh, USHORT mask, USHORT bits)
{
    pCh->wHdcCmd1 = WithBits(pCh->wHdcCmd1, mask, bits);
    if (pB->ops.WriteDsp32 != nullptr)
        (void)pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCmd1Addr,
                                 &pCh->wHdcCmd1, 1);
}

// The auxiliary control word of board 284 rewritten at a flag's address.
VOID AuxWord(PCHANNEL pCh, USHORT wAddr, USHORT w)
{
    pCh->wCtrlBitWord = w;
    HpiWrite(pCh, wAddr, w);
}

} // namespace

VOID DllCmd_ChParam52(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    if (ClassOf(pB) == kClassDigital || ClassOf(pB) == kClassUsage1)
        pCh->ucCtrlBit0 = b;
    if (CodeIn(pB, kCtrlBit0Codes))
        SetCtrlBits(pCh, kCtrlBit0, (b & 1) ? kCtrlBit0 : 0);
    else
        io_SetChCtrlBit(pCh, b);
}

VOID DllCmd_ChParam77(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    pCh->ucFlagA = b;
    if (CodeIn(pB, kCmdWordCodes))
        SetParamBits(pB, pCh, kParamFlagA, (b & 1) ? kParamFlagA : 0);
    else if (ClassOf(pB) == kClassDigital)
        HpiWrite(pCh, pCh->wFlagAAddr, b);
    else if (ClassOf(pB) == kClass284)
        AuxWord(pCh, pCh->wFlagAAddr, USHORT(b != 0 ? pCh->wCtrlBitWord | 8 : pCh->wCtrlBitWord & 7));
}

VOID DllCmd_ChParam78(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    pCh->ucFlagB = b;
    if (CodeIn(pB, kIgnoredCodes))
        return;
    if (CodeIn(pB, kCmdWordCodes))
        SetParamBits(pB, pCh, kParamFlagB, (b & 1) ? 0 : kParamFlagB);
    else if (ClassOf(pB) == kClassDigital)
        HpiWrite(pCh, pCh->wFlagBAddr, USHORT(b ^ 1));
    else if (ClassOf(pB) == kClass284)
        AuxWord(pCh, pCh->wFlagBAddr, USHORT(b != 0 ? pCh->wCtrlBitWord & 11 : pCh->wCtrlBitWord | 4));
}

VOID DllCmd_ChParam80(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    const ULONG cls = ClassOf(pB);
    if (cls == kClassDigital && CodeIn(pB, kCmdWordCodes))
    {
        SetCtrlBits(pCh, kCtrlBit1, (b & 1) ? kCtrlBit1 : 0);
    }
    else if (cls == kClassDigital || cls == kClass284)
    {
        pCh->wCtrlBitWord = WithBits(pCh->wCtrlBitWord, 2, USHORT((b & 1) << 1));
        HpiWrite(pCh, pCh->wCtrlBitAddr, pCh->wCtrlBitWord);
    }
}

VOID DllCmd_SetMixer(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kNoMixerCodes))
        return;
    io_SetMixer(ChannelOf(pB, pCmd), WordAt(pCmd->pMsg), pCmd->pMsg[2]);
}

VOID DllCmd_ChParam69(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    static const USHORT kHpiMode[4] = {3, 0, 1, 2};
    static const USHORT kHdcMode[4] = {0x600, 0, 0x200, 0x400};
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    if (CodeIn(pB, kModeCodes))
        SetParamBits(pB, pCh, kParamMode, b < 4 ? kHdcMode[b] : 0);
    else
        HpiWrite(pCh, pCh->wCtrlModeAddr, b < 4 ? kHpiMode[b] : 0);
}

VOID DllCmd_ChParam68(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const USHORT w = WordAt(pCmd->pMsg);
    if (CodeIn(pB, kCmdWordCodes))
        SetParamBits(pB, pCh, kParamField5, USHORT((w & 31) << 2));
    else
        HpiWrite(pCh, pCh->wCtrlField5Addr, w);
}

VOID DllCmd_EnableEnergyDetect(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kIgnoredCodes))
        return;
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    const UCHAR b = pCmd->pMsg[0];
    pCh->ucEnergyDetPara = b;
    pCh->ucEnergyCmd = b;
    if (b == 0)
    {
        pCh->BiCtrl.wHits = 0;
        pCh->BiCtrl.bHit = 0;
    }
    if (CodeIn(pB, kCmdWordCodes))
        SetCtrlBits(pCh, kCtrlEnergy, (b & 1) ? kCtrlEnergy : 0);
    else if (ClassOf(pB) == kClassDigital || b == 0 ||
             (b == 1 && pCh->bBargeInAllowed && pCh->ucChType != kTypeRecord))
        HpiWrite(pCh, pCh->wInitWordAddr, b);
}

VOID DllCmd_SetR2MinTime(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB, kNoMixerCodes))
        return;
    const UCHAR* p = pCmd->pMsg;
    const ULONG ms = ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
    ChannelOf(pB, pCmd)->Ss1.dwR2MinTicks = ms / 8;
}

VOID DllCmd_SetFSKMinGate(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    pCh->wFskMinGate = WordAt(pCmd->pMsg);
    if (!CodeIn(pB, kFskDetectorCodes))
        return;
    HpiWrite(pCh, pCh->wFskMinGateAddr, pCh->wFskMinGate);
    DbgPrint("sys#%d SetFSKMinGate %d", pCh->wChNo, pCh->wFskMinGate);
}

VOID DllCmd_Set450HZClear(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = ChannelOf(pB, pCmd);
    pCh->uc450HzClear = pCmd->pMsg[0];
    if (!CodeIn(pB, kFskDetectorCodes))
        return;
    HpiWrite(pCh, pCh->w450HzClearAddr, pCh->uc450HzClear);
    DbgPrint("sys#%d set 450HZClear %d", pCh->wChNo, pCh->uc450HzClear);
}
