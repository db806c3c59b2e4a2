// Where a channel's words lie in the memory of the DSP that serves it, by
// board family: the one place that holds these formulas.
//
// Host-port DSPs are addressed in 16-bit words. A channel's control words
// start at S and its state words at T, both derived from its function block
// on the DSP (CHANNEL.wDspChFuncBlockId); a few words lie in blocks of their
// own. The DSP5502 voice DSPs are addressed in bytes: each timeslot of a span
// has a command section in the voice DSP of the span, whose base and stride
// the board's DSP layout gives.
#pragma once

#include "core/Board.h"

#include <cstddef>

// ---------------------------------------------------------------------------
// Host-port families.

enum
{
    HPI_ADDR_DIGITAL = 0, // the host-port digital boards and every code not named below
    HPI_ADDR_RSERIES = 1, // the analog recorders
    HPI_ADDR_VESXTK = 2,  // 320, 368
    HPI_ADDR_284 = 3,
    HPI_ADDR_COLUMNS = 4
};

// The control and state bases of a function block: S = id x S-stride +
// S-base, T = id x T-stride + T-base.
typedef struct _HPI_ADDR_BASES
{
    USHORT wSMul, wSBase;
    USHORT wTMul, wTBase;
} HPI_ADDR_BASES;

inline constexpr HPI_ADDR_BASES g_HpiAddrBases[HPI_ADDR_COLUMNS] = {
    {32, 128, 64, 14320}, // digital
    {36, 128, 16, 14336}, // R-series
    {48, 128, 48, 512},   // VESXTK
    {48, 216, 48, 409},   // 284
};

// How one address is formed.
enum
{
    CH_ADDR_NONE = 0, // the family has no such word: it stays 0
    CH_ADDR_S,        // S + add
    CH_ADDR_T,        // T + add
    CH_ADDR_ID,       // function block x mul + add
    CH_ADDR_CH15,     // channel number mod 15 + add
};

typedef struct _CH_ADDR_TERM
{
    UCHAR ucFrom; // CH_ADDR_*
    USHORT wMul;
    USHORT wAdd;
} CH_ADDR_TERM;

constexpr CH_ADDR_TERM ChAddrS(USHORT add)
{
    return CH_ADDR_TERM{CH_ADDR_S, 0, add};
}
constexpr CH_ADDR_TERM ChAddrT(USHORT add)
{
    return CH_ADDR_TERM{CH_ADDR_T, 0, add};
}
constexpr CH_ADDR_TERM ChAddrId(USHORT mul, USHORT add)
{
    return CH_ADDR_TERM{CH_ADDR_ID, mul, add};
}
constexpr CH_ADDR_TERM ChAddrCh15(USHORT add)
{
    return CH_ADDR_TERM{CH_ADDR_CH15, 0, add};
}
inline constexpr CH_ADDR_TERM kChAddrNone = {CH_ADDR_NONE, 0, 0};

// One u16 member of CHANNEL (its byte offset) and its address per family.
typedef struct _CH_ADDR_ROW
{
    USHORT wMember;
    CH_ADDR_TERM Term[HPI_ADDR_COLUMNS];
} CH_ADDR_ROW;

#define CH_ADDR_MEMBER(m) USHORT(offsetof(CHANNEL, m))

