// SS1 monitoring: the monitoring debounce, the direction tracker with the
// seizing side, the monitoring scans and the two monitoring R2 receivers.
#include "ss1_fixture.h"

#include "services/Ss1Spy.h"

#include "kvsysmsg.h"

namespace ss1_test
{
namespace
{

// A host-port board (code 16) with two E1 spans monitored: channel n and
// n + 30 hear the two directions of one link.
class Spy : public Ss1Fixture
{
  protected:
    void SetUp() override
    {
        Ss1Board(16, 64, 2);
        pB->dwWorkMode = 1;
    }
};

struct DirectionCase
{
    const char* name;
    USHORT ch;
    uint8_t heard;
    USHORT other;
    uint8_t otherLast;
    uint8_t mode, otherMode; // 0: receiver left off
};

void PrintTo(const DirectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Direction : public Spy, public ::testing::WithParamInterface<DirectionCase>
{
};

TEST_P(Direction, SetsTheForwardReceiverOnTheSeizingSide)
{
    const DirectionCase& k = GetParam();
    Ch(k.other)->Ss1.ucSpyRxCas = k.otherLast;
    Ch(k.ch)->Ss1.ucSpyRxCas = k.heard;
    MarkAll();
    Ss1SpyTrackDirection(Ch(k.ch), k.heard);
    for (auto [n, mode] : {std::pair{k.ch, k.mode}, std::pair{k.other, k.otherMode}})
    {
        PCHANNEL c = Ch(n);
        EXPECT_EQ(c->bR2RcvOn, mode != 0) << n;
        if (mode == 0)
            continue;
        EXPECT_EQ(c->Ss1.ucSpyRcvR2Mode, mode) << n;
        EXPECT_EQ(c->Ss1.ucSpyR2State, 1) << n;
        EXPECT_EQ(c->ucDetectUsers, 0x04) << n;
        EXPECT_EQ(DspAtSel(c->ucDspSel).word(c->wModeAddr), mode - 1) << n << ": the receive mode written";
    }
    EXPECT_TRUE(g_dtmfEvents.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Direction,
    ::testing::Values(DirectionCase{"channel 3 seizes while 33 shows 1101", 3, 0x1, 33, 0xD, 2, 3},
                      DirectionCase{"channel 33 sees 1101 after 3 seized", 33, 0xD, 3, 0x1, 3, 2},
                      DirectionCase{"channel 40 pairs with channel 10", 40, 0x0, 10, 0xC, 2, 3},
                      DirectionCase{"both sides idle", 3, 0xD, 33, 0xD, 0, 0},
                      DirectionCase{"answer without receivers on", 3, 0x5, 33, 0x1, 0, 0}));

TEST_F(Spy, AB1Or2WithAReceiverOnHandsBothDirectionsToDtmf)
{
    Ch(33)->Ss1.ucSpyRxCas = 0xD;
    Ss1SpyTrackDirection(Ch(3), 0x1);
    Ss1SpyTrackDirection(Ch(33), 0x5);
    for (unsigned n : {3u, 33u})
    {
        EXPECT_EQ(Ch(n)->bR2RcvOn, 0) << n;
        EXPECT_EQ(Ch(n)->ucDetectUsers, 0x02) << n;
    }
    EXPECT_EQ(g_dtmfEvents, (std::vector<std::pair<unsigned, unsigned>>{{33, 11}, {3, 11}}));
}

TEST_F(Spy, ADirectionTheBoardDoesNotHaveChangesNothing)
{
    Ss1SpyTrackDirection(Ch(40), 0x1); // channel 10 exists, 70 does not
    Ss1SpyTrackDirection(Ch(63), 0x1);
    EXPECT_EQ(Ch(63)->bR2RcvOn, 0);
}

// The MT9075 monitoring scan: timeslot 3 of span 0 is channel 2.
TEST_F(Spy, ReportsADebouncedChangeAfterTheDirectionTracker)
{
    for (unsigned n = 0; n < 64; ++n)
        Ch(n)->Ss1.dwSpyCasDebounce = 2;
    board->mt9075.at(0)->span().set_rx_cas(3, 0xD); // channel 2 idle
    board->mt9075.at(1)->span().set_rx_cas(3, 0xD); // channel 32 idle
    auto scan = [&](ULONG)
    {
        ISR_Ss1SpyScanCasTs16(pB, Span(0));
        ISR_Ss1SpyScanCasTs16(pB, Span(1));
    };
    Ticks(10, 20, scan);
    auto& line = board->mt9075.at(0)->span();
    line.set_rx_cas(3, 0x1); // seizure for 1 tick: nothing
    Ticks(21, 21, scan);
    line.set_rx_cas(3, 0xD);
    EXPECT_EQ(Ticks(22, 30, scan), std::vector<At>{});
    EXPECT_EQ(Ch(2)->bR2RcvOn, 0);
    line.set_rx_cas(3, 0x1);
    EXPECT_EQ(Ticks(31, 35, scan), (std::vector<At>{{33, Message{SYS_SS1_CAS_SPY, 2, {0x1}}}}));
    EXPECT_EQ(Ch(2)->Ss1.ucSpyRcvR2Mode, 2);
    EXPECT_EQ(Ch(32)->Ss1.ucSpyRcvR2Mode, 3);
}

TEST_F(Ss1Fixture, TheIdtMonitoringScanReadsTheChangedTimeslotsEveryScanAndWritesNoChangeBack)
{
    Ss1Board(32, 30);
    pB->dwWorkMode = 1;
    auto& chip = *board->idt.at(0);
    chip.span(0).set_rx_cas(5, 0x9);
    const std::vector<At> got = Ticks(1, 6, [&](ULONG) { ISR_Ss1SpyScanCasIdt(pB, Span()); });
    EXPECT_EQ(got, (std::vector<At>{{1, Message{SYS_SS1_CAS_SPY, 4, {0x9}}}})) << "debounce 0";
    EXPECT_TRUE(chip.writes_to(0xD6).empty());
    EXPECT_EQ(chip.cas_changes(0), 1u << 4);
}

// --- The monitoring receivers.

Message SpyFound(ULONG start, ULONG duration, uint8_t signal, uint8_t direction)
{
    std::vector<uint8_t> d = U32(start);
    for (uint8_t b : U32(duration))
        d.push_back(b);
    d.push_back(signal);
    d.push_back(direction);
    return Message{SYS_SS1_SPY_R2FOUND, 0, d};
}

struct SpyRcvCase
{
    const char* name;
    bool dsp5502; // the DSP5502 receiver, else the host-port one
    ULONG minTicks;
    uint8_t mode;
    std::vector<std::pair<ULONG, USHORT>> words; // tick, detector word from then on
    std::vector<std::pair<ULONG, Message>> want;
};

void PrintTo(const SpyRcvCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpyReceiver : public Ss1Fixture, public ::testing::WithParamInterface<SpyRcvCase>
{
};

TEST_P(SpyReceiver, ReportsTheSignalWithItsStartDurationAndDirection)
{
    const SpyRcvCase& k = GetParam();
    Ss1Board(k.dsp5502 ? 32 : 16, 30);
    PCHANNEL c = Ch(0);
    c->Ss1.dwSpyR2MinTicks = k.minTicks;
    c->Ss1.ucSpyRcvR2Mode = k.mode;
    c->Ss1.ucSpyR2State = 1;
    const auto receive = [&](USHORT w)
    {
        if (k.dsp5502)
            ISR_Ss1SpyRcvR2FromDtmfMsg(c, w);
        else
            ISR_Ss1SpyRcvR2Handler(c, w);
    };
    EXPECT_EQ(Detect(195, 230, k.words, receive), k.want);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, SpyReceiver,
    ::testing::Values(SpyRcvCase{"host port: reported when the tone ends",
                                 false,
                                 3,
                                 2,
                                 {{200, 0x8004}, {210, 0}},
                                 {{210, SpyFound(200, 10, 4, 0)}}},
                      SpyRcvCase{"host port: an index change restarts the time",
                                 false,
                                 3,
                                 3,
                                 {{200, 0x8004}, {202, 0x8002}, {210, 0}},
                                 {{210, SpyFound(202, 8, 2, 1)}}},
                      SpyRcvCase{"host port: too short", false, 3, 2, {{200, 0x8004}, {202, 0}}, {}},
                      SpyRcvCase{"DSP5502: found at 203, ends at 210, posted at 211",
                                 true,
                                 3,
                                 2,
                                 {{200, 0x0045}, {210, 0}},
                                 {{211, SpyFound(200, 11, 5, 0)}}},
                      SpyRcvCase{"DSP5502: minimum 0 posts on the first tick without it",
                                 true,
                                 0,
                                 3,
                                 {{200, 0x0041}, {205, 0}},
                                 {{205, SpyFound(200, 5, 1, 1)}}},
                      SpyRcvCase{"DSP5502: a tone back while the end is timed is timed anew",
                                 true,
                                 3,
                                 2,
                                 {{200, 0x0041}, {210, 0}, {211, 0x0043}, {220, 0}},
                                 {{221, SpyFound(211, 10, 3, 0)}}}));

} // namespace
} // namespace ss1_test
