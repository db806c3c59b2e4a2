#include "sim/module_cpld.h"

#include "proslic/LineChipMap.h"

#include <utility>

namespace sim::line
{

namespace
{

// Selects.
constexpr uint8_t kSelControl = 0;
constexpr uint8_t kSelRegister = 16;
constexpr uint8_t kSelWrite = 32;
constexpr uint8_t kSelReadControl = 48;
constexpr uint8_t kSelKind = 64;
constexpr uint8_t kSelRead = 96;
constexpr uint8_t kSelAnswer = 112;
constexpr uint8_t kSelReset = 128;

// Control byte.
constexpr uint8_t kBroadcast = 0x80;
constexpr uint8_t kRead = 0x40;
constexpr uint8_t kControlMark = 0x20;

constexpr uint8_t kKindEm = 5;
constexpr uint8_t kKindRecorder = 6;
constexpr uint8_t kKindSi3050 = 7;
constexpr uint8_t kKindSi3217x = 8;
constexpr uint8_t kKindMixed = 9;

unsigned Reverse(unsigned value, unsigned bits)
{
    unsigned out = 0;
    for (unsigned i = 0; i < bits; ++i)
        if (value & (1u << i))
            out |= 1u << (bits - 1 - i);
    return out;
}

} // namespace

ModuleCpld::ModuleCpld(Clock clock, uint8_t kind, bool chips_fitted)
    : clock_(std::move(clock)), kind_(kind),
      fitted_(chips_fitted && (kind == kKindSi3050 || kind == kKindSi3217x || kind == kKindMixed))
{
    if (!fitted_)
        return;
    if (kind_ == kKindSi3050)
        for (unsigned n = 0; n < kChannels; ++n)
            si3050_.push_back(std::make_unique<Si3050>());
    else
        for (unsigned n = 0; n < (kind_ == kKindMixed ? kChannels / 2 : kChannels); ++n)
            si3217x_.push_back(std::make_unique<Si3217x>(clock_, kind_ == kKindMixed));
}

LineChannel* ModuleCpld::channel(unsigned n)
{
    if (n >= kChannels)
        return nullptr;
    if (SubscriberChannel* s = subscriber(n))
        return s;
    return trunk(n);
}

SubscriberChannel* ModuleCpld::subscriber(unsigned n)
{
    if (n >= kChannels || si3217x_.empty())
        return nullptr;
    if (kind_ == kKindMixed)
        return n % 2 == 0 ? &si3217x_[n / 2]->subscriber() : nullptr;
    return &si3217x_[n]->subscriber();
}

TrunkChannel* ModuleCpld::trunk(unsigned n)
{
    if (n >= kChannels)
        return nullptr;
    if (!si3050_.empty())
        return &si3050_[n]->daa();
    if (kind_ == kKindMixed && !si3217x_.empty() && n % 2 == 1)
        return si3217x_[n / 2]->vdaa();
    return nullptr;
}

std::vector<LineChannel*> ModuleCpld::addressed(uint8_t control)
{
    std::vector<LineChannel*> out;
    if (!fitted_ || !reset_line_)
        return out;
    if (control & kBroadcast)
    {
        for (unsigned n = 0; n < kChannels; ++n)
            if (LineChannel* c = channel(n))
                out.push_back(c);
        return out;
    }
    const unsigned n = kind_ == kKindSi3050 ? Reverse(control & 0x0F, 4) : Reverse(control & 0x1F, 5);
    if (LineChannel* c = channel(n))
        out.push_back(c);
    return out;
}

bool ModuleCpld::begin_transaction()
{
    const uint64_t now = clock_();
    if (now < busy_until_)
    {
        ++overruns_;
        return false;
    }
    busy_until_ = now + kTransactionUs;
    ++transactions_;
    return true;
}

void ModuleCpld::serial_write(uint8_t control, uint8_t reg, uint8_t data)
{
    if (!begin_transaction())
        return;
    if (!(control & kControlMark) || (control & kRead))
    {
        ++bad_controls_;
        return;
    }
    for (LineChannel* c : addressed(control))
        c->write(reg, data);
}

void ModuleCpld::serial_read(uint8_t control, uint8_t reg)
{
    if (!begin_transaction())
        return;
    previous_answer_ = answer_;
    if (!(control & kControlMark) || !(control & kRead))
    {
        ++bad_controls_;
        answer_ = linechip::kNoChip;
        return;
    }
    uint8_t v = linechip::kNoChip;
    for (LineChannel* c : addressed(control))
        v &= c->read(reg);
    answer_ = v;
}

void ModuleCpld::set_reset_line(bool run)
{
    const uint64_t now = clock_();
    if (run == reset_line_)
        return;
    if (!run)
        reset_low_since_ = now;
    else if (!held_since_power_up_ && now - reset_low_since_ >= kResetLowUs)
    {
        for (auto& chip : si3217x_)
            chip->reset();
        for (auto& chip : si3050_)
            chip->reset();
        ++resets_;
    }
    reset_line_ = run;
    held_since_power_up_ = false;
}

uint8_t ModuleCpld::read(uint8_t select, uint16_t)
{
    switch (select)
    {
    case kSelAnswer:
        if (clock_() < busy_until_)
        {
            ++early_reads_;
            return previous_answer_;
        }
        return answer_;
    case kSelKind:
        return kind_;
    case kSelRegister:
        if (kind_ != kKindRecorder)
            return 0xFF;
        return clock_() < conversion_end_ ? previous_converted_ : converted_;
    default:
        return 0xFF;
    }
}

void ModuleCpld::write(uint8_t select, uint16_t, uint16_t data)
{
    if (writes_.size() < kLogged)
        writes_.push_back(PortWrite{select, data});
    const uint8_t byte = uint8_t(data);
    switch (select)
    {
    case kSelControl:
        if (kind_ == kKindRecorder)
            converter_channel_ = byte;
        else if (kind_ == kKindEm)
            em_mask_ = byte;
        else
            write_control_ = byte;
        break;
    case kSelRegister:
        if (kind_ == kKindRecorder)
        {
            const uint64_t now = clock_();
            previous_converted_ = now < conversion_end_ ? previous_converted_ : converted_;
            converted_ = converter_channel_ < kChannels ? converter_[converter_channel_] : 0xFF;
            conversion_end_ = now + kConvertUs;
        }
        else if (kind_ != kKindEm)
            write_reg_ = byte;
        break;
    case kSelWrite:
        if (line_chip_build())
            serial_write(write_control_, write_reg_, byte);
        break;
    case kSelReadControl:
        read_control_ = byte;
        break;
    case kSelRead:
        if (line_chip_build())
            serial_read(read_control_, byte);
        break;
    case kSelReset:
        set_reset_line(byte != 0);
        break;
    default:
        break;
    }
}

std::vector<ModuleCpld::PortWrite> ModuleCpld::take_writes()
{
    return std::exchange(writes_, {});
}

} // namespace sim::line
