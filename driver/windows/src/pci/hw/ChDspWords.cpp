// The channel DSP words of the host-port boards.
#include "hw/ChDspWords.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/HostPort.h"

namespace
{

// The 30 E1 voice timeslots in order, then two entries 0.
const UCHAR kE1VoiceTs[E1_VOICE_TS_ENTRIES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17,
                                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0,  0};

// The G.729 DSP words of a voice slot.
const USHORT kG729RecPos = 168;   // record write position, + sub-slot
const USHORT kG729Event = 380;    // event pair, + 16 x sub-slot
const USHORT kG729RecRing = 960;  // record ring, + 200 x sub-slot
const USHORT kG729MixWords = 240; // mix words 240..255

// Channel block words.
const USHORT kFskRcvPointerBase = 6432; // + 16 x block
const USHORT kDetectorBase1 = 4352;     // + 10 x block + 1 (selector 1)
const USHORT kDetectorBase = 14320;     // + 64 x block + 1

UCHAR VoiceTs(ULONG index)
{
    return index < E1_VOICE_TS_ENTRIES ? kE1VoiceTs[index] : 0;
}

const BOARD_CODE_ROW* RowOf(PCHANNEL pCh)
{
    return BoardCodeRow(pCh->pBoard->wBoardMode);
}

ULONG BoardClass(PCHANNEL pCh)
{
    return pCh->pBoard->ucBoardCaps & 15;
}

// The G.729 path of the channel: TRUE with its slot and sub-slot when its
// voice slot records G.729A.
BOOLEAN G729Path(PCHANNEL pCh, PULONG pSlot, PULONG pSub)
{
    ULONG out[2];
    const ULONG index = GetVoiceDspSlot(pCh, out);
    *pSlot = out[0];
    *pSub = out[1];
    return index < E1_VOICE_TS_ENTRIES && pCh->pBoard->dwG729Rec[index] == 1;
}

USHORT ReadWordAt(PCHANNEL pCh, USHORT wAddr)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID WriteWordAt(PCHANNEL pCh, USHORT wAddr, USHORT wValue)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

ULONG SwapHalves(ULONG v)
{
    return (v << 16) | (v >> 16);
}

} // namespace

ULONG GetVoiceDspSlot(PCHANNEL pCh, PULONG pOut)
{
    const ULONG perPcm = pCh->pBoard->nChPerPcm != 0 ? pCh->pBoard->nChPerPcm : 30;
    const ULONG index = pCh->wChNo / (2 * perPcm) + pCh->wChNo % perPcm;
    const ULONG ts = VoiceTs(index);
    if (pOut != nullptr)
    {
        pOut[0] = 5 + ts / 8;
        pOut[1] = ts % 8;
    }
    return index;
}

USHORT io_ReadChStatusWord(PCHANNEL pCh)
{
    return ReadWordAt(pCh, pCh->wStatusAddr);
}

VOID io_ClearChStatusWord(PCHANNEL pCh)
{
    WriteWordAt(pCh, pCh->wStatusAddr, 0);
}

VOID io_WriteChDeferredCtrl(PCHANNEL pCh, UCHAR ucValue)
{
    if (pCh->wDeferCtrlAddr == 0)
        return;
    WriteWordAt(pCh, pCh->wDeferCtrlAddr, ucValue);
    pCh->ucDeferCtrl = ucValue;
}

ULONG io_ReadChEvent(PCHANNEL pCh, UCHAR bWantFirst, PULONG pFirst)
{
    PBOARD pB = pCh->pBoard;
    ULONG slot, sub;
    const BOOLEAN g729 = G729Path(pCh, &slot, &sub);
    if (g729)
        io_SetDspSlotAddr(pCh->pHpiReg, UCHAR(slot), USHORT(kG729Event + 16 * sub), pB);
    else
        io_SetChDspAddr(pCh, pCh->wEventAddr, pB);
    ULONG values[2];
    values[0] = SwapHalves(HpiReadDataInc32(pCh->pHpiReg));
    values[1] = SwapHalves(HpiReadDataInc32(pCh->pHpiReg));
    if (!g729)
        ISR_SendChMsgToDll(pCh, SYS_CH_EVENT, SYS_CH_EVENT_LEN, values);
    if (pFirst != nullptr && bWantFirst != 0)
        *pFirst = values[0];
    return values[1];
}

