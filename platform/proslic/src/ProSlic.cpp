// The line-chip API stand-in: every register and RAM word it uses is in the
// chips' register map, shared with their models.
#include "proslic/ProSlic.h"

#include "proslic/LineChipMap.h"

#include <cstddef>

using namespace linechip;

namespace
{

struct FeedPreset
{
    uint32_t volts, milliamps, common;
};
const FeedPreset kFeed[] = {{48, 25, 3}, {52, 30, 3}};

struct RingPreset
{
    uint32_t hertz, volts, offset;
};
const RingPreset kRing[] = {{20, 90, 0}, {25, 80, 0}};

const uint8_t kPcmLaw[] = {kPcmALaw, kPcmMuLaw};

const uint32_t kImpedance[][kRamImpedanceWords] = {
    {0x0C1A000, 0x1F2E300, 0x0040A00, 0x1FF8200, 0x0A00000, 0x0012C00, 0x1F00000, 0x0000258},
    {0x0B13000, 0x1E2C800, 0x0050F00, 0x1FF3A00, 0x0A40000, 0x001C200, 0x1F20000, 0x0000384},
};

// Generator 1: 450 Hz, level, on and off time; generator 2 silent.
const uint32_t kTone[][kRamToneWords] = {{450, 0x1000, 0, 0, 0, 0}};

struct RegionPreset
{
    uint8_t dcTerm, acTerm, ringer, limits;
};
const RegionPreset kRegion[] = {{0x40, 0x00, 0x00, 0x00}, {0x80, 0x03, 0x20, 0x10}, {0xC0, 0x00, 0x20, 0x00}};

const uint8_t kHybrid[][kDaaHybridRegs] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x08, 0xF4, 0x03, 0xFE, 0x01, 0x00, 0x00, 0x00},
    {0x10, 0xE8, 0x06, 0xFC, 0x02, 0xFF, 0x01, 0x00},
};

template <class T, size_t N> bool InRange(const T (&)[N], int preset)
{
    return preset >= 0 && size_t(preset) < N;
}

bool Usable(PPROSLIC_CHANNEL pCh)
{
    return pCh != nullptr && pCh->pCtrl != nullptr && pCh->pCtrl->pfnRegRead != nullptr &&
           pCh->pCtrl->pfnRegWrite != nullptr;
}

// One call on one channel: its lock held, its result kept.
class Call
{
  public:
    explicit Call(PPROSLIC_CHANNEL pCh) : pCh_(pCh)
    {
        if (Usable(pCh_) && pCh_->pCtrl->pfnLock)
            pCh_->pCtrl->pfnLock(pCh_->pCtrl->hLock, 1);
    }
    ~Call()
    {
        if (Usable(pCh_) && pCh_->pCtrl->pfnLock)
            pCh_->pCtrl->pfnLock(pCh_->pCtrl->hLock, 0);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    int done(int result)
    {
        if (pCh_)
            pCh_->nError = result;
        return result;
    }
    uint8_t read(uint8_t reg) { return ctrl()->pfnRegRead(ctrl()->hCtrl, pCh_->ucChannel, reg); }
    void write(uint8_t reg, uint8_t data) { ctrl()->pfnRegWrite(ctrl()->hCtrl, pCh_->ucChannel, reg, data); }
    void ram(uint16_t address, uint32_t word)
    {
        if (ctrl()->pfnRamWrite)
            ctrl()->pfnRamWrite(ctrl()->hCtrl, pCh_->ucChannel, address, word & kRamWordMask);
    }
    void slots(uint8_t txLo, uint16_t tx, uint16_t rx)
    {
        write(txLo, uint8_t(tx));
        write(uint8_t(txLo + 1), uint8_t(tx >> 8));
        write(uint8_t(txLo + 2), uint8_t(rx));
        write(uint8_t(txLo + 3), uint8_t(rx >> 8));
    }

  private:
    PPROSLIC_CONTROL ctrl() const { return pCh_->pCtrl; }
    PPROSLIC_CHANNEL pCh_;
};

uint8_t KindOf(uint8_t identity)
{
    switch (identity)
    {
    case kIdSubscriber:
        return PROSLIC_KIND_SUBSCRIBER;
    case kIdVdaa:
    case kIdSi3050:
        return PROSLIC_KIND_TRUNK;
    default:
        return PROSLIC_KIND_NONE;
    }
}

// Takes the channel's identity; its kind.
uint8_t Identify(Call& c, PPROSLIC_CHANNEL pCh)
{
    const uint8_t id = c.read(kRegId);
    if (pCh->pDev)
        pCh->pDev->ucIdentity = id;
    pCh->ucKind = KindOf(id);
    return pCh->ucKind;
}

// The checks every set-up and run-time call begins with.
int Check(PPROSLIC_CHANNEL pCh, uint8_t kind)
{
    if (!Usable(pCh))
        return PROSLIC_ERR_ARG;
    return pCh->ucKind == kind ? PROSLIC_OK : PROSLIC_ERR_KIND;
}

int Slots(PPROSLIC_CHANNEL pCh, uint8_t kind, uint8_t txLo, uint16_t tx, uint16_t rx)
{
    Call c(pCh);
    if (int e = Check(pCh, kind))
        return c.done(e);
    if (tx > 1023 || rx > 1023)
        return c.done(PROSLIC_ERR_ARG);
    c.slots(txLo, tx, rx);
    return c.done(PROSLIC_OK);
}

int SetBits(PPROSLIC_CHANNEL pCh, uint8_t kind, uint8_t reg, uint8_t keep, uint8_t set)
{
    Call c(pCh);
    if (int e = Check(pCh, kind))
        return c.done(e);
    c.write(reg, uint8_t((c.read(reg) & keep) | set));
    return c.done(PROSLIC_OK);
}

} // namespace

