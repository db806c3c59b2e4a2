// The tone and DTMF parameter commands: the host-port layout keeps the gain
// bytes and rewrites the gain word in the channel's DSP; the DSP5502 layout
// writes its copy of the word to the voice DSP.
#include "services/ToneDtmf.h"

#include "core/BoardCodes.h"
#include "hw/HostPort.h"
#include "services/IsrCore.h"

namespace
{

// Entries of a channel's tone table.
constexpr UCHAR kToneTableEntries = 16;
// The DTMF receive bit of the detect users.
constexpr UCHAR kDetectDtmf = 0x02;

BOOLEAN Dsp5502Layout(PBOARD pB)
{
    switch (pB->ucOpsFamily)
    {
    case BOARD_FAMILY_DSP5502:
    case BOARD_FAMILY_DSP5502_VL30:
    case BOARD_FAMILY_16E1_TS:
    case BOARD_FAMILY_16E1_CH:
        return TRUE;
    default:
        return FALSE;
    }
}

USHORT Word(const UCHAR* p)
{
    return USHORT(p[0] | (p[1] << 8));
}

VOID SetDtmfDetectPara(PCHANNEL pCh, UCHAR b)
{
    UCHAR hits = UCHAR(b & 0x0F);
    if (hits == 0)
        hits = 1;
    else if (hits >= 7)
        hits = 6;
    UCHAR off = UCHAR(b >> 4);
    if (off > 6)
        off = 6;
    else if (off == 0)
        off = hits < 3 ? 1 : 2;
    pCh->DtmfRcv.ucDtmfMinHits = hits;
    pCh->DtmfRcv.ucDtmfOffCount = off;
}

// Host-port gain word: read, replace one byte, write back. A channel whose
// gain word has no DSP address has nothing to rewrite.
VOID HpiGainByte(PBOARD pB, PCHANNEL pCh, UCHAR b, BOOLEAN bHigh)
{
    if (bHigh)
        pCh->ucGainHi = b;
    else
        pCh->ucGainLo = b;
    if (pCh->wGainAddr == 0 || pCh->pHpiReg == nullptr || pCh->pHpiReg->pData == nullptr)
        return;
    io_SetChDspAddr(pCh, pCh->wGainAddr, pB);
    const USHORT w = READ_REGISTER_USHORT(pCh->pHpiReg->pData);
    const USHORT v = bHigh ? USHORT((w & 0x00FF) | (b << 8)) : USHORT((w & 0xFF00) | b);
    WRITE_REGISTER_USHORT(pCh->pHpiReg->pData, v);
}

VOID HdcGainByte(PBOARD pB, PCHANNEL pCh, UCHAR b, BOOLEAN bHigh)
{
    const USHORT w = pCh->wHdcGainValue;
    pCh->wHdcGainValue = bHigh ? USHORT((w & 0x00FF) | (b << 8)) : USHORT((w & 0xFF00) | b);
    if (pB->ops.WriteDsp32 != nullptr)
        pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcGainAddr,
                           &pCh->wHdcGainValue, 1);
}

} // namespace

VOID DllCmd_ToneDtmf(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_NO_TONE_CMDS) || pCmd->Head.wPara >= pB->wMaxBCh)
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const BOOLEAN hdc = Dsp5502Layout(pB);
    const UCHAR* p = pCmd->pMsg;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_SetSendTonePara:
        pCh->ToneSend.wToneSendPara = Word(p);
        break;
    case E_DLLCMD_SendTone:
    {
        const UCHAR tone = p[0];
        if (tone >= kToneTableEntries)
            break;
        if (hdc)
            g_IsrCalls.HDCToneSendHandler(pCh, 10, tone);
        else
            g_IsrCalls.ToneSendHandler(pCh, 10, tone);
        break;
    }
    case E_DLLCMD_SetSendToneTime:
        pCh->ToneSend.wToneOnTicks = USHORT(Word(p) >> 3);
        pCh->ToneSend.wToneOffTicks = USHORT(Word(p + 2) >> 3);
        break;
    case DLLCMD_ENABLE_RCVDTMF:
        if (hdc)
            DbgPrint("Ch=%d DLLCMD_ENABLE_RCVDTMF\n", pCh->wChNo);
        else
            pCh->ucDetectUsers = UCHAR(pCh->ucDetectUsers | kDetectDtmf);
        g_IsrCalls.DtmfRcvHandler(pCh, 11, 0);
        break;
    case DLLCMD_DISABLE_RCVDTMF:
        if (hdc)
            DbgPrint("Ch=%d DLLCMD_DISABLE_RCVDTMF\n", pCh->wChNo);
        else
            pCh->ucDetectUsers = UCHAR(pCh->ucDetectUsers & ~kDetectDtmf);
        g_IsrCalls.DtmfRcvHandler(pCh, 12, 0);
        break;
    case E_DLLCMD_SetDtmfDetectPara:
        SetDtmfDetectPara(pCh, p[0]);
        break;
    case E_DLLCMD_SetChGainHiByte:
    case E_DLLCMD_SetChGainLoByte:
    {
        const UCHAR b = p[0];
        const BOOLEAN high = pCmd->Head.ucCmd == E_DLLCMD_SetChGainHiByte;
        if (hdc)
            HdcGainByte(pB, pCh, b, high);
        else
            HpiGainByte(pB, pCh, b, high);
        break;
    }
    default:
        break;
    }
}
