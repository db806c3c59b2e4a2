#include "sim/bn447.h"

namespace sim::framer
{

void Bn447::write(uint8_t select, uint16_t address, uint16_t data)
{
    const uint32_t a = full_address(select, address);
    log_.emplace_back(a, uint8_t(data));
    if (a != 4 && a != 5)
        regs_[a] = uint8_t(data);
}

uint8_t Bn447::read(uint8_t select, uint16_t address)
{
    return reg(full_address(select, address));
}

uint8_t Bn447::reg(uint32_t address) const
{
    if (auto it = stuck_.find(address); it != stuck_.end())
        return it->second;
    if (address == 4)
        return kId;
    if (address == 5)
        return kVersion;
    auto it = regs_.find(address);
    return it == regs_.end() ? 0 : it->second;
}

} // namespace sim::framer
