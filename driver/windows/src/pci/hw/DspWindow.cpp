// The paged DSP memory window of the 16E1 boards.
#include "hw/DspWindow.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"

namespace
{

// How a chunk of words (all in one page) crosses the window.
typedef VOID (*WIN_MOVE)(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, PUCHAR pAt, PUSHORT pBuf, ULONG nWords);

VOID SetDescriptor(PDEVICE_EXTENSION pDevExt, ULONG value)
{
    PlxRegisterWrite(pDevExt, PCI905X_SPACE0_BUS_REGION, value);
}

ULONG GetDescriptor(PDEVICE_EXTENSION pDevExt)
{
    return PlxRegRead(&pDevExt->Kit, PCI905X_SPACE0_BUS_REGION);
}

VOID WriteReg(PUCHAR pReg, UCHAR value)
{
    WRITE_REGISTER_UCHAR(pReg, value);
    KeMemoryBarrier();
}

VOID Write16(PUCHAR pAt, USHORT value)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pAt), value);
    KeMemoryBarrier();
}

// nPairs pairs of words as 32-bit writes, the first word in the low half.
VOID WritePairs(PUCHAR pAt, const USHORT* pBuf, ULONG nPairs)
{
    for (ULONG i = 0; i < nPairs; ++i)
        WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(pAt + 4 * i),
                             ULONG(pBuf[2 * i]) | ULONG(pBuf[2 * i + 1]) << 16);
    KeMemoryBarrier();
}

VOID ReadPairs(PUCHAR pAt, PUSHORT pBuf, ULONG nPairs)
{
    for (ULONG i = 0; i < nPairs; ++i)
    {
        const ULONG v = READ_REGISTER_ULONG(reinterpret_cast<PULONG>(pAt + 4 * i));
        pBuf[2 * i] = USHORT(v);
        pBuf[2 * i + 1] = USHORT(v >> 16);
    }
}

// The frame every operation shares: the select and page caches, the chunks
// of the pages. bDescRegs: the register writes and the data words each get
// their descriptor first.
ULONG WinTransfer(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                  ULONG nWords, WIN_MOVE pfnMove, BOOLEAN bDescRegs)
{
    ULONG offset = wAddr & 0xFF;
    if (offset & 1)
        return 0;
    if (pWin->ucCurSel != ucDsp)
    {
        if (bDescRegs)
            SetDescriptor(pDevExt, DSP_WIN_DESC_REGS);
        pWin->ucCurSel = ucDsp;
        WriteReg(pWin->pSelReg, ucDsp);
    }
    UCHAR page = UCHAR(wAddr >> 8);
    while (nWords != 0)
    {
        if (!pWin->bCurPageValid || pWin->ucCurPage != page)
        {
            if (bDescRegs)
                SetDescriptor(pDevExt, DSP_WIN_DESC_REGS);
            pWin->ucCurPage = page;
            pWin->bCurPageValid = 1;
            WriteReg(pWin->pPageReg, page);
        }
        const ULONG chunk = offset + 2 * nWords <= DSP_WIN_BYTES ? nWords : (DSP_WIN_BYTES - offset) / 2;
        if (bDescRegs)
            SetDescriptor(pDevExt, DSP_WIN_DESC_DATA);
        pfnMove(pDevExt, pWin, pWin->pWinBase + offset, pBuf, chunk);
        pBuf += chunk;
        nWords -= chunk;
        page = UCHAR(page + 1);
        offset = 0;
    }
    return 1;
}

VOID MoveWrite32(PDEVICE_EXTENSION, PDSP_WINDOW, PUCHAR pAt, PUSHORT pBuf, ULONG nWords)
{
    WritePairs(pAt, pBuf, nWords / 2);
    if (nWords & 1)
        Write16(pAt + 2 * (nWords - 1), pBuf[nWords - 1]);
}

VOID MoveWrite16(PDEVICE_EXTENSION, PDSP_WINDOW, PUCHAR pAt, PUSHORT pBuf, ULONG nWords)
{
    for (ULONG i = 0; i < nWords; ++i)
    {
        Write16(pAt + 2 * i, pBuf[i]);
        KeStallExecutionProcessor(1);
    }
}