USHORT io_ReadChStatus(PCHANNEL pCh, USHORT wSel)
{
    PBOARD pB = pCh->pBoard;
    if (pCh->ucChType <= 3 || BoardClass(pCh) == 4)
    {
        if (wSel == 1)
            io_SetChBlockAddr(pCh, kDetectorBase1, 10, 1, pB);
        else
            io_SetChBlockAddr(pCh, kDetectorBase, 64, 1, pB);
    }
    else if (BoardClass(pCh) == 2)
        io_SetChDspAddr(pCh, USHORT(pCh->wLevelAddr[wSel == 1 ? 0 : 1] - 1), pB);
    else
        io_SetChDspAddr(pCh, USHORT(pCh->wStatusAddr + 1), pB);
    return HpiReadData(pCh->pHpiReg);
}

VOID io_SetChMode(PCHANNEL pCh, UCHAR ucMode)
{
    WriteWordAt(pCh, pCh->wModeAddr, USHORT(ucMode - 1));
}

VOID io_SetFFTMode(PCHANNEL pCh, UCHAR ucMode)
{
    PBOARD pB = pCh->pBoard;
    WriteWordAt(pCh, pCh->wFFTModeAddr, ucMode);
    if (RowOf(pCh)->dwFlags & BOARD_F_FFT_WORD_ONLY)
    {
        DbgPrint("Ch=%d io_SetFFTMode %d  (%x)\n", pCh->wChNo, ucMode, pB->wBoardMode);
        return;
    }
    DbgPrint("Ch=%d io_SetFFTMode %d\n", pCh->wChNo, ucMode);
    WriteWordAt(pCh, USHORT(pCh->wFFTModeAddr - 1), 0);
    WriteWordAt(pCh, USHORT(pCh->wFFTModeAddr + 8), 0);
}

