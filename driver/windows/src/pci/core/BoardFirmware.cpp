// The firmware rows.
#include "core/BoardFirmware.h"

namespace
{

constexpr UCHAR PNO = FW_PLAN_NONE, PTRK = FW_PLAN_TRUNK, P32E = FW_PLAN_32E, P326 = FW_PLAN_326,
                P120 = FW_PLAN_120E, P289 = FW_PLAN_289, PSPY = FW_PLAN_SPY, P300 = FW_PLAN_300,
                PSIG = FW_PLAN_SIG, P280 = FW_PLAN_280;
constexpr UCHAR CNO = FW_DSPCTRL_WINDOW, CWIN = FW_DSPCTRL_WINDOW, C10 = FW_DSPCTRL_10, C32 = FW_DSPCTRL_32;
constexpr USHORT SPAN = FW_F_VOICE_BY_SPAN, NOSPAN = FW_F_NO_SPAN, FAX = FW_F_FAX, FAX16 = FW_F_FAX_16,
                 I54 = FW_F_ISDN_54, I76 = FW_F_ISDN_76, RCLOSE = FW_F_RSERIES_CLOSE, LINK = FW_F_LINK_SIG_TS;
// Slot sets: 0-3; 0-3 and 5-8; 0-1; 0.
constexpr USHORT S4 = 0x000F, S8 = 0x01EF, S2 = 0x0003, S1 = 0x0001;

// The columns in the order of FIRMWARE_ROW: code, plan, slots, CAS
// slots, 16E1 DSPs, own programs (even, odd), last DSP of them, DSP control
// register, flags.
// clang-format off
constexpr FIRMWARE_ROW kRows[] = {
// Host-port digital boards.
    {15,  PNO,  0,  S4, 0,       {0, 0},   0,  CWIN, SPAN},
    {16,  PNO,  0,  S8, 0,       {0, 0},   0,  CWIN, 0},
    {273, PNO,  0,  S4, 0,       {0, 0},   0,  C10,  NOSPAN | FAX | FAX16 | I54 | I76},
    {274, PNO,  0,  S2, 0,       {0, 0},   0,  C10,  NOSPAN | FAX | I54},
    {275, PNO,  0,  0,  0,       {0, 0},   0,  CWIN, 0},
    {276, PNO,  0,  S8, 0,       {0, 0},   0,  CWIN, 0},
    {277, PNO,  0,  S4, 0,       {0, 0},   0,  C10,  NOSPAN | FAX | FAX16 | I54 | I76},
    {303, PNO,  0,  S8, 0,       {0, 0},   0,  CWIN, 0},
    {304, PNO,  0,  S4, 0,       {0, 0},   0,  CWIN, 0},
// Shv analog boards and the 32-channel board.
    {282, PNO,  S8, 0,  0,       {0, 0},   0,  C10, 0},
    {283, PNO,  S8, 0,  0,       {0, 0},   0,  C10, 0},
    {284, PNO,  S8, 0,  0,       {0, 0},   0,  C32, 0},
// 16E1 boards.
    {278, PNO,  0,  0,  0x300FF, {0, 0},   0,  CNO,  LINK},
    {279, PNO,  0,  0,  0xFFFFF, {0, 0},   0,  CNO,  LINK},
// Analog recorders (R-series).
    {293, PNO,  S2, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
    {294, PNO,  S1, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
    {297, PNO,  S1, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
    {400, PNO,  S1, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
    {401, PNO,  S1, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
    {402, PNO,  S2, 0,  0,       {0, 0},   0,  CWIN, RCLOSE},
// VESXTK boards.
    {320, PNO,  S2, 0,  0,       {0, 0},   0,  CWIN, 0},
    {368, PNO,  S1, 0,  0,       {0, 0},   0,  CWIN, 0},
// DSP5502 boards of the 9054 bridge.
    {32,  PTRK, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {290, PTRK, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {310, PTRK, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {321, P32E, 0,  0,  0,       {39, 39}, 0,  CNO,  0},
    {322, P32E, 0,  0,  0,       {39, 39}, 0,  CNO,  0},
    {337, P32E, 0,  0,  0,       {39, 39}, 0,  CNO,  0},
    {338, P32E, 0,  0,  0,       {39, 39}, 0,  CNO,  0},
    {341, P32E, 0,  0,  0,       {39, 39}, 0,  CNO,  0},
    {384, P32E, 0,  0,  0,       {47, 47}, 0,  CNO,  0},
    {326, P326, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {325, P120, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {289, P289, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {295, PSPY, 0,  0,  0,       {32, 33}, 19, CNO,  0},
    {323, PSPY, 0,  0,  0,       {34, 35}, 19, CNO,  0},
    {339, PSPY, 0,  0,  0,       {34, 34}, 11, CNO,  0},
    {300, P300, 0,  0,  0,       {0, 0},   0,  CNO,  0},
    {306, PSIG, 0,  0,  0,       {0, 0},   3,  CNO,  0},
    {307, PSIG, 0,  0,  0,       {0, 0},   3,  CNO,  0},
    {352, PSIG, 0,  0,  0,       {0, 0},   9,  CNO,  0},
    {280, P280, 0,  0,  0,       {0, 0},   0,  CNO,  LINK},
};
// clang-format on

constexpr FIRMWARE_ROW kBlankRow = {};

} // namespace

const FIRMWARE_ROW* BoardFirmwareRow(ULONG code)
{
    for (const FIRMWARE_ROW& r : kRows)
        if (r.wCode == code)
            return &r;
    return &kBlankRow;
}
