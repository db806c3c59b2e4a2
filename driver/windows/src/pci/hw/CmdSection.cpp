// The DSP command sections.
#include "hw/CmdSection.h"

#include "core/BoardCodes.h"
#include "core/BoardFirmware.h"
#include "core/LastError.h"
#include "hw/CtInterface.h"
#include "hw/HostPort.h"
#include "hw/ParamBlocks.h"

namespace
{

const USHORT kNoChannel = 0xFFFF;
const ULONG kMaxSectionWords = 32;

// The board's DSP memory slots; an empty slot moves nothing.
ULONG SlotWrite(PBOARD pB, PDEVICE_EXTENSION pdx, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                ULONG n)
{
    return pB->ops.WriteDsp32 != nullptr ? pB->ops.WriteDsp32(pdx, pWin, ucDsp, wAddr, pBuf, n) : 0;
}
ULONG SlotRead(PBOARD pB, PDEVICE_EXTENSION pdx, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
               ULONG n)
{
    return pB->ops.ReadDspBurstEx != nullptr ? pB->ops.ReadDspBurstEx(pdx, pWin, ucDsp, wAddr, pBuf, n) : 0;
}

// The span's channel on timeslot t, or null.
PCHANNEL ChannelOn(PBOARD pB, PPCM pPcm, ULONG t)
{
    const USHORT ch = pPcm->wTsToCh[t];
    if (ch == kNoChannel || ch >= pB->wMaxBCh || pB->pBCh == nullptr)
        return nullptr;
    return &pB->pBCh[ch];
}

USHORT ReadBack(PBOARD pB, PDEVICE_EXTENSION pdx, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, USHORT wValue)
{
    SlotWrite(pB, pdx, pWin, ucDsp, wAddr, &wValue, 1);
    USHORT w = 0;
    SlotRead(pB, pdx, pWin, ucDsp, wAddr, &w, 1);
    if (w != wValue)
        DbgPrint("IP DSP-%d word 0x%04X: written 0x%04X, read 0x%04X", ucDsp, wAddr, wValue, w);
    return w;
}

VOID IpSpanWords(PBOARD pB, PPCM pPcm)
{
    const IP_DSP_WORDS* w = &pPcm->IpWords;
    ReadBack(pB, pPcm->pDevExt, pPcm->pDspWin, pPcm->ucIpDspSel, w->wIpSysWRAddr, w->wIpSysWRPntr);
    ReadBack(pB, pPcm->pDevExt, pPcm->pDspWin, pPcm->ucIpDspSel, w->wSysSndedNumAddr, w->wSysSendPacketNum);
    for (ULONG t = 1; t < 32; ++t)
    {
        PCHANNEL pCh = ChannelOn(pB, pPcm, t);
        if (pCh == nullptr)
            continue;
        ReadBack(pB, pCh->pDevExt, pCh->pDspWin, pCh->ucIpDspSel, pCh->wSndCmdAddr, pCh->wSndCmd);
        ReadBack(pB, pCh->pDevExt, pCh->pDspWin, pCh->ucIpDspSel, pCh->wRcvCmdAddr, pCh->wRcvCmd);
    }
}

// Words 0 and 1 of a channel's section, rebuilt in the channel record.
VOID RebuildCmdWords(PBOARD pB, PCHANNEL pCh)
{
    USHORT w0 = pB->dwDtmfMinLevel != 0 ? 29 : 13;
    if (pCh->ucEnergyCmd != 0)
        w0 |= 0x0800;
    w0 = USHORT(w0 | (((pCh->ucTaParaWord >> 4) & 0x0F) << 12));
    pCh->wHdcCmdWord = w0;

    USHORT w1 = USHORT(pCh->wHdcCmd1 & ~0x01FC);
    w1 = USHORT(w1 | ((pCh->wCmdCfgValue & 31) << 2));
    w1 = USHORT(w1 | ((1 - (pCh->ucFlagB & 1)) << 7));
    w1 = USHORT(w1 | ((pCh->ucFlagA & 1) << 8));
    w1 = USHORT(pB->ucHdcCtrlOpt != 0 ? (w1 | 0x0800) : (w1 & ~0x0800));
    pCh->wHdcCmd1 = w1;
}

VOID ChannelSection(PBOARD pB, PCHANNEL pCh, ULONG nWords)
{
    RebuildCmdWords(pB, pCh);
    USHORT w[kMaxSectionWords] = {};
    w[0] = pCh->wHdcCmdWord;
    w[1] = pCh->wHdcCmd1;
    w[2] = pCh->wHdcCtrlWord;
    w[3] = pCh->wHdcAgc;
    for (ULONG k = 0; k < 4; ++k)
        w[5 + k] = USHORT(((pCh->ucTaBytes[k] >> 4) << 12) | (pCh->wTaWord[k] & 0x0FFF));
    w[21] = pCh->wChGainWord;
    SlotWrite(pB, pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCmdAddr, w, nWords);
}

} // namespace

