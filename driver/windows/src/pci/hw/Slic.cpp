#include "hw/Slic.h"

#include "core/PlxChip.h"
#include "hw/Cpld.h"

namespace
{

// CPLD port 0 selects of the serial bus.
const UCHAR kSelWriteCtrl = 0;
const UCHAR kSelWriteReg = 16;
const UCHAR kSelWriteData = 32;
const UCHAR kSelReadCtrl = 48;
const UCHAR kSelReadReg = 96;
const UCHAR kSelReadData = 112;
const UCHAR kSelReset = 128;

const ULONG kSpiWaitUs = 50;
const ULONG kResetStepUs = 5000;

// Control byte.
const UCHAR kCtrlWrite = 0x20;
const UCHAR kCtrlRead = 0x60;
const UCHAR kCtrlBroadcastWrite = 0xA0;
const UCHAR kCtrlBroadcastRead = 0xE0;
const UCHAR kBroadcastChannel = 255;

// Si3217x RAM access registers.
const UCHAR kRegRamStatus = 4;
const UCHAR kRegRamAddrHi = 5;
const UCHAR kRegRamData0 = 6;
const UCHAR kRegRamAddrLo = 10;
const UCHAR kRamBusy = 0x01;
const LONG kRamPollBudget = 50;

// Trunk registers.
const UCHAR kRegDaaHook = 5;
const UCHAR kDaaOffHook = 1;
const UCHAR kDaaOnHook = 8;
const UCHAR kRegLineVoltage = 29;

// API linefeed states and presets.
const UCHAR kFeedRinging = 4;
const UCHAR kFeedIdle = 2;
const int kPresetDefault = 0;
const int kPresetVdaaCountry = 2;
const UCHAR kDspStartModePcm1 = 6;

UCHAR Reverse(ULONG value, ULONG bits)
{
    UCHAR out = 0;
    for (ULONG i = 0; i < bits; ++i)
        if (value & (1u << i))
            out = UCHAR(out | (1u << (bits - 1 - i)));
    return out;
}

UCHAR Si3217xWriteCtrl(UCHAR ucChannel)
{
    return ucChannel == kBroadcastChannel ? kCtrlBroadcastWrite
                                          : UCHAR(kCtrlWrite | Si3217xChanAddr(ucChannel));
}

UCHAR Si3217xReadCtrl(UCHAR ucChannel)
{
    return ucChannel == kBroadcastChannel ? kCtrlBroadcastRead
                                          : UCHAR(kCtrlRead | Si3217xChanAddr(ucChannel));
}

UCHAR Si3050WriteCtrl(ULONG channel)
{
    return UCHAR(kCtrlWrite | Si3050ChanAddr(channel));
}

// Polls the RAM status while busy, from what is left of the budget.
VOID RamWait(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, LONG* pBudget)
{
    UCHAR status = Si3217xReadReg(pDevExt, ucChannel, kRegRamStatus);
    while ((status & kRamBusy) && *pBudget > 0)
    {
        *pBudget -= 1;
        status = Si3217xReadReg(pDevExt, ucChannel, kRegRamStatus);
    }
    if (*pBudget == 0)
        DbgPrint("Read RAMSTAT Timeout\n");
}

UCHAR RamAddrHigh(USHORT wAddress)
{
    return UCHAR((wAddress >> 3) & 0xE0);
}

PPROSLIC_CHANNEL SlicChannel(PBOARD pB, ULONG channel)
{
    return channel < SLIC_CHANNELS ? &BoardSlic(pB)->SlicChan[channel] : nullptr;
}

// The reset pulse of the line interfaces: run, reset, run, 5 ms each.
VOID ResetPulse(PDEVICE_EXTENSION pDevExt)
{
    io_WriteCpldChip(pDevExt, kSelReset, 0, 0, 1);
    KeStallExecutionProcessor(kResetStepUs);
    io_WriteCpldChip(pDevExt, kSelReset, 0, 0, 0);
    KeStallExecutionProcessor(kResetStepUs);
    io_WriteCpldChip(pDevExt, kSelReset, 0, 0, 1);
    KeStallExecutionProcessor(kResetStepUs);
}

// The API objects of the eight channels and the control interface, the reset
// pulse and the timer: the first steps of both Si3217x initialisers.
PSLIC_AREA SlicStart(PDEVICE_EXTENSION pDevExt)
{
    PSLIC_AREA a = BoardSlic(pDevExt->pBoard);
    for (UCHAR n = 0; n < SLIC_CHANNELS; ++n)
    {
        ProSLIC_ChannelMake(&a->SlicChan[n], n, PROSLIC_CHIP_SI3217X, &a->SlicDev[n], &a->SlicCtrl);
        ProSLIC_DebugSwitch(&a->SlicChan[n], 1);
        a->pSlicList[n] = &a->SlicChan[n];
    }
    PPROSLIC_CONTROL c = &a->SlicCtrl;
    ProSLIC_CtrlHandle(c, pDevExt);
    ProSLIC_CtrlRegWriter(c, SlicCtrlWriteReg);
    ProSLIC_CtrlRegReader(c, SlicCtrlReadReg);
    ProSLIC_CtrlRamWriter(c, SlicCtrlWriteRam);
    ProSLIC_CtrlRamReader(c, SlicCtrlReadRam);
    ProSLIC_CtrlLock(c, nullptr, nullptr);
    ProSLIC_CtrlTimer(c, &a->SlicTimer);
    ProSLIC_CtrlWaiter(c, SlicDelayMs);
    ProSLIC_CtrlElapsed(c, SlicTimeElapsed);
    ProSLIC_CtrlClock(c, SlicGetTime);
    ResetPulse(pDevExt);
    SlicTimerInit(&a->SlicTimer, pDevExt);
    if (ProSLIC_Init(a->pSlicList, SLIC_CHANNELS) != 0)
        DbgPrint("ProSLIC_Init Failed\n");
    else
        DbgPrint("ProSLIC_Init ok\n");
    return a;
}

int PcmPreset(PBOARD pB)
{
    return pB->ucDspStartMode == kDspStartModePcm1 ? 1 : 0;
}

// A subscriber channel's set-ups, its voice on PCM timeslot n.
VOID SubscriberSetup(PBOARD pB, PSLIC_AREA a, UCHAR n)
{
    PPROSLIC_CHANNEL c = &a->SlicChan[n];
    ProSLIC_FeedPreset(c, kPresetDefault);
    ProSLIC_RingSetup(c, kPresetDefault);
    ProSLIC_PcmPreset(c, PcmPreset(pB));
    ProSLIC_ImpedancePreset(c, kPresetDefault);
    ProSLIC_TonePreset(c, kPresetDefault);
    ProSLIC_PcmSlots(c, USHORT(8 * n), USHORT(8 * n));
    ProSLIC_PcmOn(c);
}

VOID ClearRingGroups(PBOARD pB)
{
    RtlFillMemory(pB->ucRingGroup, sizeof pB->ucRingGroup, 255);
    pB->ucRingGroupCnt = 0;
    pB->ucRingGroupIdx = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Serial access.

VOID SlicSpiWrite(PDEVICE_EXTENSION pDevExt, UCHAR ucCtrl, UCHAR ucReg, UCHAR ucData)
{
    PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    io_WriteCpldChip(pDevExt, kSelWriteCtrl, 0, 0, ucCtrl);
    io_WriteCpldChip(pDevExt, kSelWriteReg, 0, 0, ucReg);
    io_WriteCpldChip(pDevExt, kSelWriteData, 0, 0, ucData);
    KeStallExecutionProcessor(kSpiWaitUs);
}

UCHAR SlicSpiRead(PDEVICE_EXTENSION pDevExt, UCHAR ucCtrl, UCHAR ucReg)
{
    PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    io_WriteCpldChip(pDevExt, kSelReadCtrl, 0, 0, ucCtrl);
    io_WriteCpldChip(pDevExt, kSelReadReg, 0, 0, ucReg);
    KeStallExecutionProcessor(kSpiWaitUs);
    return UCHAR(io_ReadCpldChip(pDevExt, kSelReadData, 0, 0) & 0xFF);
}

UCHAR Si3217xChanAddr(UCHAR ucChannel)
{
    return Reverse(ucChannel & 0x1F, 5);
}

UCHAR Si3217xReadReg(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, UCHAR ucReg)
{
    return SlicSpiRead(pDevExt, Si3217xReadCtrl(ucChannel), ucReg);
}

VOID Si3217xWriteReg(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, UCHAR ucReg, UCHAR ucData)
{
    SlicSpiWrite(pDevExt, Si3217xWriteCtrl(ucChannel), ucReg, ucData);
}

ULONG Si3217xReadRam(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, USHORT wAddress)
{
    LONG budget = kRamPollBudget;
    RamWait(pDevExt, ucChannel, &budget);
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamAddrHi, RamAddrHigh(wAddress));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamAddrLo, UCHAR(wAddress & 0xFF));
    RamWait(pDevExt, ucChannel, &budget);
    const ULONG r6 = Si3217xReadReg(pDevExt, ucChannel, kRegRamData0);
    const ULONG r7 = Si3217xReadReg(pDevExt, ucChannel, kRegRamData0 + 1);
    const ULONG r8 = Si3217xReadReg(pDevExt, ucChannel, kRegRamData0 + 2);
    const ULONG r9 = Si3217xReadReg(pDevExt, ucChannel, kRegRamData0 + 3);
    return (r6 >> 3) | (r7 << 5) | (r8 << 13) | (r9 << 21);
}