// clang-format off
inline constexpr CH_ADDR_ROW g_HpiAddrTable[] = {
    // member                                    digital              R-series              VESXTK               284
    {CH_ADDR_MEMBER(wCtrlWordAddr),            {ChAddrS(0),          ChAddrS(0),           ChAddrS(0),          ChAddrS(0)}},
    {CH_ADDR_MEMBER(UserTone.wToneCmdAddr),    {ChAddrS(1),          ChAddrS(1),           ChAddrS(1),          ChAddrS(1)}},
    {CH_ADDR_MEMBER(wTaParaAddr),              {ChAddrS(4),          ChAddrS(4),           ChAddrS(4),          ChAddrS(4)}},
    {CH_ADDR_MEMBER(wVoxWrAddr),               {ChAddrS(11),         ChAddrS(11),          ChAddrS(11),         ChAddrS(11)}},
    {CH_ADDR_MEMBER(wMixerAddr),               {ChAddrS(12),         ChAddrS(12),          ChAddrS(13),         ChAddrS(13)}},
    {CH_ADDR_MEMBER(wFFTModeAddr),             {ChAddrS(25),         ChAddrS(25),          ChAddrS(12),         ChAddrS(12)}},
    {CH_ADDR_MEMBER(wModeAddr),                {ChAddrS(22),         ChAddrS(22),          kChAddrNone,         kChAddrNone}},
    {CH_ADDR_MEMBER(wDeferCtrlAddr),           {ChAddrS(23),         ChAddrS(23),          kChAddrNone,         kChAddrNone}},
    {CH_ADDR_MEMBER(wCtrlModeAddr),            {ChAddrS(26),         ChAddrS(26),          kChAddrNone,         kChAddrNone}},
    {CH_ADDR_MEMBER(wCtrlBitAddr),             {ChAddrS(27),         ChAddrS(27),          ChAddrS(27),         ChAddrS(26)}},
    {CH_ADDR_MEMBER(wInitWordAddr),            {ChAddrS(28),         ChAddrS(28),          ChAddrS(23),         kChAddrNone}},
    {CH_ADDR_MEMBER(wCtrlField5Addr),          {ChAddrS(29),         ChAddrS(29),          kChAddrNone,         kChAddrNone}},
    {CH_ADDR_MEMBER(wFlagAAddr),               {ChAddrS(30),         ChAddrS(30),          ChAddrS(27),         ChAddrS(26)}},
    {CH_ADDR_MEMBER(wFlagBAddr),               {ChAddrS(31),         ChAddrS(31),          ChAddrS(27),         ChAddrS(26)}},
    {CH_ADDR_MEMBER(wGainAddr),                {ChAddrCh15(129),     kChAddrNone,          ChAddrS(28),         ChAddrS(27)}},
    {CH_ADDR_MEMBER(wFskCtrlAddr),             {kChAddrNone,         kChAddrNone,          ChAddrS(29),         kChAddrNone}},
    {CH_ADDR_MEMBER(w450HzClearAddr),          {kChAddrNone,         kChAddrNone,          ChAddrS(30),         kChAddrNone}},
    {CH_ADDR_MEMBER(wFskMinGateAddr),          {kChAddrNone,         kChAddrNone,          ChAddrS(31),         kChAddrNone}},
    {CH_ADDR_MEMBER(IpStream[0].wCtrlAddr),    {kChAddrNone,         kChAddrNone,          kChAddrNone,         ChAddrS(23)}},
    {CH_ADDR_MEMBER(IpStream[1].wCtrlAddr),    {kChAddrNone,         kChAddrNone,          kChAddrNone,         ChAddrS(28)}},
    {CH_ADDR_MEMBER(wStatusAddr),              {ChAddrT(0),          ChAddrT(0),           ChAddrT(0),          ChAddrT(0)}},
    {CH_ADDR_MEMBER(wPlayPntrAddr),            {ChAddrT(10),         ChAddrT(10),          ChAddrT(14),         ChAddrT(15)}},
    {CH_ADDR_MEMBER(wVoxRdAddr),               {ChAddrT(11),         ChAddrT(11),          ChAddrT(15),         ChAddrT(16)}},
    {CH_ADDR_MEMBER(wEventAddr),               {ChAddrT(12),         ChAddrT(12),          ChAddrT(2),          ChAddrT(3)}},
    {CH_ADDR_MEMBER(wLevelAddr[1]),            {ChAddrT(2),          ChAddrT(2),           ChAddrT(6),          ChAddrT(7)}},
    {CH_ADDR_MEMBER(wLevelAddr[0]),            {ChAddrId(10, 4354),  ChAddrId(10, 14594),  kChAddrNone,         kChAddrNone}},
    {CH_ADDR_MEMBER(wFskStatusAddr),           {kChAddrNone,         ChAddrId(16, 14880),  ChAddrT(23),         ChAddrT(21)}},
    {CH_ADDR_MEMBER(wCallerIdAddr),            {kChAddrNone,         ChAddrId(24, 15264),  ChAddrT(24),         ChAddrT(22)}},
    {CH_ADDR_MEMBER(Play.wDspRingStart),       {ChAddrId(128, 2304), ChAddrId(128, 2304),  ChAddrId(192, 2048), ChAddrId(128, 1792)}},
    {CH_ADDR_MEMBER(Rec.wDspRingStart),        {ChAddrId(128, 4384), ChAddrId(128, 4384),  ChAddrId(192, 3584), ChAddrId(128, 2304)}},
    {CH_ADDR_MEMBER(wBlockAddr),               {ChAddrId(8, 2304),   kChAddrNone,          ChAddrId(8, 15808),  kChAddrNone}},
    // Code 284 also keeps the control word and the two rings as its DSP5502-named words.
    {CH_ADDR_MEMBER(wHdcCtrlAddr),             {kChAddrNone,         kChAddrNone,          kChAddrNone,         ChAddrS(0)}},
    {CH_ADDR_MEMBER(wHdcPlayRingAddr),         {kChAddrNone,         kChAddrNone,          kChAddrNone,         ChAddrId(128, 1792)}},
    {CH_ADDR_MEMBER(wHdcRecRingAddr),          {kChAddrNone,         kChAddrNone,          kChAddrNone,         ChAddrId(128, 2304)}},
};
// clang-format on

