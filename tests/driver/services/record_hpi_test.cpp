// The host-port record service: the record commands through the command
// ring, and the record pass that copies what the DSP wrote into its record
// ring (the test writes the ring words and the DSP's write position as the
// firmware does) into the channel's record FIFO.
#include "record_fixture.h"

#include <cstring>

namespace rec_test
{
namespace
{

const UCHAR kStart = 23, kStop = 24, kTermDigits = 39, kAgc = 40, kGain = 41, kGainHi = 42;
const UCHAR kDataLen = 7, kRecEnd = 44;

class HpiRecord : public RecordFixture
{
  protected:
    // Board 16 (capability nibble 1: a 128-word ring in every format) or
    // 282 (a 192-word ring for A-law and mu-law), channel 1.
    void Boot(uint16_t code)
    {
        BootRecord(code, 2);
        c = Ch(1);
        start = c->Rec.wRingStart;
    }
    sim::dsp::Dsp& D() { return DspAtSel(c->ucDspSel); }
    // The firmware writes n words from ring word k (wrapping) and moves its
    // write position behind them.
    void DspRecords(unsigned k, unsigned n, unsigned ringWords, uint16_t first)
    {
        for (unsigned i = 0; i < n; ++i)
            D().set_word(start + (k + i) % ringWords, uint16_t(first + i));
        D().set_word(c->wVoxRdAddr, uint16_t(start + (k + n) % ringWords));
    }
    static std::vector<uint8_t> Bytes(uint16_t first, unsigned n)
    {
        std::vector<uint8_t> b;
        for (unsigned i = 0; i < n; ++i)
            b.insert(b.end(), {uint8_t(first + i), uint8_t((first + i) >> 8)});
        return b;
    }
    PCHANNEL c = nullptr;
    USHORT start = 0;
};

TEST_F(HpiRecord, StartPreparesTheNibbleAndWaitsTwoTicks)
{
    Boot(282);
    c->wCtrlWord = 0x0035;
    c->Rec.wReadPtr = USHORT(start + 40);
    Send(kStart, 1, {6});
    EXPECT_EQ(c->ucRecState, 3);
    EXPECT_EQ(c->wCtrlWord, 0x0085);
    EXPECT_EQ(c->Rec.wRingEnd, start + 192);
    EXPECT_EQ(c->Rec.wReadPtr, start);
    EXPECT_EQ(D().word(c->wCtrlWordAddr), 0) << "the core writes the word two ticks on";
    Send(kStart, 1, {17});
    EXPECT_EQ(c->wCtrlWord, 0x00A5);
    EXPECT_EQ(c->Rec.wRingEnd, start + 128);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(HpiRecord, SmallRingBoardsRecordFrom128Words)
{
    Boot(16);
    Send(kStart, 1, {7});
    EXPECT_EQ(c->wCtrlWord & 0xF0, 0x90);
    EXPECT_EQ(c->Rec.wRingEnd, start + 128);
}

TEST_F(HpiRecord, StopClearsTheNibbleWritesItAndReportsTheEnd)
{
    Boot(16);
    Send(kStop, 1);
    EXPECT_TRUE(Posted().empty()) << "an idle channel posts nothing";
    c->bRecAgc = 1;
    Send(kStart, 1, {6});
    EXPECT_EQ(c->ucStatusPollFlags, 0x10);
    Send(kStop, 1);
    EXPECT_EQ(c->ucRecState, 0);
    EXPECT_EQ(c->ucStatusPollFlags, 0);
    EXPECT_EQ(D().word(c->wCtrlWordAddr), 0x0000);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kRecEnd, 1)}));
}

struct PassCase
{
    const char* name;
    unsigned readAt;   // driver's read word before the pass
    unsigned dspAt;    // ring word the firmware starts writing at
    unsigned n;        // words it writes
    unsigned expected; // words the pass delivers
};

void PrintTo(const PassCase& k, std::ostream* os)
{
    *os << k.name;
}

class HpiPass : public HpiRecord, public ::testing::WithParamInterface<PassCase>
{
};

TEST_P(HpiPass, DeliversTheNewWordsByteForByte)
{
    const PassCase& k = GetParam();
    Boot(282);
    Send(kStart, 1, {6}); // 192-word ring
    c->ucRecState = 1;
    c->Rec.wReadPtr = USHORT(start + k.readAt);
    DspRecords(k.dspAt, k.n, 192, 0x1100);
    io_ReadRecData(pB, c);
    EXPECT_EQ(Recorded(1), Bytes(0x1100, k.expected));
    if (k.expected != 0)
        EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 1, U16(2 * k.expected))}));
    else
        EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(c->Rec.wReadPtr, start + (k.dspAt + k.n) % 192);
}