// ---------------------------------------------------------------------------
// Records.

int ProSLIC_ChannelMake(PPROSLIC_CHANNEL pCh, uint8_t channel, uint8_t chipType, PPROSLIC_DEVICE pDev,
                        PPROSLIC_CONTROL pCtrl)
{
    if (pCh == nullptr || chipType != PROSLIC_CHIP_SI3217X)
        return PROSLIC_ERR_ARG;
    *pCh = PROSLIC_CHANNEL{};
    pCh->pDev = pDev;
    pCh->pCtrl = pCtrl;
    pCh->ucChannel = channel;
    pCh->ucKind = PROSLIC_KIND_UNKNOWN;
    if (pDev)
        pDev->ucChipType = chipType;
    return PROSLIC_OK;
}

int ProSLIC_DebugSwitch(PPROSLIC_CHANNEL pCh, int on)
{
    if (pCh == nullptr)
        return PROSLIC_ERR_ARG;
    pCh->bDebug = on ? 1 : 0;
    return PROSLIC_OK;
}

#define PROSLIC_SETTER(name, type, member)                                                                   \
    int name(PPROSLIC_CONTROL pCtrl, type value)                                                             \
    {                                                                                                        \
        if (pCtrl == nullptr)                                                                                \
            return PROSLIC_ERR_ARG;                                                                          \
        pCtrl->member = value;                                                                               \
        return PROSLIC_OK;                                                                                   \
    }
PROSLIC_SETTER(ProSLIC_CtrlHandle, void*, hCtrl)
PROSLIC_SETTER(ProSLIC_CtrlRegWriter, PROSLIC_REG_WRITE, pfnRegWrite)
PROSLIC_SETTER(ProSLIC_CtrlRegReader, PROSLIC_REG_READ, pfnRegRead)
PROSLIC_SETTER(ProSLIC_CtrlRamWriter, PROSLIC_RAM_WRITE, pfnRamWrite)
PROSLIC_SETTER(ProSLIC_CtrlRamReader, PROSLIC_RAM_READ, pfnRamRead)
PROSLIC_SETTER(ProSLIC_CtrlTimer, void*, hTimer)
PROSLIC_SETTER(ProSLIC_CtrlWaiter, PROSLIC_DELAY, pfnDelay)
PROSLIC_SETTER(ProSLIC_CtrlElapsed, PROSLIC_TIME_ELAPSED, pfnTimeElapsed)
PROSLIC_SETTER(ProSLIC_CtrlClock, PROSLIC_GET_TIME, pfnGetTime)
#undef PROSLIC_SETTER

int ProSLIC_CtrlLock(PPROSLIC_CONTROL pCtrl, void* hLock, PROSLIC_LOCK pfn)
{
    if (pCtrl == nullptr)
        return PROSLIC_ERR_ARG;
    pCtrl->hLock = hLock;
    pCtrl->pfnLock = pfn;
    return PROSLIC_OK;
}

// ---------------------------------------------------------------------------
// Start-up.

