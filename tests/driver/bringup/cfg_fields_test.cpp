// Every field of every configuration record at the offset where the record
// layouts put it: one record per layout carries a distinct value in each
// field, the readers run, and each member must hold its own field's value
// after the reader's rule. A field read from a neighbour, or two fields
// swapped, shows as a wrong member. Offsets are written out here, not taken
// from the record header.
#include "bringup_fixture.h"

#include <cstring>

namespace
{

using bringup_test::BoardFixture;

// What the readers filled.
struct Readout
{
    const BOARD* b;
    const CHANNEL* ch;
    const PCM* pcm;
};

using Get = uint64_t (*)(const Readout&);
using Rule = uint64_t (*)(uint64_t);

struct Field
{
    const char* member;
    size_t offset;  // from the start of the record
    unsigned width; // bytes; 0: nothing is written, the member must hold `fixed`
    uint32_t fixed; // 0: the test gives the field a value of its own
    Get get;
    Rule rule; // null: copied
};

#define BD(e) [](const Readout& r) -> uint64_t { return r.b->e; }
#define CH(e) [](const Readout& r) -> uint64_t { return r.ch->e; }
#define SP(e) [](const Readout& r) -> uint64_t { return r.pcm->e; }

uint64_t Le(const void* p, size_t n)
{
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

uint64_t Div8(uint64_t v)
{
    return v / 8;
}
uint64_t Shr3(uint64_t v)
{
    return v >> 3;
}
uint64_t Shr4(uint64_t v)
{
    return v >> 4;
}
uint64_t LowNibble(uint64_t v)
{
    return v & 0x0F;
}
uint64_t PlayBits17(uint64_t)
{
    return 0x02;
} // play format 17 in the control word
uint64_t RecBits7(uint64_t)
{
    return 0x10;
} // record format 7 in the control word
uint64_t HdcPlayBits17(uint64_t)
{
    return 0x04;
} // play format 17 in the DSP5502 control word
uint64_t HdcRecBits7(uint64_t)
{
    return 0x20;
} // record format 7 in the DSP5502 control word
uint64_t HdcRecBits83(uint64_t)
{
    return 0x60;
} // analog record format 0x83 there
uint64_t NoBits(uint64_t)
{
    return 0;
}
uint64_t Type284(uint64_t v)
{
    return v == 0 ? 14 : v == 1 ? 15 : 0;
}
uint64_t CidTicks(uint64_t v)
{
    return (v < 100 ? 100 : v > 500 ? 500 : v) / 8;
}

// A value of its own for the k-th field of a table; no two fields of a table
// get the same one, and none is 0.
uint32_t Distinct(size_t k, unsigned width)
{
    switch (width)
    {
    case 1:
        return uint32_t(0x40 + k);
    case 2:
        return uint32_t(0x4111 + 0x0103 * k);
    default:
        return uint32_t(0x42131517u + 0x01020305u * k);
    }
}

// Stop digits: two digits after a length byte of 2.
constexpr uint32_t kDigits12 = '1' | ('2' << 8), kDigits34 = '3' | ('4' << 8);
constexpr UCHAR kUntouched = 0xEE;

// The digits a reader wrote before its terminator; 99 when it wrote more
// than the digits and one terminator.
uint64_t Written(const UCHAR* d)
{
    size_t n = 0;
    while (n < CH_STOP_DIGITS_BYTES && d[n] != 0)
        ++n;
    for (size_t i = n + 1; i < CH_STOP_DIGITS_BYTES; ++i)
        if (d[i] != kUntouched)
            return 99;
    return n;
}
#define PLAY_DIGITS [](const Readout& r) -> uint64_t { return Written(r.ch->Play.ucStopDigits); }
#define REC_DIGITS [](const Readout& r) -> uint64_t { return Written(r.ch->Rec.ucStopDigits); }

// Tone-analysis bytes 1..4 of the channel, as one little-endian u32.
#define TA4(arr) [](const Readout& r) -> uint64_t { return Le(r.ch->arr, 4); }

// ---------------------------------------------------------------------------
// B_CFG: the board fields.
const Field kBoardB[] = {
    {"wIpPlayBufSize", 0, 2, 0, BD(wIpPlayBufSize), nullptr},
    {"wIpRecBufSize", 2, 2, 0, BD(wIpRecBufSize), nullptr},
    {"wIpChNum", 4, 2, 0, BD(wIpChNum), nullptr},
    {"ucIpEnable", 6, 1, 0, BD(ucIpEnable), nullptr},
    {"ucQueueDepth", 7, 1, 0, BD(ucQueueDepth), nullptr},
    {"wQueueUnit", 8, 2, 0, BD(wQueueUnit), nullptr},
    {"wPlayBufSize", 10, 2, 0, BD(wPlayBufSize), nullptr},
    {"wRecBufSize", 12, 2, 0, BD(wRecBufSize), nullptr},
    {"bClockMaster", 15, 4, 0, BD(bClockMaster), nullptr},
    {"ucCTInterfaceMode of a clock master", 0, 0, 0, BD(ucCTInterfaceMode), nullptr},
    {"wMaxBCh", 19, 2, 0, BD(wMaxBCh), nullptr},
    {"ucMaxPcm", 21, 1, 0, BD(ucMaxPcm), nullptr},
    {"nMaxFaxChNum", 22, 1, 0, BD(nMaxFaxChNum), nullptr},
    {"bRunAsSS7Spy", 23, 4, 0, BD(bRunAsSS7Spy), nullptr},
    {"bResetOnClose", 27, 4, 0, BD(bResetOnClose), nullptr},
    {"RecAgcTable 0-3", 31, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable, 4); },
     nullptr},
    {"RecAgcTable 4-7", 35, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 4, 4); },
     nullptr},
    {"RecAgcTable 8-11", 39, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 8, 4); },
     nullptr},
    {"RecAgcTable 12-13", 43, 2, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 12, 2); },
     nullptr},
    {"RecAgcTable 14", 45, 1, 0, BD(RecAgcTable[14]), nullptr},
    {"dwDtmfMinLevel", 1772, 4, 0, BD(dwDtmfMinLevel), nullptr},
    {"dwWorkMode", 1776, 4, 0, BD(dwWorkMode), nullptr},
    {"ucDspStartMode", 1780, 1, 0, BD(ucDspStartMode), nullptr},
    {"ucDspWinMode", 1781, 1, 0, BD(ucDspWinMode), nullptr},
    {"dwHpiDspVariant", 1782, 4, 0, BD(dwHpiDspVariant), nullptr},
    {"ucHdcCtrlOpt", 1788, 1, 0, BD(ucHdcCtrlOpt), nullptr},
    {"nCardType", 1789, 4, 0, BD(nCardType), nullptr},
    {"ucVoxFormat", 1793, 1, 0, BD(ucVoxFormat), nullptr},
    {"bWatchDog", 1799, 4, 0, BD(bWatchDog), nullptr},
    {"bEcImage", 1803, 4, 0, BD(bEcImage), nullptr},
};

