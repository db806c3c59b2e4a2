// Fax data of the fax channels (type 11): the library's two FIFOs
// "FaxTxQ%d" (CHANNEL.pFaxTxQ, the library writes) and "FaxRxQ%d"
// (CHANNEL.pFaxRxQ, the driver writes), and the fax DSP's two 64-entry byte
// rings, one byte in the low half of each word, with their pointer words; the
// fax status poll; the fax reset and the type-16 parameter command.
//
// DSP words of a fax channel d (CHANNEL.wDspChFuncBlockId, 0-3), on its
// channel's DSP through the host port:
//   transmit ring entry e   2044 + 64 d + e (address 2043 + 64 d + e set,
//                           then the auto-increment port written)
//   receive ring entry e    2300 + 64 d + e (address set, then read)
//   transmit write pointer  2641 + d (driver), read pointer 2645 + d (DSP)
//   receive write pointer   2649 + d (DSP), read pointer 2653 + d (driver)
//   status bytes            2657 + d (low), 2661 + d (high)
//   reset word              16124 + d (the driver writes 0x5678)
// The transmit ring keeps one entry free; a ring is empty when its two
// pointers are equal. A pointer word of 64 or more ends the pass.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

#define FAX_RING_ENTRIES 64

// The command table's handlers of E_DLLCMD_FaxReset (fax channels) and
// E_DLLCMD_SetType16Para (channels of type 16); other channels are ignored.
VOID DllCmd_FaxReset(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_SetType16ChParam(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The DSP's ring operations: n entries from ring entry e (e + n <= 64).
USHORT io_FaxWriteTxData(PCHANNEL pCh, USHORT wEntry, const UCHAR* pBytes, USHORT n);
VOID io_FaxReadRxData(PCHANNEL pCh, USHORT wEntry, PUCHAR pBytes, USHORT n);
USHORT io_FaxReadTxDspPtr(PCHANNEL pCh);
USHORT io_FaxReadTxHostPtr(PCHANNEL pCh);
VOID io_FaxWriteTxHostPtr(PCHANNEL pCh, USHORT wValue);
USHORT io_FaxReadRxDspPtr(PCHANNEL pCh);
USHORT io_FaxReadRxHostPtr(PCHANNEL pCh);
VOID io_FaxWriteRxHostPtr(PCHANNEL pCh, USHORT wValue);
VOID io_FaxResetDsp(PCHANNEL pCh);
