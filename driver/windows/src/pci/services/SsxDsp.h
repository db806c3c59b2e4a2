// The signalling-resource DSPs: the DSP select, rings and mailboxes of each
// descriptor that span set-up assigned, the DSP addresses of the links they
// carry, and the clearing of the links' parameter blocks once the firmware
// runs.
#pragma once

#include "core/Board.h"

// Memory of a signalling-resource DSP (byte addresses; slot s = 0..3 is a
// link's place on the DSP).
#define SSX_CHO_RDPNTR_ADDR 0x6200
#define SSX_TX_WRPNTR_ADDR(s) (0x6202 + 18 * (s))
#define SSX_LINK_PARA_ADDR(s) (0x6204 + 18 * (s))
#define SSX_RX_STOP_ADDR(s) (0x6212 + 18 * (s))
#define SSX_STATUS_ADDR 0x624A
#define SSX_RX_RING_ADDR 0x0700
#define SSX_TX_RING_ADDR(s) (0x0D42 + 280 * (s))
#define SSX_CHO_RING_ADDR 0x11A2
// Work mode 2, one link per DSP, rings moved by DMA.
#define SSX_DMA_CHO_RDPNTR_ADDR 0xBE42
#define SSX_DMA_TX_WRPNTR_ADDR 0xBE44
#define SSX_DMA_LINK_PARA_ADDR 0xBE46
#define SSX_DMA_RX_STOP_ADDR 0xBE54
#define SSX_DMA_STATUS_ADDR 0xBE56
#define SSX_DMA_RX_RING_ADDR 0x0700
#define SSX_DMA_TX_RING_ADDR 0x1F00

// Completes the first BOARD.ucResDspNum descriptors: DSP select, window, ring
// and mailbox addresses and zero pointers, and the DSP addresses of every
// link they carry in its span's link record. A descriptor's span or link
// that the board does not have is left alone.
VOID InitSsxDspPara(PBOARD pB);

// Clears, on every SS7 descriptor's DSP, the changeover read pointer and the
// parameter block and receive-stop word of each link it carries; nothing in
// work modes 1 and 3. 1 done; 0 when a DSP write failed.
ULONG InitSsxLinkPara(PBOARD pB);

// The descriptors in use: BOARD.ucResDspNum, at most SSX_DSP_COUNT.
ULONG SsxDescriptorCount(PBOARD pB);
// The slots of a descriptor that carry a link: SSX_DSP.ucSsxNum, at most 4.
ULONG SsxSlotCount(const SSX_DSP& d);
// The span of slot s, or null when the board has no such span.
PPCM SsxSlotPcm(PBOARD pB, const SSX_DSP& d, ULONG s);
// A span whose SS7 link runs on a signalling-resource DSP: SS7 signalling,
// timeslot 16 not a circuit.
BOOLEAN SsxRunsSs7(PPCM pPcm);
// The link record of slot s, or null: in work mode 4 record 1 + k of the
// slot's span, k the slot's link number; else record 0 of an SS7 span.
SS7_LINK_CTRL* SsxSlotLink(PBOARD pB, const SSX_DSP& d, ULONG s);