// The common channel entry of B_CFG, at record byte 46.
#define CE(o) (46 + (o))
const Field kCommonEntry[] = {
    {"tone-send on time", CE(0), 2, 0, CH(ToneSend.wToneOnTicks), Div8},
    {"tone-send off time", CE(2), 2, 0, CH(ToneSend.wToneOffTicks), Div8},
    {"DTMF on count", CE(4), 1, 0x43, CH(DtmfRcv.ucDtmfMinHits), LowNibble},
    {"DTMF off count", CE(4), 1, 0x43, CH(DtmfRcv.ucDtmfOffCount), Shr4},
    {"wCtrlWord high byte", CE(5), 1, 0, CH(wCtrlWord >> 8), nullptr},
    {"wHdcCtrlWord high byte", CE(5), 1, 0, CH(wHdcCtrlWord >> 8), nullptr},
    {"play format", CE(6), 1, 17, CH(Play.ucFormat), nullptr},
    {"play format in wCtrlWord", CE(6), 1, 17, CH(wCtrlWord & 0x0F), PlayBits17},
    {"play format in wHdcCtrlWord", CE(6), 1, 17, CH(wHdcCtrlWord & 0x0F), HdcPlayBits17},
    {"record format in wCtrlWord", CE(7), 1, 7, CH(wCtrlWord & 0xF0), RecBits7},
    {"record format in wHdcCtrlWord", CE(7), 1, 7, CH(wHdcCtrlWord & 0xF0), HdcRecBits7},
    {"record option high byte", CE(8), 1, 0, CH(Rec.wRecOption >> 8), nullptr},
    {"record option high byte in wHdcAgc", CE(8), 1, 0, CH(wHdcAgc & 0xFF), nullptr},
    {"record option low byte", CE(9), 1, 0, CH(Rec.wRecOption & 0xFF), nullptr},
    {"wRecOptionLow", CE(9), 1, 0, CH(Rec.wRecOptionLow), nullptr},
    {"record option low byte in wHdcAgc", CE(9), 1, 0, CH(wHdcAgc >> 8), nullptr},
    {"barge-in hits needed", CE(10), 2, 0, CH(BiCtrl.wHitsNeeded), Shr4},
    {"barge-in level", CE(12), 2, 0, CH(BiCtrl.wLevel), nullptr},
    {"channel option: barge-in minimum level", CE(14), 4, 0, CH(BiCtrl.dwMinLevel), nullptr},
    {"play stop digit count", CE(18), 1, 2, PLAY_DIGITS, nullptr},
    {"play stop digits", CE(19), 2, kDigits12,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Play.ucStopDigits, 2); }, nullptr},
    {"record stop digit count", CE(36), 1, 2, REC_DIGITS, nullptr},
    {"record stop digits", CE(37), 2, kDigits34,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Rec.ucStopDigits, 2); }, nullptr},
    {"tone-analysis block 0-3", CE(54), 4, 0, TA4(ucTaBlock), nullptr},
    {"tone-analysis block 4-7", CE(58), 4, 0,
     [](const Readout& r) -> uint64_t { return Le(r.ch->ucTaBlock + 4, 4); }, nullptr},
    {"tone-analysis bytes 0-3", CE(62), 4, 0, TA4(ucTaBytes), nullptr},
    {"tone-analysis byte 4", CE(66), 1, 0, CH(ucTaBytes[4]), nullptr},
    {"tone-analysis word 1", CE(67), 2, 0, CH(wTaWord[0]), nullptr},
    {"tone-analysis word 2", CE(69), 2, 0, CH(wTaWord[1]), nullptr},
    {"tone-analysis word 3", CE(71), 2, 0, CH(wTaWord[2]), nullptr},
    {"tone-analysis word 4", CE(73), 2, 0, CH(wTaWord[3]), nullptr},
    {"tone-analysis double word 1", CE(75), 4, 0, CH(dwTaDword[0]), nullptr},
    {"tone-analysis double word 2", CE(79), 4, 0, CH(dwTaDword[1]), nullptr},
    {"least R2 time", CE(83), 4, 0, CH(Ss1.dwR2MinTicks), Div8},
    {"least R2 time, monitoring", CE(83), 4, 0, CH(Ss1.dwSpyR2MinTicks), Div8},
    {"play stop option A", CE(91), 4, 0, CH(Play.dwStopOptA), nullptr},
    {"play stop option B", CE(95), 4, 0, CH(Play.dwStopOptB), nullptr},
    {"DTMF parameter 1", CE(99), 1, 0, CH(DtmfRcv.ucParam1), nullptr},
    {"DTMF parameter 4", CE(103), 1, 0, CH(DtmfRcv.ucParam4), nullptr},
    {"CAS debounce", CE(107), 1, 0, CH(Ss1.dwCasDebounce), Shr3},
    {"CAS debounce, monitoring", CE(107), 1, 0, CH(Ss1.dwSpyCasDebounce), Shr3},
    {"configuration word", CE(108), 2, 0, CH(wCfgWord), nullptr},
    {"configuration byte 1: energy detection", CE(110), 1, 0, CH(ucEnergyDetCfg), nullptr},
    {"configuration byte 5", CE(111), 1, 0, CH(ucCfgByte5), nullptr},
    {"configuration byte 6: flag A", CE(113), 1, 0, CH(ucFlagA), nullptr},
    {"configuration byte 7: flag B", CE(114), 1, 0, CH(ucFlagB), nullptr},
    {"barge-in enable", CE(115), 1, 0, CH(ucBIEnableCfg), nullptr},
    {"tone byte", CE(116), 1, 0, CH(ucToneCfg), nullptr},
    {"tone byte in the gain word", CE(116), 1, 0, CH(wHdcGainValue >> 8), nullptr},
    {"gain byte", CE(117), 1, 0, CH(ucGainCfg), nullptr},
    {"gain byte in the gain word", CE(117), 1, 0, CH(wHdcGainValue & 0xFF), nullptr},
    {"configuration byte 3: no energy gate", CE(118), 1, 0, CH(bNoEnergyGate), nullptr},
    {"link flag: the mixer may stop a play", CE(119), 1, 0, CH(ucMixPlayCfg), nullptr},
};

