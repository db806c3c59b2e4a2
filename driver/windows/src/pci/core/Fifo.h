// The driver's FIFO library: byte rings and message rings over the shared
// FIFO layout (kvfifo.h), with the ring arithmetic of kvring.h.
//
// The driver names every ring by a FIFO_CTRL, its own record of the ring,
// kept in nonpaged memory that user mode never sees: the header address and
// the capacity fixed when the ring was laid out. The capacity in the header
// (dwSize) is written for the library but never read back; both indexes are
// checked against the record on every operation. A ring whose indexes or head
// item are impossible is never read or written outside its data area: the
// operation fails as on an empty (consumer) or full (producer) ring, and when
// the other side's index is sound the driver sets its own index to it, which
// empties the ring and makes it usable again. The first fault of a ring is
// reported once in the debug log.
//
// Rings made by FIFO_Create carry their FIFO_CTRL in the same pool block.
// Rings laid out in a shared block get one embedded in the record that owns
// them (BOARD, PLAY_CTRL, REC_CTRL, ...), set up with FIFO_InitShared (writes
// the header) or FIFO_Attach (header already written).
#pragma once

#include "kernel/kernel.h"
#include "kvfifo.h"

typedef struct _FIFO_CTRL
{
    PFIFO pFifo;      // ring header; the data area follows it
    ULONG dwSize;     // capacity of the data area, fixed at layout
    ULONG dwResvLen;  // length of the item reserved by FIFO_TryAppendMsg, 0 = none
    ULONG dwResvAt;   // write index when reserved (where a wrap marker goes)
    ULONG dwResvNext; // write index that FIFO_CommitMsg publishes
    UCHAR bResvWrap;  // FIFO_CommitMsg writes the wrap marker first
    UCHAR bFault;     // a fault of this ring has been reported
    UCHAR bPool;      // made by FIFO_Create
} FIFO_CTRL, *PFIFO_CTRL;

// Ring management.
PFIFO_CTRL FIFO_Create(PCWSTR pszName, ULONG dwSize);
VOID FIFO_Free(PFIFO_CTRL pQ);
VOID FIFO_Reset(PFIFO_CTRL pQ);
// Records a ring whose header is already written at pFifo (capacity dwSize).
VOID FIFO_Attach(PFIFO_CTRL pQ, PFIFO pFifo, ULONG dwSize);
// Lays out a ring at pFifo: name (cut to 15 characters), dwSize, pData,
// indexes 0; then records it as FIFO_Attach does.
VOID FIFO_InitShared(PFIFO_CTRL pQ, PFIFO pFifo, ULONG dwSize, PCWSTR pszName);

// Byte FIFO.
ULONG FIFO_Append(PFIFO_CTRL pQ, ULONG n, const VOID* pSource);
ULONG FIFO_QueryFreeBytes(PFIFO_CTRL pQ);
ULONG FIFO_QueryBytes(PFIFO_CTRL pQ);
ULONG FIFO_Read(PFIFO_CTRL pQ, VOID* pDest, ULONG dwMax);

// Message FIFO.
ULONG FIFO_AppendMsg(PFIFO_CTRL pQ, ULONG n, const FIFO_ITEM* pItem);
PFIFO_ITEM FIFO_TryAppendMsg(PFIFO_CTRL pQ, ULONG n);
VOID FIFO_CommitMsg(PFIFO_CTRL pQ, ULONG n);
PFIFO_ITEM FIFO_PeekMsg(PFIFO_CTRL pQ);
VOID FIFO_RemoveMsg(PFIFO_CTRL pQ);

// A consumer pass over the items that are in the ring when it begins, so that
// a producer that keeps appending cannot hold the consumer for ever. The read
// index is kept in the pass and published after each item; the header's read
// index is not read again during the pass.
typedef struct _FIFO_PASS
{
    ULONG dwWrite; // write index when the pass began
    ULONG dwRead;  // read index of the next item
    ULONG dwLen;   // length of the item FIFO_PassNext returned
    PFIFO_ITEM pItem;
} FIFO_PASS, *PFIFO_PASS;

// FALSE when the ring is empty or faulty (a faulty ring is dropped and reported).
BOOLEAN FIFO_PassBegin(PFIFO_CTRL pQ, PFIFO_PASS pPass);
// The next item of the pass, or null at the end. *pHead receives the private
// copy of its head that was checked (the whole length 5 + wLen lies inside the
// fill and the data area); the head in the ring may have changed since and is
// not to be read again.
PFIFO_ITEM FIFO_PassNext(PFIFO_CTRL pQ, PFIFO_PASS pPass, FIFO_ITEM_HEAD* pHead);
// Releases the item that FIFO_PassNext returned.
VOID FIFO_PassRemove(PFIFO_CTRL pQ, PFIFO_PASS pPass);

// Reports a fault of the ring once (until FIFO_Reset or a new layout).
VOID FIFO_ReportFault(PFIFO_CTRL pQ, PCSTR pszWhat);
