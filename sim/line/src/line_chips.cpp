#include "sim/line_chips.h"

#include "proslic/LineChipMap.h"
#include "sim/analog_line.h"

#include <stdexcept>

namespace sim::line
{

using namespace linechip;

namespace
{

uint16_t TenBits(uint8_t low, uint8_t high)
{
    return uint16_t(low | ((high & 0x03) << 8));
}

} // namespace

// ---------------------------------------------------------------------------
// Subscriber channel.

SubscriberChannel::SubscriberChannel(Clock clock) : clock_(std::move(clock)), ram_(kRamWords, 0)
{
    reset();
}

SubscriberChannel::~SubscriberChannel() = default;

void SubscriberChannel::reset()
{
    regs_.fill(0);
    regs_[kRegId] = kIdSubscriber;
    std::fill(ram_.begin(), ram_.end(), 0);
    busy_left_ = 0;
    pending_read_ = false;
    data_written_ = false;
    calibrating_ = false;
}

void SubscriberChannel::set_ram(uint16_t address, uint32_t word)
{
    ram_.at(address) = word & kRamWordMask;
}

bool SubscriberChannel::loop_closed() const
{
    return line_ ? line_->loop_closed() : off_hook_;
}

uint8_t SubscriberChannel::linefeed() const
{
    return regs_[kRegLinefeed];
}

bool SubscriberChannel::pcm_enabled() const
{
    return (regs_[kRegPcmMode] & kPcmEnable) != 0;
}

uint8_t SubscriberChannel::pcm_law() const
{
    return regs_[kRegPcmMode] & kPcmLawMask;
}

uint16_t SubscriberChannel::pcm_tx_start() const
{
    return TenBits(regs_[kRegPcmTxLo], regs_[kRegPcmTxHi]);
}

uint16_t SubscriberChannel::pcm_rx_start() const
{
    return TenBits(regs_[kRegPcmRxLo], regs_[kRegPcmRxHi]);
}

bool SubscriberChannel::calibrating() const
{
    settle();
    return calibrating_;
}

uint8_t SubscriberChannel::peek(uint8_t reg) const
{
    switch (reg)
    {
    case kRegRamStatus:
        return stuck_busy_ || busy_left_ > 0 ? kRamBusy : 0;
    case kRegCal:
        return uint8_t((regs_[kRegCal] & ~kCalBalance) | (calibrating() ? kCalBalance : 0));
    case kRegHook:
        return uint8_t((regs_[kRegHook] & ~kLoopClosed) | (loop_closed() ? kLoopClosed : 0));
    default:
        return regs_[reg];
    }
}

void SubscriberChannel::settle() const
{
    if (calibrating_ && clock_() >= calibration_end_)
    {
        calibrating_ = false;
        ram_[kRamCalResult] = kCalResultWord;
    }
}

uint32_t SubscriberChannel::ram(uint16_t address) const
{
    settle();
    return ram_.at(address);
}

uint8_t SubscriberChannel::read(uint8_t reg)
{
    settle();
    if (reg != kRegRamStatus)
        return peek(reg);
    ++status_reads_;
    if (stuck_busy_)
        return kRamBusy;
    if (busy_left_ > 0)
    {
        --busy_left_;
        return kRamBusy;
    }
    finish_access();
    return 0;
}

void SubscriberChannel::write(uint8_t reg, uint8_t value)
{
    settle();
    switch (reg)
    {
    case kRegId:
    case kRegRamStatus:
    case kRegHook:
        return; // read-only
    case kRegCal:
        regs_[kRegCal] = uint8_t(value & ~kCalBalance);
        if (value & kCalBalance)
        {
            calibrating_ = true;
            calibration_end_ = clock_() + kCalibrationUs;
        }
        return;
    case kRegRamAddrLo:
        regs_[reg] = value;
        start_access();
        return;
    default:
        if (reg >= kRegRamData0 && reg < kRegRamData0 + 4)
            data_written_ = true;
        regs_[reg] = value;
    }
}

void SubscriberChannel::start_access()
{
    // An access started while one is pending replaces it.
    const uint16_t address = uint16_t(((regs_[kRegRamAddrHi] & 0xE0) << 3) | regs_[kRegRamAddrLo]);
    if (data_written_)
    {
        pending_read_ = false;
        data_written_ = false;
        if (!stuck_busy_)
        {
            ram_[address] =
                (uint32_t(regs_[kRegRamData0] >> 3) | (uint32_t(regs_[kRegRamData0 + 1]) << 5) |
                 (uint32_t(regs_[kRegRamData0 + 2]) << 13) | (uint32_t(regs_[kRegRamData0 + 3]) << 21)) &
                kRamWordMask;
            ++ram_accesses_;
        }
    }
    else
    {
        pending_read_ = true;
        pending_address_ = address;
    }
    busy_left_ = busy_reads_;
    if (busy_left_ == 0)
        finish_access();
}

void SubscriberChannel::finish_access()
{
    if (!pending_read_ || stuck_busy_)
        return;
    pending_read_ = false;
    const uint32_t word = ram_[pending_address_];
    regs_[kRegRamData0] = uint8_t((word << 3) & 0xF8);
    regs_[kRegRamData0 + 1] = uint8_t(word >> 5);
    regs_[kRegRamData0 + 2] = uint8_t(word >> 13);
    regs_[kRegRamData0 + 3] = uint8_t(word >> 21);
    ++ram_accesses_;
}

// ---------------------------------------------------------------------------
// Trunk channel.

TrunkChannel::TrunkChannel(uint8_t identity) : identity_(identity)
{
    reset();
}

TrunkChannel::~TrunkChannel() = default;

void TrunkChannel::reset()
{
    regs_.fill(0);
    regs_[kRegId] = identity_;
}

int8_t TrunkChannel::line_voltage() const
{
    return line_ ? line_->trunk_voltage() : volts_;
}

int8_t TrunkChannel::loop_current() const
{
    return line_ ? line_->trunk_current() : milliamps_;
}

bool TrunkChannel::off_hook() const
{
    return (regs_[kRegDaaHook] & kDaaOffHook) != 0;
}

bool TrunkChannel::pcm_enabled() const
{
    return (regs_[kRegDaaPcm] & kDaaPcmEnable) != 0;
}

uint8_t TrunkChannel::pcm_law() const
{
    return regs_[kRegDaaPcm] & kPcmLawMask;
}

uint16_t TrunkChannel::pcm_tx_start() const
{
    return TenBits(regs_[kRegDaaPcmTxLo], regs_[kRegDaaPcmTxHi]);
}

uint16_t TrunkChannel::pcm_rx_start() const
{
    return TenBits(regs_[kRegDaaPcmRxLo], regs_[kRegDaaPcmRxHi]);
}

uint8_t TrunkChannel::peek(uint8_t reg) const
{
    switch (reg)
    {
    case kRegDaaLineVoltage:
        return uint8_t(line_voltage());
    case kRegDaaLoopCurrent:
        return uint8_t(loop_current());
    default:
        return regs_[reg];
    }
}

uint8_t TrunkChannel::read(uint8_t reg)
{
    return peek(reg);
}

void TrunkChannel::write(uint8_t reg, uint8_t value)
{
    if (reg == kRegId || reg == kRegDaaLineVoltage || reg == kRegDaaLoopCurrent)
        return; // read-only
    regs_[reg] = value;
}

// ---------------------------------------------------------------------------
// Chips.

Si3217x::Si3217x(Clock clock, bool with_vdaa) : subscriber_(std::move(clock))
{
    if (with_vdaa)
        vdaa_ = std::make_unique<TrunkChannel>(kIdVdaa);
}

void Si3217x::reset()
{
    subscriber_.reset();
    if (vdaa_)
        vdaa_->reset();
}

Si3050::Si3050() : daa_(kIdSi3050) {}

} // namespace sim::line
