// The tick cores and the channel services' DMA completions, which the bridge
// layer reaches through its service-core table (IsrServiceCoreInstall) and
// its completion table (DmaCompletionsInstall).
#pragma once

#include "core/Board.h"

// The interrupt service cores: one call is one 8 ms tick. HwIsr serves the
// boards behind a 9030, 9050 or 9052 (and hands 400 to 402 to their own
// tick); HwIsr9054 the boards behind a 9054. Both return 1.
UCHAR HwIsr(PDEVICE_EXTENSION pDevExt);
UCHAR HwIsr9054(PDEVICE_EXTENSION pDevExt);
// The ticks that HwIsr and HwIsr9054 hand whole to their boards: the
// recording boards 400 to 402 (the result of the tick message's append) and
// the 120e (1).
UCHAR HwIsrCard400(PDEVICE_EXTENSION pDevExt);
UCHAR HwIsrCard325(PDEVICE_EXTENSION pDevExt);

// The channel's detector mode from its barge-in enable, user-tone and
// tone-send states and record gain control: 2 barge-in detection (enabled,
// no user tone on, no tone being sent), else 1 record gain control, else 0.
VOID UpdateDetectMode(PCHANNEL pCh);

// The DMA completions of the channel services.
VOID HDCPlay_TransferOK(PPCM pPcm);
VOID HDCRecord_TransferOK(PPCM pPcm, USHORT wRingOffset);
VOID HDCHDLC_TransferOK(PPCM pPcm, USHORT wRingOffset);