VOID Si3217xWriteRam(PDEVICE_EXTENSION pDevExt, UCHAR ucChannel, USHORT wAddress, ULONG dwData)
{
    LONG budget = kRamPollBudget;
    RamWait(pDevExt, ucChannel, &budget);
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamAddrHi, RamAddrHigh(wAddress));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamData0, UCHAR((dwData << 3) & 0xF8));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamData0 + 1, UCHAR((dwData >> 5) & 0xFF));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamData0 + 2, UCHAR((dwData >> 13) & 0xFF));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamData0 + 3, UCHAR((dwData >> 21) & 0xFF));
    Si3217xWriteReg(pDevExt, ucChannel, kRegRamAddrLo, UCHAR(wAddress & 0xFF));
    RamWait(pDevExt, ucChannel, &budget);
}

UCHAR Si3050ChanAddr(ULONG channel)
{
    return Reverse(channel & 0x0F, 4);
}

ULONG Si3050OffHook(PDEVICE_EXTENSION pDevExt, ULONG channel)
{
    SlicSpiWrite(pDevExt, Si3050WriteCtrl(channel), kRegDaaHook, kDaaOffHook);
    return 1;
}

ULONG Si3050OnHook(PDEVICE_EXTENSION pDevExt, ULONG channel)
{
    SlicSpiWrite(pDevExt, Si3050WriteCtrl(channel), kRegDaaHook, kDaaOnHook);
    return 1;
}

