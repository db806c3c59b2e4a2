// The DSP5502 record service: the record commands of the DSP5502 boards
// (command word and gain word written to the voice DSP at once), the boards
// whose record commands do nothing, and the 16E1 record pass over the
// channel's 12-block record ring (the test writes the blocks and the DSP's
// block number as the firmware does).
#include "record_fixture.h"

#include <cstring>
#include <utility>

namespace rec_test
{
namespace
{

const UCHAR kStart = 23, kStop = 24, kAgc = 40, kGain = 41, kGainHi = 42, kG729 = 94;
const UCHAR kDataLen = 7, kRecEnd = 44;

// Channel 1 on timeslot 5 of span 0, voice DSP 3: command word at 0x9784,
// gain word at 0x9786.
class Record5502 : public RecordFixture
{
  protected:
    void Boot(uint16_t code = 300)
    {
        BootRecord(code, 2);
        Place5502(1, 5);
        c = Ch(1);
        MarkAll();
    }
    sim::dsp::Dsp& D() { return Dsp5502(3); }
    PCHANNEL c = nullptr;
};

struct FieldCase
{
    UCHAR format;
    USHORT word; // command word 0x1203 after the start
};

class StartField : public Record5502, public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(StartField, WritesTheRecordFieldAtOnceAndRecords)
{
    Boot();
    c->wHdcCtrlWord = 0x12F3;
    c->Rec.wAdpcmFill = 9;
    c->Rec.ucReadBlock = 4;
    Send(kStart, 1, {GetParam().format});
    EXPECT_EQ(D().word(0x9784), GetParam().word);
    EXPECT_EQ(c->ucRecState, 1);
    EXPECT_EQ(spans[0].dwRecTsMask, 0x10u);
    EXPECT_EQ(c->Rec.wAdpcmFill, 0);
    EXPECT_EQ(c->Rec.ucReadBlock, 0);
    EXPECT_EQ(Logged("StartRec:---dsp=3,ch=1"), 1u);
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(Record, StartField,
                         ::testing::Values(FieldCase{6, 0x1213}, FieldCase{7, 0x1233}, FieldCase{17, 0x1253},
                                           FieldCase{23, 0x1253}, FieldCase{0x83, 0x1203}));

TEST_F(Record5502, StopClearsTheFieldAndTheMaskAndReportsTheEnd)
{
    Boot();
    Send(kStop, 1);
    EXPECT_TRUE(Posted().empty()) << "idle";
    Send(kStart, 1, {7});
    spans[0].dwRecTsMask |= 0x1;
    Send(kStop, 1);
    EXPECT_EQ(D().word(0x9784), 0x0000);
    EXPECT_EQ(c->ucRecState, 0);
    EXPECT_EQ(spans[0].dwRecTsMask, 0x1u);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kRecEnd, 1)}));
}

class NotTheRecordsStop : public Record5502, public ::testing::WithParamInterface<std::pair<uint16_t, ULONG>>
{
};

