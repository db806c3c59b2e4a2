// The line-chip API of the module board: the set-up and run-time calls of
// its Si3217x subscriber channels and their VDAA trunk channels. The API
// reaches the chips only through the callbacks of its control interface
// (register and RAM access, by channel number) and waits only through its
// delay callback; it keeps no state outside the records its caller owns.
//
// Every call returns 0 on success and one of the PROSLIC_ERR_* codes
// otherwise (a channel's last error is also kept in its record).
//
// Presets (index: what it sets):
// - DC feed: 0 48 V on-hook, 25 mA loop limit; 1 52 V, 30 mA.
// - Ringing: 0 20 Hz, 90 V peak; 1 25 Hz, 80 V peak.
// - PCM (subscriber and VDAA): 0 A-law, 1 mu-law.
// - Impedance synthesis: 0 600 ohm; 1 900 ohm.
// - Tone generators: 0 both generators off, a 450 Hz tone ready.
// - VDAA country: 0, 1, 2 the line settings of three countries (2: DC
//   termination 0xC0, AC termination 0, ringer 0x20, limits 0).
// - VDAA hybrid: 0, 1, 2 three sets of transhybrid coefficients.
#pragma once

#include <cstdint>

// Chip types.
#define PROSLIC_CHIP_SI3217X 4

// Results.
#define PROSLIC_OK 0
#define PROSLIC_ERR_NO_CHIP (-1) // the channel answers no identity this API knows
#define PROSLIC_ERR_KIND (-2)    // the call does not suit the channel's kind
#define PROSLIC_ERR_PRESET (-3)  // no such preset
#define PROSLIC_ERR_TIMEOUT (-4) // a calibration did not end
#define PROSLIC_ERR_ARG (-5)     // an argument out of range, or a record missing

// Linefeed states.
#define PROSLIC_LF_OPEN 0
#define PROSLIC_LF_FORWARD_ACTIVE 1
#define PROSLIC_LF_FORWARD_IDLE 2
#define PROSLIC_LF_RINGING 4

// Kind of a channel, as its identity showed it to the init calls.
#define PROSLIC_KIND_UNKNOWN 0
#define PROSLIC_KIND_SUBSCRIBER 1
#define PROSLIC_KIND_TRUNK 2
#define PROSLIC_KIND_NONE 3

// The callbacks: hCtrl is the control handle, hTimer the timer object.
typedef int (*PROSLIC_REG_WRITE)(void* hCtrl, uint8_t channel, uint8_t reg, uint8_t data);
typedef uint8_t (*PROSLIC_REG_READ)(void* hCtrl, uint8_t channel, uint8_t reg);
typedef int (*PROSLIC_RAM_WRITE)(void* hCtrl, uint8_t channel, uint16_t address, uint32_t data);
typedef uint32_t (*PROSLIC_RAM_READ)(void* hCtrl, uint8_t channel, uint16_t address);
// take 1 takes the lock, 0 gives it back.
typedef int (*PROSLIC_LOCK)(void* hLock, int take);
typedef int (*PROSLIC_DELAY)(void* hTimer, uint32_t ms);
typedef int (*PROSLIC_TIME_ELAPSED)(void* hTimer, const uint64_t* pStart, uint32_t* pMs);
typedef int (*PROSLIC_GET_TIME)(void* hTimer, uint64_t* pNow);

typedef struct _PROSLIC_CONTROL
{
    void* hCtrl;
    PROSLIC_REG_WRITE pfnRegWrite;
    PROSLIC_REG_READ pfnRegRead;
    PROSLIC_RAM_WRITE pfnRamWrite;
    PROSLIC_RAM_READ pfnRamRead;
    void* hLock;
    PROSLIC_LOCK pfnLock; // null: no lock
    void* hTimer;
    PROSLIC_DELAY pfnDelay;
    PROSLIC_TIME_ELAPSED pfnTimeElapsed;
    PROSLIC_GET_TIME pfnGetTime;
} PROSLIC_CONTROL, *PPROSLIC_CONTROL;

typedef struct _PROSLIC_DEVICE
{
    uint8_t ucChipType;
    uint8_t ucIdentity; // the identity register as last read
} PROSLIC_DEVICE, *PPROSLIC_DEVICE;

typedef struct _PROSLIC_CHANNEL
{
    PPROSLIC_DEVICE pDev;
    PPROSLIC_CONTROL pCtrl;
    uint8_t ucChannel;
    uint8_t ucKind; // PROSLIC_KIND_*
    uint8_t bDebug;
    int nError; // the last call's result
} PROSLIC_CHANNEL, *PPROSLIC_CHANNEL;

