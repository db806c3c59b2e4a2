// The board-code table.
#include "core/BoardCodes.h"

namespace
{

// Column values, short so that a row fits a line.
constexpr UCHAR F5502 = BOARD_FAMILY_DSP5502, FVL30 = BOARD_FAMILY_DSP5502_VL30, FTS = BOARD_FAMILY_16E1_TS,
                FCH = BOARD_FAMILY_16E1_CH, FHPI = BOARD_FAMILY_HPI_DIGITAL, FR = BOARD_FAMILY_RSERIES,
                FV = BOARD_FAMILY_VESXTK, FNONE = BOARD_FAMILY_NONE;
constexpr UCHAR ALL = BOARD_SERVED_ALWAYS, NOT1 = BOARD_SERVED_NOT_MODE1, M01 = BOARD_SERVED_MODES_0_1,
                NEVER = BOARD_SERVED_NEVER;
constexpr UCHAR B5X = BOARD_BRIDGE_905X, B54 = BOARD_BRIDGE_9054;
constexpr UCHAR CNONE = BOARD_CAP_NONE, FIX = BOARD_CAP_FIXED, KEEP = BOARD_CAP_KEEP_AT_LEAST,
                CHAN = BOARD_CAP_CHANNELS_AT_LEAST;
constexpr UCHAR CB = CFG_LAYOUT_B, CTB = CFG_LAYOUT_TB, C284 = CFG_LAYOUT_284;
constexpr UCHAR TMAP = TB_CHTYPES_MAP, TREC = TB_CHTYPES_RECORDER, TEM = TB_CHTYPES_EM_FXO;
constexpr UCHAR HNO = HPI_LAYOUT_NONE, HSTD = HPI_LAYOUT_STD, H283 = HPI_LAYOUT_283, H284 = HPI_LAYOUT_284,
                HR = HPI_LAYOUT_RSERIES, HV = HPI_LAYOUT_VESXTK;
constexpr UCHAR SNO = SW812_LAYOUT_NONE, SSTD = SW812_LAYOUT_STD, S284 = SW812_LAYOUT_284,
                SV = SW812_LAYOUT_VESXTK;

constexpr ULONG WIN = BOARD_F_WINDOW_LAYOUT, MAP = BOARD_F_SPAN_MAP, MAPNL = BOARD_F_SPAN_MAP_TRACE,
                SPAN = BOARD_F_SPAN_CHANNELS, T1NO = BOARD_F_T1_UNPLACED, STRM = BOARD_F_STREAM_BLOCK,
                GAIN = BOARD_F_TB_GAIN, TBIP = BOARD_F_TB_IP, ONE = BOARD_F_ONE_ENTRY,
                SIZES = BOARD_F_CFG_SIZES_ONLY, ACK50 = BOARD_F_TICK_ACK_9050, DMA50 = BOARD_F_DMA_9050,
                DMACLR = BOARD_F_DMA_CLEAR_IN_ISR, CPLDV = BOARD_F_CPLD_VERSION, MODMAP = BOARD_F_MODULE_MAP,
                DWIN = BOARD_F_DSP_WINDOW, FFT1 = BOARD_F_FFT_WORD_ONLY, NOMIX = BOARD_F_NO_MIXER,
                CBIT = BOARD_F_CTRL_BIT, CTIF = BOARD_F_CT_INTERFACE, BLK0 = BOARD_F_DEV_SIG_BLOCK0,
                FSTD = BOARD_F_DEV_FRAMER_STD, HOOK = BOARD_F_HOOK_REG, NOTONE = BOARD_F_NO_TONE_CMDS,
                NOPLAY = BOARD_F_NO_PLAY_CMDS, NOUT = BOARD_F_NO_USER_TONE, NOEN = BOARD_F_NO_ENERGY_CMDS;
constexpr UCHAR ADEF = SPAN_ASSIGN_DEFAULT, A2J = SPAN_ASSIGN_VOX_2J, AJ = SPAN_ASSIGN_VOX_J,
                A16E1 = SPAN_ASSIGN_16E1, A280 = SPAN_ASSIGN_VOX_PAIRS, A289 = SPAN_ASSIGN_SPAN_MAP,
                A295 = SPAN_ASSIGN_TABLE_B, A323 = SPAN_ASSIGN_TABLE_C, A339 = SPAN_ASSIGN_TABLE_J4,
                A300 = SPAN_ASSIGN_SHARED_4, A325 = SPAN_ASSIGN_VL30, A32 = SPAN_ASSIGN_TRUNK,
                A352 = SPAN_ASSIGN_WIDE, A32E = SPAN_ASSIGN_32E, A326 = SPAN_ASSIGN_32E_C,
                AMOD = SPAN_ASSIGN_MODULE;
constexpr UCHAR DNO = SPAN_DMA_NONE, DTRK = SPAN_DMA_TRUNK, D32E = SPAN_DMA_32E, DPR = SPAN_DMA_PAIRS,
                DHDLC = SPAN_DMA_HDLC, DMOD = SPAN_DMA_MODULE;
constexpr UCHAR XIDX = SSX_SEL_INDEX, XTRK = SSX_SEL_TRUNK, X16E1 = SSX_SEL_16E1, XPR = SSX_SEL_PAIRS;
constexpr UCHAR IHPI = CH_INIT_HPI, I15 = CH_INIT_HPI_15, I16 = CH_INIT_HPI_16, I16F = CH_INIT_HPI_16_FAX,
                ISHV = CH_INIT_SHV, I284 = CH_INIT_284, IR = CH_INIT_RSERIES, IV = CH_INIT_VESXTK,
                I5502 = CH_INIT_5502, IPR = CH_INIT_5502_PAIRS, IMOD = CH_INIT_MODULE, IMON = CH_INIT_MONITOR;
constexpr UCHAR KNO = SPAN_CLK_NONE, KFST = SPAN_CLK_FIRST, KMAP = SPAN_CLK_FIRST_MAPPED,
                KGRP = SPAN_CLK_GROUPS, KFIX = SPAN_CLK_FIXED;

constexpr UCHAR TNO = TSI_LAYOUT_NONE, TTF = TSI_LAYOUT_TFEGTK, TG4 = TSI_LAYOUT_STD_G4,
                TG2 = TSI_LAYOUT_STD_G2, TG1 = TSI_LAYOUT_STD_G1, TD8 = TSI_LAYOUT_STD_DSP8,
                T295 = TSI_LAYOUT_295, T300 = TSI_LAYOUT_300, T306 = TSI_LAYOUT_300_NOVOX,
                T321 = TSI_LAYOUT_321, T322 = TSI_LAYOUT_321_QUADS, T323 = TSI_LAYOUT_HGSXTK,
                T326 = TSI_LAYOUT_HGSXTK_S, T337 = TSI_LAYOUT_VFSXTW_E1, T339 = TSI_LAYOUT_VFSXTW_R,
                T352 = TSI_LAYOUT_352, TMOD = TSI_LAYOUT_MODULE;
constexpr UCHAR XLNK = SW_F_NO_BUS_LINK, XMIX = SW_F_NO_MIX_CMD, MIXO = SW_F_MIX_ONLY,
                S120 = SW_F_STREAM_120E, S32E = SW_F_STREAM_32E, REF4 = SW_F_812_SPAN1_REF4,
                MREG1 = SW_F_CTIF_MODULE_REG1, NOLL = SW_F_NO_LOCAL_LINK;
constexpr ULONG LINES = BOARD_F_TICK_LINES, HOSTC = BOARD_F_TICK_HOST_CAPTURE,
                PARAH = BOARD_F_SS7_PARA_HOST_PORT, NOSS1 = BOARD_F_NO_SS1_CMDS,
                R2B15 = BOARD_F_R2_TONE_BIT15;
constexpr UCHAR PNO = TICK_PASS_NONE, PTRK = TICK_PASS_TRUNK, PMON = TICK_PASS_MONITOR, PPR = TICK_PASS_PAIRS,
                PISDN = TICK_PASS_ISDN, P120 = TICK_PASS_120E;
constexpr UCHAR LNO = TICK_LED_NONE, LR0 = TICK_LED_REG_G0, LR01 = TICK_LED_REG_G01, LC0 = TICK_LED_CPLD_G0,
                LC01 = TICK_LED_CPLD_G01, LCB = TICK_LED_CPLD_BYTE, LC4 = TICK_LED_CPLD_G0123,
                LB1A = TICK_LED_BLINK_1A, LB20 = TICK_LED_BLINK_20;

// The columns in the order of BOARD_CODE_ROW: code, family, served, bridge,
// class, identity byte, capacity rule and capacity, adjust words, resource
// DSPs, tick acknowledge, tick register, tick on, configuration layout, TB
// channel types, host-port layout, 812 layout, limits, code in usage mode 1,
// flags, span DSP assignment, span DMA buffers, clock reference, channel
// initialisation, the signalling-resource DSP select, the on-board time-slot
// layout, the switch flags, and the pass and LEDs of the 9054 tick, where
// they are not the first of their kind.
// clang-format off
constexpr BOARD_CODE_ROW kRows[] = {
// Host-port digital boards.
    {15,  FHPI,  M01,   B5X, 0x41, 18, FIX,   60,  48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {60, 2},   0,  WIN | BLK0 | FFT1 | R2B15, A2J, DNO, KNO, I15, XIDX, TNO, REF4},
    {16,  FHPI,  M01,   B5X, 0x41, 18, FIX,   120, 48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {120, 4},  0,  WIN | FFT1 | R2B15, AJ, DNO, KNO, I16},
    {273, FHPI,  M01,   B5X, 0x41, 18, FIX,   60,  48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {60, 2},   0,  FSTD, ADEF, DNO, KNO, I16F},
    {274, FHPI,  M01,   B5X, 0x41, 18, FIX,   30,  48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {30, 1},   0,  FSTD, ADEF, DNO, KNO, I16F},
    {275, FHPI,  ALL,   B5X, 0x41, 18, FIX,   120, 48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {120, 4},  0,  WIN, ADEF, DNO, KNO, I16},
    {276, FHPI,  M01,   B5X, 0x41, 18, FIX,   120, 48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {120, 4},  0,  WIN, ADEF, DNO, KNO, I16},
    {277, FHPI,  M01,   B5X, 0x41, 18, FIX,   60,  48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {60, 2},   0,  FSTD, ADEF, DNO, KNO, I16F},
    {303, FHPI,  M01,   B5X, 0x41, 18, FIX,   120, 48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {120, 4},  16,  WIN | FFT1, AJ, DNO, KNO, I16},
    {304, FHPI,  M01,   B5X, 0x41, 18, FIX,   60,  48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {60, 2},   15,  WIN | FFT1, A2J, DNO, KNO, I15},
// Shv analog boards and the 32-channel board.
    {282, FHPI,  ALL,   B5X, 170,  18, FIX,   240, 48,  0, 0x20, 0,    0,  CB,   TMAP, HSTD, SSTD, {240, 0},  0,  SIZES | FSTD, ADEF, DNO, KNO, ISHV},
    {283, FHPI,  ALL,   B5X, 170,  18, FIX,   240, 48,  0, 0x20, 0,    0,  CB,   TMAP, H283, SSTD, {240, 0},  0,  SIZES | FSTD, ADEF, DNO, KNO, ISHV},
    {284, FHPI,  ALL,   B5X, 171,  40, FIX,   32,  48,  0, 0x20, 0,    0,  C284, TMAP, H284, S284, {32, 0},   0,  STRM | CBIT, ADEF, DNO, KNO, I284},
// 16E1 boards: command sections by channel (278) and by timeslot (279).
    {278, FCH,   ALL,   B5X, 0x41, 20, FIX,   240, 127, 2, 0x02, 0,    0,  CB,   TMAP, HNO,  SNO,  {240, 8},  0,  SPAN | DWIN | NOSS1, A16E1, DNO, KGRP, I5502, X16E1, TNO, 0, PNO, LB20},
    {279, FTS,   ALL,   B5X, 0x41, 20, FIX,   480, 127, 4, 0x02, 0,    0,  CB,   TMAP, HNO,  SNO,  {480, 16}, 0,  SPAN | DWIN | NOSS1, A16E1, DNO, KGRP, I5502, X16E1, TNO, 0, PNO, LB20},
// Analog recorders (R-series; two DSPs of 16 channels).
    {293, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0,    0,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
    {294, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0,    0,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
    {297, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0,    0,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
    {400, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0x40, 1,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50 | DMA50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
    {401, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0x40, 1,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50 | DMA50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
    {402, FR,    ALL,   B5X, 2,    0,  FIX,   32,  0,   0, 0x20, 0x40, 1,  CTB,  TREC, HR,   SNO,  {32, 0},   0,  GAIN | ACK50 | DMA50, ADEF, DNO, KNO, IR, XIDX, TNO, MIXO},
// VESXTK boards.
    {320, FV,    ALL,   B5X, 8,    0,  FIX,   16,  64,  0, 0x11, 0,    0,  CTB,  TMAP, HV,   SV,   {16, 0},   0,  TBIP | MODMAP | FFT1 | HOOK, ADEF, DNO, KNO, IV},
    {368, FV,    ALL,   B5X, 8,    0,  FIX,   8,   64,  0, 0x11, 0,    0,  CTB,  TEM,  HV,   SV,   {8, 0},    0,  FFT1, ADEF, DNO, KNO, IV},
// DSP5502 boards of the 9054 bridge with a fixed layout; 341 is the module
// board (one span, whose timeslots 1 to 31 reach the voice DSP).
    {321, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | T1NO | CTIF, A32E, D32E, KMAP, I5502, XIDX, T321, 0, PTRK, LC0},
    {322, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | T1NO | CTIF, A32E, D32E, KMAP, I5502, XIDX, T322, 0, PTRK, LNO},
    {323, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {496, 16}, 0,  CTIF | NOTONE | PARAH | NOPLAY, A323, DPR, KFST, IPR, XIDX, T323, XLNK | XMIX, PPR, LC01},
    {326, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {496, 16}, 0,  SPAN | T1NO | CTIF | PARAH | NOPLAY | NOUT, A326, D32E, KFST, I5502, XIDX, T326, 0, PTRK, LCB},
    {337, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | T1NO | CTIF, A32E, D32E, KMAP, I5502, XIDX, T337, 0, PTRK, LC0},
    {338, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | T1NO | CTIF, A32E, D32E, KMAP, I5502, XIDX, T322, 0, PTRK, LNO},
    {339, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | CTIF | NOTONE | PARAH | NOPLAY, A339, DPR, KFST, IPR, XIDX, T339, XLNK | XMIX, PPR, LC0},
    {341, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CTB,  TMAP, HNO,  SNO,  {31, 0},   0,  TBIP | ONE | CTIF | LINES | PARAH, AMOD, DMOD, KFIX, IMOD, XIDX, TMOD, MREG1, PTRK, LNO},
    {352, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {992, 32}, 0,  MAP | MAPNL | NOMIX | CTIF | NOTONE | NOPLAY | NOEN | NOSS1, A352, DNO, KMAP, IHPI, XIDX, T352, XLNK | XMIX, PISDN, LC4},
    {384, F5502, ALL,   B54, 0x41, 18, CNONE, 0,   63,  4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | T1NO | DMACLR | CTIF | HOSTC, A32E, D32E, KMAP, I5502, XIDX, TNO, S32E | XLNK, PTRK, LC0},
// The 120e board: CAS through the XRT86VL30.
    {325, FVL30, ALL,   B54, 0x41, 20, KEEP,  120, 63,  2, 0,    0x08, 15, CB,   TMAP, HNO,  SNO,  {120, 4},  0,  SPAN, A325, DTRK, KNO, I5502, XIDX, TNO, S120 | XLNK, P120, LNO},
// DSP5502 boards of the 9054 bridge whose capacity follows the channel
// count, and those with a fixed capacity.
    {32,  F5502, NOT1,  B54, 0x41, 18, CHAN,  240, 63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {240, 8},  0,  MAP | SPAN | CTIF, A32, DTRK, KMAP, I5502, XTRK, TTF, 0, PTRK, LR0},
    {295, F5502, NOT1,  B54, 0x41, 18, CHAN,  0,   63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {496, 16}, 0,  CTIF | NOTONE | PARAH | NOPLAY, A295, DPR, KFST, IPR, XIDX, T295, XLNK | XMIX, PPR, LR01},
    {300, F5502, NOT1,  B54, 0x41, 18, CHAN,  0,   63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {496, 16}, 0,  SPAN | CTIF, A300, DTRK, KFST, I5502, XIDX, T300, 0, PTRK, LR01},
    {306, F5502, NOT1,  B54, 0x41, 18, CHAN,  0,   63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {496, 16}, 0,  SPAN | NOMIX | CTIF | NOTONE | NOPLAY, A300, DNO, KFST, I5502, XIDX, T306, XMIX, PISDN, LR01},
    {307, F5502, NOT1,  B54, 0x41, 18, CHAN,  0,   63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {248, 8},  0,  MAP | SPAN | NOMIX | CTIF | NOTONE | NOPLAY, A32, DNO, KMAP, I5502, XIDX, TG4, XMIX, PISDN, LR0},
    {310, F5502, NOT1,  B54, 0x41, 18, CHAN,  60,  63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {60, 2},   0,  MAP | SPAN | CTIF, A32, DTRK, KMAP, I5502, XTRK, TG1, 0, PTRK, LR0},
    {289, F5502, NOT1,  B54, 0x41, 18, FIX,   8,   127, 4, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {8, 8},    0,  MAP | NOMIX | CTIF | PARAH, A289, DHDLC, KFST, IMON, XIDX, TD8, 0, PMON, LR0},
    {280, F5502, NOT1,  B54, 0x41, 18, FIX,   480, 127, 4, 0,    0x28, 0,  CB,   TMAP, HNO,  SNO,  {480, 16}, 0,  SPAN | CPLDV | CTIF, A280, DTRK, KFST, I5502, XPR, TNO, NOLL, PNO, LB1A},
    {290, F5502, NOT1,  B54, 0x41, 18, FIX,   120, 63,  0, 0,    0x28, 15, CB,   TMAP, HNO,  SNO,  {120, 4},  0,  MAP | SPAN | CPLDV | CTIF, A32, DTRK, KMAP, I5502, XTRK, TG2, 0, PTRK, LR0},
// The eight-framer board with CPLD ports, which identification does not serve.
    {369, FNONE, NEVER, B54, 0,    0,  CNONE, 0,   0,   0, 0,    0x28, 0,  CB,   TMAP, HNO,  SNO,  {0, 0},    0,  DMACLR, ADEF, DNO, KNO, IHPI},
};
// clang-format on

constexpr ULONG kRowCount = sizeof(kRows) / sizeof(kRows[0]);

constexpr BOARD_CODE_ROW kBlankRow = {};
static_assert(kBlankRow.ucServed == BOARD_SERVED_NEVER && kBlankRow.ucBridge == BOARD_BRIDGE_905X &&
                  kBlankRow.ucCfgLayout == CFG_LAYOUT_B && kBlankRow.ucTbChTypes == TB_CHTYPES_MAP,
              "the blank row decides nothing");

constexpr ULONG HighestCode()
{
    ULONG most = 0;
    for (const BOARD_CODE_ROW& r : kRows)
        most = r.wCode > most ? r.wCode : most;
    return most;
}

constexpr USHORT kNoRow = 0xFFFF;

// Row index by code, so that the interrupt side finds a row at once.
struct RowIndex
{
    USHORT wRow[HighestCode() + 1];
};

constexpr RowIndex BuildRowIndex()
{
    RowIndex index{};
    for (ULONG c = 0; c <= HighestCode(); ++c)
        index.wRow[c] = kNoRow;
    for (ULONG i = 0; i < kRowCount; ++i)
        index.wRow[kRows[i].wCode] = USHORT(i);
    return index;
}

constexpr RowIndex kIndex = BuildRowIndex();

constexpr BOOLEAN OneRowPerCode()
{
    for (ULONG i = 0; i < kRowCount; ++i)
        for (ULONG j = i + 1; j < kRowCount; ++j)
            if (kRows[i].wCode == kRows[j].wCode)
                return FALSE;
    return TRUE;
}
static_assert(OneRowPerCode(), "one row per board code");

constexpr USHORT MostChannels()
{
    USHORT most = 0;
    for (const BOARD_CODE_ROW& r : kRows)
        most = r.Limits.wChannels > most ? r.Limits.wChannels : most;
    return most;
}
static_assert(MostChannels() == CFG_MAX_CHANNELS, "CFG_MAX_CHANNELS is the most of any board");

} // namespace

const BOARD_CODE_ROW* BoardCodeRow(ULONG code)
{
    if (code > HighestCode() || kIndex.wRow[code] == kNoRow)
        return &kBlankRow;
    return &kRows[kIndex.wRow[code]];
}

BOOLEAN BoardCodeHas(ULONG code, ULONG flags)
{
    return (BoardCodeRow(code)->dwFlags & flags) == flags;
}

UCHAR BoardTickReg9054(ULONG code)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(code);
    return pRow->ucBridge == BOARD_BRIDGE_9054 ? pRow->ucTickReg : BOARD_TICK_REG_9054;
}
