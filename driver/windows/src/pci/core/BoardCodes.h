// The board-code table: one constant row per board code of the EEPROM, with
// everything the driver decides by the code. Driver code asks the row of a
// code; it never lists codes itself.
#pragma once

#include "core/Board.h"

// Bridge of the board.
enum
{
    BOARD_BRIDGE_905X = 0, // 9030, 9050 or 9052: voice by host-port words in the tick
    BOARD_BRIDGE_9054 = 1, // voice by scatter-gather DMA
};

// The usage modes in which identification serves a code.
enum
{
    BOARD_SERVED_NEVER = 0,     // a known code that identification does not serve
    BOARD_SERVED_ALWAYS = 1,    // in every usage mode, with the row's family
    BOARD_SERVED_NOT_MODE1 = 2, // in every usage mode but 1
    // Usage mode 0 with the row's family, usage mode 1 as a host-port board of
    // usage mode 1 (BOARD_FAMILY_USAGE1), no other mode: the codes that take
    // a usage mode (HwSetUsageMode).
    BOARD_SERVED_MODES_0_1 = 3,
};

// How identification sets BOARD.usMaxChlOnBoard from the row's wCapacity.
enum
{
    BOARD_CAP_NONE = 0,             // left as it is
    BOARD_CAP_FIXED = 1,            // wCapacity
    BOARD_CAP_KEEP_AT_LEAST = 2,    // kept, raised to wCapacity
    BOARD_CAP_CHANNELS_AT_LEAST = 3 // BOARD.wMaxBCh, raised to wCapacity
};

// Layout of the configuration record (BConfigLayout). A board identified in
// usage mode 1 reads the usage-mode-1 record whatever its row says.
enum
{
    CFG_LAYOUT_B = 0,      // B_CFG
    CFG_LAYOUT_TB = 1,     // TB_CFG
    CFG_LAYOUT_284 = 2,    // the code-284 record
    CFG_LAYOUT_USAGE1 = 3, // the usage-mode-1 record
};

// Channel types of the TB_CFG entries (TBChReadConfig).
enum
{
    TB_CHTYPES_MAP = 0,      // two bits per channel of BOARD.dwChTypeMap (16 channels)
    TB_CHTYPES_RECORDER = 1, // every channel records
    TB_CHTYPES_EM_FXO = 2,   // four E&M channels, then FXO
};

// Host-port layouts (hw/HostPort). Where the row has BOARD_F_WINDOW_LAYOUT,
// a 256-byte register window has the small layout instead of the standard.
enum
{
    HPI_LAYOUT_NONE = 0,
    HPI_LAYOUT_STD = 1,
    HPI_LAYOUT_SMALL = 2,
    HPI_LAYOUT_283 = 3,
    HPI_LAYOUT_284 = 4,
    HPI_LAYOUT_RSERIES = 5,
    HPI_LAYOUT_VESXTK = 6,
    HPI_LAYOUT_COUNT = 7
};

// "812" switch layouts (hw/Switch812), small by the same rule.
enum
{
    SW812_LAYOUT_NONE = 0,
    SW812_LAYOUT_STD = 1,
    SW812_LAYOUT_SMALL = 2,
    SW812_LAYOUT_284 = 3,
    SW812_LAYOUT_VESXTK = 4,
    SW812_LAYOUT_COUNT = 5
};

