// The channel DSP parameter blocks.
#include "hw/ParamBlocks.h"

#include "hw/BinFile.h"
#include "hw/HostPort.h"

namespace
{

// Echo-canceller coefficient block of a channel: 48 words per function block.
const USHORT kCoefBlockBase = 15296;
const USHORT kCoefBlockStride = 48;
// Fax channels: two words holding the function-block number.
const USHORT kFaxBlockWord1 = 2573;
const USHORT kFaxBlockWord2 = 2577;

USHORT ScaleWord(PCHANNEL pCh)
{
    return USHORT((pCh->HighAndLowFreqEnScale << 8) | pCh->DualToneAndAllFreqEnScale);
}

// The common section, from the control word on: word 29 as given.
VOID WriteSection(PCHANNEL pCh, USHORT wPara29)
{
    USHORT w[CH_PARAM_SECTION_WORDS] = {};
    w[0] = pCh->wCtrlWord;
    for (ULONG i = 0; i < 6; ++i)
        w[4 + i] = pCh->wTaParaB[i];
    w[10] = pCh->ucTaParaWord;
    w[11] = pCh->Rec.wGainWord;
    pCh->ucDeferCtrl = 0;
    pCh->dwDeferCount = 0;
    w[24] = pCh->bFskAltMode ? 3 : 0;
    w[28] = pCh->ucEnergyDetPara;
    w[29] = wPara29;
    w[30] = pCh->ucDspPara30;
    w[31] = USHORT(pCh->ucDspPara31 ^ 1);
    io_SetChDspAddr(pCh, USHORT(pCh->wCtrlWordAddr - 1), pCh->pBoard);
    HpiWriteWords(pCh->pHpiReg, w, CH_PARAM_SECTION_WORDS);
}

VOID WriteWordAt(PCHANNEL pCh, USHORT wAddr, USHORT wValue)
{
    io_SetChDspAddr(pCh, wAddr, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

// The channel's coefficient block: its words of BOARD.pAdjustParam, zeros
// for a channel beyond the array.
VOID WriteCoefBlock(PBOARD pB, PCHANNEL pCh, ULONG c)
{
    const ULONG len = pB->ucAdjustParamLenOfChl;
    io_SetChBlockAddr(pCh, kCoefBlockBase, kCoefBlockStride, USHORT(-1), pB);
    const BOOLEAN held = pB->pAdjustParam != nullptr && c < pB->usMaxChlOnBoard;
    for (ULONG i = 0; i < len; ++i)
        HpiWriteDataInc(pCh->pHpiReg, held ? pB->pAdjustParam[c * len + i] : USHORT(0));
}

} // namespace

VOID AdjustParamFileName(PBOARD pB, WCHAR (&szName)[ADJUST_FILE_NAME_CHARS], PUNICODE_STRING pName)
{
    RtlStringCbPrintfW(szName, sizeof(szName), u"aecoef%x%d.dat", pB->wBoardMode, pB->pDevExt->SerialNumber);
    RtlInitUnicodeString(pName, szName);
}

VOID LoadAdjustParam(PBOARD pB)
{
    const ULONG cbArray = ULONG(pB->ucAdjustParamLenOfChl) * pB->usMaxChlOnBoard * 2;
    if (pB->pAdjustParam == nullptr)
        return;
    WCHAR szName[ADJUST_FILE_NAME_CHARS];
    UNICODE_STRING name;
    AdjustParamFileName(pB, szName, &name);
    ULONG cbFile = 0;
    PVOID pFile = LoadBinFile(&name, &cbFile);
    RtlZeroMemory(pB->pAdjustParam, cbArray);
    if (pFile == nullptr)
        return;
    RtlCopyMemory(pB->pAdjustParam, pFile, cbFile < cbArray ? cbFile : cbArray);
    ExFreePool(pFile);
}

ULONG InitChDspParaAec(PBOARD pB)
{
    LoadAdjustParam(pB);
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucChType == CH_TYPE_FAX)
            continue;
        WriteSection(pCh, 0);
        WriteCoefBlock(pB, pCh, c);
        WriteWordAt(pCh, pCh->wGainAddr, ScaleWord(pCh));
        DbgPrint("Ch# : %d , HighAndLowFreqEnScale : 0x%02x , DualToneAndAllFreqEnScale : 0x%02x , "
                 "DtmfRcvrFreqEnScale : 0x%04x\n",
                 c, pCh->HighAndLowFreqEnScale, pCh->DualToneAndAllFreqEnScale, HpiReadData(pCh->pHpiReg));
    }
    return 1;
}