// The span entries of B_CFG; span 3 at record byte 172 + 3 x 50.
#define SE(o) (172 + 150 + (o))
const Field kSpanEntry[] = {
    {"dwLineFlags", SE(0), 4, 0, SP(dwLineFlags), nullptr},
    {"ucSsx", SE(4), 1, 0, SP(ucSsx), nullptr},
    {"nTs16AsCircuit", SE(5), 4, 0, SP(nTs16AsCircuit), nullptr},
    {"copied double word at 9", SE(9), 4, 0, SP(dwCfgReserved1), nullptr},
    {"copied double word at 13", SE(13), 4, 0, SP(dwCfgReserved2), nullptr},
    {"nSs7SignalingTS", SE(17), 4, 0, SP(nSs7SignalingTS), nullptr},
    {"dwSs7TsMask", SE(21), 4, 0, SP(dwSs7TsMask), nullptr},
    {"DS21Q50 option 1", SE(26), 4, 0, SP(dwDs21q50Opt1), nullptr},
    {"DS21Q50 option 2", SE(30), 4, 0, SP(dwDs21q50Opt2), nullptr},
    {"ucLoopback", SE(34), 1, 0, SP(ucLoopback), nullptr},
    {"dwFraming", SE(38), 4, 0, SP(dwFraming), nullptr},
    {"dwBaudRate", SE(42), 4, 0, SP(dwBaudRate), nullptr},
    {"dwCrcMode", SE(46), 4, 0, SP(dwCrcMode), nullptr},
};

