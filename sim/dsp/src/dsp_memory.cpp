#include "sim/dsp_memory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim::dsp
{

DspLocalMemory::DspLocalMemory(unsigned dsp_count) : mem_(dsp_count, std::vector<uint8_t>(kDspBytes, 0)) {}

uint8_t DspLocalMemory::byte(unsigned dsp, uint32_t offset) const
{
    return mem_.at(dsp).at(offset);
}

void DspLocalMemory::set_byte(unsigned dsp, uint32_t offset, uint8_t value)
{
    mem_.at(dsp).at(offset) = value;
}

std::vector<uint8_t> DspLocalMemory::bytes(unsigned dsp, uint32_t offset, size_t n) const
{
    const auto& m = mem_.at(dsp);
    if (offset > m.size() || n > m.size() - offset)
        throw std::out_of_range("range outside the DSP's memory");
    return std::vector<uint8_t>(m.begin() + offset, m.begin() + offset + n);
}

void DspLocalMemory::set_bytes(unsigned dsp, uint32_t offset, const std::vector<uint8_t>& data)
{
    auto& m = mem_.at(dsp);
    if (offset > m.size() || data.size() > m.size() - offset)
        throw std::out_of_range("range outside the DSP's memory");
    std::copy(data.begin(), data.end(), m.begin() + offset);
}

uint8_t* DspLocalMemory::decode(uint32_t addr, size_t n)
{
    const uint32_t sel = addr >> 16;
    const uint32_t offset = addr & 0xFFFF;
    if (sel == 0 || sel > mem_.size() || n > kDspBytes - offset)
        return nullptr;
    return mem_[sel - 1].data() + offset;
}

bool DspLocalMemory::local_read(uint32_t addr, void* buf, size_t n)
{
    uint8_t* p = decode(addr, n);
    if (!p)
        return false;
    std::memcpy(buf, p, n);
    return true;
}

bool DspLocalMemory::local_write(uint32_t addr, const void* buf, size_t n)
{
    uint8_t* p = decode(addr, n);
    if (!p)
        return false;
    std::memcpy(p, buf, n);
    return true;
}

} // namespace sim::dsp
