// Board record creation, board identification and the operation tables of
// the board families.
#include "bringup/BringUp.h"

#include <initializer_list>

namespace
{

BOOLEAN IsCode(USHORT code, std::initializer_list<USHORT> codes)
{
    for (USHORT c : codes)
        if (c == code)
            return TRUE;
    return FALSE;
}

BOOLEAN SmallWindow(PBOARD pB)
{
    return pB->pdwRegSize != nullptr && *pB->pdwRegSize == 256;
}

UCHAR CpldByte(PBOARD pB, ULONG off)
{
    return READ_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(pB->pRegBase + off));
}
USHORT CpldWord(PBOARD pB, ULONG off)
{
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pB->pRegBase + off));
}

// Identity byte "by layout".
UCHAR IdentityByLayout(PBOARD pB, USHORT code)
{
    ULONG off = 18;
    if (code == 284)
        off = 40;
    else if (SmallWindow(pB) && !IsCode(code, {273, 274, 277, 282, 283}))
        off = 56;
    return CpldByte(pB, off);
}

// Channel capacity of the host-port models.
USHORT HpiCapacity(USHORT code)
{
    switch (code)
    {
    case 15:
    case 273:
    case 277:
    case 304:
        return 60;
    case 16:
    case 275:
    case 276:
    case 303:
        return 120;
    case 274:
        return 30;
    case 282:
    case 283:
        return 240;
    case 284:
        return 32;
    default:
        return 0;
    }
}

PUCHAR Reg8(PBOARD pB, ULONG off)
{
    return reinterpret_cast<PUCHAR>(pB->pRegBase + off);
}
PUSHORT Reg16(PBOARD pB, ULONG off)
{
    return reinterpret_cast<PUSHORT>(pB->pRegBase + off);
}

VOID RSeriesLineRegs(PBOARD pB)
{
    pB->ucScanSelMask = 0xE0;
    pB->pScanSelReg = Reg8(pB, 0);
    pB->pScanDataReg = Reg8(pB, 2);
}

VOID VesxtkLineRegs(PBOARD pB)
{
    pB->ucScanSelMask = 0xF8;
    pB->pScanSelReg = Reg8(pB, 8);
    pB->pScanDataReg = Reg8(pB, 1);
    pB->pHookReg = Reg16(pB, 2);
    pB->ucRingBit = 2;
    pB->pCtrlShadow = &pB->ucCtrlShadow;
    pB->pCtrlReg = Reg8(pB, 0);
    pB->pLineRelayReg = Reg16(pB, 2);
    pB->pAuxRelayReg = Reg16(pB, 16);
}

// The bridge's local space 0 bus region descriptor.
VOID BridgeLocalSpace0Descriptor(PBOARD pB)
{
    PVOID pBridge = pB->pDevExt->Kit.PciBar[0].pVa;
    if (pBridge != nullptr)
        WRITE_REGISTER_ULONG(
            reinterpret_cast<PULONG>(static_cast<PUCHAR>(pBridge) + PCI905X_SPACE0_BUS_REGION), 0x40000060);
}