INSTANTIATE_TEST_SUITE_P(Record, HpiPass,
                         ::testing::Values(PassCase{"Straight", 0, 0, 10, 10},
                                           PassCase{"WrapsAtTheRingEnd", 186, 186, 14, 14},
                                           PassCase{"EndsExactlyAtTheRingEnd", 180, 180, 12, 12},
                                           PassCase{"NothingNew", 20, 20, 0, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(HpiRecord, APositionOutsideTheRingMovesNothing)
{
    Boot(282);
    Send(kStart, 1, {7});
    c->ucRecState = 1;
    for (USHORT bad : {USHORT(start - 2), USHORT(start + 194)})
    {
        D().set_word(c->wVoxRdAddr, bad);
        kernel::clear_debug_log();
        io_ReadRecData(pB, c);
        char text[160];
        std::snprintf(
            text, sizeof text,
            "fata error: @io_ReadRecData(ch=1): DSP Writer-pointer=%04x (%04x - %04x) out of range! ", bad,
            start, start + 192);
        EXPECT_EQ(Logged(text), 1u) << bad;
        EXPECT_EQ(c->Rec.wReadPtr, start);
    }
    EXPECT_TRUE(Recorded(1).empty());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(HpiRecord, AnOddPositionIsTakenAtTheWordPairBelow)
{
    Boot(282);
    Send(kStart, 1, {6});
    c->ucRecState = 1;
    DspRecords(0, 8, 192, 0x2000);
    D().set_word(c->wVoxRdAddr, USHORT(start + 9));
    io_ReadRecData(pB, c);
    EXPECT_EQ(Recorded(1), Bytes(0x2000, 8));
}

TEST_F(HpiRecord, AdpcmReachesTheLibraryInWhole256ByteUnits)
{
    Boot(282);
    Send(kStart, 1, {17}); // 128-word ring
    c->ucRecState = 1;
    std::vector<uint8_t> all;
    for (unsigned pass = 0; pass < 5; ++pass)
    {
        DspRecords(32 * pass % 128, 32, 128, uint16_t(0x100 * pass));
        io_ReadRecData(pB, c);
        const auto b = Bytes(uint16_t(0x100 * pass), 32);
        all.insert(all.end(), b.begin(), b.end());
        if (pass < 3)
        {
            EXPECT_TRUE(Posted().empty()) << pass;
            EXPECT_TRUE(Recorded(1).empty()) << pass;
        }
    }
    // Pass 4 delivered one unit; pass 5's 64 bytes wait.
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 1, U16(256))}));
    EXPECT_EQ(Recorded(1), std::vector<uint8_t>(all.begin(), all.begin() + 256));
    EXPECT_EQ(c->Rec.wAdpcmFill, 64);
}

TEST_F(HpiRecord, AFullFifoDropsThePassAndCountsIt)
{
    BootRecord(282, 2, 30);
    c = Ch(1);
    start = c->Rec.wRingStart;
    Send(kStart, 1, {6});
    c->ucRecState = 1;
    DspRecords(0, 16, 192, 0x3000);
    io_ReadRecData(pB, c);
    EXPECT_TRUE(Recorded(1).empty());
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(c->Rec.dwDropped, 32u);
    EXPECT_EQ(c->Rec.wReadPtr, start + 16) << "the data is passed over";
}

TEST_F(HpiRecord, TerminatorDigitsAreTheCommandsCharacters)
{
    Boot(16);
    Send(kTermDigits, 1, {'#', '*', '9'});
    EXPECT_STREQ(c->Rec.szTermDigits, "#*9");
    Send(kTermDigits, 1, std::vector<uint8_t>(20, '1'));
    EXPECT_EQ(std::strlen(c->Rec.szTermDigits), 17u) << "the excess is left out";
    Send(kTermDigits, 1);
    EXPECT_STREQ(c->Rec.szTermDigits, "");
}

TEST_F(HpiRecord, GainBytesAreWrittenToTheVoxWord)
{
    Boot(16);
    c->Rec.wGainWord = 0x1122;
    Send(kGain, 1, {0x40});
    EXPECT_EQ(D().word(c->wVoxWrAddr), 0x1140);
    EXPECT_EQ(c->Rec.wManualGain, 0x40);
    Send(kGainHi, 1, {0x07});
    EXPECT_EQ(D().word(c->wVoxWrAddr), 0x0740);
    EXPECT_EQ(c->Rec.wManualGain, 0x40);
}

