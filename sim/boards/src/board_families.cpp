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

constexpr BoardFamily kFamilies[] = {
    {"host-port digital", kHostPortDigital, PlxChip::Plx9030, false, Local(0x20), kDsp5502Window},
    {"host-port analog", kHostPortAnalog, PlxChip::Plx9030, false, Local(0x20), kDsp5502Window},
    {"16E1", k16E1, PlxChip::Plx9030, false, Local(0x02), kDsp5502Window},
    {"VESXTK", kVesxtk, PlxChip::Plx9030, false, Local(0x11), kDsp5502Window},
    {"analog recorders", kRecorders, PlxChip::Plx9050, false, Local(0x20), kDsp5502Window},
    {"recorders with DMA", kDmaRecorders, PlxChip::Plx9050, true, Local(0x20, 0x40), kDsp5502Window},
    {"120e", k120e, PlxChip::Plx9054, false, Local(0x20), k120eWindow},
    {"DSP5502", kDsp5502, PlxChip::Plx9054, false, Local(0x20), kDsp5502Window},
    {"any other code", {}, PlxChip::Plx9054, false, Local(0x20), kDsp5502Window},
};

} // namespace

std::span<const BoardFamily> board_families()
{
    return kFamilies;
}

const BoardFamily& family_for_code(uint16_t code)
{
    for (const BoardFamily& f : kFamilies)
        if (std::find(f.codes.begin(), f.codes.end(), code) != f.codes.end())
            return f;
    return kFamilies[std::size(kFamilies) - 1];
}

} // namespace sim::boards