// TB_CFG: the board fields of an analog recorder.
const Field kBoardTb[] = {
    {"ucQueueDepth", 0, 1, 0, BD(ucQueueDepth), nullptr},
    {"wQueueUnit", 1, 2, 0, BD(wQueueUnit), nullptr},
    {"wPlayBufSize", 3, 2, 0, BD(wPlayBufSize), nullptr},
    {"wRecBufSize", 5, 2, 0, BD(wRecBufSize), nullptr},
    {"bClockMaster", 8, 4, 0, BD(bClockMaster), nullptr},
    {"first barge-in time limit", 18, 4, 0, BD(dwBiTimeLimit1), nullptr},
    {"second barge-in time limit", 22, 4, 0, BD(dwBiTimeLimit2), nullptr},
    {"ucRingCfg", 48, 1, 0, BD(ucRingCfg), nullptr},
    {"nMaxFaxChNum", 49, 1, 0, BD(nMaxFaxChNum), nullptr},
    {"ucModuleDspParam", 51, 1, 0, BD(ucModuleDspParam), nullptr},
    {"RecAgcTable 0-3", 52, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable, 4); },
     nullptr},
    {"RecAgcTable 4-7", 56, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 4, 4); },
     nullptr},
    {"RecAgcTable 8-11", 60, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 8, 4); },
     nullptr},
    {"RecAgcTable 12-13", 64, 2, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 12, 2); },
     nullptr},
    {"RecAgcTable 14", 66, 1, 0, BD(RecAgcTable[14]), nullptr},
    {"dwDtmfMinLevel", 67, 4, 0, BD(dwDtmfMinLevel), nullptr},
    {"bFskEventPoll", 76, 4, 0, BD(bFskEventPoll), nullptr},
    {"wDspGainValue", 83, 2, 0, BD(wDspGainValue), nullptr},
    {"ucDspStartMode", 85, 1, 0, BD(ucDspStartMode), nullptr},
};