USHORT io_ReadFskRcvPointer(PCHANNEL pCh)
{
    io_SetChBlockAddr(pCh, kFskRcvPointerBase, 16, 0, pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID io_ReadChBlock(PCHANNEL pCh, USHORT wOffset, USHORT nWords, PULONG pBuf)
{
    io_SetChDspAddr(pCh, USHORT(pCh->wBlockAddr + wOffset), pCh->pBoard);
    const ULONG pairs = nWords / 2u;
    for (ULONG i = 0; i < pairs; ++i)
    {
        const ULONG lo = HpiReadDataInc(pCh->pHpiReg);
        const ULONG hi = HpiReadDataInc(pCh->pHpiReg);
        pBuf[i] = lo | (hi << 16);
    }
    if (nWords & 1)
        reinterpret_cast<PUSHORT>(pBuf + pairs)[0] = HpiReadDataInc(pCh->pHpiReg);
}

VOID io_SetChCtrlBit(PCHANNEL pCh, UCHAR bOn)
{
    const ULONG cls = BoardClass(pCh);
    if (cls != 1 && cls != 4 && !(RowOf(pCh)->dwFlags & BOARD_F_CTRL_BIT))
        return;
    pCh->wCtrlBitWord = USHORT((pCh->wCtrlBitWord & ~1u) | (bOn & 1u));
    WriteWordAt(pCh, pCh->wCtrlBitAddr, pCh->wCtrlBitWord);
}

VOID io_SetMixer(PCHANNEL pCh, USHORT wMode, USHORT ucMixerId)
{
    PBOARD pB = pCh->pBoard;
    const BOARD_CODE_ROW* pRow = RowOf(pCh);
    if (pRow->dwFlags & BOARD_F_NO_MIXER)
        return;
    // On the DSP5502 boards the channels' DSP words lie in DSP5502 memory,
    // reached with BOARD_OPS.WriteDsp32.
    if (BoardFamilyIsDsp5502(pRow->ucFamily))
    {
        if (pB->ops.WriteDsp32 == nullptr)
            return;
        USHORT w = wMode;
        pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel,
                           USHORT(pCh->wHdcMixerAddr + 2 * ucMixerId), &w, 1);
        DbgPrint("io_SetMixer:ch%d  ucVoxDspSel=%d,ucMixerId=%x,wMode=%x\n", pCh->wChNo, pCh->ucVoxDspSel,
                 ucMixerId, wMode);
        return;
    }
    WriteWordAt(pCh, USHORT(pCh->wMixerAddr + ucMixerId), wMode);
    DbgPrint("[MIX] io_SetMixer:Ch[%d] ucMixerId=%x,wMode=%x\n", pCh->wChNo, ucMixerId, wMode);
}

VOID io_WriteChCtrlWord(PCHANNEL pCh)
{
    WriteWordAt(pCh, pCh->wCtrlWordAddr, pCh->wCtrlWord);
}

USHORT io_ReadDspPlayPointer(PCHANNEL pCh)
{
    return ReadWordAt(pCh, pCh->wPlayPntrAddr);
}

USHORT io_WritePlayData(PCHANNEL pCh, USHORT wAddr, const UCHAR* pData, USHORT nBytes)
{
    io_SetChDspAddr(pCh, USHORT(wAddr - 1), pCh->pBoard);
    if ((nBytes & 3) >= 2)
        DbgPrint("BCH=%d: Play End At length is odd WORD number!", pCh->wChNo);
    (void)HpiWriteBytes(pCh->pHpiReg, pData, nBytes);
    return USHORT((nBytes - (nBytes & 1)) / 2);
}

VOID io_WriteVoxReg(PCHANNEL pCh, USHORT wValue)
{
    WriteWordAt(pCh, pCh->wVoxWrAddr, wValue);
}

USHORT io_ReadVoxReg(PCHANNEL pCh)
{
    ULONG slot, sub;
    if (!G729Path(pCh, &slot, &sub))
        return ReadWordAt(pCh, pCh->wVoxRdAddr);
    io_SetDspSlotAddr(pCh->pHpiReg, UCHAR(slot), USHORT(kG729RecPos + sub), pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID io_ReadRecordWords(PCHANNEL pCh, USHORT wAddr, PULONG pBuf, USHORT nWords)
{
    ULONG slot, sub;
    if (G729Path(pCh, &slot, &sub))
        io_SetDspSlotAddr(pCh->pHpiReg, UCHAR(slot),
                          USHORT(kG729RecRing + 200 * sub + (wAddr - pCh->Rec.wDspRingStart)), pCh->pBoard);
    else
        io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    for (ULONG i = 0; i < nWords / 2u; ++i)
        pBuf[i] = HpiReadDataInc32(pCh->pHpiReg);
}

VOID io_ToneOn(PCHANNEL pCh, USHORT w1, USHORT w2, USHORT w3)
{
    io_SetChDspAddr(pCh, USHORT(pCh->UserTone.wToneCmdAddr - 1), pCh->pBoard);
    HpiWriteDataInc(pCh->pHpiReg, w1);
    HpiWriteDataInc(pCh->pHpiReg, w2);
    HpiWriteDataInc(pCh->pHpiReg, w3);
}

VOID io_ToneOff(PCHANNEL pCh)
{
    io_SetChDspAddr(pCh, USHORT(pCh->UserTone.wToneCmdAddr - 1), pCh->pBoard);
    HpiWriteDataInc(pCh->pHpiReg, 0);
}

VOID io_ClearToneCmd(PCHANNEL pCh)
{
    WriteWordAt(pCh, pCh->UserTone.wToneCmdAddr, 0);
}

VOID io_SetTAParaWord(PCHANNEL pCh, USHORT wValue)
{
    WriteWordAt(pCh, USHORT(pCh->wTaParaAddr + 6), wValue);
    pCh->ucTaParaWord = UCHAR(wValue);
}

VOID io_WriteTAParaBlock(PCHANNEL pCh, const ULONG dwValue[3])
{
    io_SetChDspAddr(pCh, USHORT(pCh->wTaParaAddr - 1), pCh->pBoard);
    for (ULONG i = 0; i < 3; ++i)
        HpiWriteDataInc32(pCh->pHpiReg, dwValue[i]);
}

VOID io_WriteChHdcCtrlWord(PCHANNEL pCh)
{
    const USHORT wAddr = pCh->wHdcCtrlAddr != 0 ? pCh->wHdcCtrlAddr : pCh->wCtrlWordAddr;
    io_SetOneHotDspAddr(pCh->pHpiReg, pCh->ucDspSel, wAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, pCh->wHdcCtrlWord);
}

VOID io_SetG729MixWord(PBOARD pB, PHPI_REGS pHpi, UCHAR ucSlot, USHORT n, USHORT wSrc)
{
    const USHORT wAddr = USHORT(kG729MixWords + n);
    io_SetDspSlotAddr(pHpi, ucSlot, wAddr, pB);
    HpiWriteData(pHpi, USHORT((wSrc << 8) + (n & 7)));
    DbgPrint("[MIX] 729 ADDR 0x%x DATA 0x%x", wAddr, HpiReadData(pHpi));
}

VOID io_SetG729RecMode(PBOARD pB, ULONG index, ULONG mode, USHORT wSrc)
{
    DbgPrint("[REC] 729 rec mode %d", mode);
    if (index >= E1_VOICE_TS_ENTRIES)
        return;
    const ULONG ts = VoiceTs(index);
    const UCHAR slot = UCHAR(5 + ts / 8);
    const USHORT sub = USHORT(ts % 8);
    USHORT first, second;
    switch (mode)
    {
    case 0:
        first = wSrc;
        second = 0;
        break;
    case 1:
        first = 0;
        second = wSrc;
        break;
    case 2:
        first = second = wSrc;
        break;
    default:
        return;
    }
    io_SetG729MixWord(pB, &pB->pHpiReg, slot, sub, first);
    io_SetG729MixWord(pB, &pB->pHpiReg, slot, USHORT(sub + 8), second);
}

VOID io_ReadChLevel(PCHANNEL pCh, USHORT wSel)
{
    io_SetChDspAddr(pCh, pCh->wLevelAddr[wSel == 1 ? 0 : 1], pCh->pBoard);
    const ULONG v = HpiReadDataInc32(pCh->pHpiReg);
    pCh->dwLevel = (v >> 16) << (v & 31);
}

VOID io_GetTAPara(PCHANNEL pCh, USHORT wSel, SHORT nEnergy)
{
    const BOOLEAN vesx = RowOf(pCh)->ucFamily == BOARD_FAMILY_VESXTK;
    const USHORT wLen = vesx ? SYS_TA_PARA_LEN_VESX : SYS_TA_PARA_LEN;
    const ULONG n = FIFO_ITEM_HEAD_SIZE + wLen;
    PFIFO_ITEM pItem = FIFO_TryAppendMsg(pCh->pQ_SysToDll, n);
    if (pItem == nullptr)
    {
        DbgPrint("fatal error @io_GetTAPara() : FIFO_TryAppendMsg operation failed!!");
        return;
    }
    USHORT w[8] = {};
    io_SetChDspAddr(pCh, pCh->wLevelAddr[wSel == 1 ? 0 : 1], pCh->pBoard);
    ULONG v = HpiReadDataInc32(pCh->pHpiReg);
    w[0] = USHORT(v);
    w[1] = USHORT(v >> 16);
    pCh->dwLevel = ULONG(w[1]) << (w[0] & 31);
    if (pCh->bNoEnergyGate == 0 && (USHORT(nEnergy) & 0x8000))
        w[1] = 0;
    v = HpiReadDataInc32(pCh->pHpiReg);
    w[2] = USHORT(v);
    w[3] = USHORT(v >> 16);
    if (vesx || pCh->bTaParaA || pCh->bTaParaB)
    {
        v = HpiReadDataInc32(pCh->pHpiReg);
        w[4] = USHORT(v);
        w[5] = USHORT(v >> 16);
    }
    if (!vesx && pCh->bTaParaA)
    {
        v = HpiReadDataInc32(pCh->pHpiReg);
        w[6] = USHORT(v);
        w[7] = USHORT(v >> 16);
    }
    pItem->Head.ucCmd = SYS_TA_PARA;
    pItem->Head.wPara = pCh->wChNo;
    pItem->Head.wLen = wLen;
    RtlCopyMemory(reinterpret_cast<PUCHAR>(pItem) + FIFO_ITEM_HEAD_SIZE, w, wLen);
    FIFO_CommitMsg(pCh->pQ_SysToDll, n);
}
