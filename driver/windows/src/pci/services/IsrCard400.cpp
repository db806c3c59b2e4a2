// The board tick of the recording boards 400 to 402: the channel pass over
// the host port, and the fetch of the new part of the voice DSP's record ring
// by DMA into the board's record buffer, during which the board's tick stays
// off.
#include "core/BoardCodes.h"
#include "core/Dma.h"
#include "core/Message.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/RemapWindow.h"
#include "services/DllCmdTable.h"
#include "services/IsrCore.h"
#include "services/ServiceCores.h"
#include "services/SpanPass9054.h"

namespace
{

constexpr USHORT kStatusBlock = 0xDCE0;
constexpr ULONG kRingAddr = 0xB040;
constexpr ULONG kRingBytes = BOARD_REC_PCM_BUFFER_BYTES;
constexpr ULONG kRecordBytes = 68;
constexpr UCHAR kTickOff = 0;
constexpr UCHAR kTickOn = 0xFF;

VOID RecordFetch(PDEVICE_EXTENSION pdx, PBOARD pB)
{
    PPCM pRec = &pB->RecPcm;
    const UCHAR dsp = pRec->ucVoxDspSel;
    USHORT w[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    (void)io_RemapReadDsp(pdx, nullptr, dsp, kStatusBlock, w, 5);
    ULONG W = ULONG(w[1]) * 2 - kRingAddr;
    W -= W % kRecordBytes;
    if (pRec->wDmaRdPos >= kRingBytes)
        pRec->wDmaRdPos = 0;
    const ULONG P = pRec->wDmaRdPos;
    if (W < kRingBytes && W != P && !pdx->DmaChannel[1].bInProgress && pRec->pRecDmaBuf != nullptr &&
        pRec->RecDmaMem.Size >= kRingBytes &&
        ISR_QueueRingPieces(pdx, 4, &pRec->RecDmaMem, (ULONG(dsp + 1) << 16) + kRingAddr, P, W, kRingBytes,
                            DMA_SGL_LOCAL_TO_PCI, DMA_KIND_RECORD, pRec, USHORT(P), &pRec->wDmaRdPos))
        pRec->wDmaRdPos = USHORT(W);
    (void)PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

} // namespace

UCHAR HwIsrCard400(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    if (pB == nullptr)
        return 0;
    const ULONG tickReg = BoardCodeRow(pDevExt->Device.DeviceId)->ucTickReg;
    pB->dwIntCount = pDevExt->dwIntCount;
    (void)PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pDevExt, tickReg, kTickOff);
    ISR_AckBoardInt(pDevExt);
    ISR_ProcessDllCmd(pDevExt);
    ISR_ScanLineStatus(pB);
    ISR_RecorderChannelPass(pB);
    RecordFetch(pDevExt, pB);

    const DMA_CHANNEL_RECORD& rec = pDevExt->DmaChannel[1];
    if (rec.ElementCount != 0 && !rec.bInProgress)
        (void)DmaSglStart(pDevExt, 4);
    // The completion turns the tick on again. A start that left no transfer
    // in flight has no completion: the tick goes on here, as after a tick
    // that fetched nothing.
    if (!rec.bInProgress)
        BoardRegisterWrite(pDevExt, tickReg, kTickOn);

    const ULONG n = pB->dwIntCount;
    const UCHAR count[SYS_TICK_LEN] = {UCHAR(n), UCHAR(n >> 8), UCHAR(n >> 16), UCHAR(n >> 24)};
    return ISR_PostMsg(pB->pQ_SysToDll, SYS_TICK, 0, SYS_TICK_LEN, count) ? 1 : 0;
}
