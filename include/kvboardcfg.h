// The board configuration records that the board library hands to the driver
// with HwInitBoard, and the reply the driver writes back. Packed,
// little-endian, byte offsets from the start of each record.
//
// Board fields are named members. The channel entries carry some forty
// settings at irregular offsets; they are kept as byte arrays and read through
// the offset constants below, one set per entry layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Channel entries.

#define KV_CH_CFG_COMMON_BYTES 126 // the common entry of B_CFG
#define KV_CH_CFG_TB_BYTES 82      // one entry of TB_CFG and of the usage-mode-1 record
#define KV_CH_CFG_284_BYTES 115    // the entry of the code-284 record

// Room of the stop-digit members: 19 digits and the terminator.
#define KV_STOP_DIGITS_MAX 19

typedef struct _CH_CFG
{
    uint8_t b[KV_CH_CFG_COMMON_BYTES];
} CH_CFG;

typedef struct _TB_CH_CFG
{
    uint8_t b[KV_CH_CFG_TB_BYTES];
} TB_CH_CFG;

typedef struct _CH_CFG_284
{
    uint8_t b[KV_CH_CFG_284_BYTES];
} CH_CFG_284;

// Offsets inside the 82-byte entry.
enum
{
    TBCH_CTRL_BYTE = 0,
    TBCH_PLAY_FORMAT = 1,
    TBCH_PLAY_STOP_B = 2,
    TBCH_PLAY_STOP_A = 3,
    TBCH_REC_OPTION_HIGH = 4,
    TBCH_REC_FORMAT = 5,
    TBCH_REC_OPTION_LOW = 6,
    TBCH_CFG_BYTE4 = 7,
    TBCH_TONE_ON_MS = 8,   // u16
    TBCH_TONE_OFF_MS = 10, // u16
    TBCH_CFG_BYTE0 = 13,
    TBCH_DTMF_PARAM1 = 14,
    TBCH_DTMF_PARAM4 = 15,
    TBCH_TA_WORD5 = 16, // u16
    TBCH_TA_WORD6 = 18, // u16
    TBCH_LINE_RELAY = 22,
    TBCH_CFG_BYTE2 = 23, // also: a recording channel with it nonzero is not scanned
    TBCH_CFG_BYTE3 = 24,
    TBCH_PLAY_STOP_LEN = 25,
    TBCH_PLAY_STOP_DIGITS = 26,
    TBCH_REC_STOP_LEN = 43,
    TBCH_REC_STOP_DIGITS = 44,
    TBCH_AUX_RELAY = 62,
    TBCH_CFG_BYTE1 = 63,
    TBCH_CFG_BYTE5 = 64,
    TBCH_CID_END_MS = 65, // u16, limited to 100..500 then / 8
    TBCH_BI_ENABLE = 67,
    TBCH_CFG_BYTE6 = 68, // flag A
    TBCH_LINE_BYTE0 = 69,
    TBCH_CFG_BYTE7 = 70, // flag B
    TBCH_TONE_BYTE = 71,
    TBCH_GAIN_BYTE = 72,
    TBCH_LINE_BYTES = 73, // 73..76
    TBCH_LINE_BYTE5 = 77,
    TBCH_LINE_BYTE6 = 78,
    TBCH_LINE_BYTE1 = 80,
    TBCH_LINE_WORD = 81, // u8 read into a u16
};

