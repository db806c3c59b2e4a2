#include "sim/dsp_memory.h"

#include <stdexcept>
#include <string>

namespace sim::dsp
{

namespace
{

uint8_t byte_of(const Dsp& d, uint32_t offset)
{
    return uint8_t(d.word(offset & ~1u) >> ((offset & 1) * 8));
}

uint16_t with_byte(uint16_t word, uint32_t offset, uint8_t value)
{
    const unsigned shift = (offset & 1) * 8;
    return uint16_t((word & ~(0xFFu << shift)) | (uint32_t(value) << shift));
}

void check_range(uint32_t offset, size_t n)
{
    if (offset > DspLocalMemory::kDspBytes || n > DspLocalMemory::kDspBytes - offset)
        throw std::out_of_range("range outside the DSP's memory");
}

} // namespace

DspLocalMemory::DspLocalMemory(unsigned dsp_count)
{
    for (unsigned i = 0; i < dsp_count; ++i)
        dsps_.push_back(std::make_shared<Dsp>(DspKind::Dsp5502));
}

DspLocalMemory::DspLocalMemory(std::vector<std::shared_ptr<Dsp>> dsps) : dsps_(std::move(dsps))
{
    for (const auto& d : dsps_)
        if (d && d->kind() != DspKind::Dsp5502)
            throw std::invalid_argument("the local space holds DSP5502s only");
}

Dsp& DspLocalMemory::fitted(unsigned n) const
{
    Dsp* d = dsp(n);
    if (!d)
        throw std::out_of_range("no DSP " + std::to_string(n) + " in the local space");
    return *d;
}

uint8_t DspLocalMemory::byte(unsigned dsp, uint32_t offset) const
{
    check_range(offset, 1);
    return byte_of(fitted(dsp), offset);
}

void DspLocalMemory::set_byte(unsigned dsp, uint32_t offset, uint8_t value)
{
    check_range(offset, 1);
    Dsp& d = fitted(dsp);
    d.set_word(offset & ~1u, with_byte(d.word(offset & ~1u), offset, value));
}

std::vector<uint8_t> DspLocalMemory::bytes(unsigned dsp, uint32_t offset, size_t n) const
{
    const Dsp& d = fitted(dsp);
    check_range(offset, n);
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = byte_of(d, offset + uint32_t(i));
    return out;
}

void DspLocalMemory::set_bytes(unsigned dsp, uint32_t offset, const std::vector<uint8_t>& data)
{
    fitted(dsp);
    check_range(offset, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        set_byte(dsp, offset + uint32_t(i), data[i]);
}

Dsp* DspLocalMemory::decode(uint32_t addr, size_t n) const
{
    const uint32_t sel = addr >> 16;
    const uint32_t offset = addr & 0xFFFF;
    if (sel == 0 || n > kDspBytes - offset)
        return nullptr;
    Dsp* d = dsp(sel - 1);
    return d && d->present() ? d : nullptr;
}

bool DspLocalMemory::local_read(uint32_t addr, void* buf, size_t n)
{
    const Dsp* d = decode(addr, n);
    if (!d)
        return false;
    auto* out = static_cast<uint8_t*>(buf);
    const uint32_t offset = addr & 0xFFFF;
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t at = offset + uint32_t(i);
        out[i] = uint8_t(d->load(at & ~1u) >> ((at & 1) * 8));
    }
    return true;
}

bool DspLocalMemory::local_write(uint32_t addr, const void* buf, size_t n)
{
    Dsp* d = decode(addr, n);
    if (!d)
        return false;
    const auto* in = static_cast<const uint8_t*>(buf);
    const uint32_t offset = addr & 0xFFFF;
    for (size_t i = 0; i < n;)
    {
        const uint32_t at = offset + uint32_t(i);
        const uint32_t word = at & ~1u;
        uint16_t v = d->load(word);
        v = with_byte(v, at, in[i++]);
        if ((at & 1) == 0 && i < n)
            v = with_byte(v, at + 1, in[i++]);
        d->store(word, v);
    }
    return true;
}

} // namespace sim::dsp