// How span set-up gives each span its signalling and voice DSPs, and which
// of its paths the board takes (SpanSetupPath).
enum
{
    SPAN_ASSIGN_DEFAULT = 0, // the general defaults, no voice DSP
    SPAN_ASSIGN_VOX_2J,      // voice DSP 2j; the LAPD word always 0x15EE
    SPAN_ASSIGN_VOX_J,       // voice DSP j; the LAPD word by span parity
    SPAN_ASSIGN_16E1,        // voice DSP j
    SPAN_ASSIGN_VOX_PAIRS,   // voice DSP j + (j / 8) x 2
    SPAN_ASSIGN_SPAN_MAP,    // voice DSP by the PCM-to-span map; links only in work modes 0, 2, 7
    SPAN_ASSIGN_TABLE_B,     // work mode 1: two voice DSPs from table B, HDLC on DSP 0
    SPAN_ASSIGN_TABLE_C,     // work mode 1: two voice DSPs from table C, HDLC on the span's DSP
    SPAN_ASSIGN_TABLE_J4,    // work mode 1: two voice DSPs j + 4 on, HDLC on the span's DSP
    SPAN_ASSIGN_SHARED_4,    // work mode 0: a new signalling DSP every four spans of a kind, or none
    SPAN_ASSIGN_VL30,        // one shared signalling DSP per kind on descriptors 8 and 9
    SPAN_ASSIGN_TRUNK,       // signalling DSPs 0 to 3, new at the first and fifth span; IP spans
    SPAN_ASSIGN_WIDE,        // the wide board's path: descriptors 0 to 9 in work mode 0 only
    SPAN_ASSIGN_32E,         // the 32e path: descriptors 0 to 3 in work modes 0 and 7
    SPAN_ASSIGN_32E_C,       // the 32e path, voice DSPs from table C outside work modes 0 and 7
    SPAN_ASSIGN_MODULE,      // the module board's path
    SPAN_ASSIGN_COUNT
};

// The span DMA buffers by work mode (SpanDmaSizes).
enum
{
    SPAN_DMA_NONE = 0,
    SPAN_DMA_TRUNK,  // HDLC, play and record; play and record; HDLC; play, record and IP
    SPAN_DMA_32E,    // as the trunk boards, without IP and with the large record buffer in work mode 2
    SPAN_DMA_PAIRS,  // work mode 1 HDLC, play and small record; work mode 3 HDLC
    SPAN_DMA_HDLC,   // the HDLC buffer in every work mode
    SPAN_DMA_MODULE, // play and record in every work mode
};

// How span set-up chooses the span that clocks the board.
enum
{
    SPAN_CLK_NONE = 0,
    SPAN_CLK_FIRST,        // the first span free to clock it
    SPAN_CLK_FIRST_MAPPED, // the same, given through the PCM-to-span map
    SPAN_CLK_GROUPS,       // per framer chip of four spans
    SPAN_CLK_FIXED,        // no span: reference 15
};

// How channel initialisation places a board's channels on its DSPs and which
// table gives their DSP word addresses (InitBCh).
enum
{
    CH_INIT_HPI = 0,    // selection kept; host-port digital addresses
    CH_INIT_HPI_15,     // 15 channels a DSP from DSP 0, the third DSP on at 8; digital addresses
    CH_INIT_HPI_16,     // 15 channels a DSP from DSP 0, the sixth DSP on at 8; digital addresses
    CH_INIT_HPI_16_FAX, // as CH_INIT_HPI_16; the fax channels 4 a DSP after the voice DSPs
    CH_INIT_SHV,        // as CH_INIT_HPI; the analog ports 30 a DSP
    CH_INIT_284,        // 4 channels a DSP in two banks; the code-284 addresses and IP streams
    CH_INIT_RSERIES,    // 16 channels a DSP; the R-series addresses
    CH_INIT_VESXTK,     // 8 channels a DSP, the fax channels 4 a DSP; the VESXTK addresses
    CH_INIT_5502,       // the span's voice DSP; timeslot command sections, IP channels
    CH_INIT_5502_PAIRS, // the span's two voice DSPs by timeslot half; monitoring words
    CH_INIT_MODULE,     // the span's voice DSP; timeslot command sections in every work mode
    CH_INIT_MONITOR,    // selection kept; the fixed monitoring words
    CH_INIT_COUNT
};

// The DSP select of each signalling-resource DSP (InitSsxDspPara), outside
// work mode 4, where it is the descriptor's index.
enum
{
    SSX_SEL_INDEX = 0, // the descriptor's index
    SSX_SEL_16E1,      // index + 16
    SSX_SEL_TRUNK,     // by work mode: the index (0, 7), 0 (1), past the voice DSPs (2)
    SSX_SEL_PAIRS,     // index + 8, and 8 more for every two
};