// Offsets inside the common entry.
enum
{
    CCH_TONE_ON_MS = 0,  // u16
    CCH_TONE_OFF_MS = 2, // u16
    CCH_DTMF_COUNTS = 4,
    CCH_CTRL_BYTE = 5,
    CCH_PLAY_FORMAT = 6,
    CCH_REC_FORMAT = 7,
    CCH_REC_OPTION_HIGH = 8,
    CCH_REC_OPTION_LOW = 9,
    CCH_TA_WORD5 = 10,  // u16
    CCH_TA_WORD6 = 12,  // u16
    CCH_CH_OPTION = 14, // u32: the barge-in minimum level
    CCH_PLAY_STOP_LEN = 18,
    CCH_PLAY_STOP_DIGITS = 19,
    CCH_REC_STOP_LEN = 36,
    CCH_REC_STOP_DIGITS = 37,
    CCH_TA_BLOCK = 54, // 8 bytes
    CCH_TA_BYTES = 62, // 5 bytes
    CCH_TA_WORDS = 67, // u16 x 4
    CCH_TA_DWORD1 = 75,
    CCH_TA_DWORD2 = 79,
    CCH_TIMING_DWORD = 83,
    CCH_PLAY_STOP_A = 91, // u32
    CCH_PLAY_STOP_B = 95, // u32
    CCH_DTMF_PARAM1 = 99,
    CCH_DTMF_PARAM4 = 103,
    CCH_TIMING_BYTE = 107,
    CCH_CFG_WORD = 108, // u16
    CCH_CFG_BYTE1 = 110,
    CCH_CFG_BYTE5 = 111,
    CCH_CFG_BYTE6 = 113, // flag A
    CCH_CFG_BYTE7 = 114, // flag B
    CCH_BI_ENABLE = 115,
    CCH_TONE_BYTE = 116,
    CCH_GAIN_BYTE = 117,
    CCH_CFG_BYTE3 = 118,
    CCH_LINK_FLAG = 119,    // the mixer commands may stop a running play
    CCH_8ET_PARAM0 = 120,   // u16
    CCH_SHV_INIT_WORD = 71, // u16 (the board 282/283 reader)
};

// Offsets inside the code-284 entry.
enum
{
    C284_TYPE = 0,
    C284_PLAY_STOP_B = 1, // u32
    C284_PLAY_STOP_A = 5, // u32
    C284_PLAY_STOP_LEN = 9,
    C284_DTMF_PARAM1 = 10,
    C284_PLAY_STOP_DIGITS = 14,
    C284_DTMF_PARAM4 = 31,
    C284_DTMF_COUNTS = 35,
    C284_CFG_BYTE6 = 36, // flag A
    C284_GAIN_BYTE = 37,
    C284_CFG_BYTE7 = 38, // flag B
    C284_TONE_BYTE = 39,
    C284_LINK_FLAG = 40,
    C284_TA_WORD5 = 41,    // u16
    C284_TONE_ON_MS = 43,  // u16
    C284_TONE_OFF_MS = 45, // u16
    C284_CTRL_BYTE = 47,
    C284_PLAY_FORMAT = 48,
    C284_REC_FORMAT = 49,
    C284_REC_STOP_DIGITS = 50,
    C284_REC_STOP_LEN = 67,
    C284_REC_OPTION_HIGH = 68,
    C284_REC_OPTION_LOW = 69,
    C284_TA_BLOCK = 70,  // 8 bytes
    C284_TA_BYTES = 78,  // 5 bytes
    C284_TA_WORDS = 83,  // u16 at 87, 89, 83, 85 give words 1..4
    C284_CH_OPTION = 91, // u32: the barge-in minimum level
    C284_BI_ENABLE = 95,
    C284_TA_WORD6 = 96, // u16
    C284_CFG_BYTE3 = 98,
    C284_TA_DWORD1 = 99,
    C284_TA_DWORD2 = 103,
    C284_CFG_BYTE5 = 107,
    C284_CFG_BYTE1 = 108,
    C284_CFG_WORD = 109, // u16
    C284_IP_DTMF = 111,
};

// ---------------------------------------------------------------------------
// Span entry of B_CFG.

typedef struct _PCM_CFG
{
    uint32_t dwLineFlags;     // 0
    uint8_t ucSsx;            // 4
    uint32_t nTs16AsCircuit;  // 5
    uint32_t dwReserved9;     // 9  copied, not used
    uint32_t dwReserved13;    // 13 copied, not used
    uint32_t nSs7SignalingTS; // 17
    uint32_t dwSs7TsMask;     // 21
    uint8_t ucUnused25;       // 25
    uint32_t dwDs21q50Opt1;   // 26
    uint32_t dwDs21q50Opt2;   // 30
    uint8_t ucLoopback;       // 34
    uint8_t ucUnused35[3];    // 35
    uint32_t dwFraming;       // 38
    uint32_t dwBaudRate;      // 42
    uint32_t dwCrcMode;       // 46
} PCM_CFG;