// Set-up of the records.
int ProSLIC_ChannelMake(PPROSLIC_CHANNEL pCh, uint8_t channel, uint8_t chipType, PPROSLIC_DEVICE pDev,
                        PPROSLIC_CONTROL pCtrl);
int ProSLIC_DebugSwitch(PPROSLIC_CHANNEL pCh, int on);
int ProSLIC_CtrlHandle(PPROSLIC_CONTROL pCtrl, void* hCtrl);
int ProSLIC_CtrlRegWriter(PPROSLIC_CONTROL pCtrl, PROSLIC_REG_WRITE pfn);
int ProSLIC_CtrlRegReader(PPROSLIC_CONTROL pCtrl, PROSLIC_REG_READ pfn);
int ProSLIC_CtrlRamWriter(PPROSLIC_CONTROL pCtrl, PROSLIC_RAM_WRITE pfn);
int ProSLIC_CtrlRamReader(PPROSLIC_CONTROL pCtrl, PROSLIC_RAM_READ pfn);
int ProSLIC_CtrlLock(PPROSLIC_CONTROL pCtrl, void* hLock, PROSLIC_LOCK pfn);
int ProSLIC_CtrlTimer(PPROSLIC_CONTROL pCtrl, void* hTimer);
int ProSLIC_CtrlWaiter(PPROSLIC_CONTROL pCtrl, PROSLIC_DELAY pfn);
int ProSLIC_CtrlElapsed(PPROSLIC_CONTROL pCtrl, PROSLIC_TIME_ELAPSED pfn);
int ProSLIC_CtrlClock(PPROSLIC_CONTROL pCtrl, PROSLIC_GET_TIME pfn);

// Start-up of a list of channels. ProSLIC_Init takes each channel's
// identity: subscriber channels are put in the open linefeed with their tone
// generators and PCM path off; VDAA channels are left to Vdaa_Init, which
// puts each trunk channel on-hook with its PCM path off and leaves the
// subscriber channels alone. Both fail with PROSLIC_ERR_NO_CHIP when a
// channel answers no known identity (the others are still set up).
int ProSLIC_Init(PPROSLIC_CHANNEL* pList, int n);
int Vdaa_Init(PPROSLIC_CHANNEL* pList, int n);
// Starts the longitudinal-balance calibration of every subscriber channel of
// the list and waits (1 ms delays, at most 100) until all have ended.
int ProSLIC_BalanceCalibrate(PPROSLIC_CHANNEL* pList, int n);

// Subscriber set-ups.
int ProSLIC_FeedPreset(PPROSLIC_CHANNEL pCh, int preset);
int ProSLIC_RingSetup(PPROSLIC_CHANNEL pCh, int preset);
int ProSLIC_PcmPreset(PPROSLIC_CHANNEL pCh, int preset);
int ProSLIC_ImpedancePreset(PPROSLIC_CHANNEL pCh, int preset);
int ProSLIC_TonePreset(PPROSLIC_CHANNEL pCh, int preset);
// Transmit and receive start in bit clocks after the frame sync, 0 to 1023.
int ProSLIC_PcmSlots(PPROSLIC_CHANNEL pCh, uint16_t txStart, uint16_t rxStart);
int ProSLIC_PcmOn(PPROSLIC_CHANNEL pCh);

// VDAA set-ups.
int Vdaa_RegionPreset(PPROSLIC_CHANNEL pCh, int preset);
int Vdaa_HybridPreset(PPROSLIC_CHANNEL pCh, int preset);
int Vdaa_PcmPreset(PPROSLIC_CHANNEL pCh, int preset);
int Vdaa_PcmSlots(PPROSLIC_CHANNEL pCh, uint16_t txStart, uint16_t rxStart);
int Vdaa_PcmOn(PPROSLIC_CHANNEL pCh);

// Run time.
int ProSLIC_LineFeed(PPROSLIC_CHANNEL pCh, uint8_t state);
// *pHook: 1 off-hook (the loop is closed), 0 on-hook.
int ProSLIC_HookState(PPROSLIC_CHANNEL pCh, uint8_t* pHook);
// *pVolts: the line voltage; *pMilliamps: the loop current.
int Vdaa_LineState(PPROSLIC_CHANNEL pCh, int8_t* pVolts, int16_t* pMilliamps);