UCHAR Si3050ReadLineVoltage(PDEVICE_EXTENSION pDevExt, ULONG channel)
{
    return SlicSpiRead(pDevExt, UCHAR(kCtrlRead | Si3050ChanAddr(channel)), kRegLineVoltage);
}

// ---------------------------------------------------------------------------
// API callbacks and timer.

uint8_t SlicCtrlReadReg(void* hCtrl, uint8_t channel, uint8_t reg)
{
    return Si3217xReadReg(static_cast<PDEVICE_EXTENSION>(hCtrl), channel, reg);
}

int SlicCtrlWriteReg(void* hCtrl, uint8_t channel, uint8_t reg, uint8_t data)
{
    Si3217xWriteReg(static_cast<PDEVICE_EXTENSION>(hCtrl), channel, reg, data);
    return 0;
}

uint32_t SlicCtrlReadRam(void* hCtrl, uint8_t channel, uint16_t address)
{
    return Si3217xReadRam(static_cast<PDEVICE_EXTENSION>(hCtrl), channel, address);
}

int SlicCtrlWriteRam(void* hCtrl, uint8_t channel, uint16_t address, uint32_t data)
{
    Si3217xWriteRam(static_cast<PDEVICE_EXTENSION>(hCtrl), channel, address, data);
    return 0;
}

VOID SlicTimerInit(PSLIC_TIMER pTimer, PDEVICE_EXTENSION pDevExt)
{
    pTimer->qwTicksPerSecond = SLIC_TICKS_PER_SECOND;
    pTimer->pDevExt = pDevExt;
}

int SlicDelayMs(void* hTimer, uint32_t ms)
{
    (void)hTimer;
    KeStallExecutionProcessor(ms * 1000);
    return 0;
}

int SlicGetTime(void* hTimer, uint64_t* pNow)
{
    *pNow = static_cast<PSLIC_TIMER>(hTimer)->pDevExt->dwIntCount;
    return 0;
}

int SlicTimeElapsed(void* hTimer, const uint64_t* pStart, uint32_t* pMs)
{
    const ULONG now = static_cast<PSLIC_TIMER>(hTimer)->pDevExt->dwIntCount;
    *pMs = uint32_t((now - ULONG(*pStart)) * 8);
    return 0;
}

// ---------------------------------------------------------------------------
// Line operations.

ULONG SlicReadHook(PBOARD pB, ULONG channel)
{
    uint8_t hook = 0;
    PPROSLIC_CHANNEL c = SlicChannel(pB, channel);
    if (c != nullptr)
        ProSLIC_HookState(c, &hook);
    return hook;
}

ULONG SlicRingStart(PBOARD pB, ULONG channel)
{
    PPROSLIC_CHANNEL c = SlicChannel(pB, channel);
    if (c != nullptr)
        ProSLIC_LineFeed(c, kFeedRinging);
    return 1;
}

ULONG SlicRingStop(PBOARD pB, ULONG channel)
{
    PPROSLIC_CHANNEL c = SlicChannel(pB, channel);
    if (c != nullptr)
        ProSLIC_LineFeed(c, kFeedIdle);
    return 1;
}

