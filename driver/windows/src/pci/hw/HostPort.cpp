// The DSP host port of the boards behind the 9030, 9050 and 9052 bridges.
// The register map is the board code's row (by the EEPROM code) and the size
// of the register window.
#include "hw/HostPort.h"

namespace
{

BOOLEAN HpiRefused(const HPI_REGS* pHpi)
{
    if (HpiPresent(pHpi))
        return FALSE;
    DbgPrint(HPI_NO_PORT_TEXT);
    return TRUE;
}

USHORT HpiRead16(const HPI_REGS* pHpi, PUSHORT HPI_REGS::*pReg)
{
    return HpiRefused(pHpi) ? 0 : READ_REGISTER_USHORT(pHpi->*pReg);
}

VOID HpiWrite16(const HPI_REGS* pHpi, PUSHORT HPI_REGS::*pReg, USHORT wValue)
{
    if (HpiRefused(pHpi))
        return;
    WRITE_REGISTER_USHORT(pHpi->*pReg, wValue);
    KeMemoryBarrier();
}

// The select cache rule: the select register only when the DSP changes, then
// the address.
VOID HpiSelectAddr(PHPI_REGS pHpi, UCHAR ucSel, USHORT wAddr, PBOARD pB)
{
    if (HpiRefused(pHpi))
        return;
    if (ucSel != pB->ucCurDspSel)
    {
        WRITE_REGISTER_UCHAR(pHpi->pSel, ucSel);
        KeMemoryBarrier();
        pB->ucCurDspSel = ucSel;
    }
    WRITE_REGISTER_USHORT(pHpi->pAddr, wAddr);
    KeMemoryBarrier();
}

struct HpiLayout
{
    ULONG sel, ctrl, addr, data, inc, data2, inc32;
};

// By HPI_LAYOUT_*.
const HpiLayout kLayouts[HPI_LAYOUT_COUNT] = {
    {},                           // HPI_LAYOUT_NONE
    {24, 32, 48, 56, 40, 56, 40}, // HPI_LAYOUT_STD
    {0, 64, 80, 88, 72, 88, 72},  // HPI_LAYOUT_SMALL
    {16, 72, 64, 80, 88, 80, 88}, // HPI_LAYOUT_283
    {16, 64, 80, 88, 72, 88, 72}, // HPI_LAYOUT_284
    {16, 32, 48, 56, 40, 56, 40}, // HPI_LAYOUT_RSERIES
    {9, 32, 48, 56, 40, 56, 40},  // HPI_LAYOUT_VESXTK
};

} // namespace

VOID InitHpiRegs(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->pDevExt->Device.DeviceId);
    ULONG layout = pRow->ucHpiLayout;
    if (layout == HPI_LAYOUT_NONE || layout >= HPI_LAYOUT_COUNT)
        return;
    if (layout == HPI_LAYOUT_STD && BoardLayoutSmall(pB, pRow))
        layout = HPI_LAYOUT_SMALL;
    const HpiLayout* l = &kLayouts[layout];
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    HPI_REGS* h = &pB->pHpiReg;
    h->pSel = base + l->sel;
    h->pCtrl = reinterpret_cast<PUSHORT>(base + l->ctrl);
    h->pAddr = reinterpret_cast<PUSHORT>(base + l->addr);
    h->pData = reinterpret_cast<PUSHORT>(base + l->data);
    h->pDataInc = reinterpret_cast<PUSHORT>(base + l->inc);
    h->pData2 = reinterpret_cast<PUSHORT>(base + l->data2);
    h->pDataInc32 = reinterpret_cast<PULONG>(base + l->inc32);
}

VOID io_SetChDspAddr(PCHANNEL pCh, USHORT wAddr, PBOARD pB)
{
    HpiSelectAddr(pCh->pHpiReg, pCh->ucDspSel, wAddr, pB);
}

VOID io_SetDspAddr(PBOARD pB, USHORT wAddr, UCHAR ucSel)
{
    HpiSelectAddr(&pB->pHpiReg, ucSel, wAddr, pB);
}

VOID io_SetDspSlotAddr(PHPI_REGS pHpi, UCHAR ucSlot, USHORT wAddr, PBOARD pB)
{
    HpiSelectAddr(pHpi, HpiSlotSel(ucSlot), wAddr, pB);
}

