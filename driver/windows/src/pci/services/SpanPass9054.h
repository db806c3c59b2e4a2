// The passes that the ticks of the DSP5502 boards behind a 9054 share (the
// 9054 tick and the 120e tick): the span voice pass, the capture fetches and
// the start of the DMA the passes queued.
//
// The passes queue DMA pieces (play blocks to the DSPs on channel 3, record
// and capture rings from the DSPs on channel 4) and the tick starts them at
// its end. The board's tick stays off while a transfer runs, so a pass never
// writes a host buffer, or fetches into one, while a transfer of it is in
// flight. A ring whose host buffer the span does not have is not served.
#pragma once

#include "core/Board.h"

// DSP byte addresses and sizes of the DSP5502 rings.
#define HDC_PLAY_RING_ADDR 0xC0B8
#define HDC_PLAY_RING_BYTES 7200
#define HDC_REC_RING_ADDR 0xB040
#define HDC_REC_RING_BYTES 4216
#define HDC_CAPTURE_RING_ADDR 0x1000
#define HDC_MONITOR_CAPTURE_BYTES 16384
#define HDC_HDLC_CAPTURE_BYTES 8192
#define HDC_MONREC_RING_ADDR 0xBB20
#define HDC_MONREC_PTR_ADDR 0xB910
#define HDC_MONREC_RING_BYTES 3072
// Words 5 and 6 of the status block, written by the host.
#define HDC_PLAY_POS_OFFSET 10

// The play pass's most blocks outstanding at the DSP.
#define HDC_PLAY_MAX_BLOCKS 6
// Bytes of a play block header, and of a chunk.
#define HDC_PLAY_HEADER_BYTES 32
#define HDC_PLAY_CHUNK_BYTES 32

// The board the pass serves: the 9054 boards (IP spans, their CAS scans) or
// the 120e (no IP, the XRT86VL30 CAS scan).
enum
{
    SPAN_PASS_9054 = 0,
    SPAN_PASS_120E = 1,
};

// Appends the ring bytes from..to (two pieces when they wrap at the ring's
// end, none past it) to DMA channel 3 or 4: PCI address the host buffer's bus
// address + ring offset, local address dwLocal + ring offset. Only the last
// piece runs the completion, with pContext and wValue. pFetchPos: a fetch's
// read position (wValue its old value), set back by a start that fails; null
// for a send. FALSE when a piece was refused.
BOOLEAN ISR_QueueRingPieces(PDEVICE_EXTENSION pDevExt, ULONG channel, const PLX_PHYSICAL_MEM* pMem,
                            ULONG dwLocal, ULONG from, ULONG to, ULONG nRingBytes, ULONG dwFlags,
                            ULONG dwKind, PVOID pContext, USHORT wValue, PUSHORT pFetchPos);

// The span voice pass of every span of the board.
VOID ISR_SpanVoicePass(PDEVICE_EXTENSION pDevExt, PBOARD pB, UCHAR ucForm);

// One capture ring's fetch on DMA channel 4 (kind 3): the monitoring capture
// (16384 bytes, the span's voice DSP) or the HDLC capture (8192 bytes, the
// span's HDLC DSP). ucPtrWords pointer words are read (3 on the codes with
// two voice DSPs a span in work mode 3); bBadPosText: a bad host position is
// reported; bPrint: the fetch is printed first. The board of code 384 reads
// the ring by host reads in place of DMA.
VOID ISR_CaptureFetch(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm, UCHAR ucDsp, ULONG nRingBytes,
                      ULONG nPtrWords, BOOLEAN bBadPosText, BOOLEAN bPrint);

// The monitor-record ring of one span (codes with two voice DSPs a span, work
// mode 1) on DMA channel 4 (kind 1).
VOID ISR_MonitorRecordFetch(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm);

// Starts DMA channel 3, then 4, when it holds elements and no transfer of it
// runs; TRUE when neither channel has a transfer in flight afterwards (the
// tick is then re-armed by the caller).
BOOLEAN ISR_StartTickDma(PDEVICE_EXTENSION pDevExt);

// The span records the board has (none when the array is missing).
inline ULONG SpanCount9054(PBOARD pB)
{
    return pB->pPcm == nullptr ? 0 : pB->ucMaxPcm;
}