TEST_F(HpiRecord, AgcStartsFromTheGainByteAndOffRestoresTheManualGain)
{
    Boot(16);
    Send(kGain, 1, {0x30});
    Send(kStart, 1, {6});
    c->Rec.wGainWord = 0x0755; // a gain the control has set since
    Send(kAgc, 1, {1});
    EXPECT_EQ(c->Rec.wAgcGain, 0x55);
    EXPECT_EQ(c->Rec.wAgcGain100, 0x55 * 100);
    EXPECT_EQ(c->ucStatusPollFlags, 0x10) << "on during a record";
    EXPECT_EQ(c->ucDetectMode, 1);
    Send(kAgc, 1, {0});
    EXPECT_EQ(c->Rec.wGainWord, 0x0730);
    EXPECT_EQ(D().word(c->wVoxWrAddr), 0x0730);
    EXPECT_EQ(c->ucStatusPollFlags, 0);
    EXPECT_EQ(c->ucDetectMode, 0);
}

} // namespace
} // namespace rec_test

namespace rec_test
{
namespace
{

const UCHAR kG729Cmd = 94;

// Channel 1 of board 16 records G.729A from the ring of its voice slot on
// the G.729 DSP: voice slot 1 is timeslot 2, so DSP slot 5 (select 8) and
// sub-slot 2: record position at word 170, ring at words 1360-1559, mix
// words 242 and 250.
class G729Record : public HpiRecord
{
  protected:
    void SetUp() override
    {
        Boot(16);
        c->Rec.wAltRingStart = 1360;
    }
    sim::dsp::Dsp& G() { return DspAtSel(8); }
};

TEST_F(G729Record, StartRoutesTheSlotAndReadsFromTheDspsFrame)
{
    G().set_word(170, 23);
    Send(kStart, 1, {0x83});
    EXPECT_EQ(pB->bG729Rec[1], 1u);
    EXPECT_EQ(c->Rec.wAltRingEnd, 1560);
    EXPECT_EQ(c->Rec.wReadPtr, 1380) << "the position in whole frames of 10 words";
    EXPECT_EQ(G().word(242), 0x1002);
    EXPECT_EQ(G().word(250), 0x0002);
    EXPECT_EQ(c->wCtrlWord & 0xF0, 0) << "no record nibble";
}

TEST_F(G729Record, ADspPositionBeyondTheG729RingStartsAtItsStart)
{
    G().set_word(170, 200);
    Send(kStart, 1, {0x83});
    EXPECT_EQ(c->Rec.wReadPtr, 1360);
}

TEST_F(G729Record, APassReadsTheG729RingAndKeepsTheChannelsRing)
{
    G().set_word(170, 20);
    Send(kStart, 1, {0x83});
    c->ucRecState = 1;
    for (unsigned i = 0; i < 30; ++i)
        G().set_word(1380 + i, uint16_t(0x4400 + i));
    G().set_word(170, 50);
    io_ReadRecData(pB, c);
    EXPECT_EQ(Recorded(1), Bytes(0x4400, 30));
    EXPECT_EQ(c->Rec.wReadPtr, 1410);
    EXPECT_EQ(c->Rec.wRingStart, start);
    EXPECT_EQ(c->Rec.wAltRingStart, 1360);
}

TEST_F(G729Record, ARoutedSlotIsNotRoutedAgainAndAnotherFormatEndsG729)
{
    Send(kG729Cmd, 1, {5});
    EXPECT_EQ(pB->bG729Route[1], 1u);
    EXPECT_EQ(G().word(242), 0x0502);
    EXPECT_EQ(G().word(250), 0x0502);
    G().set_word(242, 0);
    Send(kG729Cmd, 1, {6});
    Send(kStart, 1, {0x83});
    EXPECT_EQ(G().word(242), 0) << "routed already";
    Send(kStart, 1, {6});
    EXPECT_EQ(pB->bG729Rec[1], 0u);
    Send(kG729Cmd, 1, {0});
    EXPECT_EQ(pB->bG729Route[1], 0u);
}

// The recorders 400 to 402 take their control words on DSP 5 at once.
TEST_F(HpiRecord, RecorderControlWordsGoToDsp5AtOnce)
{
    Boot(400);
    const uint32_t at = 38604 + 2;
    Send(kStart, 1, {7});
    EXPECT_EQ(Dsp5502(5).word(at), 0x0090);
    EXPECT_EQ(Logged("StartRec:---dsp=5,ch=1,add:96ce,ctrl: 90 ---"), 1u);
    Send(kStop, 1);
    EXPECT_EQ(Dsp5502(5).word(at), 0x0000);
    Send(kStart, 1, {6});
    std::strcpy(c->Rec.szTermDigits, "#");
    pB->ops.RecStopOnDtmf(c, '#', 0);
    EXPECT_EQ(Dsp5502(5).word(at), 0x0000) << "the digit stops the recorder's DSP too";
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kRecEnd, 1), RecMsg(8, 1, U16(0))}));
}

} // namespace
} // namespace rec_test
