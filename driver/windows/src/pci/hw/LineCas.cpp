// The line and CAS start-up.
#include "hw/LineCas.h"

#include "core/BoardFramers.h"
#include "hw/HostPort.h"
#include "hw/Mt9075.h"
#include "hw/Switch812.h"
#include "kvboardcfg.h"

namespace
{

constexpr ULONG kSettleUs = 500000, kReadingGapUs = 8000, kAttempts = 100;
constexpr ULONG kModuleChannels = 60, kModules = 2;
constexpr UCHAR kStartCtrl = 0x33;
// Bytes of the first channel entry of the usage-mode-1 record.
constexpr ULONG kRecordedNotScanned = KV_UM1_ENTRY_BASE + TBCH_CFG_BYTE2;
constexpr ULONG kLineStartByte = KV_UM1_ENTRY_BASE + 62;

UCHAR CfgByte(const UCHAR* pCfg, ULONG cbCfg, ULONG off)
{
    return pCfg != nullptr && off < cbCfg ? pCfg[off] : 0;
}

// Up to 100 attempts of two readings 8 ms apart; a reading whose two values
// differ counts as 0xFF. TRUE at the first value with none of the bad bits.
BOOLEAN WaitAligned(PPCM pPcm, UCHAR ucPage, UCHAR ucReg, UCHAR ucBad)
{
    for (ULONG i = 0; i < kAttempts; ++i)
    {
        const UCHAR a = io_Read9075(pPcm, ucPage, ucReg);
        KeStallExecutionProcessor(kReadingGapUs);
        const UCHAR b = io_Read9075(pPcm, ucPage, ucReg);
        if (((a == b ? a : 0xFF) & ucBad) == 0)
            return TRUE;
    }
    return FALSE;
}

USHORT ReadWord(PBOARD pB, const MODULE_HPI* pM, USHORT wAddr)
{
    io_SetDspSelAddr(pM->pHpi, pM->ucSel, wAddr, pB);
    return READ_REGISTER_USHORT(pM->pHpi->pData);
}

VOID WriteWord(PBOARD pB, const MODULE_HPI* pM, USHORT wAddr, USHORT wValue)
{
    io_SetDspSelAddr(pM->pHpi, pM->ucSel, wAddr, pB);
    WRITE_REGISTER_USHORT(pM->pHpi->pData, wValue);
    KeMemoryBarrier();
}

} // namespace

ULONG InitLineAndCas(PBOARD pB, const UCHAR* pCfg, ULONG cbCfg)
{
    KeStallExecutionProcessor(kSettleUs);
    UCHAR aligned[256] = {};
    for (ULONG p = 0; p < pB->ucMaxPcm && pB->pPcm != nullptr; ++p)
    {
        PPCM pPcm = &pB->pPcm[p];
        for (UCHAR& b : pPcm->ucLineStartState)
            b = 0;
        const BOOLEAN frame = WaitAligned(pPcm, 3, 0, 0xC0);
        const BOOLEAN multi = WaitAligned(pPcm, 4, 11, 0x04);
        aligned[p] = frame && multi;
        if (aligned[p])
            DbgPrint(LINECAS_TEXT_ALIGNED, p);
        if (!frame)
            DbgPrint(LINECAS_TEXT_NOT_ALIGNED, p);
        if (!multi)
            DbgPrint(LINECAS_TEXT_NO_MULTIFRAME);
    }
    for (UCHAR& b : pB->ucScanList)
        b = 0xFF;
    ULONG listed = 0;
    const ULONG modules = pB->ucModuleCount < kModules ? pB->ucModuleCount : kModules;
    for (ULONG m = 0; m < modules; ++m)
    {
        const MODULE_HPI* pM = &pB->ModuleHpi[m];
        if (pM->pHpi == nullptr)
            continue;
        WriteWord(pB, pM, pM->wCtrlAddr, kStartCtrl);
        const USHORT status = ReadWord(pB, pM, pM->wStatusAddr);
        WriteWord(pB, pM, pM->wStatusAddr, 0);
        for (ULONG j = 0; j < kModuleChannels; ++j)
        {
            const ULONG n = m * kModuleChannels + j;
            if (n >= pB->wMaxBCh || pB->pBCh == nullptr || n / 8 >= sizeof(pB->dwChModule) / sizeof(ULONG))
                break;
            PCHANNEL pCh = &pB->pBCh[n];
            WriteWord(pB, pM, pCh->wLineStart, 0);
            for (UCHAR& b : pCh->ucLineStartBytes)
                b = 0;
            pCh->ucLastHook = 0;
            pCh->ucLastLineActive = 0;
            const USHORT line = ReadWord(pB, pM, pCh->wHookWordAddr);
            const ULONG field = (pCh->ucPcmIdx & 1) ? (status >> 2) & 3 : status & 3;
            ULONG& word = pB->dwChModule[n / 8];
            const ULONG shift = 4 * (n % 8);
            ULONG kind = (word >> shift) & 0x0F;
            if (aligned[pCh->ucPcmIdx] && field == 0)
            {
                kind = (line & 3) <= 1 ? 3 : line & 3;
                word = (word & ~(0x0FUL << shift)) | (kind << shift);
            }
            BOOLEAN scan = FALSE;
            switch (kind)
            {
            case 0:
                pCh->ucChType = 19;
                scan = TRUE;
                if (CfgByte(pCfg, cbCfg, kLineStartByte) != 0)
                {
                    pCh->ucLineStartBytes[0] = 1;
                    pCh->ucLineStartBytes[2] = 1;
                }
                break;
            case 1:
                pCh->ucChType = 8;
                scan = CfgByte(pCfg, cbCfg, kRecordedNotScanned) == 0;
                break;
            case 2:
                pCh->ucChType = 7;
                break;
            case 3:
                pCh->ucChType = 17;
                break;
            default:
                break;
            }
            if (scan && listed + 1 < BOARD_SCAN_LIST_BYTES)
                pB->ucScanList[listed++] = UCHAR(n);
        }
    }
    return 1;
}

VOID DllCmd_SetClockSource(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const ULONG k = pCmd->Head.wPara & 0xFF;
    if (pCmd->Head.wLen < 1 || pCmd->pMsg[0] != 0 || (pB->ucBoardCaps & 0x0F) != 1 ||
        (BoardFramerRow(pB->wBoardMode)->ucFlags & FRAMER_F_NO_CLOCK_CMD) != 0 || pB->ucClockRef == 1)
        return;
    if (!pB->b812Present.bPresent || k >= pB->ucMaxPcm)
        return;
    const BOOLEAN span1Ref4 = (BoardCodeRow(pB->wBoardMode)->ucSwitchFlags & SW_F_812_SPAN1_REF4) != 0;
    pB->ucClockRef = span1Ref4 && k == 1 ? 4 : UCHAR(2 * k);
    UCHAR value;
    switch (pB->ucClockRef)
    {
    case 2:
        value = 0x69;
        break;
    case 4:
        value = 0x6A;
        break;
    case 6:
        value = 0x6B;
        break;
    default:
        value = 0x68;
        break;
    }
    (VOID) io_Check_812_Reg(pB, 5, value, 0xFF);
}