// The 82-byte entry (entry 1, at record byte 86 + 82) and the board bytes
// that every channel of a TB_CFG copies.
#define TE(o) (86 + 82 + (o))
const Field kAnalogEntry[] = {
    {"wCtrlWord high byte", TE(0), 1, 0, CH(wCtrlWord >> 8), nullptr},
    {"wHdcCtrlWord high byte", TE(0), 1, 0, CH(wHdcCtrlWord >> 8), nullptr},
    {"play format", TE(1), 1, 17, CH(Play.ucFormat), nullptr},
    {"play format in wCtrlWord", TE(1), 1, 17, CH(wCtrlWord & 0x0F), PlayBits17},
    {"play format in wHdcCtrlWord", TE(1), 1, 17, CH(wHdcCtrlWord & 0x0F), HdcPlayBits17},
    {"play stop option B", TE(2), 1, 0, CH(Play.dwStopOptB), nullptr},
    {"play stop option A", TE(3), 1, 0, CH(Play.dwStopOptA), nullptr},
    {"record option high byte", TE(4), 1, 0, CH(Rec.wRecOption >> 8), nullptr},
    {"record option high byte in wHdcAgc", TE(4), 1, 0, CH(wHdcAgc & 0xFF), nullptr},
    {"record format 0x83 in wCtrlWord", TE(5), 1, 0x83, CH(wCtrlWord & 0xF0), NoBits},
    {"record format 0x83 in wHdcCtrlWord", TE(5), 1, 0x83, CH(wHdcCtrlWord & 0xF0), HdcRecBits83},
    {"record option low byte", TE(6), 1, 0, CH(Rec.wRecOption & 0xFF), nullptr},
    {"wRecOptionLow", TE(6), 1, 0, CH(Rec.wRecOptionLow), nullptr},
    {"record option low byte in wHdcAgc", TE(6), 1, 0, CH(wHdcAgc >> 8), nullptr},
    {"configuration byte 4", TE(7), 1, 0, CH(ucCfgByte4), nullptr},
    {"tone-send on time", TE(8), 2, 0, CH(ToneSend.wToneOnTicks), Div8},
    {"tone-send off time", TE(10), 2, 0, CH(ToneSend.wToneOffTicks), Div8},
    {"configuration byte 0", TE(13), 1, 0, CH(ucCfgByte0), nullptr},
    {"DTMF parameter 1", TE(14), 1, 0, CH(DtmfRcv.ucParam1), nullptr},
    {"DTMF parameter 4", TE(15), 1, 0, CH(DtmfRcv.ucParam4), nullptr},
    {"barge-in hits needed", TE(16), 2, 0, CH(BiCtrl.wHitsNeeded), Shr4},
    {"barge-in level", TE(18), 2, 0, CH(BiCtrl.wLevel), nullptr},
    {"configuration byte 2", TE(23), 1, 0, CH(ucCfgByte2), nullptr},
    {"configuration byte 3: no energy gate", TE(24), 1, 0, CH(bNoEnergyGate), nullptr},
    {"play stop digit count", TE(25), 1, 2, PLAY_DIGITS, nullptr},
    {"play stop digits", TE(26), 2, kDigits12,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Play.ucStopDigits, 2); }, nullptr},
    {"record stop digit count", TE(43), 1, 2, REC_DIGITS, nullptr},
    {"record stop digits", TE(44), 2, kDigits34,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Rec.ucStopDigits, 2); }, nullptr},
    {"configuration byte 1: energy detection", TE(63), 1, 0, CH(ucEnergyDetCfg), nullptr},
    {"configuration byte 5", TE(64), 1, 0, CH(ucCfgByte5), nullptr},
    {"caller-ID end time", TE(65), 2, 304, CH(CidRcv.wEndTicks), CidTicks},
    {"barge-in enable", TE(67), 1, 0, CH(ucBIEnableCfg), nullptr},
    {"configuration byte 6: flag A", TE(68), 1, 0, CH(ucFlagA), nullptr},
    {"analog line byte 0", TE(69), 1, 0, CH(ucLineCfg[0]), nullptr},
    {"configuration byte 7: flag B", TE(70), 1, 0, CH(ucFlagB), nullptr},
    {"tone byte", TE(71), 1, 0, CH(ucToneCfg), nullptr},
    {"gain byte", TE(72), 1, 0, CH(ucGainCfg), nullptr},
    {"analog line bytes 2-5", TE(73), 4, 0, TA4(ucLineBytes), nullptr},
    {"analog line byte 77", TE(77), 1, 0, CH(ucLineByte5), nullptr},
    {"analog line byte 78", TE(78), 1, 0, CH(ucLineByte6), nullptr},
    {"analog line byte 1", TE(80), 1, 0, CH(ucLineCfg[1]), nullptr},
    {"analog line word", TE(81), 1, 0, CH(wLineWord), nullptr},
    {"link flag of the analog entry", 0, 0, 1, CH(ucMixPlayCfg), nullptr},
    // Board bytes.
    {"channel option: barge-in minimum level", 14, 4, 0, CH(BiCtrl.dwMinLevel), nullptr},
    {"DTMF on count", 26, 1, 0x43, CH(DtmfRcv.ucDtmfMinHits), LowNibble},
    {"DTMF off count", 26, 1, 0x43, CH(DtmfRcv.ucDtmfOffCount), Shr4},
    {"tone-analysis block 0-3", 27, 4, 0, TA4(ucTaBlock), nullptr},
    {"tone-analysis block 4-7", 31, 4, 0,
     [](const Readout& r) -> uint64_t { return Le(r.ch->ucTaBlock + 4, 4); }, nullptr},
    {"tone-analysis bytes 0-3", 35, 4, 0, TA4(ucTaBytes), nullptr},
    {"tone-analysis byte 4", 39, 1, 0, CH(ucTaBytes[4]), nullptr},
    {"tone-analysis word 3", 40, 2, 0, CH(wTaWord[2]), nullptr},
    {"tone-analysis word 4", 42, 2, 0, CH(wTaWord[3]), nullptr},
    {"tone-analysis word 1", 44, 2, 0, CH(wTaWord[0]), nullptr},
    {"tone-analysis word 2", 46, 2, 0, CH(wTaWord[1]), nullptr},
};

