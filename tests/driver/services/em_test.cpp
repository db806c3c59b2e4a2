// E&M signalling: the send command through the command ring and the receive
// poll, against the simulated MT9075 framer of span 0 of a host-port digital
// board (code 16).
#include "line_fixture.h"

#include "hw/Mt9075.h"
#include "services/ChannelSetup.h"
#include "services/EandM.h"

namespace line_test
{
namespace
{

const UCHAR kEmSendCas = 86;
const UCHAR kEmCas = 46;

class Em : public LineFixture
{
  protected:
    // 30 channels on span 0: channel k on timeslot k + 1 (k < 15) or k + 2.
    void SetUp() override
    {
        BootBoard(16, 30);
        PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
        PCM& span = spans[0];
        span.pFramerAddrReg = base + 16;
        span.pFramerDataReg = base + 16;
        span.pBoard = pB;
        span.pQ_SysToDll = q;
        for (unsigned t = 0; t < 32; ++t)
            span.wTsToCh[t] = 0xFFFF;
        for (unsigned k = 0; k < 30; ++k)
        {
            Ch(k)->ucTs = UCHAR(k < 15 ? k + 1 : k + 2);
            Ch(k)->ucChType = 13;
            span.wTsToCh[Ch(k)->ucTs] = USHORT(k);
            InitEmChannel(Ch(k));
        }
    }
    sim::framer::Mt9075& Framer() { return *board->mt9075.at(0); }
    // What the far end sends: the received CAS register of timeslots t and
    // t + 16 (register t | 16, the same cell as t).
    void RxCas(unsigned t, uint8_t v)
    {
        Framer().set_reader(6, t, [v] { return v; });
    }
    void Poll()
    {
        pB->dwIntCount += 1;
        ISR_EmPollCas(pB, &spans[0]);
    }
};

TEST_F(Em, TheLowerTimeslotsNibbleGoesHighAndThePartnersLastNibbleStays)
{
    Ch(18)->ucEmTxCas = 1;
    Send(kEmSendCas, 3, {9});
    EXPECT_EQ(Framer().reg(5, 4), 0x91);
    EXPECT_EQ(Ch(3)->ucEmTxCas, 9);
    EXPECT_EQ(Logged("EM-ch3 IN SYS SendCAS=0x9"), 1u);
    Send(kEmSendCas, 18, {1});
    EXPECT_EQ(Framer().reg(5, 4), 0x91);
    EXPECT_EQ(Framer().writes(5, 4), 2u);
}

TEST_F(Em, ASpanWithoutAFramerIsNotWritten)
{
    spans[0].pFramerAddrReg = nullptr;
    Send(kEmSendCas, 3, {9});
    Poll();
    EXPECT_EQ(Framer().writes(5, 4), 0u);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    EXPECT_EQ(Ch(3)->ucEmTxCas, 3);
}

TEST_F(Em, TheFirstPollReportsEveryEmChannelOnceAndThenOnlyChanges)
{
    for (unsigned t = 1; t <= 15; ++t)
        RxCas(t, uint8_t(0x10 * (t % 16) + 0x5));
    Ch(4)->ucChType = 1; // a voice channel: its bits are kept, nothing is posted
    Poll();
    std::vector<Message> want;
    for (unsigned t = 1; t <= 15; ++t)
    {
        const USHORT k = USHORT(t - 1);
        if (k != 4)
            want.push_back({kEmCas, k, {uint8_t(t % 16)}});
        want.push_back({kEmCas, USHORT(k + 15), {0x5}});
    }
    EXPECT_EQ(Posted(), want);
    EXPECT_EQ(Ch(4)->ucRxLineBits, 4) << "5 & 12";
    EXPECT_EQ(Ch(17)->ucRxLineBits, 4);
    EXPECT_EQ(Logged("EM-ch0 IN SYS RcvCAS=0x1"), 1u);
    Poll();
    EXPECT_EQ(Posted(), std::vector<Message>{});
    RxCas(3, 0x3C);
    Poll();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kEmCas, 17, {0xC}}}));
    EXPECT_EQ(Ch(17)->ucRxLineBits, 12);
    EXPECT_EQ(Ch(17)->dwEmDebounceTick, pB->dwIntCount);
}

TEST_F(Em, TimeslotsWithoutAChannelAreSkipped)
{
    spans[0].wTsToCh[2] = 0xFFFF;
    spans[0].wTsToCh[5] = 20; // its partner would be channel 35, beyond the board
    RxCas(2, 0x11);
    RxCas(5, 0x22);
    Poll();
    unsigned toCh20 = 0;
    for (const Message& m : Posted())
    {
        EXPECT_LT(m.para, 30);
        toCh20 += m.para == 20;
    }
    EXPECT_EQ(toCh20, 2u) << "once as the channel of timeslot 5, once as the partner of timeslot 6";
}

struct PartnerCase
{
    USHORT ch, partner;
};

class EmPartner : public LineFixture, public ::testing::WithParamInterface<PartnerCase>
{
};

TEST_P(EmPartner, IsFifteenApartWithinEachGroupOfThirty)
{
    BootBoard(16, 60);
    InitEmChannel(Ch(GetParam().ch));
    EXPECT_EQ(Ch(GetParam().ch)->wCasPartnerCh, GetParam().partner);
}

INSTANTIATE_TEST_SUITE_P(Channels, EmPartner,
                         ::testing::Values(PartnerCase{3, 18}, PartnerCase{18, 3}, PartnerCase{33, 48},
                                           PartnerCase{45, 30}));

} // namespace
} // namespace line_test