ULONG InitChDspPara(PBOARD pB)
{
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
        if (pB->pBCh[c].ucChType != CH_TYPE_FAX)
            WriteSection(&pB->pBCh[c], 0);
    return 1;
}

ULONG InitChDspParaAecFax(PBOARD pB)
{
    LoadAdjustParam(pB);
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucChType == CH_TYPE_FAX)
        {
            io_SetChBlockAddr(pCh, kFaxBlockWord1, 1, 0, pB);
            HpiWriteData(pCh->pHpiReg, pCh->wDspChFuncBlockId);
            io_SetChBlockAddr(pCh, kFaxBlockWord2, 1, 0, pB);
            HpiWriteData(pCh->pHpiReg, pCh->wDspChFuncBlockId);
            continue;
        }
        WriteSection(pCh, pCh->wDspPara29);
        WriteWordAt(pCh, pCh->wGainAddr, ScaleWord(pCh));
    }
    return 1;
}

ULONG InitChDspParaVESXTK(PBOARD pB)
{
    LoadAdjustParam(pB);
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucChType == CH_TYPE_FAX)
            continue;
        USHORT w[CH_PARAM_SECTION_WORDS] = {};
        ULONG n = 0;
        w[n++] = pCh->wCtrlWord;
        n += 3;
        for (ULONG i = 0; i < 6; ++i)
            w[n++] = pCh->wTaParaB[i];
        w[n++] = pCh->ucTaParaWord;
        w[n++] = pCh->Rec.wGainWord;
        // The type word: the FXO value of an analog trunk channel, 0 on every
        // other type, so that the flags and the scale word land on the
        // control-bit and gain words on every channel.
        w[n++] = pCh->ucChType == CH_TYPE_ANALOG_TRUNK ? pCh->ucFxoPara : USHORT(0);
        n += 12;
        w[n++] = pCh->ucModulePara;
        w[n++] = pB->ucModuleDspParam;
        pCh->wDspFlags = USHORT((pCh->ucDspPara30 ? 8 : 0) | (pCh->ucDspPara31 == 0 ? 4 : 0));
        w[n++] = pCh->wDspFlags;
        w[n++] = ScaleWord(pCh);
        io_SetChDspAddr(pCh, USHORT(pCh->wCtrlWordAddr - 1), pB);
        HpiWriteWords(pCh->pHpiReg, w, n);

        WriteWordAt(pCh, pCh->wFskCtrlAddr, pCh->ucFskCtrl);
        if (pCh->w450HzClearAddr != 0)
        {
            WriteWordAt(pCh, pCh->w450HzClearAddr, pCh->uc450HzClear);
            DbgPrint("sys#%d Init VESXTK 450HZClear %d", c, pCh->uc450HzClear);
        }
        if (pCh->wFskMinGateAddr != 0)
        {
            WriteWordAt(pCh, pCh->wFskMinGateAddr, pCh->wFskMinGate);
            DbgPrint("sys#%d Init VESXTK FSKMinGate %d", c, pCh->wFskMinGate);
        }
    }
    return 1;
}

ULONG InitChDspWordAll(PBOARD pB)
{
    for (ULONG c = 0; c < pB->wMaxBCh; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        WriteWordAt(pCh, pCh->wInitWordAddr, pCh->wHdcTaCache[5]); // wInitWord
    }
    return 1;
}