#define KV_MAX_PCM_CFG 32

// ---------------------------------------------------------------------------
// B_CFG: digital, 16E1, 282/283 and the 9054 families (1807 bytes).

typedef struct _B_CFG
{
    uint16_t wIpPlayBufSize;        // 0
    uint16_t wIpRecBufSize;         // 2
    uint16_t wIpChNum;              // 4
    uint8_t ucIpEnable;             // 6
    uint8_t ucQueueDepth;           // 7
    uint16_t wQueueUnit;            // 8
    uint16_t wPlayBufSize;          // 10
    uint16_t wRecBufSize;           // 12 (in usage mode 1 also the entry count)
    uint8_t ucUnused14;             // 14
    uint32_t bClockMaster;          // 15
    uint16_t wMaxBCh;               // 19
    uint8_t ucMaxPcm;               // 21
    uint8_t nMaxFaxChNum;           // 22
    uint32_t bRunAsSS7Spy;          // 23
    uint32_t bResetOnClose;         // 27
    uint8_t RecAgcTable[15];        // 31
    CH_CFG ChCfg;                   // 46
    PCM_CFG PcmCfg[KV_MAX_PCM_CFG]; // 172
    uint32_t dwDtmfMinLevel;        // 1772
    uint32_t dwWorkMode;            // 1776
    uint8_t ucDspStartMode;         // 1780
    uint8_t ucDspWinMode;           // 1781
    uint32_t dwHpiDspVariant;       // 1782
    uint16_t wUnused1786;           // 1786
    uint8_t ucHdcCtrlOpt;           // 1788
    uint32_t dwSpanType;            // 1789
    uint8_t ucVoxFormat;            // 1793
    uint8_t ucUnused1794;           // 1794
    uint32_t dwSpan2Pcm;            // 1795
    uint32_t bWatchDog;             // 1799
    uint32_t bEcImage;              // 1803
} B_CFG;

// The usage-mode-1 record: B_CFG board fields, with 82-byte entries from here.
#define KV_UM1_ENTRY_BASE 86

// ---------------------------------------------------------------------------
// TB_CFG: analog recorders, the VESXTK family and the module board. 86 bytes
// of board fields, then one 82-byte entry per configured channel.

typedef struct _TB_CFG
{
    uint8_t ucQueueDepth;     // 0
    uint16_t wQueueUnit;      // 1
    uint16_t wPlayBufSize;    // 3
    uint16_t wRecBufSize;     // 5
    uint8_t ucUnused7;        // 7
    uint32_t bClockMaster;    // 8
    uint16_t wChNum;          // 12 entries that follow
    uint32_t dwChOption;      // 14 every channel's barge-in minimum level
    uint32_t dwBiTimeLimit1;  // 18
    uint32_t dwBiTimeLimit2;  // 22
    uint8_t ucDtmfCounts;     // 26 low nibble on, high nibble off
    uint8_t TaBlock[8];       // 27
    uint8_t TaBytes[5];       // 35
    uint16_t wTaWord3;        // 40
    uint16_t wTaWord4;        // 42
    uint16_t wTaWord1;        // 44
    uint16_t wTaWord2;        // 46
    uint8_t ucRingCfg;        // 48
    uint8_t nMaxFaxChNum;     // 49
    uint8_t ucUnused50;       // 50
    uint8_t ucModuleDspParam; // 51
    uint8_t RecAgcTable[15];  // 52
    uint32_t dwDtmfMinLevel;  // 67
    uint8_t ucUnused71[5];    // 71
    uint32_t bFskEventPoll;   // 76
    uint8_t ucUnused80;       // 80
    uint16_t wMaxIpChNum;     // 81
    uint16_t wDspGainValue;   // 83
    uint8_t ucDspStartMode;   // 85
} TB_CFG;

