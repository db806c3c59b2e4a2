#include "sim/board_families.h"

#include <algorithm>

namespace sim::boards
{

namespace
{

constexpr int32_t kNone = WindowLayout::kNone;

// Behind a 9030, 9050 or 9052 the board decodes 4 KiB; behind a 9054 64 KiB.
constexpr uint32_t kLocalWindow = 0x1000;
constexpr uint32_t k9054Window = 0x10000;

constexpr WindowLayout Local(int32_t acknowledge, int32_t enable = kNone)
{
    return WindowLayout{kLocalWindow, TickRegisters{acknowledge, enable}, kNone};
}
// The DSP5502 boards' window: the tick-enable byte and the watchdog output.
constexpr WindowLayout kDsp5502Window{k9054Window, TickRegisters{kNone, 0x28}, 0x34};
// The 120e board's: its tick-enable byte only.
constexpr WindowLayout k120eWindow{k9054Window, TickRegisters{kNone, 0x08}, kNone};

constexpr uint16_t kHostPortDigital[] = {15, 16, 273, 274, 275, 276, 277, 303, 304};
constexpr uint16_t kHostPortAnalog[] = {282, 283, 284};
constexpr uint16_t k16E1[] = {278, 279};
constexpr uint16_t kVesxtk[] = {320, 368};
constexpr uint16_t kRecorders[] = {293, 294, 297};
constexpr uint16_t kDmaRecorders[] = {400, 401, 402};
constexpr uint16_t k120e[] = {325};
constexpr uint16_t kDsp5502[] = {32,  280, 289, 290, 295, 300, 306, 307, 310, 321,
                                 322, 323, 326, 337, 338, 339, 341, 352, 384};

// Host-port layouts: select, control, address, data, data with increment.
constexpr dsp::HostPortLayout kPort24{24, 32, 48, 56, 40};
constexpr dsp::HostPortLayout kPortSmall{0, 64, 80, 88, 72};
constexpr dsp::HostPortLayout kPort283{16, 72, 64, 80, 88};
constexpr dsp::HostPortLayout kPort284{16, 64, 80, 88, 72};
constexpr dsp::HostPortLayout kPort16{16, 32, 48, 56, 40};
constexpr dsp::HostPortLayout kPort9{9, 32, 48, 56, 40};

constexpr uint16_t kSlots0To9 = 0x3FF;
constexpr uint16_t kSlotsBut4And9 = 0x1EF; // 0-3, 5-8
constexpr uint16_t kSlots0And1 = 0x3;
constexpr uint16_t kSlot0 = 0x1;
constexpr uint32_t kDsp5502s0To19 = 0xFFFFF;
constexpr uint32_t kDsp5502_5 = 1u << 5;

// DSP control registers: offset, reset bits, boot register.
constexpr dsp::DspResetRegisters kReset10{10, 0x02, -1};
constexpr dsp::DspResetRegisters kResetSmall{2, 0x20, 48};
constexpr dsp::DspResetRegisters kReset32{32, 0xFF, -1};
constexpr dsp::DspResetRegisters kReset2{2, 0xFF, -1};
constexpr dsp::DspResetRegisters kReset2Small{2, 0xFF, 48};

constexpr DspComplement HostPortDsps(std::span<const uint16_t> codes, dsp::HostPortLayout layout,
                                     dsp::HostPortLayout small, uint16_t slots, dsp::DspResetRegisters reset,
                                     dsp::DspResetRegisters small_reset)
{
    return DspComplement{codes, true, layout, small, slots, Dsp5502Door::None, 0, reset, small_reset};
}
constexpr DspComplement HostPortDsps(std::span<const uint16_t> codes, dsp::HostPortLayout layout,
                                     dsp::HostPortLayout small, uint16_t slots)
{
    return HostPortDsps(codes, layout, small, slots, {}, {});
}
constexpr DspComplement Dsp5502s(Dsp5502Door door, uint32_t which)
{
    return DspComplement{{}, false, {}, {}, 0, door, which};
}

constexpr uint16_t kOneLayoutDigital[] = {273, 274, 277};
constexpr uint16_t kTwoLayoutDigital[] = {15, 16, 275, 276, 303, 304};
constexpr DspComplement kHostPortDigitalDsps[] = {
    HostPortDsps(kOneLayoutDigital, kPort24, kPort24, kSlots0To9, kReset10, kReset10),
    HostPortDsps(kTwoLayoutDigital, kPort24, kPortSmall, kSlots0To9, kReset10, kResetSmall),
};
constexpr uint16_t k282[] = {282};
constexpr uint16_t k283[] = {283};
constexpr uint16_t k284[] = {284};
constexpr DspComplement kHostPortAnalogDsps[] = {
    HostPortDsps(k282, kPort24, kPort24, kSlotsBut4And9, kReset10, kReset10),
    HostPortDsps(k283, kPort283, kPort283, kSlotsBut4And9, kReset10, kReset10),
    HostPortDsps(k284, kPort284, kPort284, kSlotsBut4And9, kReset32, kReset32),
};
constexpr DspComplement k16E1Dsps[] = {Dsp5502s(Dsp5502Door::PagedWindow, kDsp5502s0To19)};
constexpr uint16_t k320[] = {320};
constexpr uint16_t k368[] = {368};
constexpr DspComplement kVesxtkDsps[] = {
    HostPortDsps(k320, kPort9, kPort9, kSlots0And1),
    HostPortDsps(k368, kPort9, kPort9, kSlot0),
};
constexpr uint16_t k293[] = {293};
constexpr uint16_t k294And297[] = {294, 297};
constexpr DspComplement kRecorderDsps[] = {
    HostPortDsps(k293, kPort16, kPort16, kSlots0And1, kReset2, kReset2Small),
    HostPortDsps(k294And297, kPort16, kPort16, kSlot0, kReset2, kReset2Small),
};
constexpr uint16_t k402[] = {402};
constexpr uint16_t k400And401[] = {400, 401};
constexpr DspComplement kDmaRecorderDsps[] = {
    {k402, true, kPort16, kPort16, kSlots0And1, Dsp5502Door::Remap, kDsp5502_5, kReset2, kReset2Small},
    {k400And401, true, kPort16, kPort16, kSlot0, Dsp5502Door::Remap, kDsp5502_5, kReset2, kReset2Small},
};
constexpr DspComplement kRemapDsps[] = {Dsp5502s(Dsp5502Door::Remap, kDsp5502s0To19)};
constexpr uint16_t k384[] = {384};
constexpr dsp::DspResetRegisters kReset24{0x24, 0xFF, -1};
constexpr DspComplement kDsp5502RowDsps[] = {
    {k384, false, {}, {}, 0, Dsp5502Door::Remap, kDsp5502s0To19, kReset24, kReset24},
    Dsp5502s(Dsp5502Door::Remap, kDsp5502s0To19),
};
constexpr DspComplement kNoDsps{};
constexpr uint16_t kEthernetCodes[] = {321, 322};

constexpr SwitchComplement Sw812(std::span<const uint16_t> codes, uint32_t index, uint32_t data,
                                 uint32_t small_index, uint32_t small_data)
{
    return SwitchComplement{codes, SwitchKind::Switch812, index, data, small_index, small_data};
}
constexpr SwitchComplement CtIf(uint32_t address, uint32_t data)
{
    return SwitchComplement{{}, SwitchKind::CtInterface, address, data, address, data};
}
constexpr SwitchComplement kHostPortDigitalSwitches[] = {
    Sw812(kOneLayoutDigital, 18, 2, 18, 2),
    Sw812(kTwoLayoutDigital, 18, 2, 32, 40),
};
constexpr uint16_t k282And283[] = {282, 283};
constexpr SwitchComplement kHostPortAnalogSwitches[] = {
    Sw812(k282And283, 18, 2, 18, 2),
    Sw812(k284, 48, 56, 48, 56),
};
constexpr SwitchComplement k16E1Switches[] = {CtIf(18, 24)};
constexpr SwitchComplement kVesxtkSwitches[] = {Sw812({}, 10, 19, 10, 19)};
constexpr SwitchComplement k120eSwitches[] = {{{}, SwitchKind::Stream120e}};
constexpr SwitchComplement kDsp5502Switches[] = {{k384, SwitchKind::Stream32e}, CtIf(2, 50)};
constexpr SwitchComplement kNoSwitch{};

// Plain FPGA registers: offset, width, latch, value.
constexpr FpgaRegister k120eFpga[] = {
    {0x02, 1, true, 0xFF}, {0x10, 1, true, 0},  {0x12, 1, false, 0x25}, {0x14, 1, false, 0x11},
    {0x16, 1, false, 0},   {0x18, 1, false, 0}, {0x20, 1, false, 0x04}, {0x22, 1, true, 0},
    {0xA2, 2, true, 0},    {0xA4, 2, true, 0},
};
constexpr FpgaRegister k32eFpga[] = {
    {0x0A, 2, true, 0},     {0x10, 2, false, 0x0180}, {0x12, 2, false, 0x2016}, {0x14, 1, false, 0x12},
    {0x20, 1, false, 0x01}, {0x22, 1, true, 0},       {0x4E, 2, true, 0},
};
constexpr FpgaComplement k120eFpgaRow[] = {{{}, k120eFpga}};
constexpr FpgaComplement kDsp5502Fpga[] = {{k384, k32eFpga}};

constexpr BoardFamily kFamilies[] = {
    {"host-port digital",
     kHostPortDigital,
     PlxChip::Plx9030,
     false,
     Local(0x20),
     kDsp5502Window,
     kHostPortDigitalDsps,
     {},
     kHostPortDigitalSwitches},
    {"host-port analog",
     kHostPortAnalog,
     PlxChip::Plx9030,
     false,
     Local(0x20),
     kDsp5502Window,
     kHostPortAnalogDsps,
     {},
     kHostPortAnalogSwitches},
    {"16E1", k16E1, PlxChip::Plx9030, false, Local(0x02), kDsp5502Window, k16E1Dsps, {}, k16E1Switches},
    {"VESXTK",
     kVesxtk,
     PlxChip::Plx9030,
     false,
     Local(0x11),
     kDsp5502Window,
     kVesxtkDsps,
     {},
     kVesxtkSwitches},
    {"analog recorders", kRecorders, PlxChip::Plx9050, false, Local(0x20), kDsp5502Window, kRecorderDsps},
    {"recorders with DMA", kDmaRecorders, PlxChip::Plx9050, true, Local(0x20, 0x40), kDsp5502Window,
     kDmaRecorderDsps},
    {"120e",
     k120e,
     PlxChip::Plx9054,
     false,
     Local(0x20),
     k120eWindow,
     kRemapDsps,
     {},
     k120eSwitches,
     k120eFpgaRow},
    {"DSP5502", kDsp5502, PlxChip::Plx9054, false, Local(0x20), kDsp5502Window, kDsp5502RowDsps,
     kEthernetCodes, kDsp5502Switches, kDsp5502Fpga},
    {"any other code", {}, PlxChip::Plx9054, false, Local(0x20), kDsp5502Window, {}},
};

} // namespace

std::span<const BoardFamily> board_families()
{
    return kFamilies;
}

const DspComplement& BoardFamily::dsps_for(uint16_t code) const
{
    for (const DspComplement& d : dsps)
        if (d.codes.empty() || std::find(d.codes.begin(), d.codes.end(), code) != d.codes.end())
            return d;
    return kNoDsps;
}

bool carries_module_cpld(uint16_t code)
{
    return code == 341;
}

std::span<const FpgaRegister> BoardFamily::fpga_for(uint16_t code) const
{
    for (const FpgaComplement& f : fpga)
        if (f.codes.empty() || std::find(f.codes.begin(), f.codes.end(), code) != f.codes.end())
            return f.registers;
    return {};
}

const SwitchComplement& BoardFamily::switch_for(uint16_t code) const
{
    for (const SwitchComplement& s : switches)
        if (s.codes.empty() || std::find(s.codes.begin(), s.codes.end(), code) != s.codes.end())
            return s;
    return kNoSwitch;
}

bool BoardFamily::has_ethernet(uint16_t code) const
{
    return std::find(ethernet.begin(), ethernet.end(), code) != ethernet.end();
}

const BoardFamily& family_for_code(uint16_t code)
{
    for (const BoardFamily& f : kFamilies)
        if (std::find(f.codes.begin(), f.codes.end(), code) != f.codes.end())
            return f;
    return kFamilies[std::size(kFamilies) - 1];
}

} // namespace sim::boards
