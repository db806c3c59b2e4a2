// Board record creation and board identification: the board code's row, the
// usage mode and bytes of the board register window give the identity, the
// class, the capacity and the family of the board.
#include "bringup/BoardFamily.h"
#include "bringup/BringUp.h"

namespace
{

// The identity byte on a 256-byte window, where the row's layout follows the
// window size.
const ULONG kIdentityOffsetSmall = 56;
// The CPLD version byte.
const ULONG kCpldVersionOffset = 20;

UCHAR WindowByte(PBOARD pB, ULONG off)
{
    return READ_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(pB->pRegBase + off));
}

// The family that serves the code in the board's usage mode;
// BOARD_FAMILY_NONE when none does.
ULONG ServingFamily(const BOARD_CODE_ROW* pRow, UCHAR usageMode)
{
    switch (pRow->ucServed)
    {
    case BOARD_SERVED_ALWAYS:
        return pRow->ucFamily;
    case BOARD_SERVED_NOT_MODE1:
        return usageMode != 1 ? ULONG(pRow->ucFamily) : ULONG(BOARD_FAMILY_NONE);
    case BOARD_SERVED_MODES_0_1:
        if (usageMode == 0)
            return pRow->ucFamily;
        return usageMode == 1 ? ULONG(BOARD_FAMILY_USAGE1) : ULONG(BOARD_FAMILY_NONE);
    default:
        return BOARD_FAMILY_NONE;
    }
}

VOID SetCapacity(PBOARD pB, const BOARD_CODE_ROW* pRow)
{
    switch (pRow->ucCapacityRule)
    {
    case BOARD_CAP_FIXED:
        pB->usMaxChlOnBoard = pRow->wCapacity;
        break;
    case BOARD_CAP_KEEP_AT_LEAST:
        if (pB->usMaxChlOnBoard < pRow->wCapacity)
            pB->usMaxChlOnBoard = pRow->wCapacity;
        break;
    case BOARD_CAP_CHANNELS_AT_LEAST:
        pB->usMaxChlOnBoard = pB->wMaxBCh;
        if (pB->usMaxChlOnBoard < pRow->wCapacity)
            pB->usMaxChlOnBoard = pRow->wCapacity;
        DbgPrint("-----usMaxChlOnBoard=%2d-----", pB->usMaxChlOnBoard);
        break;
    default:
        break;
    }
}

} // namespace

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
    const BOARD_CODE_ROW* pRow = BoardCodeRow(code);
    const ULONG family = ServingFamily(pRow, um);
    const BOARD_FAMILY_DESC* pFamily = BoardFamilyDesc(family);
    if (pFamily == nullptr)
        return 0; // not served

    if (pFamily->Prepare != nullptr)
        pFamily->Prepare(pB, pRow);
    if (pRow->ucIdentityOffset != 0)
        pB->ucCertificate =
            WindowByte(pB, BoardLayoutSmall(pB, pRow) ? kIdentityOffsetSmall : pRow->ucIdentityOffset);
    pB->ucBoardCaps = pRow->ucBoardCaps;
    SetCapacity(pB, pRow);
    if (pRow->ucAdjustLen != 0)
        pB->ucAdjustParamLenOfChl = pRow->ucAdjustLen;
    if (pRow->ucResDspNum != 0)
        pB->ucResDspNum = pRow->ucResDspNum;
    if (pRow->dwFlags & BOARD_F_CPLD_VERSION)
    {
        UCHAR ver = WindowByte(pB, kCpldVersionOffset);
        DbgPrint("cpld_ver = %02x", ver);
        DbgPrint("wBoardMode=%02x,ucCertificate=%02x,cpld_ver=%02x", pB->wBoardMode, pB->ucCertificate, ver);
    }
    if (pFamily->Identify != nullptr)
        pFamily->Identify(pB, pRow);
    BoardOpsFill(pB, family);
    if (pFamily->pLayout != nullptr)
        pB->DspLayout = *pFamily->pLayout;
    return 1;
}