// ---------------------------------------------------------------------------
// The code-284 record (154 bytes).

typedef struct _CFG_284
{
    uint16_t wChNum;         // 0
    CH_CFG_284 ChCfg;        // 2
    uint8_t ucQueueDepth;    // 117
    uint16_t wQueueUnit;     // 118
    uint16_t wPlayBufSize;   // 120
    uint16_t wRecBufSize;    // 122
    uint16_t wDwnStrmSize;   // 124
    uint16_t wUnused126;     // 126
    uint16_t wUpStrmSize;    // 128
    uint8_t RecAgcTable[15]; // 130
    uint32_t dwDtmfMinLevel; // 145
    uint8_t ucUnused149;     // 149
    uint32_t bClockMaster;   // 150
} CFG_284;

// ---------------------------------------------------------------------------
// HWINIT_OUT: the reply of HwInitBoard (59 bytes).

typedef struct _HWINIT_OUT
{
    uint32_t dwSlot;          // 0  PCI slot of the board
    uint64_t pQ_SysToDll;     // 4  user address of the message block
    uint64_t pQ_DllToSys;     // 12 message block + Q
    uint64_t pVoiceBase;      // 20 user address of the voice block
    uint64_t pRecBase;        // 28 its record half
    uint64_t pIpBase;         // 36 IP block (9054 families)
    uint64_t pIpSysToDllBase; // 44 its driver-to-library half (9054 families)
    uint8_t ucCertificate;    // 52
    uint16_t wBoardMode;      // 53
    uint32_t dwChTypeMap;     // 55 the board's module / channel-type map
} HWINIT_OUT;

#pragma pack(pop)

static_assert(sizeof(CH_CFG) == 126 && sizeof(TB_CH_CFG) == 82 && sizeof(CH_CFG_284) == 115, "entry sizes");
static_assert(sizeof(PCM_CFG) == 50, "PCM_CFG size");
static_assert(offsetof(PCM_CFG, ucSsx) == 4 && offsetof(PCM_CFG, nTs16AsCircuit) == 5 &&
                  offsetof(PCM_CFG, nSs7SignalingTS) == 17 && offsetof(PCM_CFG, dwSs7TsMask) == 21 &&
                  offsetof(PCM_CFG, dwDs21q50Opt1) == 26 && offsetof(PCM_CFG, dwDs21q50Opt2) == 30 &&
                  offsetof(PCM_CFG, ucLoopback) == 34 && offsetof(PCM_CFG, dwFraming) == 38 &&
                  offsetof(PCM_CFG, dwBaudRate) == 42 && offsetof(PCM_CFG, dwCrcMode) == 46,
              "PCM_CFG offsets");

static_assert(sizeof(B_CFG) == 1807, "B_CFG size");
static_assert(offsetof(B_CFG, wIpChNum) == 4 && offsetof(B_CFG, ucIpEnable) == 6 &&
                  offsetof(B_CFG, ucQueueDepth) == 7 && offsetof(B_CFG, wQueueUnit) == 8 &&
                  offsetof(B_CFG, wPlayBufSize) == 10 && offsetof(B_CFG, wRecBufSize) == 12 &&
                  offsetof(B_CFG, bClockMaster) == 15 && offsetof(B_CFG, wMaxBCh) == 19 &&
                  offsetof(B_CFG, ucMaxPcm) == 21 && offsetof(B_CFG, nMaxFaxChNum) == 22 &&
                  offsetof(B_CFG, bRunAsSS7Spy) == 23 && offsetof(B_CFG, bResetOnClose) == 27 &&
                  offsetof(B_CFG, RecAgcTable) == 31 && offsetof(B_CFG, ChCfg) == 46 &&
                  offsetof(B_CFG, PcmCfg) == 172,
              "B_CFG board field offsets");
