// The DSP host port of the boards behind the 9030, 9050 and 9052 bridges:
// the register map of the board's layout, the address-setting primitives with
// the board's select cache, and the word accesses that follow them.
//
// After an address is set, a single word goes through the data register (the
// address does not move); a sequential read from word A sets A and reads the
// data-with-increment register (it returns the word, then advances); a
// sequential write to word A sets A - 1 and writes the data-with-increment
// register (it advances, then stores). The 32-bit form of that register moves
// two words per access, the lower address in the low half.
//
// A board without a host port has no registers in its HPI_REGS: every
// primitive below then refuses with the text HPI_NO_PORT_TEXT and touches
// nothing (a read gives 0).
#pragma once

#include "core/BoardCodes.h"

#define HPI_NO_PORT_TEXT "DSP host port access on a board without a host port, nothing done\n"

// The select value that no DSP has; the caches start with it.
#define HPI_SEL_NONE 255

// Fills BOARD.pHpiReg with the host-port registers of the board's layout;
// leaves it alone on a board without a host port.
VOID InitHpiRegs(PBOARD pB);

// Whether the table holds the registers of a host port.
inline BOOLEAN HpiPresent(const HPI_REGS* pHpi)
{
    return pHpi != nullptr && pHpi->pAddr != nullptr;
}

// The select value of a DSP slot 0-9: the slot for 0-4, the slot + 3 for 5-9.
inline UCHAR HpiSlotSel(UCHAR ucSlot)
{
    return UCHAR(ucSlot < 5 ? ucSlot : ucSlot + 3);
}

// ---------------------------------------------------------------------------
// Address setting. Each writes the select register only when the value
// differs from BOARD.ucCurDspSel (and keeps the cache), then the address.

// The channel's DSP (CHANNEL.pHpiReg, CHANNEL.ucDspSel).
VOID io_SetChDspAddr(PCHANNEL pCh, USHORT wAddr, PBOARD pB);
// The board's own port.
VOID io_SetDspAddr(PBOARD pB, USHORT wAddr, UCHAR ucSel);
// DSP slot 0-9.
VOID io_SetDspSlotAddr(PHPI_REGS pHpi, UCHAR ucSlot, USHORT wAddr, PBOARD pB);
VOID io_SetDspSelAddr(PHPI_REGS pHpi, UCHAR ucSel, USHORT wAddr, PBOARD pB);
// wBase + CHANNEL.wDspChFuncBlockId x wStride + wOffset on the channel's DSP.
VOID io_SetChBlockAddr(PCHANNEL pCh, USHORT wBase, USHORT wStride, USHORT wOffset, PBOARD pB);
// wBase + PCM.wDspBlockId x wStride + nOffset on the span's DSP (PCM.pHpiReg,
// PCM.ucDspSel).
VOID io_SetPcmBlockAddr(PPCM pPcm, USHORT wBase, USHORT wStride, SHORT nOffset, PBOARD pB);
// The DSP whose select value is ucIndex. The board decodes its select as a
// binary number, so this writes the same select value as the others and
// keeps the same cache (HPI_REGS.ucOneHotSel records the index).
VOID io_SetOneHotDspAddr(PHPI_REGS pHpi, UCHAR ucIndex, USHORT wAddr, PBOARD pB);

// ---------------------------------------------------------------------------
// Word accesses at the address set.

USHORT HpiReadData(PHPI_REGS pHpi);
VOID HpiWriteData(PHPI_REGS pHpi, USHORT wValue);
USHORT HpiReadDataInc(PHPI_REGS pHpi);
VOID HpiWriteDataInc(PHPI_REGS pHpi, USHORT wValue);
// Two words: the first (lower address) in the low half.
ULONG HpiReadDataInc32(PHPI_REGS pHpi);
VOID HpiWriteDataInc32(PHPI_REGS pHpi, ULONG dwValue);

// nWords sequential words through the data-with-increment register: a read
// with the address at the first word, a write with it one word before.
VOID HpiReadWords(PHPI_REGS pHpi, PUSHORT pBuf, ULONG nWords);
VOID HpiWriteWords(PHPI_REGS pHpi, const USHORT* pBuf, ULONG nWords);
// n bytes as sequential words through the 32-bit data-with-increment
// register, two words an access, then one word through the 16-bit register
// when two or three bytes are left (a last odd byte is not moved); the
// number of words moved.
ULONG HpiWriteBytes(PHPI_REGS pHpi, const UCHAR* pData, ULONG n);
ULONG HpiReadBytes(PHPI_REGS pHpi, PUCHAR pBuf, ULONG n);