// On the HDLC board (289) and in work mode 3 the stop belongs to the HDLC
// capture: it turns the capture off and leaves the record running.
TEST_P(NotTheRecordsStop, TurnsTheHdlcCaptureOffAndLeavesTheRecordRunning)
{
    Boot(GetParam().first);
    pB->dwWorkMode = GetParam().second;
    Send(kStart, 1, {6});
    (void)Posted();
    c->wHdlcMode = 1;
    c->wHdlcParam = 0x55;
    c->wHdlcSlotMap[0] = 3;
    Send(kStop, 1);
    EXPECT_EQ(c->ucRecState, 1);
    EXPECT_EQ(c->wHdlcMode, 0);
    EXPECT_EQ(c->wHdlcParam, 0);
    EXPECT_EQ(c->wHdlcSlotMap[0], 65535);
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(Record, NotTheRecordsStop,
                         ::testing::Values(std::pair<uint16_t, ULONG>{289, 0},
                                           std::pair<uint16_t, ULONG>{300, 3}));

class NoRecordBoard : public Record5502, public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(NoRecordBoard, IgnoresEveryRecordCommand)
{
    Boot(GetParam());
    for (UCHAR cmd : {kStart, kGain, kGainHi, kAgc})
        Send(cmd, 1, {6});
    Send(kStop, 1);
    EXPECT_EQ(c->ucRecState, 0);
    EXPECT_EQ(c->bRecAgc, 0u);
    EXPECT_TRUE(D().writes().empty());
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(Record, NoRecordBoard, ::testing::Values(306, 307, 352));

TEST_F(Record5502, GainCommandsWriteTheRecordGainWord)
{
    Boot();
    c->wHdcAgc = 0x0404;
    Send(kGain, 1, {0x33});
    EXPECT_EQ(D().word(0x9786), 0x0433);
    Send(kGainHi, 1, {0x09});
    EXPECT_EQ(D().word(0x9786), 0x0933);
    Send(kAgc, 1, {1});
    EXPECT_EQ(c->Rec.wAgcGain, 0x33);
    EXPECT_EQ(c->Rec.wAgcGain100, 5100);
    EXPECT_EQ(c->ucStatusPollFlags, 0) << "not touched on these boards";
    c->wHdcAgc = 0x0950;
    Send(kAgc, 1, {0});
    EXPECT_EQ(D().word(0x9786), 0x0933) << "the manual gain comes back";
}

struct G729Case
{
    USHORT ctrl;     // word address of the G.729 control word
    USHORT at, twin; // byte addresses written
};

class G729Enable : public Record5502, public ::testing::WithParamInterface<G729Case>
{
};

TEST_P(G729Enable, ReplacesTheControlWordsHighByteInBothCopies)
{
    const G729Case& k = GetParam();
    Boot();
    c->ucG729Dsp = 4;
    c->wG729CtrlAddr = k.ctrl;
    Dsp5502(4).set_word(k.at, 0x3377);
    Send(kG729, 1, {0x81});
    EXPECT_EQ(Dsp5502(4).word(k.at), 0x8177);
    EXPECT_EQ(Dsp5502(4).word(k.twin), 0x8177);
}

TEST_F(Record5502, AChannelWithoutAG729ControlWordWritesNone)
{
    Boot();
    Send(kG729, 1, {0x81});
    for (unsigned n = 0; n < 20; ++n)
        EXPECT_TRUE(Dsp5502(n).writes().empty()) << n;
}

// Below 0x6510 the second copy lies 32 bytes above, from it 32 bytes below.
INSTANTIATE_TEST_SUITE_P(Record, G729Enable,
                         ::testing::Values(G729Case{0x6000, 0xC000, 0xC020}, G729Case{0x650F, 0xCA1E, 0xCA3E},
                                           G729Case{0x6510, 0xCA20, 0xCA00}));

// The 16E1 record pass: the channel's ring at 0x4000 on DSP 3.
class HdcPass : public Record5502
{
  protected:
    void Boot16E1()
    {
        Boot(279);
        c->wHdcRecRingAddr = 0x4000;
        c->ucRecState = 1;
    }
    // The firmware fills block b with bytes first, first + 1, ...
    void Block(unsigned b, uint8_t first)
    {
        for (unsigned i = 0; i < 8; ++i)
            D().set_word(0x4000 + 16 * b + 2 * i, uint16_t((first + 2 * i) | ((first + 2 * i + 1) << 8)));
    }
    static std::vector<uint8_t> Run(uint8_t first, unsigned n)
    {
        std::vector<uint8_t> v(n);
        for (unsigned i = 0; i < n; ++i)
            v[i] = uint8_t(first + i);
        return v;
    }
};

TEST_F(HdcPass, CopiesTheBlocksUpToTheDspsBlock)
{
    Boot16E1();
    Block(0, 0x00);
    Block(1, 0x10);
    Block(2, 0x20);
    c->ucRecBlk = 3;
    ISR_HDCRecordHandler(c);
    EXPECT_EQ(Recorded(1), Run(0x00, 48));
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 1, U16(48))}));
    EXPECT_EQ(c->Rec.ucReadBlock, 3);
    ISR_HDCRecordHandler(c);
    EXPECT_TRUE(Posted().empty()) << "the same block again: nothing new";
}

TEST_F(HdcPass, WrapsFromTheLastBlockToTheFirst)
{
    Boot16E1();
    c->Rec.ucReadBlock = 10;
    Block(10, 0x00);
    Block(11, 0x10);
    Block(0, 0x20);
    c->ucRecBlk = 1;
    ISR_HDCRecordHandler(c);
    EXPECT_EQ(Recorded(1), Run(0x00, 48));
    EXPECT_EQ(c->Rec.ucReadBlock, 1);
}

TEST_F(HdcPass, ABlockNumberOf12OrMoreMovesNothing)
{
    Boot16E1();
    c->ucRecBlk = 12;
    ISR_HDCRecordHandler(c);
    EXPECT_TRUE(Recorded(1).empty());
    EXPECT_EQ(c->Rec.ucReadBlock, 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(HdcPass, AdpcmGoesInWholeUnitsEveryEighthTick)
{
    Boot16E1();
    c->wHdcCtrlWord = 0x0050;
    std::vector<uint8_t> all;
    for (unsigned tick = 0; tick < 9; ++tick)
    {
        const unsigned b = (2 * tick) % 12;
        Block(b, uint8_t(32 * tick));
        Block(b + 1, uint8_t(32 * tick + 16));
        c->ucRecBlk = UCHAR((b + 2) % 12);
        ISR_HDCRecordHandler(c);
        const auto r = Run(uint8_t(32 * tick), 32);
        all.insert(all.end(), r.begin(), r.end());
        if (tick != 7)
            EXPECT_TRUE(Posted().empty()) << tick;
        else
            EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 1, U16(256))}));
    }
    EXPECT_EQ(Recorded(1), std::vector<uint8_t>(all.begin(), all.begin() + 256));
    EXPECT_EQ(c->Rec.wAdpcmFill, 32);
}

TEST_F(HdcPass, ACommandWordOf0x1000TakesNoDataFromTheDmaPath)
{
    Boot16E1();
    c->wHdcCtrlWord = 0x1000;
    std::memset(c->Rec.ucStaging, 0x55, 32);
    HDCRecordDataToFifo(c, 32);
    EXPECT_TRUE(Recorded(1).empty());
    EXPECT_TRUE(Posted().empty());
}

} // namespace
} // namespace rec_test
