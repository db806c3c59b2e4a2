// A module board (code 341) of a given module kind, started by the driver
// with its BOARD identified, and the serial transactions its CPLD port saw,
// decoded from the port's log of data writes.
#pragma once

#include "dsp_fixture.h"
#include "core/PlxChip.h"
#include "hw/Cpld.h"
#include "hw/Slic.h"

#include <string>
#include <vector>

namespace slic_test
{

// One serial transaction as the port's selects make it: a write (control,
// register, data), or a read (control, register).
struct Serial
{
    bool write;
    uint8_t control;
    uint8_t reg;
    uint8_t data; // 0 for a read
    bool operator==(const Serial&) const = default;
};

inline void PrintTo(const Serial& s, std::ostream* os)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s ctrl 0x%02X reg %u data 0x%02X", s.write ? "W" : "R", s.control,
                  s.reg, s.data);
    *os << text;
}

inline Serial SW(uint8_t control, uint8_t reg, uint8_t data)
{
    return Serial{true, control, reg, data};
}
inline Serial SR(uint8_t control, uint8_t reg)
{
    return Serial{false, control, reg, 0};
}

class SlicFixture : public dsp_test::DspFixture
{
  protected:
    void Boot(uint8_t kind, std::vector<std::string> options = {})
    {
        options.push_back("module=" + std::to_string(kind));
        DspFixture::Boot(341, options);
        cpld = board->module_cpld.get();
        machine.bus().set_trace(false);
    }

    // The serial transactions since the last call.
    std::vector<Serial> Transactions()
    {
        std::vector<Serial> out;
        uint8_t wctrl = 0, wreg = 0, rctrl = 0;
        for (const auto& w : cpld->take_writes())
        {
            const uint8_t v = uint8_t(w.value);
            switch (w.select)
            {
            case 0:
                wctrl = v;
                break;
            case 16:
                wreg = v;
                break;
            case 32:
                out.push_back(SW(wctrl, wreg, v));
                break;
            case 48:
                rctrl = v;
                break;
            case 96:
                out.push_back(SR(rctrl, v));
                break;
            default:
                break;
            }
        }
        return out;
    }

    // Releases the chips' reset line as the initialisers' pulse begins.
    void Run() { io_WriteCpldChip(pdx, 128, 0, 0, 1); }

    sim::line::ModuleCpld* cpld = nullptr;
};

} // namespace slic_test
