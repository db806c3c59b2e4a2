// The command table DLLCMD_TABLE and the command pump.
//
// Each slot holds the handler of its code (null: none), the kind of target
// that Head.wPara names and the parameter bytes the handler reads. The pump
// checks both before a handler runs, so that no handler ever sees a target
// outside the board's channels, spans or links, or an item shorter than what
// it reads; such a command is consumed without effect and reported. A code
// without a handler is consumed silently.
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

// Handler of a command; the item lies in the shared queue and is valid until
// the handler returns.
typedef VOID (*PDLLCMD_HANDLER)(PBOARD pBoard, PFIFO_ITEM pItem);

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

extern DLLCMD_SLOT DLLCMD_TABLE[DLLCMD_TABLE_SIZE];

// Fills every slot; called by each HwInitBoard before the board is serviced.
VOID InitDllCmdTable();

typedef struct _DLLCMD_PUMP
{
    PBOARD pBoard;
    PFIFO_CTRL pQueue; // the board's pQ_DllToSys
    USHORT wMaxBCh;
    UCHAR ucMaxPcm;
} DLLCMD_PUMP;

// One pass over the commands that are in the queue when it begins (items the
// library appends meanwhile wait for the next tick). Returns the items taken.
ULONG DllCmd_Pump(const DLLCMD_PUMP* pPump);

// FALSE when the item's target or length does not suit its slot.
BOOLEAN DllCmd_Acceptable(const DLLCMD_SLOT* pSlot, const FIFO_ITEM* pItem, USHORT wMaxBCh, UCHAR ucMaxPcm);

// The pump of the board of a device, once per interrupt pass.
template <class DEVICE_EXTENSION_REC> inline VOID ISR_ProcessDllCmd(DEVICE_EXTENSION_REC* pDevExt)
{
    auto* pBoard = pDevExt->pBoard;
    DLLCMD_PUMP pump;
    pump.pBoard = (PBOARD)pBoard;
    pump.pQueue = pBoard->pQ_DllToSys;
    pump.wMaxBCh = pBoard->wMaxBCh;
    pump.ucMaxPcm = pBoard->ucMaxPcm;
    DllCmd_Pump(&pump);
}
