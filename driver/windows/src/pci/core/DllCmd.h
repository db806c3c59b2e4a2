// The command table's slots and the command pump.
//
// Each slot holds the handler of its code (null: none), the kind of target
// that Head.wPara names and the parameter bytes the handler reads. The pump
// checks both before a handler runs, so that no handler ever sees a target
// outside the board's channels, spans or links, or an item shorter than what
// it reads; such a command is consumed without effect and reported. A code
// without a handler is consumed silently.
//
// User mode can rewrite an item while the pump takes it. The pump copies the
// head out of the ring once, checks the copy and hands the handler only the
// copy; no handler reads a head field from the ring.
//
// The driver's table DLLCMD_TABLE is constant: it is built with the driver
// from the services' rows and never written, so a pump of one board can run
// while another board is being brought up. The pump reads each slot once.
//
// The pump needs of the board only what DLLCMD_PUMP holds: the board pointer
// handed to the handlers, the command queue and the channel and span counts.
// ISR_ProcessDllCmd takes them from BOARD: PFIFO_CTRL pQ_DllToSys,
// USHORT wMaxBCh, UCHAR ucMaxPcm.
#pragma once

#include "core/Fifo.h"
#include "kvdllcmd.h"

struct _BOARD;
typedef struct _BOARD BOARD, *PBOARD;

// What a handler is given: the checked copy of the head and the Head.wLen
// parameter bytes, which lie in the shared ring, are valid until the handler
// returns and may be rewritten by user mode meanwhile (read each one once).
typedef struct _DLLCMD_ITEM
{
    FIFO_ITEM_HEAD Head;
    const UCHAR* pMsg;
} DLLCMD_ITEM;

typedef VOID (*PDLLCMD_HANDLER)(PBOARD pBoard, const DLLCMD_ITEM* pCmd);

enum
{
    DLLCMD_TARGET_NONE = 0,    // empty slot
    DLLCMD_TARGET_BOARD = 1,   // Head.wPara is no index
    DLLCMD_TARGET_CHANNEL = 2, // Head.wPara < wMaxBCh
    DLLCMD_TARGET_SPAN = 3,    // Head.wPara < ucMaxPcm
    DLLCMD_TARGET_LINK = 4,    // low byte < ucMaxPcm, high byte < DLLCMD_MAX_LINK
};

// Links of a span's multi-link signalling DSP.
#define DLLCMD_MAX_LINK 32u

typedef struct _DLLCMD_SLOT
{
    PDLLCMD_HANDLER pfnHandler;
    UCHAR ucTarget;
    USHORT wMinLen; // parameter bytes (Head.wLen) the handler needs at least
} DLLCMD_SLOT;

typedef struct _DLLCMD_PUMP
{
    PBOARD pBoard;
    PFIFO_CTRL pQueue; // the board's pQ_DllToSys
    USHORT wMaxBCh;
    UCHAR ucMaxPcm;
    const DLLCMD_SLOT* pTable; // DLLCMD_TABLE (a test passes a table of its own)
} DLLCMD_PUMP;

// One pass over the commands that are in the queue when it begins (items the
// library appends meanwhile wait for the next tick). Returns the items taken.
ULONG DllCmd_Pump(const DLLCMD_PUMP* pPump);

// FALSE when the head's target or length does not suit its slot.
BOOLEAN DllCmd_Acceptable(const DLLCMD_SLOT* pSlot, const FIFO_ITEM_HEAD* pHead, USHORT wMaxBCh,
                          UCHAR ucMaxPcm);
