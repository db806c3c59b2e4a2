#include "sim/analog_line.h"

#include "proslic/LineChipMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sim::line
{

using namespace linechip;

namespace
{

int8_t ClipToByte(double volts)
{
    return int8_t(std::clamp(std::lround(volts), -128L, 127L));
}

// A RAM word taken as a signed 29-bit value.
double Signed29(uint32_t word)
{
    return (word & 0x10000000u) ? double(int64_t(word) - 0x20000000) : double(word);
}

} // namespace

AnalogLine::AnalogLine(Clock clock, std::shared_ptr<const void> phone_owner, SubscriberChannel& phone,
                       std::shared_ptr<const void> trunk_owner, TrunkChannel& trunk)
    : clock_(std::move(clock)), phone_owner_(std::move(phone_owner)), trunk_owner_(std::move(trunk_owner)),
      phone_(phone), trunk_(trunk)
{
    if (phone.line_ || trunk.line_)
        throw std::invalid_argument("the port already carries an analog line");
    phone.line_ = this;
    trunk.line_ = this;
}

AnalogLine::~AnalogLine()
{
    phone_.line_ = nullptr;
    trunk_.line_ = nullptr;
}

bool AnalogLine::fed() const
{
    return !cut_ && phone_.linefeed() != kFeedOpen;
}

bool AnalogLine::ringing() const
{
    return fed() && phone_.linefeed() == kFeedRinging;
}

bool AnalogLine::loop_closed() const
{
    return fed() && trunk_.off_hook();
}

int8_t AnalogLine::trunk_voltage() const
{
    if (!fed())
        return 0;
    if (trunk_.off_hook())
        return kOffHookVolts;
    if (ringing())
    {
        const double t = double(clock_()) / 1e6;
        const double f = Signed29(phone_.ram(kRamRingFreq));
        const double wave = Signed29(phone_.ram(kRamRingOffset)) +
                            Signed29(phone_.ram(kRamRingAmp)) * std::sin(2 * std::numbers::pi * f * t);
        return ClipToByte(wave);
    }
    return ClipToByte(Signed29(phone_.ram(kRamFeedVoltage)));
}

int8_t AnalogLine::trunk_current() const
{
    return loop_closed() ? ClipToByte(Signed29(phone_.ram(kRamFeedCurrent))) : int8_t(0);
}

} // namespace sim::line
