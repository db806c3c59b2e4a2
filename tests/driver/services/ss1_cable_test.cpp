// SS1 CAS over a span cable: the ABCD that the driver sends on a channel of
// one board is what the far board's framer receives, and the ABCD that the
// far board sends reaches the driver's channels, debounced.
#include "ss1_fixture.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"
#include "sim/tdm_fabric.h"

namespace ss1_test
{
namespace
{

class Ss1Cable : public Ss1Fixture
{
  protected:
    void SetUp() override
    {
        Ss1Board(16, 30);
        sim::SlotDescription s;
        s.slot = 2;
        s.board = 16;
        s.serial = 2;
        far = sim::boards::plug_board(machine, s);
        fabric = std::make_unique<sim::tdm::Fabric>(machine,
                                                    std::vector<sim::boards::Board*>{board.get(), far.get()});
        fabric->join_cable(*board, 0, *far, 0);
        for (unsigned n = 0; n < 30; ++n)
            Ch(n)->Ss1.dwCasDebounce = 2;
    }
    void TearDown() override
    {
        fabric.reset();
        Ss1Fixture::TearDown();
    }
    // Machine ticks, each followed by the driver's scan of span 0.
    std::vector<At> Run(unsigned n)
    {
        const ULONG first = pB->dwIntCount + 1;
        return Ticks(first, first + n - 1,
                     [&](ULONG)
                     {
                         machine.run_ticks(1);
                         ISR_Ss1ScanCasTs16(pB, Span());
                     });
    }
    sim::framer::Mt9075& Far() { return *far->mt9075.at(0); }

    std::unique_ptr<sim::boards::Board> far;
    std::unique_ptr<sim::tdm::Fabric> fabric;
};

TEST_F(Ss1Cable, TheAbcdSentOnAChannelIsReceivedOnTheFarSpan)
{
    Send(E_DLLCMD_SETTXCAS, 2, {0x9});
    Send(E_DLLCMD_SETTXCAS, 17, {0x5});
    machine.run_ticks(3);
    EXPECT_EQ(Far().span().rx_cas(3), 0x9);
    EXPECT_EQ(Far().span().rx_cas(19), 0x5);
    EXPECT_EQ(Far().reg(6, 3), 0x95);
}

TEST_F(Ss1Cable, TheFarSpansAbcdReachesTheChannelsAfterTheDebounce)
{
    Far().set_reg(5, 3, 0xDD); // timeslots 3 and 19 idle
    Run(10);
    Far().set_reg(5, 3, 0x1D); // timeslot 3 seizes
    const std::vector<At> got = Run(6);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, (Message{SYS_SS1_CAS, 2, {0x1}}));
    EXPECT_EQ(got[0].tick, Ch(2)->Ss1.dwCasChgTick + 2) << "reported 2 ticks after the change was seen";
    EXPECT_EQ(Ch(2)->Ss1.ucRxCas, 0x1);
    EXPECT_EQ(Ch(17)->Ss1.ucRxCas, 0xD);
}

} // namespace
} // namespace ss1_test
