#include "sim/ethernet_switch.h"

namespace sim::eth
{

EthernetSwitch::Frame EthernetSwitch::decode(uint16_t header)
{
    Frame f;
    const unsigned start = header >> 14;
    const unsigned op = (header >> 12) & 3;
    const unsigned turnaround = header & 3;
    f.device = uint8_t((header >> 7) & 31);
    f.reg = uint8_t((header >> 2) & 31);
    f.write = op == 1;
    f.valid = start == 1 && ((op == 1 && turnaround == 2) || (op == 2 && turnaround == 0));
    return f;
}

uint16_t EthernetSwitch::read(uint8_t device, uint8_t reg)
{
    device &= 31;
    reg &= 31;
    auto it = stuck_.find({device, reg});
    return it != stuck_.end() ? it->second : regs_[device][reg];
}

void EthernetSwitch::write(uint8_t device, uint8_t reg, uint16_t value)
{
    device &= 31;
    reg &= 31;
    writes_.push_back(Write{device, reg, value});
    regs_[device][reg] = value;
}

void EthernetSwitch::set_stuck(uint8_t device, uint8_t reg, std::optional<uint16_t> value)
{
    if (value)
        stuck_[{uint8_t(device & 31), uint8_t(reg & 31)}] = *value;
    else
        stuck_.erase({uint8_t(device & 31), uint8_t(reg & 31)});
}

} // namespace sim::eth
