// The channel DSP words of the host-port boards: the words each operation
// leaves in the memory of the DSP that serves the channel, on each board
// family, and what the reads give and post.
#include "ch_fixture.h"
#include "hw/ChDspWords.h"

#include <functional>

namespace
{

using ch_test::ChFixture;
using ch_test::Writes;

struct WriteCase
{
    const char* name;
    USHORT code;
    unsigned channel;
    std::function<void(PCHANNEL)> op;
    unsigned slot; // the DSP slot the words reach
    Writes words;  // in the order written
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name << " on " << c.code;
}

class ChWordWrites : public ChFixture, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(ChWordWrites, ReachTheChannelsDspWords)
{
    const WriteCase& c = GetParam();
    Boot(c.code, c.channel + 1);
    MarkAll();
    c.op(Ch(c.channel));
    const auto got = WrittenBySlot();
    if (c.words.empty())
    {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, c.slot);
    EXPECT_EQ(got[0].second, c.words);
}

// Channel 0 of a host-port digital board: function block 1 on DSP 0, words
// from 160; channel 20 of an R-series board: block 4 on DSP 1, words from
// 272; channel 9 of a VESXTK board: block 1 on DSP 1, words from 176;
// channel 17 of the 32-channel board: block 1 on DSP 8 (slot 5), words from
// 264.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, ChWordWrites,
    ::testing::Values(
        WriteCase{"mode 1 as 0", 16, 0, [](PCHANNEL c) { io_SetChMode(c, 1); }, 0, {{182, 0}}},
        WriteCase{"mode 0 as 0xFFFF", 293, 20, [](PCHANNEL c) { io_SetChMode(c, 0); }, 1, {{294, 0xFFFF}}},
        WriteCase{"status cleared", 16, 61, [](PCHANNEL c) { io_ClearChStatusWord(c); }, 5, {{14448, 0}}},
        WriteCase{"status cleared", 320, 9, [](PCHANNEL c) { io_ClearChStatusWord(c); }, 1, {{560, 0}}},
        WriteCase{
            "deferred control", 293, 20, [](PCHANNEL c) { io_WriteChDeferredCtrl(c, 7); }, 1, {{295, 7}}},
        WriteCase{
            "no deferred control word", 320, 9, [](PCHANNEL c) { io_WriteChDeferredCtrl(c, 7); }, 0, {}},
        WriteCase{"FFT mode with its neighbours",
                  273,
                  0,
                  [](PCHANNEL c) { io_SetFFTMode(c, 5); },
                  0,
                  {{185, 5}, {184, 0}, {193, 0}}},
        WriteCase{"FFT mode alone", 16, 0, [](PCHANNEL c) { io_SetFFTMode(c, 5); }, 0, {{185, 5}}},
        WriteCase{"FFT mode alone", 320, 9, [](PCHANNEL c) { io_SetFFTMode(c, 2); }, 1, {{188, 2}}},
        WriteCase{"mixer 2", 16, 0, [](PCHANNEL c) { io_SetMixer(c, 0x55, 2); }, 0, {{174, 0x55}}},
        WriteCase{"mixer 2", 320, 9, [](PCHANNEL c) { io_SetMixer(c, 0x55, 2); }, 1, {{191, 0x55}}},
        WriteCase{"tone on",
                  16,
                  0,
                  [](PCHANNEL c) { io_ToneOn(c, 0x3F3F, 1000, 1400); },
                  0,
                  {{161, 0x3F3F}, {162, 1000}, {163, 1400}}},
        WriteCase{"tone off", 284, 17, [](PCHANNEL c) { io_ToneOff(c); }, 5, {{265, 0}}},
        WriteCase{"tone command cleared", 293, 20, [](PCHANNEL c) { io_ClearToneCmd(c); }, 1, {{273, 0}}},
        WriteCase{"tone-analysis block as six words",
                  16,
                  0,
                  [](PCHANNEL c)
                  {
                      const ULONG v[3] = {0x00020001, 0x00040003, 0x00060005};
                      io_WriteTAParaBlock(c, v);
                  },
                  0,
                  {{164, 1}, {165, 2}, {166, 3}, {167, 4}, {168, 5}, {169, 6}}},
        WriteCase{"tone-analysis word A",
                  320,
                  9,
                  [](PCHANNEL c) { io_SetTAParaWord(c, 0x1234); },
                  1,
                  {{186, 0x1234}}},
        WriteCase{"control word",
                  284,
                  17,
                  [](PCHANNEL c)
                  {
                      c->wCtrlWord = 0x0A19;
                      io_WriteChCtrlWord(c);
                  },
                  5,
                  {{264, 0x0A19}}},
        WriteCase{"voice register", 16, 0, [](PCHANNEL c) { io_WriteVoxReg(c, 0x0203); }, 0, {{171, 0x0203}}},
        WriteCase{"control bit on a digital board",
                  16,
                  0,
                  [](PCHANNEL c) { io_SetChCtrlBit(c, 3); },
                  0,
                  {{187, 1}}},
        WriteCase{"control bit on the 32-channel board",
                  284,
                  17,
                  [](PCHANNEL c)
                  {
                      c->wCtrlBitWord = 0x0002;
                      io_SetChCtrlBit(c, 1);
                  },
                  5,
                  {{290, 0x0003}}},
        WriteCase{"no control bit on a recorder", 293, 20, [](PCHANNEL c) { io_SetChCtrlBit(c, 1); }, 0, {}},
        // Board close of the 32-channel board: channel 17's DSP is select 8,
        // reached with the select the other accesses use.
        WriteCase{"second control word",
                  284,
                  17,
                  [](PCHANNEL c)
                  {
                      c->wHdcCtrlWord = 0;
                      io_WriteChHdcCtrlWord(c);
                  },
                  5,
                  {{264, 0}}},
        // The analog R-series keep their second control word at the
        // channel's control word.
        WriteCase{"second control word at the control word",
                  293,
                  20,
                  [](PCHANNEL c)
                  {
                      c->wHdcCtrlWord = 0x0100;
                      io_WriteChHdcCtrlWord(c);
                  },
                  1,
                  {{272, 0x0100}}},
        WriteCase{"play data, an odd word",
                  16,
                  0,
                  [](PCHANNEL c)
                  {
                      const UCHAR d[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
                      EXPECT_EQ(io_WritePlayData(c, 2432, d, 10), 5);
                  },
                  0,
                  {{2432, 0x0201}, {2433, 0x0403}, {2434, 0x0605}, {2435, 0x0807}, {2436, 0x0A09}}},
        WriteCase{"play data, an odd byte left out",
                  16,
                  0,
                  [](PCHANNEL c)
                  {
                      const UCHAR d[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
                      EXPECT_EQ(io_WritePlayData(c, 2432, d, 9), 4);
                  },
                  0,
                  {{2432, 0x0201}, {2433, 0x0403}, {2434, 0x0605}, {2435, 0x0807}}}));

TEST_F(ChFixture, PlayDataOfAnOddWordCountSaysSo)
{
    Boot(16, 1);
    const UCHAR d[10] = {};
    io_WritePlayData(Ch(0), 2432, d, 10);
    io_WritePlayData(Ch(0), 2432, d, 9);
    EXPECT_EQ(Logged("BCH=0: Play End At length is odd WORD number!"), 1u);
}

TEST_F(ChFixture, DeferredControlIsKeptOnlyWhereItIsWritten)
{
    Boot(293, 32);
    io_WriteChDeferredCtrl(Ch(20), 7);
    EXPECT_EQ(Ch(20)->ucDeferCtrl, 7);
    Ch(3)->wDeferCtrlAddr = 0;
    Ch(3)->ucDeferCtrl = 9;
    io_WriteChDeferredCtrl(Ch(3), 7);
    EXPECT_EQ(Ch(3)->ucDeferCtrl, 9);
}

TEST_F(ChFixture, TheTaParameterWordKeepsItsLowByte)
{
    Boot(16, 1);
    io_SetTAParaWord(Ch(0), 0x1234);
    EXPECT_EQ(Ch(0)->ucTaParaWord, 0x34);
}

// Voice slots and G.729 record routing.

TEST_F(ChFixture, VoiceSlotOfAChannel)
{
    Boot(16, 120);
    struct
    {
        unsigned ch;
        ULONG index, slot, sub;
    } cases[] = {{0, 0, 5, 1}, {14, 14, 6, 7}, {15, 15, 7, 1}, {29, 29, 8, 7}, {59, 29, 8, 7}, {65, 6, 5, 7}};
    for (const auto& c : cases)
    {
        ULONG out[2] = {99, 99};
        EXPECT_EQ(GetVoiceDspSlot(Ch(c.ch), out), c.index) << c.ch;
        EXPECT_EQ(out[0], c.slot) << c.ch;
        EXPECT_EQ(out[1], c.sub) << c.ch;
    }
}

TEST_F(ChFixture, VoiceSlotBeyondTheTableIsTimeslotZero)
{
    Boot(16, 1);
    Ch(0)->wChNo = 239; // index 3 + 29 = 32
    ULONG out[2];
    EXPECT_EQ(GetVoiceDspSlot(Ch(0), out), 32u);
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(out[1], 0u);
}

TEST_F(ChFixture, G729RecordModeWritesTheMixWordsOfTheSlot)
{
    Boot(16, 1);
    struct
    {
        ULONG index, mode;
        USHORT src;
        unsigned slot;
        Writes words;
    } cases[] = {
        {9, 1, 16, 6, {{242, 2}, {250, 0x1002}}}, // timeslot 10
        {9, 0, 16, 6, {{242, 0x1002}, {250, 2}}},
        {0, 2, 3, 5, {{241, 0x0301}, {249, 0x0301}}},  // timeslot 1
        {29, 2, 1, 8, {{247, 0x0107}, {255, 0x0107}}}, // timeslot 31
        {9, 3, 16, 0, {}},
        {32, 2, 16, 0, {}},
    };
    for (const auto& c : cases)
    {
        MarkAll();
        io_SetG729RecMode(pB, c.index, c.mode, c.src);
        const auto got = WrittenBySlot();
        if (c.words.empty())
        {
            EXPECT_TRUE(got.empty()) << c.index << " mode " << c.mode;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.index << " mode " << c.mode;
        EXPECT_EQ(got[0].first, c.slot);
        EXPECT_EQ(got[0].second, c.words);
    }
    EXPECT_EQ(Logged("[MIX] 729 ADDR 0xfa DATA 0x1002"), 1u);
}

// Reads.

TEST_F(ChFixture, EventPairComesSwappedAndIsPosted)
{
    Boot(16, 1);
    // Channel 0: event words 14396..14399 on DSP 0.
    board->host_port_dsps[0]->set_words(14396, {0x1111, 0x2222, 0x3333, 0x4444});
    ULONG first = 0;
    EXPECT_EQ(io_ReadChEvent(Ch(0), 1, &first), 0x33334444u);
    EXPECT_EQ(first, 0x11112222u);
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, 36);
    EXPECT_EQ(msgs[0].para, 0);
    EXPECT_EQ(msgs[0].data, (std::vector<uint8_t>{0x22, 0x22, 0x11, 0x11, 0x44, 0x44, 0x33, 0x33}));
}

TEST_F(ChFixture, EventOfAG729SlotIsReadThereAndNotPosted)
{
    Boot(16, 66);
    pB->dwG729Rec[6] = 1; // channel 65: index 6, timeslot 7, slot 5, sub-slot 7
    board->host_port_dsps[5]->set_words(492, {0x0001, 0x0002, 0x0003, 0x0004});
    ULONG first = 0;
    EXPECT_EQ(io_ReadChEvent(Ch(65), 0, &first), 0x00030004u);
    EXPECT_EQ(first, 0u);
    EXPECT_TRUE(Messages().empty());
}

struct DetectorCase
{
    const char* name;
    USHORT code;
    UCHAR usage;
    unsigned ch;
    UCHAR type;
    USHORT sel;
    unsigned slot;
    USHORT addr;
};

void PrintTo(const DetectorCase& c, std::ostream* os)
{
    *os << c.name << " on " << c.code;
}

class DetectorWord : public ChFixture, public ::testing::WithParamInterface<DetectorCase>
{
};

TEST_P(DetectorWord, IsReadWhereTypeAndClassPutIt)
{
    const DetectorCase& c = GetParam();
    Boot(c.code, 32, c.usage);
    Ch(c.ch)->ucChType = c.type;
    board->host_port_dsps[c.slot]->set_word(c.addr, 0xBEEF);
    EXPECT_EQ(io_ReadChStatus(Ch(c.ch), c.sel), 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectorWord,
                         ::testing::Values(DetectorCase{"trunk, selector 1", 16, 0, 0, 2, 1, 0, 4363},
                                           DetectorCase{"trunk", 16, 0, 0, 3, 0, 0, 14385},
                                           DetectorCase{"class 4, any type", 16, 1, 0, 19, 0, 0, 14385},
                                           DetectorCase{"recorder, selector 1", 293, 0, 20, 8, 1, 1, 14633},
                                           DetectorCase{"recorder", 293, 0, 20, 8, 0, 1, 14401},
                                           DetectorCase{"after the status word", 320, 0, 9, 19, 0, 1, 561}));

TEST_F(ChFixture, DataBlockComesAsPairsAndAnOddWord)
{
    Boot(16, 1);
    board->host_port_dsps[0]->set_words(2314, {1, 2, 3, 4, 5}); // block 2312 + 2
    ULONG buf[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    io_ReadChBlock(Ch(0), 2, 5, buf);
    EXPECT_EQ(buf[0], 0x00020001u);
    EXPECT_EQ(buf[1], 0x00040003u);
    EXPECT_EQ(buf[2], 0xFFFF0005u);
}

TEST_F(ChFixture, LevelIsTheMantissaShiftedByTheCount)
{
    Boot(16, 1);
    board->host_port_dsps[0]->set_words(4364, {0x0023, 0x0007}); // level [0]: 4354 + 10
    io_ReadChLevel(Ch(0), 1);
    EXPECT_EQ(Ch(0)->dwLevel, 7u << 3);
}

struct TaCase
{
    const char* name;
    USHORT code;
    UCHAR a, b, noGate;
    SHORT energy;
    std::vector<uint16_t> payload;
    unsigned reads; // 32-bit values read from the result block
};

class TaParaMessage : public ChFixture, public ::testing::WithParamInterface<TaCase>
{
};

TEST_P(TaParaMessage, CarriesTheValuesInForce)
{
    const TaCase& c = GetParam();
    Boot(c.code, 1);
    PCHANNEL ch = Ch(0);
    ch->bTaParaA = c.a;
    ch->bTaParaB = c.b;
    ch->bNoEnergyGate = c.noGate;
    // Result block [1] of channel 0: four values.
    board->host_port_dsps[0]->set_words(ch->wLevelAddr[1],
                                        {0x0004, 0x0100, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777});
    io_GetTAPara(ch, 0, c.energy);
    EXPECT_EQ(ch->dwLevel, 0x1000u);
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, 9);
    std::vector<uint16_t> words(msgs[0].data.size() / 2);
    std::memcpy(words.data(), msgs[0].data.data(), words.size() * 2);
    EXPECT_EQ(words, c.payload);
    // The address advanced by one 32-bit read per value taken.
    EXPECT_EQ(board->host_port->address(0), USHORT(ch->wLevelAddr[1] + 2 * c.reads));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaParaMessage,
    ::testing::Values(
        TaCase{"neither", 16, 0, 0, 1, 0, {4, 0x100, 0x2222, 0x3333, 0, 0, 0, 0}, 2},
        TaCase{"B only", 16, 0, 1, 1, 0, {4, 0x100, 0x2222, 0x3333, 0x4444, 0x5555, 0, 0}, 3},
        TaCase{"A", 16, 1, 0, 1, 0, {4, 0x100, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777}, 4},
        TaCase{"negative energy gated", 16, 0, 0, 0, SHORT(0x8000), {4, 0, 0x2222, 0x3333, 0, 0, 0, 0}, 2},
        TaCase{"negative energy, gate off",
               16,
               0,
               0,
               1,
               SHORT(0x8000),
               {4, 0x100, 0x2222, 0x3333, 0, 0, 0, 0},
               2},
        TaCase{"three values on VESXTK", 320, 1, 1, 1, 0, {4, 0x100, 0x2222, 0x3333, 0x4444, 0x5555}, 3}));

TEST_F(ChFixture, TaParaOnAFullQueueTouchesNothing)
{
    Boot(16, 1);
    while (FIFO_TryAppendMsg(q, 21) != nullptr)
        FIFO_CommitMsg(q, 21);
    Ch(0)->dwLevel = 77;
    const USHORT before = board->host_port->address(0);
    io_GetTAPara(Ch(0), 0, 0);
    EXPECT_EQ(Ch(0)->dwLevel, 77u);
    EXPECT_EQ(board->host_port->address(0), before);
    EXPECT_EQ(Logged("fatal error @io_GetTAPara() : FIFO_TryAppendMsg operation failed!!"), 1u);
}

TEST_F(ChFixture, VoiceRegisterAndRecordWordsOfAG729Slot)
{
    Boot(16, 66);
    PCHANNEL c = Ch(65);
    DspAtSel(c->ucDspSel).set_word(c->wVoxRdAddr, 0x0111);
    EXPECT_EQ(io_ReadVoxReg(c), 0x0111);
    pB->dwG729Rec[6] = 1;
    board->host_port_dsps[5]->set_word(175, 0x0222); // 168 + sub-slot 7
    EXPECT_EQ(io_ReadVoxReg(c), 0x0222);
    // 960 + 200 x 7 + 4 words into the ring.
    board->host_port_dsps[5]->set_words(2364, {1, 2, 3, 4});
    ULONG buf[2] = {};
    io_ReadRecordWords(c, USHORT(c->Rec.wDspRingStart + 4), buf, 4);
    EXPECT_EQ(buf[0], 0x00020001u);
    EXPECT_EQ(buf[1], 0x00040003u);
}

} // namespace
