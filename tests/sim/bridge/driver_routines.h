// The driver's own bridge routines, step for step, over a bridge model: the
// chip identification and the bit-banged serial EEPROM access through the
// control register. The models are right when these work unchanged.
#pragma once

#include "sim/plx_bridge.h"

#include <cstdint>
#include <vector>

namespace bridge_test {

constexpr uint32_t SK = 0x01000000;
constexpr uint32_t CS = 0x02000000;
constexpr uint32_t DI = 0x04000000;
constexpr uint32_t DO = 0x08000000;
constexpr uint32_t INPUT_ENABLE = 0x80000000;
constexpr unsigned kReadyPolls = 20000;

struct ChipType
{
    uint32_t type;
    uint8_t revision;
    bool operator==(const ChipType&) const = default;
};

// Identification. The configuration dwords at 0x08 and 0x34 come from what
// the board copies into configuration space.
inline ChipType chip_type_get(sim::PlxBridge& b)
{
    const auto& pci = b.config().pci;
    const uint32_t cfg08 = uint32_t(pci.class_code) << 8 | pci.revision;
    const uint32_t cfg34 = pci.capability_pointer;

    const uint32_t first = b.read(4, 4);
    b.write(4, 4, first | 0xFF000000);
    const uint32_t second = b.read(4, 4);
    b.write(4, 4, first);

    if ((second >> 24) == 0)
        return {0, 0};
    if ((second >> 28) != 0xF)
    {
        if (cfg34 != 0)
            return {0x9030, 1};
        return {0x9050, uint8_t((cfg08 & 0xF) == 2 ? 2 : 1)};
    }
    const uint32_t id = b.read(0x70, 4);
    const uint32_t rev = b.read(0x74, 4);
    switch (id)
    {
    case 0x905410B5:
        if (rev == 10)
            return {0x9054, uint8_t((cfg08 & 0xF) == 11 ? 0xAB : 0xAA)};
        if (rev == 12)
            return {0x9054, 0xAC};
        return {0x9054, uint8_t(rev)};
    case 0x908010B5:
        return {0x9080, uint8_t(rev)};
    case 0x905610B5:
        return {0x9056, uint8_t(rev)};
    case 0x965610B5:
        return {0x9656, uint8_t(rev)};
    default:
        return {0, 0};
    }
}

// Serial EEPROM access through the control register, part types 0 (6-bit
// address) and 2 (8-bit address).
class DriverEeprom
{
  public:
    explicit DriverEeprom(sim::PlxBridge& b) : b_(b), ctrl_(b.cntrl_offset()) {}

    uint32_t rd() { return b_.read(ctrl_, 4); }
    void wr(uint32_t v) { b_.write(ctrl_, 4, v); }

    void clock()
    {
        uint32_t v = rd();
        wr(v | SK);
        for (int i = 0; i < 20; ++i)
            v = rd();
        wr(v & ~SK);
    }

    void send_command(uint32_t command, unsigned bits)
    {
        uint32_t v = rd() & ~0x0F000000u;
        wr(v);
        v |= CS;
        wr(v);
        for (unsigned i = bits; i-- > 0;)
        {
            wr((command >> i) & 1 ? v | DI : v);
            clock();
        }
    }

    static unsigned command_bits(uint32_t type) { return type == 0 ? 9 : 11; }
    static uint32_t read_cmd(uint32_t type) { return type == 0 ? 0x180 : 0x600; }
    static uint32_t write_cmd(uint32_t type) { return type == 0 ? 0x140 : 0x500; }
    static uint32_t ewen_cmd(uint32_t type) { return type == 0 ? 0x130 : 0x4C0; }
    static uint32_t ewds_cmd(uint32_t type) { return type == 0 ? 0x100 : 0x400; }

    uint32_t read_by_offset(uint32_t type, uint16_t offset)
    {
        if (type > 2)
            return 0xFFFFFFFF;
        send_command(read_cmd(type) + offset / 2, command_bits(type));
        wr(rd() | INPUT_ENABLE | DI);
        uint32_t result = 0, v = 0;
        for (int i = 0; i < 32; ++i)
        {
            clock();
            for (int j = 0; j < 20; ++j)
                v = rd();
            result = result << 1 | ((v >> 27) & 1);
        }
        wr(v & 0x70FFFFFF);
        return result;
    }

    // Per half written: the polls until ready (kReadyPolls when it never
    // became ready). The driver itself keeps no such record.
    struct WriteResult
    {
        std::vector<unsigned> polls;
        bool ready() const
        {
            for (unsigned p : polls)
                if (p >= kReadyPolls)
                    return false;
            return true;
        }
    };

    WriteResult write_by_offset(uint32_t type, uint16_t offset, uint32_t value, bool enable = true)
    {
        WriteResult r;
        if (type > 2)
            return r;
        const uint16_t halves[2] = {uint16_t(value >> 16), uint16_t(value)};
        for (int h = 0; h < 2; ++h)
        {
            if (enable)
                send_command(ewen_cmd(type), command_bits(type));
            send_command(write_cmd(type) + (offset + 2 * h) / 2, command_bits(type));
            const uint32_t v = (rd() & ~0x8F000000u) | CS;
            for (int i = 15; i >= 0; --i)
            {
                wr((halves[h] >> i) & 1 ? v | DI : v);
                clock();
            }
            wr(v & ~CS);
            wr(v);
            uint32_t last = 0;
            unsigned polls = 0;
            while (polls < kReadyPolls)
            {
                last = rd();
                if (last & DO)
                {
                    ++polls;
                    break;
                }
                ++polls;
            }
            r.polls.push_back((last & DO) ? polls : kReadyPolls);
            send_command(ewds_cmd(type), command_bits(type));
            wr(last & 0xF0FFFFFF);
        }
        return r;
    }

  private:
    sim::PlxBridge& b_;
    uint32_t ctrl_;
};

inline uint32_t part_type(const sim::PlxBridge& b)
{
    return b.config().eeprom_kind == sim::MicrowireEeprom::Kind::Words64 ? 0 : 2;
}

} // namespace bridge_test