VOID io_SetDspSelAddr(PHPI_REGS pHpi, UCHAR ucSel, USHORT wAddr, PBOARD pB)
{
    HpiSelectAddr(pHpi, ucSel, wAddr, pB);
}

VOID io_SetChBlockAddr(PCHANNEL pCh, USHORT wBase, USHORT wStride, USHORT wOffset, PBOARD pB)
{
    const USHORT wAddr = USHORT(wBase + pCh->wDspChFuncBlockId * wStride + wOffset);
    HpiSelectAddr(pCh->pHpiReg, pCh->ucDspSel, wAddr, pB);
}

VOID io_SetPcmBlockAddr(PPCM pPcm, USHORT wBase, USHORT wStride, SHORT nOffset, PBOARD pB)
{
    const USHORT wAddr = USHORT(wBase + pPcm->wDspBlockId * wStride + nOffset);
    HpiSelectAddr(pPcm->pHpiReg, pPcm->ucDspSel, wAddr, pB);
}

VOID io_SetOneHotDspAddr(PHPI_REGS pHpi, UCHAR ucIndex, USHORT wAddr, PBOARD pB)
{
    HpiSelectAddr(pHpi, ucIndex, wAddr, pB);
    if (HpiPresent(pHpi))
        pHpi->ucOneHotSel = ucIndex;
}

USHORT HpiReadData(PHPI_REGS pHpi)
{
    return HpiRead16(pHpi, &HPI_REGS::pData);
}

VOID HpiWriteData(PHPI_REGS pHpi, USHORT wValue)
{
    HpiWrite16(pHpi, &HPI_REGS::pData, wValue);
}

USHORT HpiReadDataInc(PHPI_REGS pHpi)
{
    return HpiRead16(pHpi, &HPI_REGS::pDataInc);
}

VOID HpiWriteDataInc(PHPI_REGS pHpi, USHORT wValue)
{
    HpiWrite16(pHpi, &HPI_REGS::pDataInc, wValue);
}

ULONG HpiReadDataInc32(PHPI_REGS pHpi)
{
    return HpiRefused(pHpi) ? 0 : READ_REGISTER_ULONG(pHpi->pDataInc32);
}

VOID HpiWriteDataInc32(PHPI_REGS pHpi, ULONG dwValue)
{
    if (HpiRefused(pHpi))
        return;
    WRITE_REGISTER_ULONG(pHpi->pDataInc32, dwValue);
    KeMemoryBarrier();
}

VOID HpiReadWords(PHPI_REGS pHpi, PUSHORT pBuf, ULONG nWords)
{
    if (HpiRefused(pHpi))
    {
        RtlZeroMemory(pBuf, nWords * sizeof(USHORT));
        return;
    }
    for (ULONG i = 0; i < nWords; ++i)
        pBuf[i] = READ_REGISTER_USHORT(pHpi->pDataInc);
}

VOID HpiWriteWords(PHPI_REGS pHpi, const USHORT* pBuf, ULONG nWords)
{
    if (HpiRefused(pHpi))
        return;
    for (ULONG i = 0; i < nWords; ++i)
    {
        WRITE_REGISTER_USHORT(pHpi->pDataInc, pBuf[i]);
        KeMemoryBarrier();
    }
}

ULONG HpiWriteBytes(PHPI_REGS pHpi, const UCHAR* pData, ULONG n)
{
    const ULONG n32 = n / 4u;
    for (ULONG i = 0; i < n32; ++i)
    {
        ULONG v;
        RtlCopyMemory(&v, pData + 4 * i, sizeof(v));
        HpiWriteDataInc32(pHpi, v);
    }
    if ((n & 3) < 2)
        return 2 * n32;
    USHORT w;
    RtlCopyMemory(&w, pData + 4 * n32, sizeof(w));
    HpiWriteDataInc(pHpi, w);
    return 2 * n32 + 1;
}

ULONG HpiReadBytes(PHPI_REGS pHpi, PUCHAR pBuf, ULONG n)
{
    const ULONG n32 = n / 4u;
    for (ULONG i = 0; i < n32; ++i)
    {
        const ULONG v = HpiReadDataInc32(pHpi);
        RtlCopyMemory(pBuf + 4 * i, &v, sizeof(v));
    }
    if ((n & 3) < 2)
        return 2 * n32;
    const USHORT w = HpiReadDataInc(pHpi);
    RtlCopyMemory(pBuf + 4 * n32, &w, sizeof(w));
    return 2 * n32 + 1;
}