// Mode 1's four-word groups go as two 32-bit accesses each: the window
// takes no 64-bit access.
VOID MoveWriteBlock(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, PUCHAR pAt, PUSHORT pBuf, ULONG nWords)
{
    if (pWin->ucMode != 1)
    {
        MoveWrite32(pDevExt, pWin, pAt, pBuf, nWords);
        return;
    }
    ULONG i = 0;
    for (; i + 4 <= nWords; i += 4)
        WritePairs(pAt + 2 * i, pBuf + i, 2);
    MoveWrite32(pDevExt, pWin, pAt + 2 * i, pBuf + i, nWords - i);
}

VOID MoveRead16(PDEVICE_EXTENSION, PDSP_WINDOW, PUCHAR pAt, PUSHORT pBuf, ULONG nWords)
{
    for (ULONG i = 0; i < nWords; ++i)
        pBuf[i] = READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pAt + 2 * i));
}

// Bursts of 32 words (descriptor bits 3-5 set), then one of 16 (bits 4-5),
// one of 8 (bits 3 and 5), the pairs left, an odd word.
VOID MoveReadBurst(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW, PUCHAR pAt, PUSHORT pBuf, ULONG nWords)
{
    ULONG done = 0;
    for (; nWords - done >= 32; done += 32)
    {
        SetDescriptor(pDevExt, GetDescriptor(pDevExt) | PCI905X_BRD_BURST_32);
        ReadPairs(pAt + 2 * done, pBuf + done, 16);
    }
    if (nWords - done >= 16)
    {
        SetDescriptor(pDevExt, (GetDescriptor(pDevExt) & ~PCI905X_BRD_BURST_LOW) | PCI905X_BRD_BURST_16);
        ReadPairs(pAt + 2 * done, pBuf + done, 8);
        done += 16;
    }
    if (nWords - done >= 8)
    {
        SetDescriptor(pDevExt, (GetDescriptor(pDevExt) & ~PCI905X_BRD_BURST_LOW) | PCI905X_BRD_BURST_8);
        ReadPairs(pAt + 2 * done, pBuf + done, 4);
        done += 8;
    }
    const ULONG pairs = (nWords - done) / 2;
    ReadPairs(pAt + 2 * done, pBuf + done, pairs);
    done += 2 * pairs;
    if (done < nWords)
        pBuf[done] = READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pAt + 2 * done));
}

VOID DataDescriptorFirst(PDEVICE_EXTENSION pDevExt)
{
    SetDescriptor(pDevExt, DSP_WIN_DESC_DATA);
    KeStallExecutionProcessor(2);
}

} // namespace

VOID InitDspWindow(PBOARD pB)
{
    if (!BoardCodeHas(pB->wBoardMode, BOARD_F_DSP_WINDOW))
        return;
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    DSP_WINDOW* w = &pB->DspWin;
    w->pSelReg = base + DSP_WIN_SEL;
    w->pPageReg = base + DSP_WIN_PAGE;
    w->pWinBase = base + DSP_WIN_BASE;
    w->ucCurSel = 0xFF;
    w->ucCurPage = 0xFF;
    w->bCurPageValid = 0;
    w->ucMode = pB->ucDspWinMode;
}

ULONG io_WinWriteDsp32(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords)
{
    DataDescriptorFirst(pDevExt);
    return WinTransfer(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords, MoveWrite32, FALSE);
}

ULONG io_WinWriteDsp16(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords)
{
    return WinTransfer(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords, MoveWrite16, TRUE);
}

ULONG io_WinWriteDspBlock(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr,
                          PUSHORT pBuf, ULONG nWords)
{
    return WinTransfer(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords, MoveWriteBlock, FALSE);
}

ULONG io_WinReadDsp16(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                      ULONG nWords)
{
    return WinTransfer(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords, MoveRead16, TRUE);
}

ULONG io_WinReadDspBurst(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                         ULONG nWords)
{
    return WinTransfer(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords, MoveReadBurst, FALSE);
}

ULONG io_WinReadDspBurstEx(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr,
                           PUSHORT pBuf, ULONG nWords)
{
    DataDescriptorFirst(pDevExt);
    return io_WinReadDspBurst(pDevExt, pWin, ucDsp, wAddr, pBuf, nWords);
}