// The per-family tables. A slot stays empty until its operation exists; the
// comment names the operation that belongs there.
const BOARD_OPS kOps[BOARD_FAMILY_COUNT] = {
    // BOARD_FAMILY_NONE
    {},
    // BOARD_FAMILY_DSP5502: InitDsp5502; io_RemapWriteDsp x3; io_RemapReadDsp x3;
    // ISR_HDCDmaPlayHandler; InitDigitalCmdSection8et; io_HDCSetChMode;
    // HDCRecordStopOnDtmf; io_HDCISDNWriteCtrlWord, io_HDCISDNSendIFrm,
    // io_HDCISDNRcvIFrm, io_HDCISDNReadLapdStatus, io_HDCISDNSetCrcMode,
    // io_HDCISDNSetLinkPara; io_Ss1TxCAStoIDT; ISR_HDCSs1SendR2Handler;
    // io_HDCSetRcvR2Mode.
    {},
    // BOARD_FAMILY_DSP5502_VL30: as DSP5502, SendCas io_Ss1TxCAStoVL30.
    {},
    // BOARD_FAMILY_16E1_TS (279): InitDsp5502x20; io_WinWriteDsp32,
    // io_WinWriteDsp16, io_WinWriteDspBlock; io_WinReadDsp16,
    // io_WinReadDspBurstEx, io_WinReadDspBurst; ISR_HDCPlayHandler;
    // InitDigitalCmdSection8et; io_HDCSetChMode; HDCRecordStopOnDtmf; the six
    // io_HDCISDN* link operations; io_Ss1TxCASto9075; ISR_Ss1SendR2Handler;
    // io_SetChMode.
    {},
    // BOARD_FAMILY_16E1_CH (278): as 279, InitCmdSection InitChDspParaAecFax.
    {},
    // BOARD_FAMILY_HPI_DIGITAL: ISR_PlayHandler; InitChDspParaAecFax;
    // io_SetChMode; RecordStopOnDtmf; io_ISDNWriteCtrlWord, io_ISDNSendIFrm,
    // io_ISDNRcvIFrm, io_ISDNReadLapdStatus, io_ISDNSetCrcMode,
    // io_ISDNSetLinkPara; io_Ss1TxCASto9075; ISR_Ss1SendR2Handler; io_SetChMode.
    {},
    // BOARD_FAMILY_RSERIES: ISR_PlayHandler; InitChDspParaAecFax; io_SetChMode;
    // RecordStopOnDtmf.
    {},
    // BOARD_FAMILY_VESXTK: ISR_PlayHandler; InitChDspParaVESXTK; io_SetChMode;
    // RecordStopOnDtmf; the link slots stay empty.
    {},
    // BOARD_FAMILY_USAGE1: ISR_PlayHandler; InitChDspParaAec; io_SetChMode;
    // RecordStopOnDtmf; io_Ss1TxCASto9075; ISR_Ss1SendR2Handler; io_SetChMode;
    // the link slots stay empty.
    {},
};

} // namespace

const DSP_LAYOUT g_DspLayout5502 = {0x96C8, 0xA760, 23, 0xDCE0};
const DSP_LAYOUT g_DspLayout16E1 = {0xD0C8, 0xC400, 22, 0x7F10};

const BOARD_OPS* BoardOpsTable(ULONG family)
{
    if (family == BOARD_FAMILY_NONE || family >= BOARD_FAMILY_COUNT)
        return nullptr;
    return &kOps[family];
}

VOID BoardOpsFill(PBOARD pB, ULONG family)
{
    const BOARD_OPS* pOps = BoardOpsTable(family);
    if (pOps == nullptr)
        return;
    pB->ops = *pOps;
    pB->ucOpsFamily = UCHAR(family);
}

VOID BoardOpsEmptySlot(PBOARD pB, PCSTR pszSlot)
{
    DbgPrint("BOARD_OPS.%s is empty on board %d, nothing done\n", pszSlot,
             pB != nullptr ? pB->wBoardMode : 0);
}

ULONG BoardOpsMissing(PBOARD pB, PCSTR pszSlot, PCWSTR pszText)
{
    DbgPrint("BOARD_OPS.%s is empty on board %d, the bring-up cannot go on\n", pszSlot, pB->wBoardMode);
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}

PBOARD BoardCreate(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = static_cast<PBOARD>(ExAllocatePoolWithTag(NonPagedPool, sizeof(BOARD), BOARD_POOL_TAG));
    if (pB == nullptr)
        return nullptr;
    RtlZeroMemory(pB, sizeof(BOARD));
    pDevExt->pBoard = pB;
    pB->pDevExt = pDevExt;
    pB->pRegBase = pDevExt->pRegBase;
    pB->pdwRegSize = &pDevExt->dwRegSize;
    pB->ucCurDspSel = 255;
    pB->pHpiReg.ucOneHotSel = 255; // no DSP selected yet
    pB->DspWin.ucCurSel = 255;
    pB->DspWin.ucCurPage = 255;
    pB->dwHpiDspVariant = 1;
    pB->ucUsageMode = pDevExt->ucUsageMode;
    return pB;
}