// The code-284 record: board fields.
const Field kBoard284[] = {
    {"wMaxBCh", 0, 2, 0, BD(wMaxBCh), nullptr},
    {"ucQueueDepth", 117, 1, 0, BD(ucQueueDepth), nullptr},
    {"wQueueUnit", 118, 2, 0, BD(wQueueUnit), nullptr},
    {"wPlayBufSize", 120, 2, 0, BD(wPlayBufSize), nullptr},
    {"wRecBufSize", 122, 2, 0, BD(wRecBufSize), nullptr},
    {"down-stream ring size", 124, 2, 0, BD(Strm284.wDwnStrmSize), nullptr},
    {"up-stream ring size", 128, 2, 0, BD(Strm284.wUpStrmSize), nullptr},
    {"RecAgcTable 0-3", 130, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable, 4); },
     nullptr},
    {"RecAgcTable 4-7", 134, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 4, 4); },
     nullptr},
    {"RecAgcTable 8-11", 138, 4, 0, [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 8, 4); },
     nullptr},
    {"RecAgcTable 12-13", 142, 2, 0,
     [](const Readout& r) -> uint64_t { return Le(r.b->RecAgcTable + 12, 2); }, nullptr},
    {"RecAgcTable 14", 144, 1, 0, BD(RecAgcTable[14]), nullptr},
    {"dwDtmfMinLevel", 145, 4, 0, BD(dwDtmfMinLevel), nullptr},
    {"bClockMaster", 150, 4, 0, BD(bClockMaster), nullptr},
};

// The entry of the code-284 record, at record byte 2.
#define E4(o) (2 + (o))
const Field kEntry284[] = {
    {"channel type 1", E4(0), 1, 1, CH(ucChType), Type284},
    {"play stop option B", E4(1), 4, 0, CH(Play.dwStopOptB), nullptr},
    {"play stop option A", E4(5), 4, 0, CH(Play.dwStopOptA), nullptr},
    {"play stop digit count", E4(9), 1, 2, PLAY_DIGITS, nullptr},
    {"DTMF parameter 1", E4(10), 1, 0, CH(DtmfRcv.ucParam1), nullptr},
    {"play stop digits", E4(14), 2, kDigits12,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Play.ucStopDigits, 2); }, nullptr},
    {"DTMF parameter 4", E4(31), 1, 0, CH(DtmfRcv.ucParam4), nullptr},
    {"DTMF on count", E4(35), 1, 0x43, CH(DtmfRcv.ucDtmfMinHits), LowNibble},
    {"DTMF off count", E4(35), 1, 0x43, CH(DtmfRcv.ucDtmfOffCount), Shr4},
    {"configuration byte 6: flag A", E4(36), 1, 0, CH(ucFlagA), nullptr},
    {"gain byte", E4(37), 1, 0, CH(ucGainCfg), nullptr},
    {"gain byte in the gain word", E4(37), 1, 0, CH(wHdcGainValue & 0xFF), nullptr},
    {"configuration byte 7: flag B", E4(38), 1, 0, CH(ucFlagB), nullptr},
    {"tone byte", E4(39), 1, 0, CH(ucToneCfg), nullptr},
    {"tone byte in the gain word", E4(39), 1, 0, CH(wHdcGainValue >> 8), nullptr},
    {"link flag: the mixer may stop a play", E4(40), 1, 0, CH(ucMixPlayCfg), nullptr},
    {"barge-in hits needed", E4(41), 2, 0, CH(BiCtrl.wHitsNeeded), Shr4},
    {"tone-send on time", E4(43), 2, 0, CH(ToneSend.wToneOnTicks), Div8},
    {"tone-send off time", E4(45), 2, 0, CH(ToneSend.wToneOffTicks), Div8},
    {"wCtrlWord high byte", E4(47), 1, 0, CH(wCtrlWord >> 8), nullptr},
    {"play format", E4(48), 1, 17, CH(Play.ucFormat), nullptr},
    {"play format in wCtrlWord", E4(48), 1, 17, CH(wCtrlWord & 0x0F), PlayBits17},
    {"record format in wCtrlWord", E4(49), 1, 7, CH(wCtrlWord & 0xF0), RecBits7},
    {"record stop digits", E4(50), 2, kDigits34,
     [](const Readout& r) -> uint64_t { return Le(r.ch->Rec.ucStopDigits, 2); }, nullptr},
    {"record stop digit count", E4(67), 1, 2, REC_DIGITS, nullptr},
    {"record option high byte", E4(68), 1, 0, CH(Rec.wRecOption >> 8), nullptr},
    {"record option high byte in wHdcAgc", E4(68), 1, 0, CH(wHdcAgc & 0xFF), nullptr},
    {"record option low byte", E4(69), 1, 0, CH(Rec.wRecOption & 0xFF), nullptr},
    {"wRecOptionLow", E4(69), 1, 0, CH(Rec.wRecOptionLow), nullptr},
    {"record option low byte in wHdcAgc", E4(69), 1, 0, CH(wHdcAgc >> 8), nullptr},
    {"tone-analysis block 0-3", E4(70), 4, 0, TA4(ucTaBlock), nullptr},
    {"tone-analysis block 4-7", E4(74), 4, 0,
     [](const Readout& r) -> uint64_t { return Le(r.ch->ucTaBlock + 4, 4); }, nullptr},
    {"tone-analysis bytes 0-3", E4(78), 4, 0, TA4(ucTaBytes), nullptr},
    {"tone-analysis byte 4", E4(82), 1, 0, CH(ucTaBytes[4]), nullptr},
    {"tone-analysis word 3", E4(83), 2, 0, CH(wTaWord[2]), nullptr},
    {"tone-analysis word 4", E4(85), 2, 0, CH(wTaWord[3]), nullptr},
    {"tone-analysis word 1", E4(87), 2, 0, CH(wTaWord[0]), nullptr},
    {"tone-analysis word 2", E4(89), 2, 0, CH(wTaWord[1]), nullptr},
    {"channel option: barge-in minimum level", E4(91), 4, 0, CH(BiCtrl.dwMinLevel), nullptr},
    {"barge-in enable", E4(95), 1, 0, CH(ucBIEnableCfg), nullptr},
    {"barge-in level", E4(96), 2, 0, CH(BiCtrl.wLevel), nullptr},
    {"configuration byte 3: no energy gate", E4(98), 1, 0, CH(bNoEnergyGate), nullptr},
    {"tone-analysis double word 1", E4(99), 4, 0, CH(dwTaDword[0]), nullptr},
    {"tone-analysis double word 2", E4(103), 4, 0, CH(dwTaDword[1]), nullptr},
    {"configuration byte 5", E4(107), 1, 0, CH(ucCfgByte5), nullptr},
    {"configuration byte 1: energy detection", E4(108), 1, 0, CH(ucEnergyDetCfg), nullptr},
    {"configuration word", E4(109), 2, 0, CH(wCfgWord), nullptr},
    {"IP DTMF byte", E4(111), 1, 0, CH(ucIpDtmfMode), nullptr},
};

