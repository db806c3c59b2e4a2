// The rings and the status block of a signalling-resource DSP as the SS7
// link passes use them (the addresses are the descriptor's and the link
// records', SsxDsp.h).
//
// Status block: word 0 the receive-ring write pointer, word 1 the changeover-
// ring write pointer, then one entry of 3 words per slot:
//   word 0 bits 0-7 the DSP's transmit-ring read pointer, bit 8 Link_Error;
//   word 1 bits 0-3 L2_Obstacle, bits 8-10 Link_Status;
//   word 2 bits 0-1 Poc_Obstacle, bits 8-14 CFSN, bit 15 Change_Move_Completed.
// Error_Type is not in the block and is reported as 0.
//
// Receive and changeover records: a header word (bits 12-15 the slot, bits
// 0-8 the MSU length L, at most 274), then ceil(L/2) words of MSU bytes, the
// first byte in the low half; a record may wrap from the ring's last word to
// its first. Transmit records: the parameter bytes of an MSU command (u16 L,
// then the MSU), ceil(Head.wLen/2) words, wrapping the same way; one word of
// the ring always stays free. Pointers count words from the ring's start;
// every pointer, slot and length the DSP gives is checked before use.
#pragma once

#include "core/Board.h"

#define HDC_RES_RXMSU_SPC 801
#define HDC_RES_TXMSU_SPC 140
#define HDC_RES_CHGMSU_SPC 512
#define HDC_MAX_MSU 274
#define SIG_STATUS_WORDS 14
#define SIG_ENTRY_WORDS 3

// The words of a received record as posted: u16 L, then the MSU.
#define SIG_MSU_BUF_WORDS (1 + (HDC_MAX_MSU + 1) / 2)

// A slot's entry of the status block, decoded.
typedef struct _SIG_SLOT_STATUS
{
    USHORT wTxRd;                        // the DSP's read pointer in the slot's transmit ring
    USHORT wMtp2[SS7_MTP2_STATUS_WORDS]; // in message order
} SIG_SLOT_STATUS;

// Message order of the seven status words.
enum
{
    MTP2_LINK_STATUS = 0,
    MTP2_L2_OBSTACLE = 1,
    MTP2_POC_OBSTACLE = 2,
    MTP2_LINK_ERROR = 3,
    MTP2_CFSN = 4,
    MTP2_ERROR_TYPE = 5,
    MTP2_CHANGE_MOVE_COMPLETED = 6,
};

VOID SigDecodeEntry(const USHORT* pEntry, SIG_SLOT_STATUS* pOut);

// The descriptor's DSP through the board's DSP methods; the method's result
// (0 when the board has none).
ULONG SigDspRead(PBOARD pB, const SSX_DSP& d, ULONG wAddr, PUSHORT pBuf, ULONG nWords);
ULONG SigDspWrite(PBOARD pB, const SSX_DSP& d, ULONG wAddr, PUSHORT pBuf, ULONG nWords);

// The status block into pBuf (SIG_STATUS_WORDS); keeps words 0 and 1 in the
// descriptor. FALSE when the read failed.
BOOLEAN SigReadStatus(PBOARD pB, SSX_DSP& d, PUSHORT pBuf);

// One record taken from a ring: its slot (below SSX_DSP.ucSsxNum) and its
// words as posted (u16 L, then the bytes), L + 2 bytes.
typedef VOID (*PFN_SIG_RECORD)(PBOARD pB, SSX_DSP& d, ULONG slot, const USHORT* pMsg, ULONG nBytes);

// The texts of a ring's faults: a slot out of range (slot, slots), a length
// over 274 (length), a write pointer past the ring (pointer, ring size).
typedef struct _SIG_RING
{
    ULONG wRingAddr;
    ULONG nSize;
    PCSTR pszSlot;
    PCSTR pszLen;
    PCSTR pszPointer;
} SIG_RING;

// Takes the complete records from *pRd up to wWr, handing each to pfn, and
// stops at a record out of range or not yet complete; then *pRd = wWr when
// wWr lies in the ring (else the pointer text, and *pRd stays). Returns the
// records taken; *pReached (when not null) gets the position after the last
// record taken.
ULONG SigTakeRecords(PBOARD pB, SSX_DSP& d, const SIG_RING& ring, PUSHORT pRd, USHORT wWr, PFN_SIG_RECORD pfn,
                     PUSHORT pReached);

// Fills the link's transmit ring from its "SendMsu" FIFO and publishes the
// new write pointer when any MSU went; adds them to wSentMsuCount. FALSE
// (with its text) when the DSP's read pointer lies past the ring.
BOOLEAN SigFeedTxRing(PBOARD pB, const SSX_DSP& d, SS7_LINK_CTRL& link);

// The receive-stop word: 1 while the link's receive credit is 0, else 0,
// written when it changes.
VOID SigRxStop(PBOARD pB, const SSX_DSP& d, SS7_LINK_CTRL& link);

// The status text of a slot: its new values with the stored ones, the line
// ended or not.
VOID SigPrintStatus(ULONG ucPcmId, const USHORT* pNew, const USHORT* pOld, BOOLEAN bEndLine);