static_assert(offsetof(B_CFG, dwDtmfMinLevel) == 1772 && offsetof(B_CFG, dwWorkMode) == 1776 &&
                  offsetof(B_CFG, ucDspStartMode) == 1780 && offsetof(B_CFG, ucDspWinMode) == 1781 &&
                  offsetof(B_CFG, dwHpiDspVariant) == 1782 && offsetof(B_CFG, ucHdcCtrlOpt) == 1788 &&
                  offsetof(B_CFG, dwSpanType) == 1789 && offsetof(B_CFG, ucVoxFormat) == 1793 &&
                  offsetof(B_CFG, dwSpan2Pcm) == 1795 && offsetof(B_CFG, bWatchDog) == 1799 &&
                  offsetof(B_CFG, bEcImage) == 1803,
              "B_CFG trailing field offsets");

static_assert(sizeof(TB_CFG) == 86, "TB_CFG board fields");
static_assert(offsetof(TB_CFG, wQueueUnit) == 1 && offsetof(TB_CFG, wPlayBufSize) == 3 &&
                  offsetof(TB_CFG, wRecBufSize) == 5 && offsetof(TB_CFG, bClockMaster) == 8 &&
                  offsetof(TB_CFG, wChNum) == 12 && offsetof(TB_CFG, dwChOption) == 14 &&
                  offsetof(TB_CFG, dwBiTimeLimit1) == 18 && offsetof(TB_CFG, dwBiTimeLimit2) == 22 &&
                  offsetof(TB_CFG, ucDtmfCounts) == 26 && offsetof(TB_CFG, TaBlock) == 27 &&
                  offsetof(TB_CFG, TaBytes) == 35 && offsetof(TB_CFG, wTaWord3) == 40 &&
                  offsetof(TB_CFG, wTaWord1) == 44 && offsetof(TB_CFG, ucRingCfg) == 48 &&
                  offsetof(TB_CFG, nMaxFaxChNum) == 49 && offsetof(TB_CFG, ucModuleDspParam) == 51 &&
                  offsetof(TB_CFG, RecAgcTable) == 52 && offsetof(TB_CFG, dwDtmfMinLevel) == 67 &&
                  offsetof(TB_CFG, bFskEventPoll) == 76 && offsetof(TB_CFG, wMaxIpChNum) == 81 &&
                  offsetof(TB_CFG, wDspGainValue) == 83 && offsetof(TB_CFG, ucDspStartMode) == 85,
              "TB_CFG offsets");

static_assert(sizeof(CFG_284) == 154, "code-284 record size");
static_assert(offsetof(CFG_284, ChCfg) == 2 && offsetof(CFG_284, ucQueueDepth) == 117 &&
                  offsetof(CFG_284, wQueueUnit) == 118 && offsetof(CFG_284, wPlayBufSize) == 120 &&
                  offsetof(CFG_284, wRecBufSize) == 122 && offsetof(CFG_284, wDwnStrmSize) == 124 &&
                  offsetof(CFG_284, wUpStrmSize) == 128 && offsetof(CFG_284, RecAgcTable) == 130 &&
                  offsetof(CFG_284, dwDtmfMinLevel) == 145 && offsetof(CFG_284, bClockMaster) == 150,
              "code-284 record offsets");

static_assert(sizeof(HWINIT_OUT) == 59, "HWINIT_OUT size");
static_assert(offsetof(HWINIT_OUT, pQ_SysToDll) == 4 && offsetof(HWINIT_OUT, pQ_DllToSys) == 12 &&
                  offsetof(HWINIT_OUT, pVoiceBase) == 20 && offsetof(HWINIT_OUT, pRecBase) == 28 &&
                  offsetof(HWINIT_OUT, pIpBase) == 36 && offsetof(HWINIT_OUT, pIpSysToDllBase) == 44 &&
                  offsetof(HWINIT_OUT, ucCertificate) == 52 && offsetof(HWINIT_OUT, wBoardMode) == 53 &&
                  offsetof(HWINIT_OUT, dwChTypeMap) == 55,
              "HWINIT_OUT offsets");