// The two readers that take one word of the common entry.
const Field kShvEntry[] = {{"init word", CE(71), 2, 0, CH(wHdcTaCache[5]), nullptr}};
const Field k8etEntry[] = {{"first word of the parameter block", CE(120), 2, 0, CH(wHdcParam0), nullptr}};

// ---------------------------------------------------------------------------

enum class Reader
{
    BoardFields, // BReadConfig
    CommonEntry, // ChReadDigitalConfig
    SpanEntry,   // PcmReadConfig, span 3
    AnalogEntry, // TBChReadConfig, channel 1
    Entry284,    // ChReadConfig284
    ShvEntry,    // ChReadConfigShv
    Entry8et,    // ChReadConfig8et
};

struct LayoutCase
{
    const char* name;
    USHORT code;
    UCHAR usage;
    size_t length;
    Reader reader;
    const Field* fields;
    size_t count;
};

template <size_t N>
LayoutCase Layout(const char* name, USHORT code, UCHAR usage, size_t length, Reader reader,
                  const Field (&f)[N])
{
    return LayoutCase{name, code, usage, length, reader, f, N};
}

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordFields : public BoardFixture, public ::testing::WithParamInterface<LayoutCase>
{
  protected:
    std::vector<uint8_t> rec;
    CHANNEL ch{};
    PCM pcm{};

    void Put(size_t off, unsigned width, uint32_t v)
    {
        ASSERT_LE(off + width, rec.size());
        std::memcpy(&rec[off], &v, width);
    }

    static void MarkStopDigits(CHANNEL& c)
    {
        std::memset(c.Play.ucStopDigits, kUntouched, sizeof(c.Play.ucStopDigits));
        std::memset(c.Rec.ucStopDigits, kUntouched, sizeof(c.Rec.ucStopDigits));
    }

    Readout Run(Reader reader)
    {
        MarkStopDigits(ch);
        switch (reader)
        {
        case Reader::BoardFields:
            BReadConfig(pB, rec.data());
            return {pB, nullptr, nullptr};
        case Reader::CommonEntry:
            ChReadDigitalConfig(&ch, reinterpret_cast<const CH_CFG*>(&rec[46]));
            return {pB, &ch, nullptr};
        case Reader::SpanEntry:
            PcmReadConfig(&pcm, reinterpret_cast<const PCM_CFG*>(&rec[172 + 150]), 3);
            return {pB, nullptr, &pcm};
        case Reader::AnalogEntry:
            BReadConfig(pB, rec.data());
            AllocArrays();
            MarkStopDigits(pB->pBCh[1]);
            TBChReadConfig(pB, rec.data());
            return {pB, &pB->pBCh[1], nullptr};
        case Reader::Entry284:
            ChReadConfig284(&ch, reinterpret_cast<const CH_CFG_284*>(&rec[2]));
            return {pB, &ch, nullptr};
        case Reader::ShvEntry:
            ChReadConfigShv(&ch, reinterpret_cast<const CH_CFG*>(&rec[46]));
            return {pB, &ch, nullptr};
        case Reader::Entry8et:
            ChReadConfig8et(&ch, reinterpret_cast<const CH_CFG*>(&rec[46]));
            return {pB, &ch, nullptr};
        }
        return {};
    }
};