// The G.729 record slot area of a voice sub-slot on its G.729 DSP (the
// host-port digital boards).
inline USHORT ChG729SlotAddr(ULONG subSlot)
{
    return USHORT(subSlot * 200 + 960);
}

// The init word of an analog port of type 16.
inline USHORT ChPortInitWordAddr(ULONG id)
{
    return USHORT(id + 608);
}

// The two IP streams of a code-284 channel, by its function block: each DSP
// ring is 128 words from its base; the DSP keeps its read and write pointers
// in words of their own.
enum
{
    IP_STREAM_DOWN = 0,
    IP_STREAM_UP = 1
};
#define IP_STREAM_RING_WORDS 128
inline USHORT IpStreamRingBase(ULONG dir, ULONG id)
{
    return USHORT(id * 128 + (dir == IP_STREAM_DOWN ? 3680 : 6752));
}
inline USHORT IpStreamRdPntrAddr(ULONG dir, ULONG id)
{
    return USHORT(id + (dir == IP_STREAM_DOWN ? 128 : 168));
}
inline USHORT IpStreamWrPntrAddr(ULONG dir, ULONG id)
{
    return USHORT(id + (dir == IP_STREAM_DOWN ? 152 : 164));
}

// ---------------------------------------------------------------------------
// DSP5502 voice DSPs (byte addresses).

// The command section of the channel on timeslot ts (1 to 31).
inline USHORT Dsp5502CmdSection(const DSP_LAYOUT* pLayout, ULONG ts)
{
    return USHORT(pLayout->wCmdSecBase + (ts - 1) * pLayout->wCmdSecWords * 2);
}
// Words of a command section, from its start.
#define DSP5502_CMD1_OFS 2
#define DSP5502_CTRL_OFS 4
#define DSP5502_AGC_OFS 6
#define DSP5502_TA_PARA_OFS 10
#define DSP5502_TONE_OFS 20
#define DSP5502_MIXER_OFS 26
#define DSP5502_GAIN_OFS 42
// The timeslot's record and play rings.
inline USHORT Dsp5502RecRing(ULONG ts)
{
    return USHORT((ts - 1) * 192 + 26576);
}
inline USHORT Dsp5502PlayRing(ULONG ts)
{
    return USHORT((ts - 1) * 192 + 20624);
}

// The fixed words of a monitoring channel: parameter control word, parameter
// block (3076 on the span-map board), HDLC control read and write words.
#define DSP5502_MON_PARAM_CTRL 3072
#define DSP5502_MON_PARAM_BLOCK 3200
#define DSP5502_MON_PARAM_BLOCK_SPAN_MAP 3076
#define DSP5502_HDLC_CTRL_RD 3084
#define DSP5502_HDLC_CTRL_WR 3086

// The receive and send command words of an IP channel on its IP DSP.
inline USHORT Dsp5502IpRcvCmdAddr(LONG nIpDspCh)
{
    return USHORT(nIpDspCh * 2 + 8328);
}
inline USHORT Dsp5502IpSndCmdAddr(LONG nIpDspCh)
{
    return USHORT(nIpDspCh * 2 + 8200);
}

// Work mode 1 of the boards with two voice DSPs a span: the control and AGC
// words of timeslot ts, by ts mod 16.
inline USHORT Dsp5502PairCtrlAddr(ULONG ts)
{
    return USHORT((ts & 15) * 2 + 0x3330);
}
inline USHORT Dsp5502PairAgcAddr(ULONG ts)
{
    return USHORT((ts & 15) * 2 + 0x3350);
}

// ---------------------------------------------------------------------------
// Setters.

// The host-port words of the channel by the family's column (HPI_ADDR_*),
// from its function block and number. Words the family has no address for
// are left as they are.
VOID ChSetHpiDspAddr(PCHANNEL pCh, ULONG column);
// The DSP5502 command-section words and rings of the channel's timeslot
// (1 to 31).
VOID ChSetDsp5502Addr(PCHANNEL pCh, const DSP_LAYOUT* pLayout);
// The fixed words of a monitoring channel with the given parameter block.
VOID ChSetMonitorAddr(PCHANNEL pCh, USHORT wParamBlock);
