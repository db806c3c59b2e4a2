// The IDT82P2288 octal E1/T1 framers of the 8et boards and the 32e board.
// A register's address is span x 256 + register (the chip globals 0x04, 0x07
// and 0x10 in span 0's range); a chip index goes with every access. The
// board's framer row says how the chips are wired (window ports, CPLD port 0
// or the four CPLD ports) and how each caller finds a span's chip and span.
// The set-up runs before the board is serviced; the poll, the loopback
// command and the CAS accesses inside the board tick; none takes a lock.
#pragma once

#include "core/BoardFramers.h"
#include "core/DllCmd.h"

// Access by the board's wiring; every access first sets the bridge's remap
// register to the board registers.
VOID io_WriteIDT82PEx(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip);
UCHAR io_ReadIDT82PEx(PBOARD pB, USHORT wAddr, ULONG ulChip);
// CPLD port 0: select 0, 16, 112 for chips 0, 1, 2 and 128 for any other.
VOID io_WriteIDT82P(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip);
UCHAR io_ReadIDT82P(PBOARD pB, USHORT wAddr, ULONG ulChip);
// The four CPLD ports: chip / 2 (port 0 for a chip above 7), select 16 for
// an odd chip and 0 for an even one.
VOID io_WriteIDT82PGroup(PBOARD pB, USHORT wAddr, UCHAR ucValue, ULONG ulChip);
UCHAR io_ReadIDT82PGroup(PBOARD pB, USHORT wAddr, ULONG ulChip);

// The span S (0-7) and chip of span p for a caller's column of the framer
// row (IDT_MAP_*); FALSE for IDT_MAP_NONE.
BOOLEAN Idt82pSpanOf(PBOARD pB, ULONG ulPcm, UCHAR ucMap, PULONG pS, PULONG pChip);

// The chip's set-up: 1 set up (E1), 0 a T1 board (nothing set up), -1
// failed: "io_ReadIDT82PEx read data =%x\n " for a chip that does not
// identify, the check text of the E1 set-up for a register that does not
// read back.
LONG InitIDT82P(PBOARD pB, ULONG ulChip);
// The E1 set-up of up to n spans of the chip, every register read back:
// 1 done, -1 failed ("IDT82p2288 Check error addr=0x%x,wrdata=%x,rddata=%x\n")
// or a board without an E1 set-up column. The spans set up are the first
// min(n, BOARD.ucMaxPcm); a loop index whose span record does not exist is
// skipped.
LONG idt82p2288_e1_configure(PBOARD pB, UCHAR n, ULONG ulChip);
// T1 spans get no framer set-up: 0.
LONG idt82p2288_t1_configure(PBOARD pB, UCHAR n, ULONG ulChip);

// The span-status poll of the 9054 tick (every eighth tick, the spans of
// signalling types 0, 1, 2 and 7): SYS_PCM_STATUS on a change, the LED
// masks of the span's chip, and the resynchronisation of an SS1 span that
// stays in alarm. Nothing on a board without IDT82P2288 framers.
VOID ISR_PcmStatusIDT82P(PPCM pPcm);

// Commands 105 (no effect) and 110: span loopback on (data byte nonzero) or
// off, on the boards whose row has a loopback column.
VOID DllCmd_SetPcmLoopback(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The CAS send of the IDT82P2288 boards (BOARD_OPS.SendCas): keeps the ABCD
// in CHANNEL.Ss1.ucSs1TxCas and sends it on the channel's timeslot through
// the transmit indirect access; nothing is sent while the access stays busy.
// The partner is not used.
VOID io_Ss1TxCAStoIDT(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas);

// The framer side of the receive CAS scans of an SS1 span. Each reads the
// change indication, reads the received ABCD of every changed timeslot
// through the receive indirect access into ucAbcd[timeslot], and returns the
// timeslots read as a bit set (bit t). A timeslot whose access stays busy is
// skipped and its change bit stays set, so that the next scan reads it again.
// T1 (timeslots 1-24): only the change bits of the timeslots read are
// cleared. E1 (timeslots 1-31 but 16): the first scan of a span reads every
// timeslot (PCM.dwCasScan is then set).
ULONG Idt82pScanCasT1(PPCM pPcm, UCHAR ucAbcd[32]);
ULONG Idt82pScanCasE1(PPCM pPcm, UCHAR ucAbcd[32]);
// The monitoring scan (E1, timeslots 1-31 but 16): reads every timeslot
// whose change bit is set and writes no change bit back, so that a timeslot
// is read again at every scan until the bit is cleared elsewhere.
ULONG Idt82pSpyScanCas(PPCM pPcm, UCHAR ucAbcd[32]);