// The on-board time-slot layout that the CT-interface switch gets at
// bring-up (hw/TsiLayout), by the routine that writes it.
enum
{
    TSI_LAYOUT_NONE = 0,  // no layout
    TSI_LAYOUT_TFEGTK,    // stream_loclink_TFEGTK in work mode 0, else the standard layout of four groups
    TSI_LAYOUT_STD_G4,    // the standard span layout (stream_loclink), four span groups
    TSI_LAYOUT_STD_G2,    // two span groups
    TSI_LAYOUT_STD_G1,    // one span group
    TSI_LAYOUT_STD_DSP8,  // the standard layout with DSP streams from 8 by span (every work mode)
    TSI_LAYOUT_295,       // stream_loclink_295
    TSI_LAYOUT_300,       // stream_loclink_300, work mode 0
    TSI_LAYOUT_300_NOVOX, // stream_loclink_300 without voice, every work mode
    TSI_LAYOUT_321,       // stream_loclink_321, spans in pairs
    TSI_LAYOUT_321_QUADS, // stream_loclink_321, spans in quads, work mode 0
    TSI_LAYOUT_HGSXTK,    // stream_loclink_HGSXTK
    TSI_LAYOUT_HGSXTK_S,  // stream_loclink_HGSXTK_S
    TSI_LAYOUT_VFSXTW_E1, // stream_loclink_VFSXTW_E1, or its work-mode-7 form
    TSI_LAYOUT_VFSXTW_R,  // stream_loclink_VFSXTW_R
    TSI_LAYOUT_352,       // stream_loclink_352
    TSI_LAYOUT_MODULE,    // stream_loclink_module (the module board's own bring-up runs it)
    TSI_LAYOUT_COUNT
};

// The pass that the 9054 tick runs for the board (ucTickPass).
enum
{
    TICK_PASS_NONE = 0, // no pass of its own
    TICK_PASS_TRUNK,    // by work mode: the span voice pass, the link handlers or the monitoring capture
    TICK_PASS_MONITOR,  // the monitoring capture of every span
    TICK_PASS_PAIRS,    // two voice DSPs a span: monitoring capture, or monitor-record rings and HDLC capture
    TICK_PASS_ISDN,     // the ISDN link handlers and the DSP5502 SS7 link handler
    TICK_PASS_120E,     // the 120e tick, handed the whole tick
};

// The span LEDs of the 9054 tick (ucTickLed).
enum
{
    TICK_LED_NONE = 0,
    TICK_LED_REG_G0,     // group 0 to board register 0x26
    TICK_LED_REG_G01,    // groups 0 and 1 to board registers 0x26 and 0x2A
    TICK_LED_CPLD_G0,    // group 0 through CPLD select 32
    TICK_LED_CPLD_G01,   // groups 0 and 1 through CPLD selects 32 and 48
    TICK_LED_CPLD_BYTE,  // groups 0 and 1 folded into one light byte through CPLD select 32
    TICK_LED_CPLD_G0123, // groups 0 to 3 through CPLD selects 32, 48, 144 and 160, both colours
    TICK_LED_BLINK_1A,   // a blink pattern on board register 0x1A
    TICK_LED_BLINK_20,   // a blink on board register 0x20
};

// Switch flags of a row (ucSwitchFlags).
#define SW_F_NO_BUS_LINK 0x01      // the plain bus-link commands do nothing
#define SW_F_NO_MIX_CMD 0x02       // the mixing bus-link commands and the mixer command do nothing
#define SW_F_MIX_ONLY 0x04         // the mixing bus-link commands set only the mixer
#define SW_F_STREAM_120E 0x08      // the 120e FPGA stream switch
#define SW_F_STREAM_32E 0x10       // the 32e FPGA stream switch
#define SW_F_812_SPAN1_REF4 0x20   // the 812 names span 1 as clock reference 4
#define SW_F_CTIF_MODULE_REG1 0x40 // CT-interface register 1 follows the module kind
#define SW_F_NO_LOCAL_LINK 0x80    // the bring-up writes no on-board layout after the CT-interface start-up

// What a board model can carry: its channels and the spans of its record.
typedef struct _BOARD_LIMITS
{
    USHORT wChannels;
    UCHAR ucSpans;
} BOARD_LIMITS;

