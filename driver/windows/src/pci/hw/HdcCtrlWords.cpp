// The channel command words of the DSP5502 boards.
#include "hw/HdcCtrlWords.h"

#include "core/Message.h"

namespace
{

ULONG WriteChWords(PCHANNEL pCh, USHORT wAddr, PUSHORT pWords, ULONG nWords)
{
    PFN_DSP_MEM pWrite = pCh->pBoard->ops.WriteDsp32;
    if (pWrite == nullptr)
        return 0;
    return pWrite(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, wAddr, pWords, nWords);
}

ULONG WriteLinkPara(PPCM pPcm, ULONG index, const USHORT wPara[HDC_LINK_PARA_WORDS])
{
    PFN_DSP_MEM pWrite = pPcm->pBoard->ops.WriteDsp32;
    if (pWrite == nullptr)
        return 0;
    USHORT w[HDC_LINK_PARA_WORDS];
    RtlCopyMemory(w, wPara, sizeof(w));
    return pWrite(pPcm->pDevExt, pPcm->pDspWin, pPcm->ucLinkDspSel[index], pPcm->Ss7Link[index].wParaAddr, w,
                  HDC_LINK_PARA_WORDS);
}

// One packed word of the parameter block: the low 12 bits of p, bits 12-15
// from the nibble of q at bit nShift.
USHORT PackTaWord(USHORT p, USHORT q, ULONG nShift)
{
    return USHORT((p & 0x0FFF) | (((q >> nShift) & 15) << 12));
}

} // namespace

ULONG HdcWriteCmdWord(PCHANNEL pCh)
{
    return WriteChWords(pCh, pCh->wHdcCmdAddr, &pCh->wHdcCmdWord, 1);
}

ULONG io_HDCWriteChParamBlock(PCHANNEL pCh)
{
    WriteChWords(pCh, pCh->wHdcParamBlockAddr, pCh->wHdcParamBlock, 31);
    return WriteChWords(pCh, pCh->wHdcParamCtrlAddr, &pCh->wHdcParamCtrl, 1);
}

ULONG io_HDCSS7SetLinkPara(PPCM pPcm, const USHORT wPara[HDC_LINK_PARA_WORDS])
{
    return WriteLinkPara(pPcm, 0, wPara);
}

VOID io_HDCSS7_31SetLinkPara(PPCM pPcm, UCHAR ucLink, const USHORT wPara[HDC_LINK_PARA_WORDS])
{
    const ULONG index = 1u + ucLink;
    if (index >= sizeof(pPcm->Ss7Link) / sizeof(pPcm->Ss7Link[0]) || pPcm->Ss7Link[index].wEnabled == 0)
        return;
    WriteLinkPara(pPcm, index, wPara);
}

VOID io_HDCToneOn(PCHANNEL pCh, USHORT w1, USHORT w2, USHORT w3)
{
    pCh->wHdcCmdWord |= HDC_CMD_TONE_ON;
    USHORT tone[3] = {w2, w3, w1};
    WriteChWords(pCh, pCh->wHdcToneAddr, tone, 3);
    HdcWriteCmdWord(pCh);
}

VOID io_HDCToneOff(PCHANNEL pCh)
{
    pCh->wHdcCmdWord &= USHORT(~HDC_CMD_TONE_ON);
    HdcWriteCmdWord(pCh);
}

ULONG io_HDCSetChMode(PCHANNEL pCh, UCHAR ucMode)
{
    pCh->wHdcCmdWord = USHORT((pCh->wHdcCmdWord & ~HDC_CMD_MODE_MASK) | (ucMode & HDC_CMD_MODE_MASK));
    return HdcWriteCmdWord(pCh);
}

VOID io_HDCSetChModeOp(PCHANNEL pCh, UCHAR ucMode)
{
    (VOID) io_HDCSetChMode(pCh, ucMode);
}

VOID io_HDCSetChCtrlHigh(PCHANNEL pCh, USHORT w)
{
    pCh->wHdcCmdWord = USHORT((pCh->wHdcCmdWord & ~HDC_CMD_PARA_A_HIGH) | (((w >> 4) & 15) << 12));
    HdcWriteCmdWord(pCh);
}

VOID io_HDCWriteTAParaBlock(PCHANNEL pCh, const USHORT p[6])
{
    USHORT w[4] = {PackTaWord(p[0], p[4], 4), PackTaWord(p[1], p[4], 12), PackTaWord(p[2], p[5], 4),
                   PackTaWord(p[3], p[5], 12)};
    WriteChWords(pCh, pCh->wHdcTaParaAddr, w, 4);
}

VOID io_HDCSetCtrlBits30(PCHANNEL pCh)
{
    pCh->wHdcCmdWord |= HDC_CMD_TA_MEASURE | HDC_CMD_TA_REPORT;
    HdcWriteCmdWord(pCh);
}

VOID io_HDCClearCtrlBits30(PCHANNEL pCh)
{
    USHORT clear = HDC_CMD_TA_REPORT;
    if (pCh->pBoard->dwDtmfMinLevel == 0)
        clear |= HDC_CMD_TA_MEASURE;
    pCh->wHdcCmdWord &= USHORT(~clear);
    HdcWriteCmdWord(pCh);
}

VOID io_HDCGetTAPara(PCHANNEL pCh)
{
    const ULONG n = FIFO_ITEM_HEAD_SIZE + SYS_TA_PARA_LEN;
    PFIFO_ITEM pItem = FIFO_TryAppendMsg(pCh->pQ_SysToDll, n);
    if (pItem == nullptr)
    {
        DbgPrint("$16E1 @io_HDCGetTAPara fatal error: FIFO_TryAppendMsg operation failed!!");
        return;
    }
    const USHORT* c = pCh->wHdcTaCache;
    USHORT w[8] = {16, c[0], c[1], c[2], 0, 0, 0, 0};
    pCh->dwLevel = ULONG(c[0]) << 16;
    if (pCh->bNoEnergyGate == 0 && (pCh->ucHdcDtmf & 0x40))
        w[1] = 0;
    if (pCh->bTaParaA || pCh->bTaParaB)
    {
        w[4] = c[3];
        w[5] = c[4];
        if (pCh->bTaParaA)
        {
            w[6] = c[6];
            w[7] = c[5];
        }
    }
    pItem->Head.ucCmd = SYS_TA_PARA;
    pItem->Head.wPara = pCh->wChNo;
    pItem->Head.wLen = SYS_TA_PARA_LEN;
    RtlCopyMemory(reinterpret_cast<PUCHAR>(pItem) + FIFO_ITEM_HEAD_SIZE, w, SYS_TA_PARA_LEN);
    FIFO_CommitMsg(pCh->pQ_SysToDll, n);
}

VOID io_HDCPostChEvent(PCHANNEL pCh, USHORT a, USHORT b)
{
    const ULONG payload[2] = {ULONG(b) << 16, ULONG(a) << 16};
    ISR_SendChMsgToDll(pCh, SYS_CH_EVENT, SYS_CH_EVENT_LEN, payload);
}
