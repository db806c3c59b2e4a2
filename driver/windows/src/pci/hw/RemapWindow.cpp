// DSP5502 memory through the bridge's remap window.
#include "hw/RemapWindow.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"

namespace
{

PUSHORT RemapWord(PDEVICE_EXTENSION pDevExt, ULONG offset)
{
    return reinterpret_cast<PUSHORT>(reinterpret_cast<PUCHAR>(ULONG_PTR(pDevExt->pRegBase)) + offset);
}

// Shows the page of wAddr unless the call already did.
VOID RemapShow(PDEVICE_EXTENSION pDevExt, UCHAR ucDsp, USHORT wAddr, PULONG pdwShown)
{
    const ULONG remap = RemapDspPage(ucDsp, wAddr);
    if (remap == *pdwShown)
        return;
    *pdwShown = remap;
    PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, remap);
}

} // namespace

ULONG io_RemapWriteDsp(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords)
{
    if (wAddr & 1)
        return 0;
    ULONG shown = 0; // no page value is 0
    for (ULONG i = 0; i < nWords; ++i)
    {
        RemapShow(pDevExt, ucDsp, wAddr, &shown);
        const ULONG offset = wAddr & 0xFF;
        WRITE_REGISTER_USHORT(RemapWord(pDevExt, offset), pBuf[i]);
        KeMemoryBarrier();
        if (offset != 0)
            (VOID) READ_REGISTER_USHORT(RemapWord(pDevExt, offset - 2));
        wAddr = USHORT(wAddr + 2);
    }
    PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    return 1;
}

ULONG io_RemapReadDsp(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                      ULONG nWords)
{
    if (wAddr & 1)
        return 0;
    ULONG shown = 0;
    for (ULONG i = 0; i < nWords; ++i)
    {
        RemapShow(pDevExt, ucDsp, wAddr, &shown);
        pBuf[i] = READ_REGISTER_USHORT(RemapWord(pDevExt, wAddr & 0xFF));
        wAddr = USHORT(wAddr + 2);
    }
    return 1;
}