// Flags of a row.
#define BOARD_F_WINDOW_LAYOUT 0x00000001    // identity byte, host port and switch follow the window size
#define BOARD_F_SPAN_MAP 0x00000002         // B_CFG carries a span-to-PCM map
#define BOARD_F_SPAN_MAP_TRACE 0x00000004   // the span-map trace ends its lines
#define BOARD_F_SPAN_CHANNELS 0x00000008    // span set-up places channels on the spans (IP channels)
#define BOARD_F_T1_UNPLACED 0x00000010      // span set-up places no channel on a T1 span
#define BOARD_F_STREAM_BLOCK 0x00000020     // the stream block and the code-284 record
#define BOARD_F_TB_GAIN 0x00000040          // TB_CFG's DSP gain value is read
#define BOARD_F_TB_IP 0x00000080            // TB_CFG's channels count the IP channels, not the fax channels
#define BOARD_F_ONE_ENTRY 0x00000100        // every channel reads the first TB_CFG entry (the module board)
#define BOARD_F_CFG_SIZES_ONLY 0x00000200   // only the sizing of B_CFG is read
#define BOARD_F_TICK_ACK_9050 0x00000400    // the tick is acknowledged by the 9050 routine only
#define BOARD_F_DMA_9050 0x00000800         // DMA behind a 9050 (the recorders 400 to 402)
#define BOARD_F_DMA_CLEAR_IN_ISR 0x00001000 // the 9054 interrupt routine clears the DMA interrupt
#define BOARD_F_CPLD_VERSION 0x00002000     // identification logs the CPLD version byte
#define BOARD_F_MODULE_MAP 0x00004000       // identification reads the module map from the CPLD
#define BOARD_F_DSP_WINDOW 0x00008000       // the DSP5502s are reached through the paged DSP window
#define BOARD_F_FFT_WORD_ONLY 0x00010000    // the FFT mode is one DSP word, without its two neighbours
#define BOARD_F_NO_MIXER 0x00020000         // the channels have no mixer words
#define BOARD_F_CTRL_BIT 0x00040000         // the control-bit word is kept whatever the board class
#define BOARD_F_CT_INTERFACE 0x00080000 // the CT-interface switch at the second layout (index +2, data +50)
// As the device's own code: span 0 alone signals on select 4, every span on
// block 0, and the framer data ports lie two apart.
#define BOARD_F_DEV_SIG_BLOCK0 0x00100000
// As the device's own code: the framer ports keep their standard offsets in
// a 256-byte register window.
#define BOARD_F_DEV_FRAMER_STD 0x00200000
// The line scan loads the hook states from the 16-bit hook status register.
#define BOARD_F_HOOK_REG 0x00400000
// The tone and DTMF parameter commands are consumed without effect.
#define BOARD_F_NO_TONE_CMDS 0x00800000
// The 9054 tick serves the module's lines (line monitor, ring cadence) in
// place of the span status poll.
#define BOARD_F_TICK_LINES 0x01000000
// The 9054 tick reads the capture rings by host reads, fetches whole record
// rings only, and re-arms at once in work mode 3.
#define BOARD_F_TICK_HOST_CAPTURE 0x02000000
// The SS7 link parameter command takes the host-port routine although the
// board carries DSP5502s.
#define BOARD_F_SS7_PARA_HOST_PORT 0x04000000
// The play commands are consumed without effect.
#define BOARD_F_NO_PLAY_CMDS 0x08000000
// The user-tone and tone-analysis commands are consumed without effect (with
// BOARD_F_NO_TONE_CMDS, or on its own).
#define BOARD_F_NO_USER_TONE 0x10000000
// The barge-in and energy-detection commands are consumed without effect.
#define BOARD_F_NO_ENERGY_CMDS 0x20000000
// The SS1 commands (R2 send and stop, R2 receive mode, CAS send) are consumed
// without effect.
#define BOARD_F_NO_SS1_CMDS 0x40000000
// The channel's tone detector word shows a tone in bit 15, not bit 6.
#define BOARD_F_R2_TONE_BIT15 0x80000000