ULONG SlicReadLine(PBOARD pB, LONG channel)
{
    int8_t volts = 0;
    int16_t milliamps = 0;
    PPROSLIC_CHANNEL c = channel >= 0 ? SlicChannel(pB, ULONG(channel)) : nullptr;
    if (c != nullptr)
        Vdaa_LineState(c, &volts, &milliamps);
    return UCHAR(volts);
}

ULONG UniDaaOffHook(PBOARD pB, ULONG channel)
{
    SlicSpiWrite(pB->pDevExt, Si3217xWriteCtrl(UCHAR(channel)), kRegDaaHook, kDaaOffHook);
    return 1;
}

ULONG UniDaaOnHook(PBOARD pB, ULONG channel)
{
    SlicSpiWrite(pB->pDevExt, Si3217xWriteCtrl(UCHAR(channel)), kRegDaaHook, kDaaOnHook);
    return 1;
}

// ---------------------------------------------------------------------------
// Board initialisers.

ULONG initSi3217x(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    DbgPrint("initSi3217x ......\n");
    PSLIC_AREA a = SlicStart(pDevExt);
    ProSLIC_BalanceCalibrate(a->pSlicList, SLIC_CHANNELS);
    KeStallExecutionProcessor(kResetStepUs);
    for (UCHAR n = 0; n < SLIC_CHANNELS; ++n)
        SubscriberSetup(pB, a, n);
    for (UCHAR n = 0; n < SLIC_CHANNELS; ++n)
        ProSLIC_LineFeed(&a->SlicChan[n], kFeedIdle);
    ClearRingGroups(pB);
    return 1;
}

ULONG initSi3217xUni(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    DbgPrint("initSi3217xUni ......\n");
    PSLIC_AREA a = SlicStart(pDevExt);
    if (Vdaa_Init(a->pSlicList, SLIC_CHANNELS) != 0)
        DbgPrint("Vdaa_Init Failed\n");
    else
        DbgPrint("Vdaa_Init ok\n");
    ProSLIC_BalanceCalibrate(a->pSlicList, SLIC_CHANNELS);
    KeStallExecutionProcessor(kResetStepUs);
    for (UCHAR n = 0; n < SLIC_CHANNELS; n = UCHAR(n + 2))
    {
        SubscriberSetup(pB, a, n);
        PPROSLIC_CHANNEL t = &a->SlicChan[n + 1];
        Vdaa_RegionPreset(t, kPresetVdaaCountry);
        Vdaa_HybridPreset(t, kPresetVdaaCountry);
        Vdaa_PcmPreset(t, PcmPreset(pB));
        Vdaa_PcmSlots(t, USHORT(8 * (n + 1)), USHORT(8 * (n + 1)));
        Vdaa_PcmOn(t);
    }
    for (UCHAR n = 0; n < SLIC_CHANNELS; n = UCHAR(n + 2))
    {
        ProSLIC_LineFeed(&a->SlicChan[n], kFeedIdle);
        SlicSpiWrite(pDevExt, Si3217xWriteCtrl(UCHAR(n + 1)), kRegDaaHook, kDaaOnHook);
    }
    ClearRingGroups(pB);
    return 1;
}

ULONG initSi3050(PDEVICE_EXTENSION pDevExt)
{
    DbgPrint("initSi3050 ......\n");
    ResetPulse(pDevExt);
    SlicSpiWrite(pDevExt, kCtrlBroadcastWrite, 33, 0x21);
    for (ULONG n = 0; n < SLIC_CHANNELS; ++n)
    {
        const UCHAR ctrl = Si3050WriteCtrl(n);
        SlicSpiWrite(pDevExt, ctrl, 34, UCHAR(8 * n));
        SlicSpiWrite(pDevExt, ctrl, 35, 0);
        SlicSpiWrite(pDevExt, ctrl, 36, UCHAR(8 * n));
        SlicSpiWrite(pDevExt, ctrl, 37, 0);
    }
    // Line settings, in this order.
    const UCHAR settings[][2] = {{16, 0}, {26, 0xC0}, {30, 0}, {31, 0x20}, {39, 1}, {41, 5}, {6, 0}};
    for (const auto& s : settings)
        SlicSpiWrite(pDevExt, kCtrlBroadcastWrite, s[0], s[1]);
    for (ULONG n = 0; n < SLIC_CHANNELS; ++n)
    {
        SlicSpiWrite(pDevExt, Si3050WriteCtrl(n), 15, 0);
        SlicSpiWrite(pDevExt, Si3050WriteCtrl(n), kRegDaaHook, kDaaOnHook);
    }
    return 1;
}