ULONG InitDigitalCmdSection8et(PBOARD pB)
{
    if (pB->dwWorkMode == 4 || pB->pPcm == nullptr)
        return 1;
    const DSP_LAYOUT* L = &pB->DspLayout;
    const ULONG nWords = L->wCmdSecWords < kMaxSectionWords ? L->wCmdSecWords : kMaxSectionWords;
    const BOOLEAN linkSigTs =
        (BoardFirmwareRow(pB->wBoardMode)->wFlags & FW_F_LINK_SIG_TS) != 0 && pB->bCTInterface.bPresent;
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        PPCM pPcm = &pB->pPcm[p];
        if (pPcm->ucSsx == 8)
            IpSpanWords(pB, pPcm);
        for (ULONG t = 1; t < 32; ++t)
        {
            const BOOLEAN sig = t == pPcm->nSs7SignalingTS;
            PCHANNEL pCh = sig ? nullptr : ChannelOn(pB, pPcm, t);
            if (pCh != nullptr)
            {
                if (pCh->wHdcCmdAddr != 0)
                    ChannelSection(pB, pCh, nWords);
                else
                    DbgPrint("channel %d: no command section on this board in work mode %d\n", pCh->wChNo,
                             pB->dwWorkMode);
                continue;
            }
            USHORT two = 2;
            const USHORT wAddr = USHORT(L->wCmdSecBase + (t - 1) * nWords * 2 + 2);
            SlotWrite(pB, pPcm->pDevExt, pPcm->pDspWin, pPcm->ucVoxDspSel, wAddr, &two, 1);
            if (!sig)
                continue;
            DbgPrint("--8et_debug--:ucPcm=%d[%d],Dsp=%d,ssTs=%d", p, pPcm->ucPcmId, pPcm->ucVoxDspSel, t);
            if (linkSigTs)
            {
                // The span's signalling timeslot and its signalling DSP's
                // stream position, both ways.
                const USHORT a = USHORT(p * 128 + t);
                const USHORT b = USHORT((p / 8 + 16) * 128 + (p % 8) * 2 + 1);
                LinkLoc2Loc(pB, a, b);
                LinkLoc2Loc(pB, b, a);
            }
        }
    }
    return 1;
}

ULONG InitChCmdSection(PBOARD pB)
{
    LoadAdjustParam(pB);
    ULONG result = 1;
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucChType == CH_TYPE_FAX)
            continue;
        pCh->wCtrlBitWord = USHORT(pCh->ucFlagA * 8 | pCh->ucFlagB * 4);
        USHORT w[32] = {};
        w[0] = pCh->wCtrlWord;
        for (ULONG k = 0; k < 4; ++k)
            w[4 + k] = pCh->wTaWord[k];
        w[8] = USHORT(pCh->ucTaBytes[0] | (pCh->ucTaBytes[1] << 8));
        w[9] = USHORT(pCh->ucTaBytes[2] | (pCh->ucTaBytes[3] << 8));
        w[10] = pCh->ucTaParaWord;
        w[11] = pCh->Rec.wGainWord;
        w[24] = USHORT(pCh->Play.dwStopOptB & 0xFFFF); // stop on a digit
        w[26] = pCh->wCtrlBitWord;
        w[27] = pCh->wHdcGainValue;
        io_SetChDspAddr(pCh, USHORT(pCh->wCtrlWordAddr - 1), pB);
        HpiWriteWords(pCh->pHpiReg, w, CH_CMD_SECTION_284_WORDS);
        io_SetChDspAddr(pCh, pCh->wCtrlWordAddr, pB);
        USHORT r[CH_CMD_SECTION_284_WORDS];
        HpiReadWords(pCh->pHpiReg, r, CH_CMD_SECTION_284_WORDS);
        for (ULONG i = 0; i < CH_CMD_SECTION_284_WORDS; ++i)
            if (r[i] != w[i])
            {
                DbgPrint("Init Cmd Section Error:[Addr(0X%04X)-DSPSel:0X%X, "
                         "Channel:0X%X][Write-0X%04X][Read-0X%04X]",
                         pCh->wCtrlWordAddr + i, pCh->ucDspSel, c, w[i], r[i]);
                result = 0;
                break;
            }
    }
    if (!result)
        BSetLastError(pB->pDevExt, u"Init Cmd Section Error!");
    return result;
}