typedef struct _BOARD_CODE_ROW
{
    USHORT wCode;
    UCHAR ucFamily;         // BOARD_FAMILY_* of the operation table (usage mode 0)
    UCHAR ucServed;         // BOARD_SERVED_*
    UCHAR ucBridge;         // BOARD_BRIDGE_*
    UCHAR ucBoardCaps;      // BOARD.ucBoardCaps (usage mode 0)
    UCHAR ucIdentityOffset; // board-window byte of BOARD.ucCertificate; 0: none read
    UCHAR ucCapacityRule;   // BOARD_CAP_*
    USHORT wCapacity;
    UCHAR ucAdjustLen;   // BOARD.ucAdjustParamLenOfChl
    UCHAR ucResDspNum;   // BOARD.ucResDspNum
    UCHAR ucTickAckReg;  // board register whose read acknowledges the tick; 0: none
    UCHAR ucTickReg;     // board register that turns the tick on and off
    UCHAR ucTickOn;      // the value that turns it on after DMA; 0: DMA does not re-arm it
    UCHAR ucCfgLayout;   // CFG_LAYOUT_*
    UCHAR ucTbChTypes;   // TB_CHTYPES_*
    UCHAR ucHpiLayout;   // HPI_LAYOUT_*
    UCHAR uc812Layout;   // SW812_LAYOUT_*
    BOARD_LIMITS Limits; // channels 0: the configuration of no board model
    USHORT wUsage1Code;  // BOARD.wBoardMode in usage mode 1; 0: the code itself
    ULONG dwFlags;       // BOARD_F_*
    UCHAR ucSpanAssign;  // SPAN_ASSIGN_*
    UCHAR ucSpanDma;     // SPAN_DMA_*
    UCHAR ucSpanClk;     // SPAN_CLK_*
    UCHAR ucChInit;      // CH_INIT_*
    UCHAR ucSsxSel;      // SSX_SEL_*
    UCHAR ucTsiLayout;   // TSI_LAYOUT_*
    UCHAR ucSwitchFlags; // SW_F_*
    UCHAR ucTickPass;    // TICK_PASS_*
    UCHAR ucTickLed;     // TICK_LED_*
} BOARD_CODE_ROW;

// The row of a board code. A code the driver does not know has the blank
// row: no family, never served, no layout, no limits, no flag.
const BOARD_CODE_ROW* BoardCodeRow(ULONG code);

// Whether the row of the code has every one of the flags.
BOOLEAN BoardCodeHas(ULONG code, ULONG flags);

// Whether the boards of an operation-table family (BOARD_FAMILY_*) carry
// DSP5502s.
inline BOOLEAN BoardFamilyIsDsp5502(ULONG family)
{
    return family == BOARD_FAMILY_DSP5502 || family == BOARD_FAMILY_DSP5502_VL30 ||
           family == BOARD_FAMILY_16E1_TS || family == BOARD_FAMILY_16E1_CH;
}

// Whether the code takes a usage mode (HwSetUsageMode); the others work in
// usage mode 0.
inline BOOLEAN BoardTakesUsageMode(ULONG code)
{
    return BoardCodeRow(code)->ucServed == BOARD_SERVED_MODES_0_1;
}

// A 256-byte register window: on a row with BOARD_F_WINDOW_LAYOUT the
// identity byte, the host port and the switch have their small layout.
inline BOOLEAN BoardWindowSmall(PBOARD pB)
{
    return pB->pdwRegSize != nullptr && *pB->pdwRegSize == 256;
}
inline BOOLEAN BoardLayoutSmall(PBOARD pB, const BOARD_CODE_ROW* pRow)
{
    return (pRow->dwFlags & BOARD_F_WINDOW_LAYOUT) != 0 && BoardWindowSmall(pB);
}

// The board's watchdog output register, the same on every board (1 on, 0 off).
#define BOARD_REG_WATCHDOG 0x34

// The board register that the 9054 interrupt routine turns the tick off with.
#define BOARD_TICK_REG_9054 0x28
UCHAR BoardTickReg9054(ULONG code);

// The most channels of any board model.
#define CFG_MAX_CHANNELS 992