TEST_P(RecordFields, EachMemberHoldsItsOwnField)
{
    const LayoutCase& c = GetParam();
    Open(c.code, c.usage);
    ASSERT_EQ(InitBoardMode(pB), 1);
    rec.assign(c.length, 0);
    if (c.reader == Reader::AnalogEntry)
    {
        // Two entries, so that the second one's place is checked.
        Put(12, 2, 2);
        Put(19, 2, 2); // the channel count of a usage-mode-1 record
    }
    // Rows of one field share its value.
    std::vector<uint32_t> values(c.count);
    for (size_t k = 0; k < c.count; ++k)
    {
        const Field& f = c.fields[k];
        values[k] = f.width == 0 || f.fixed != 0 ? f.fixed : Distinct(k, f.width);
        for (size_t j = 0; j < k; ++j)
            if (f.width != 0 && c.fields[j].offset == f.offset)
                values[k] = values[j];
        if (f.width != 0)
            Put(f.offset, f.width, values[k]);
    }
    const Readout r = Run(c.reader);
    for (size_t k = 0; k < c.count; ++k)
    {
        const Field& f = c.fields[k];
        const uint64_t want = f.rule != nullptr ? f.rule(values[k]) : values[k];
        EXPECT_EQ(f.get(r), want) << f.member << " at byte " << f.offset;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, RecordFields,
    ::testing::Values(Layout("BoardFieldsOfTheDigitalRecord", 16, 0, 1807, Reader::BoardFields, kBoardB),
                      Layout("CommonChannelEntry", 16, 0, 1807, Reader::CommonEntry, kCommonEntry),
                      Layout("SpanEntry", 16, 0, 1807, Reader::SpanEntry, kSpanEntry),
                      Layout("BoardFieldsOfTheAnalogRecord", 293, 0, 86, Reader::BoardFields, kBoardTb),
                      Layout("AnalogEntry", 320, 0, 86 + 2 * 82, Reader::AnalogEntry, kAnalogEntry),
                      Layout("Usage1Entry", 16, 1, 1807, Reader::AnalogEntry, kAnalogEntry),
                      Layout("BoardFieldsOf284", 284, 0, 154, Reader::BoardFields, kBoard284),
                      Layout("Entry284", 284, 0, 154, Reader::Entry284, kEntry284),
                      Layout("ShvEntry", 282, 0, 1807, Reader::ShvEntry, kShvEntry),
                      Layout("Entry8et", 289, 0, 1807, Reader::Entry8et, k8etEntry)),
    [](const auto& info) { return std::string(info.param.name); });

// The channel count of the analog records: the entries plus the fax channels,
// or plus the IP channels on codes 320 and 341.
struct AnalogCountCase
{
    USHORT code;
    USHORT channels;
};

class AnalogChannelCount : public BoardFixture, public ::testing::WithParamInterface<AnalogCountCase>
{
};

TEST_P(AnalogChannelCount, AddsTheCodesExtraChannels)
{
    Open(GetParam().code);
    ASSERT_EQ(InitBoardMode(pB), 1);
    std::vector<uint8_t> rec(86, 0);
    rec[12] = 5;    // entries
    rec[49] = 3;    // fax channels
    rec[81] = 7;    // IP channels
    rec[83] = 0x21; // DSP gain value of the recorders
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->wMaxBCh, GetParam().channels);
    EXPECT_EQ(pB->wDspGainValue, GetParam().code == 293 ? 0x21 : 0);
    EXPECT_EQ(pB->ucMaxPcm, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, AnalogChannelCount,
                         ::testing::Values(AnalogCountCase{293, 8}, AnalogCountCase{320, 12},
                                           AnalogCountCase{341, 12}, AnalogCountCase{368, 8}));

} // namespace
