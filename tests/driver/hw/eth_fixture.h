// A board with the Ethernet module (code 321 unless told) started by the
// driver and identified, its BAR 2 showing the board registers (the bridge's
// local register 4 at 1, as the bring-up leaves it before the upload), a
// drivers folder for the image file, and the W5500's SPI frames as the bus
// saw them.
#pragma once

#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "dsp_fixture.h"
#include "hw/EthModule.h"
#include "hw/OctImage.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace eth_test
{

// One W5500 frame as the FPGA registers carried it: the address, the control
// byte and, for a write, the data; for a read, the byte read.
struct Frame
{
    uint16_t address;
    uint8_t control;
    uint8_t value;
    bool operator==(const Frame&) const = default;
};

inline void PrintTo(const Frame& f, std::ostream* os)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s %04X/%02X=%02X", (f.control & 4) ? "W" : "R", f.address, f.control,
                  f.value);
    *os << text;
}

class EthFixture : public dsp_test::DspFixture
{
  protected:
    void Boot(uint16_t code = 321)
    {
        DspFixture::Boot(code);
        PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
        root = std::filesystem::temp_directory_path() / ("kv-eth-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        kernel::set_system_root(root.string(), machine.kernel());
        machine.bus().clear_trace();
    }

    void TearDown() override
    {
        DspFixture::TearDown();
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    sim::eth::W5500& Chip() { return board->ethernet->controller(); }
    sim::eth::TftpPeer& Peer() { return board->ethernet->echo_canceller(); }

    // The image file of the drivers folder: bytes i * 7 + 3 (a pattern with
    // no period of 1024).
    std::vector<uint8_t> WriteImage(size_t bytes, const char* name = "oct2200.img")
    {
        std::vector<uint8_t> image(bytes);
        for (size_t i = 0; i < bytes; ++i)
            image[i] = uint8_t(i * 7 + 3 + i / 251);
        std::ofstream f(root / "system32" / "drivers" / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return image;
    }
    std::filesystem::path ImagePath() const { return root / "system32" / "drivers" / "oct2200.img"; }

    // The board's BAR 2 accesses since the last call, as W5500 frames; any
    // other access fails the test.
    std::vector<Frame> Frames()
    {
        std::vector<Frame> out;
        uint16_t address = 0;
        uint8_t control = 0;
        for (const auto& e : machine.bus().trace())
        {
            if (e.function != board->function)
                continue;
            const bool write = e.direction == sim::TraceEntry::Direction::Write;
            if (e.bar == 2 && e.width == 2 && write && e.offset == 0x50)
                address = uint16_t(e.value);
            else if (e.bar == 2 && e.width == 2 && write && e.offset == 0x52)
            {
                control = uint8_t(e.value);
                if (!(control & 4))
                    out.push_back(Frame{address, control, 0});
            }
            else if (e.bar == 2 && e.width == 2 && write && e.offset == 0x54)
                out.push_back(Frame{address, control, uint8_t(e.value)});
            else if (e.bar == 2 && e.width == 2 && !write && e.offset == 0x56 && !out.empty())
                out.back().value = uint8_t(e.value);
            else
                ADD_FAILURE() << "not a W5500 frame: BAR " << e.bar << " +" << e.offset;
        }
        machine.bus().clear_trace();
        return out;
    }

    std::filesystem::path root;
};

} // namespace eth_test