namespace
{

// Takes the identity of every channel of the list and sets up those of one
// kind; a channel of no known kind fails the call (the others are still set
// up).
int StartList(PPROSLIC_CHANNEL* pList, int n, uint8_t kind, void (*setUp)(Call& c))
{
    if (pList == nullptr || n < 0)
        return PROSLIC_ERR_ARG;
    int result = PROSLIC_OK;
    for (int i = 0; i < n; ++i)
    {
        PPROSLIC_CHANNEL pCh = pList[i];
        if (!Usable(pCh))
        {
            result = PROSLIC_ERR_ARG;
            continue;
        }
        Call c(pCh);
        const uint8_t found = Identify(c, pCh);
        if (found == PROSLIC_KIND_NONE)
            result = c.done(PROSLIC_ERR_NO_CHIP);
        else if (found == kind)
        {
            setUp(c);
            c.done(PROSLIC_OK);
        }
    }
    return result;
}

} // namespace

int ProSLIC_Init(PPROSLIC_CHANNEL* pList, int n)
{
    return StartList(pList, n, PROSLIC_KIND_SUBSCRIBER,
                     [](Call& c)
                     {
                         c.write(kRegLinefeed, kFeedOpen);
                         c.write(kRegToneCtrl, 0);
                         c.write(kRegPcmMode, 0);
                     });
}

int Vdaa_Init(PPROSLIC_CHANNEL* pList, int n)
{
    return StartList(pList, n, PROSLIC_KIND_TRUNK,
                     [](Call& c)
                     {
                         c.write(kRegDaaHook, 0);
                         c.write(kRegDaaPcm, 0);
                     });
}

int ProSLIC_BalanceCalibrate(PPROSLIC_CHANNEL* pList, int n)
{
    if (pList == nullptr || n < 0)
        return PROSLIC_ERR_ARG;
    PPROSLIC_CONTROL pCtrl = nullptr;
    for (int i = 0; i < n; ++i)
        if (Check(pList[i], PROSLIC_KIND_SUBSCRIBER) == PROSLIC_OK)
        {
            Call c(pList[i]);
            c.write(kRegCal, kCalBalance);
            pCtrl = pList[i]->pCtrl;
        }
    if (pCtrl == nullptr)
        return PROSLIC_OK; // nothing to calibrate
    const int kPolls = 100;
    for (int poll = 0; poll < kPolls; ++poll)
    {
        if (pCtrl->pfnDelay)
            pCtrl->pfnDelay(pCtrl->hTimer, 1);
        bool running = false;
        for (int i = 0; i < n; ++i)
            if (Check(pList[i], PROSLIC_KIND_SUBSCRIBER) == PROSLIC_OK)
            {
                Call c(pList[i]);
                running = running || (c.read(kRegCal) & kCalBalance) != 0;
            }
        if (!running)
            return PROSLIC_OK;
    }
    return PROSLIC_ERR_TIMEOUT;
}

// ---------------------------------------------------------------------------
// Subscriber set-ups.

int ProSLIC_FeedPreset(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    if (!InRange(kFeed, preset))
        return c.done(PROSLIC_ERR_PRESET);
    c.ram(kRamFeedVoltage, kFeed[preset].volts);
    c.ram(kRamFeedCurrent, kFeed[preset].milliamps);
    c.ram(kRamFeedCommon, kFeed[preset].common);
    return c.done(PROSLIC_OK);
}

int ProSLIC_RingSetup(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    if (!InRange(kRing, preset))
        return c.done(PROSLIC_ERR_PRESET);
    c.ram(kRamRingFreq, kRing[preset].hertz);
    c.ram(kRamRingAmp, kRing[preset].volts);
    c.ram(kRamRingOffset, kRing[preset].offset);
    return c.done(PROSLIC_OK);
}

int ProSLIC_PcmPreset(PPROSLIC_CHANNEL pCh, int preset)
{
    if (!InRange(kPcmLaw, preset))
        return pCh ? (pCh->nError = PROSLIC_ERR_PRESET) : PROSLIC_ERR_ARG;
    return SetBits(pCh, PROSLIC_KIND_SUBSCRIBER, kRegPcmMode, uint8_t(~kPcmLawMask), kPcmLaw[preset]);
}

int ProSLIC_ImpedancePreset(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    if (!InRange(kImpedance, preset))
        return c.done(PROSLIC_ERR_PRESET);
    for (uint16_t i = 0; i < kRamImpedanceWords; ++i)
        c.ram(uint16_t(kRamImpedance + i), kImpedance[preset][i]);
    return c.done(PROSLIC_OK);
}

