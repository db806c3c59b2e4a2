// The line interfaces of the analog module board (code 341): up to eight
// channels on one serial bus behind CPLD port 0 (hw/Cpld.h), in one of three
// builds: eight Si3217x subscriber channels, four Si3217x with a subscriber
// channel on the even and their VDAA trunk channel on the odd channel
// number, or eight Si3050 trunk DAAs.
//
// The serial access, the Si3217x register and RAM access, the callbacks and
// timer of the line-chip API (proslic/ProSlic.h), the per-channel line
// operations and the three board initialisers. The initialisers run once at
// module bring-up, at PASSIVE_LEVEL while the board tick is off; the line
// operations then run inside the board tick. A serial access is a sequence
// of port writes: callers serialise them.
//
// Serial control byte: bit 7 broadcast, bit 6 read, bit 5 always 1; the
// channel bit-reversed over bits 0-4 (Si3217x) or bits 0-3 (Si3050). Channel
// 255 asks the Si3217x routines for the broadcast byte.
#pragma once

#include "core/Board.h"
#include "proslic/ProSlic.h"

#define SLIC_CHANNELS 8
#define SLIC_TICKS_PER_SECOND 125 // one tick per 8 ms board interrupt

// The API's timer object: ticks per second and the device extension whose
// interrupt count is the clock.
typedef struct _SLIC_TIMER
{
    ULONG64 qwTicksPerSecond;
    PDEVICE_EXTENSION pDevExt;
} SLIC_TIMER, *PSLIC_TIMER;

// The line-interface records of BOARD (BOARD.SlicArea).
typedef struct _SLIC_AREA
{
    PROSLIC_CHANNEL SlicChan[SLIC_CHANNELS];
    PROSLIC_DEVICE SlicDev[SLIC_CHANNELS];
    PROSLIC_CONTROL SlicCtrl;
    SLIC_TIMER SlicTimer;
    PPROSLIC_CHANNEL pSlicList[SLIC_CHANNELS]; // the eight-entry channel list
} SLIC_AREA, *PSLIC_AREA;

static_assert(sizeof(SLIC_AREA) <= BOARD_SLIC_AREA_BYTES,
              "the line-interface records fit their room in BOARD");
static_assert(alignof(SLIC_AREA) <= 8, "the line-interface records' room is 8-byte aligned");

inline PSLIC_AREA BoardSlic(PBOARD pB)
{
    return reinterpret_cast<PSLIC_AREA>(pB->SlicArea);
}

// Serial access: bridge local register 4 := 1, the port writes, 50 us.
VOID SlicSpiWrite(PDEVICE_EXTENSION pDevExt, UCHAR ucCtrl, UCHAR ucReg, UCHAR ucData);
UCHAR SlicSpiRead(PDEVICE_EXTENSION pDevExt, UCHAR ucCtrl, UCHAR ucReg);

UCHAR Si3217xChanAddr(UCHAR ucChannel);
UCHAR Si3217xReadReg(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, UCHAR ucReg);
VOID Si3217xWriteReg(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, UCHAR ucReg, UCHAR ucData);
// One budget of 50 busy polls covers the whole access; when it runs out the
// access goes on after "Read RAMSTAT Timeout\n".
ULONG Si3217xReadRam(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, USHORT wAddress);
VOID Si3217xWriteRam(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, USHORT wAddress, ULONG dwData);

UCHAR Si3050ChanAddr(ULONG channel);
ULONG Si3050OffHook(PDEVICE_EXTENSION pDevExt, ULONG channel);
ULONG Si3050OnHook(PDEVICE_EXTENSION pDevExt, ULONG channel);
// The line voltage byte (two's complement).
UCHAR Si3050ReadLineVoltage(PDEVICE_EXTENSION pDevExt, ULONG channel);

// The API's callbacks (control handle: the device extension; timer object:
// a SLIC_TIMER).
uint8_t SlicCtrlReadReg(void* hCtrl, uint8_t channel, uint8_t reg);
int SlicCtrlWriteReg(void* hCtrl, uint8_t channel, uint8_t reg, uint8_t data);
uint32_t SlicCtrlReadRam(void* hCtrl, uint8_t channel, uint16_t address);
int SlicCtrlWriteRam(void* hCtrl, uint8_t channel, uint16_t address, uint32_t data);
VOID SlicTimerInit(PSLIC_TIMER pTimer, PDEVICE_EXTENSION pDevExt);
int SlicDelayMs(void* hTimer, uint32_t ms);
int SlicGetTime(void* hTimer, uint64_t* pNow);
int SlicTimeElapsed(void* hTimer, const uint64_t* pStart, uint32_t* pMs);

// Line operations of module channel 0 to 7 (a channel beyond the eight line
// interfaces has none: the hook reads on-hook, the line 0, and the others
// do nothing).
// 1 off-hook (the loop is closed), 0 on-hook.
ULONG SlicReadHook(PBOARD pB, ULONG channel);
// Linefeed 4 (ringing), linefeed 2 (the idle forward feed). 1.
ULONG SlicRingStart(PBOARD pB, ULONG channel);
ULONG SlicRingStop(PBOARD pB, ULONG channel);
// The VDAA line voltage byte (two's complement, as 0-255).
ULONG SlicReadLine(PBOARD pB, LONG channel);
// The mixed build's VDAA register 5 := 1 / 8. 1.
ULONG UniDaaOffHook(PBOARD pB, ULONG channel);
ULONG UniDaaOnHook(PBOARD pB, ULONG channel);

// The board initialisers; each returns 1. A failing API start is only
// printed.
ULONG initSi3217x(PDEVICE_EXTENSION pDevExt);
ULONG initSi3217xUni(PDEVICE_EXTENSION pDevExt);
ULONG initSi3050(PDEVICE_EXTENSION pDevExt);