VOID BoardFree(PDEVICE_EXTENSION pDevExt)
{
    if (pDevExt->pBoard == nullptr)
        return;
    ExFreePoolWithTag(pDevExt->pBoard, BOARD_POOL_TAG);
    pDevExt->pBoard = nullptr;
}

UCHAR InitBoardMode(PBOARD pB)
{
    const USHORT code = pB->pDevExt->Device.DeviceId;
    const UCHAR um = pB->ucUsageMode;
    DbgPrint("InitBoardMode: DeviceId=%d, ucUsageMode=%d\n", code, um);

    pB->wBoardMode = code;

    // The DSP5502 boards of the 9054 bridge with a fixed layout.
    if (IsCode(code, {321, 322, 323, 326, 337, 338, 339, 341, 352, 384}))
    {
        pB->ucCertificate = CpldByte(pB, 18);
        pB->ucBoardCaps = 0x41;
        pB->ucAdjustParamLenOfChl = 63;
        pB->ucResDspNum = 4;
        BoardOpsFill(pB, BOARD_FAMILY_DSP5502);
        pB->DspLayout = g_DspLayout5502;
        return 1;
    }
    // The 120e board: CAS through the XRT86VL30.
    if (code == 325)
    {
        pB->ucCertificate = CpldByte(pB, 20);
        pB->ucBoardCaps = 0x41;
        if (pB->usMaxChlOnBoard < 120)
            pB->usMaxChlOnBoard = 120;
        pB->ucAdjustParamLenOfChl = 63;
        pB->ucResDspNum = 2;
        BoardOpsFill(pB, BOARD_FAMILY_DSP5502_VL30);
        pB->DspLayout = g_DspLayout5502;
        return 1;
    }
    // The host-port digital boards in usage mode 0 and the codes served in
    // every usage mode; tested before the usage-mode branches below.
    if ((IsCode(code, {15, 16, 273, 274, 303, 304}) && um == 0) || IsCode(code, {275, 282, 283, 284}))
    {
        pB->ucCertificate = IdentityByLayout(pB, code);
        pB->ucBoardCaps = code == 284 ? 171 : (code == 282 || code == 283) ? 170 : 0x41;
        pB->usMaxChlOnBoard = HpiCapacity(code);
        pB->ucAdjustParamLenOfChl = 48;
        BoardOpsFill(pB, BOARD_FAMILY_HPI_DIGITAL);
        return 1;
    }
    // The two host-port digital codes with their own boot mode.
    if ((code == 276 || code == 277) && um == 0)
    {
        pB->ucCertificate = IdentityByLayout(pB, code);
        pB->ucBoardCaps = 0x41;
        pB->usMaxChlOnBoard = HpiCapacity(code);
        pB->ucAdjustParamLenOfChl = 48;
        BoardOpsFill(pB, BOARD_FAMILY_HPI_DIGITAL);
        return 1;
    }
    // The 16E1 boards.
    if (code == 279 || code == 278)
    {
        BridgeLocalSpace0Descriptor(pB);
        pB->ucCertificate = CpldByte(pB, 20);
        pB->ucBoardCaps = 0x41;
        pB->usMaxChlOnBoard = code == 279 ? 480 : 240;
        pB->ucAdjustParamLenOfChl = 127;
        pB->ucResDspNum = code == 279 ? 4 : 2;
        BoardOpsFill(pB, code == 279 ? BOARD_FAMILY_16E1_TS : BOARD_FAMILY_16E1_CH);
        pB->DspLayout = g_DspLayout16E1;
        return 1;
    }
    // The analog recorders (R-series).
    if (IsCode(code, {293, 294, 297, 400, 401, 402}))
    {
        pB->ucBoardCaps = 2;
        pB->usMaxChlOnBoard = 32;
        RSeriesLineRegs(pB);
        BoardOpsFill(pB, BOARD_FAMILY_RSERIES);
        return 1;
    }
    // The VESXTK boards.
    if (code == 320 || code == 368)
    {
        pB->ucBoardCaps = 8;
        pB->usMaxChlOnBoard = code == 320 ? 16 : 8;
        pB->ucAdjustParamLenOfChl = 64;
        if (code == 320)
            pB->dwChTypeMap = (ULONG(CpldWord(pB, 10)) << 16) | CpldWord(pB, 8);
        else
            pB->dwChTypeMap = 0;
        DbgPrint("pB->dwModuleID=%x", pB->dwChTypeMap);
        VesxtkLineRegs(pB);
        BoardOpsFill(pB, BOARD_FAMILY_VESXTK);
        return 1;
    }
    if (um != 1)
    {
        // DSP5502 boards whose capacity follows the channel count.
        if (IsCode(code, {32, 295, 300, 306, 307, 310}))
        {
            pB->ucCertificate = CpldByte(pB, 18);
            pB->ucBoardCaps = 0x41;
            pB->usMaxChlOnBoard = pB->wMaxBCh;
            if (code == 32 && pB->usMaxChlOnBoard < 240)
                pB->usMaxChlOnBoard = 240;
            if (code == 310 && pB->usMaxChlOnBoard < 60)
                pB->usMaxChlOnBoard = 60;
            DbgPrint("-----usMaxChlOnBoard=%2d-----", pB->usMaxChlOnBoard);
            pB->ucAdjustParamLenOfChl = 63;
            BoardOpsFill(pB, BOARD_FAMILY_DSP5502);
            pB->DspLayout = g_DspLayout5502;
            return 1;
        }
        // DSP5502 boards with a fixed capacity and a CPLD revision byte.
        if (code == 289 || code == 280 || code == 290)
        {
            pB->ucCertificate = CpldByte(pB, 18);
            pB->ucBoardCaps = 0x41;
            if (code == 289)
            {
                pB->usMaxChlOnBoard = 8;
                pB->ucAdjustParamLenOfChl = 127;
                pB->ucResDspNum = 4;
            }
            else if (code == 280)
            {
                pB->usMaxChlOnBoard = 480;
                pB->ucAdjustParamLenOfChl = 127;
                pB->ucResDspNum = 4;
            }
            else
            {
                pB->usMaxChlOnBoard = 120;
                pB->ucAdjustParamLenOfChl = 63;
            }
            if (code != 289)
            {
                UCHAR ver = CpldByte(pB, 20);
                DbgPrint("cpld_ver = %02x", ver);
                DbgPrint("wBoardMode=%02x,ucCertificate=%02x,cpld_ver=%02x", pB->wBoardMode,
                         pB->ucCertificate, ver);
            }
            BoardOpsFill(pB, BOARD_FAMILY_DSP5502);
            pB->DspLayout = g_DspLayout5502;
            return 1;
        }
        // Not served.
        return 0;
    }
    // The host-port digital boards in usage mode 1.
    if (IsCode(code, {15, 16, 273, 274, 276, 277, 303, 304}))
    {
        pB->ucCertificate = IdentityByLayout(pB, code);
        pB->dwChTypeMap = 0xFFFFFFFF;
        for (ULONG i = 0; i < 15; ++i)
            pB->dwChModule[i] = 0x33333333;
        pB->wBoardMode = code == 303 ? 16 : code == 304 ? 15 : code;
        pB->ucBoardCaps = 4;
        pB->usMaxChlOnBoard = HpiCapacity(code);
        pB->ucAdjustParamLenOfChl = 48;
        BoardOpsFill(pB, BOARD_FAMILY_USAGE1);
        return 1;
    }
    return 0;
}