int ProSLIC_TonePreset(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    if (!InRange(kTone, preset))
        return c.done(PROSLIC_ERR_PRESET);
    c.write(kRegToneCtrl, 0);
    for (uint16_t i = 0; i < kRamToneWords; ++i)
        c.ram(uint16_t(kRamTone + i), kTone[preset][i]);
    return c.done(PROSLIC_OK);
}

int ProSLIC_PcmSlots(PPROSLIC_CHANNEL pCh, uint16_t txStart, uint16_t rxStart)
{
    return Slots(pCh, PROSLIC_KIND_SUBSCRIBER, kRegPcmTxLo, txStart, rxStart);
}

int ProSLIC_PcmOn(PPROSLIC_CHANNEL pCh)
{
    return SetBits(pCh, PROSLIC_KIND_SUBSCRIBER, kRegPcmMode, 0xFF, kPcmEnable);
}

// ---------------------------------------------------------------------------
// VDAA set-ups.

int Vdaa_RegionPreset(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_TRUNK))
        return c.done(e);
    if (!InRange(kRegion, preset))
        return c.done(PROSLIC_ERR_PRESET);
    c.write(kRegDaaLimits, kRegion[preset].limits);
    c.write(kRegDaaDcTerm, kRegion[preset].dcTerm);
    c.write(kRegDaaAcTerm, kRegion[preset].acTerm);
    c.write(kRegDaaRinger, kRegion[preset].ringer);
    return c.done(PROSLIC_OK);
}

int Vdaa_HybridPreset(PPROSLIC_CHANNEL pCh, int preset)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_TRUNK))
        return c.done(e);
    if (!InRange(kHybrid, preset))
        return c.done(PROSLIC_ERR_PRESET);
    for (uint8_t i = 0; i < kDaaHybridRegs; ++i)
        c.write(uint8_t(kRegDaaHybrid + i), kHybrid[preset][i]);
    return c.done(PROSLIC_OK);
}

int Vdaa_PcmPreset(PPROSLIC_CHANNEL pCh, int preset)
{
    if (!InRange(kPcmLaw, preset))
        return pCh ? (pCh->nError = PROSLIC_ERR_PRESET) : PROSLIC_ERR_ARG;
    return SetBits(pCh, PROSLIC_KIND_TRUNK, kRegDaaPcm, uint8_t(~kPcmLawMask), kPcmLaw[preset]);
}

int Vdaa_PcmSlots(PPROSLIC_CHANNEL pCh, uint16_t txStart, uint16_t rxStart)
{
    return Slots(pCh, PROSLIC_KIND_TRUNK, kRegDaaPcmTxLo, txStart, rxStart);
}

int Vdaa_PcmOn(PPROSLIC_CHANNEL pCh)
{
    return SetBits(pCh, PROSLIC_KIND_TRUNK, kRegDaaPcm, 0xFF, kDaaPcmEnable);
}

// ---------------------------------------------------------------------------
// Run time.

int ProSLIC_LineFeed(PPROSLIC_CHANNEL pCh, uint8_t state)
{
    Call c(pCh);
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    if (state >= kFeedStates)
        return c.done(PROSLIC_ERR_ARG);
    c.write(kRegLinefeed, state);
    return c.done(PROSLIC_OK);
}

int ProSLIC_HookState(PPROSLIC_CHANNEL pCh, uint8_t* pHook)
{
    Call c(pCh);
    if (pHook == nullptr)
        return c.done(PROSLIC_ERR_ARG);
    *pHook = 0;
    if (int e = Check(pCh, PROSLIC_KIND_SUBSCRIBER))
        return c.done(e);
    *pHook = (c.read(kRegHook) & kLoopClosed) ? 1 : 0;
    return c.done(PROSLIC_OK);
}

int Vdaa_LineState(PPROSLIC_CHANNEL pCh, int8_t* pVolts, int16_t* pMilliamps)
{
    Call c(pCh);
    if (pVolts == nullptr || pMilliamps == nullptr)
        return c.done(PROSLIC_ERR_ARG);
    *pVolts = 0;
    *pMilliamps = 0;
    if (int e = Check(pCh, PROSLIC_KIND_TRUNK))
        return c.done(e);
    *pVolts = int8_t(c.read(kRegDaaLineVoltage));
    *pMilliamps = int8_t(c.read(kRegDaaLoopCurrent));
    return c.done(PROSLIC_OK);
}
