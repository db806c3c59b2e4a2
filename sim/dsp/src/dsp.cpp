#include "sim/dsp.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sim::dsp
{

Dsp::Dsp(DspKind kind) : kind_(kind), words_(kind == DspKind::Dsp5502 ? 0x8000 : 0x10000, 0) {}

bool Dsp::holds(uint32_t address) const
{
    if (address > 0xFFFF)
        return false;
    return kind_ == DspKind::HostPort || (address & 1) == 0;
}

uint32_t Dsp::checked(uint32_t address) const
{
    if (!holds(address))
        throw std::out_of_range("no DSP word at address " + std::to_string(address));
    return index(address);
}

bool Dsp::stuck(uint32_t address) const
{
    return !stuck_.empty() && std::find(stuck_.begin(), stuck_.end(), address) != stuck_.end();
}

void Dsp::store(uint32_t address, uint16_t value)
{
    ++write_count_;
    if (log_.size() < kLogged)
        log_.push_back(Write{address, value});
    if (!stuck(address))
        words_[index(address)] = value;
    start_protocol(address);
}

void Dsp::start_protocol(uint32_t address)
{
    if (kind_ == DspKind::HostPort)
    {
        if (address == kHostEntry)
            start(load(kHostEntry));
        return;
    }
    if (address == kDsp5502RunWord && load(kDsp5502RunWord) == kDsp5502Run)
        start(load(kDsp5502Entry));
}

void Dsp::start(uint16_t entry)
{
    const uint32_t step = kind_ == DspKind::Dsp5502 ? 2 : 1;
    auto at = [&](unsigned k) { return load((entry + k * step) & 0xFFFF); };
    Program p;
    p.entry = entry;
    p.start_control = kind_ == DspKind::HostPort ? load(kHostStartControl) : 0;
    p.starts = ++starts_;
    p.behaviour = Behaviour::Unknown;
    const unsigned n = at(3);
    if (at(0) == kMarker0 && at(1) == kMarker1 && n >= 1 && n <= kMarkerNameMax)
    {
        p.behaviour = Behaviour(at(2));
        for (unsigned i = 0; i < n; ++i)
        {
            const uint16_t w = at(4 + i / 2);
            p.image.push_back(char(i % 2 == 0 ? w & 0xFF : w >> 8));
        }
    }
    program_ = std::move(p);
    running_ = true;
}

void Dsp::halt()
{
    running_ = false;
    program_ = Program{};
    program_.starts = starts_;
    ++halts_;
}

uint16_t Dsp::word(uint32_t address) const
{
    return words_[checked(address)];
}

void Dsp::set_word(uint32_t address, uint16_t value)
{
    words_[checked(address)] = value;
}

std::vector<uint16_t> Dsp::words(uint32_t address, size_t n) const
{
    const uint32_t step = kind_ == DspKind::Dsp5502 ? 2 : 1;
    std::vector<uint16_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(word(address + uint32_t(i) * step));
    return out;
}

void Dsp::set_words(uint32_t address, const std::vector<uint16_t>& values)
{
    const uint32_t step = kind_ == DspKind::Dsp5502 ? 2 : 1;
    if (!values.empty())
        (void)checked(address + uint32_t(values.size() - 1) * step);
    for (size_t i = 0; i < values.size(); ++i)
        set_word(address + uint32_t(i) * step, values[i]);
}

void Dsp::stick(uint32_t address, uint16_t value)
{
    set_word(address, value);
    if (!stuck(address))
        stuck_.push_back(address);
}

void Dsp::unstick(uint32_t address)
{
    std::erase(stuck_, address);
}

void Dsp::mark()
{
    log_.clear();
    write_count_ = 0;
}

} // namespace sim::dsp
