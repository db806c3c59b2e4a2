// The SS7 link of a DSP5502 board through the board's own tick: an MSU
// command in the library's queue reaches the link's transmit ring in the
// simulated signalling DSP, and a record that DSP leaves in its receive ring
// reaches the library, both through the bridge's DSP memory window.
#include "tick_dma_fixture.h"

#include "bringup/SpanSetup.h"
#include "services/SsxDsp.h"
#include "ss7_messages.h"

namespace
{

using ss7_test::Msg;

class Ss7Tick : public tick_test::TickDma
{
  protected:
    // Code 32 in work mode 0, one SS7 span whose link is slot 0 of
    // signalling DSP 0.
    void SetUp() override
    {
        TickDma::SetUp();
        Start(32, 1);
        PPCM p = &pB->pPcm[0];
        pB->ucResDspNum = 1;
        SSX_DSP& d = pB->pSsxDsp[0];
        d.dwResType = 7;
        d.ucSsxNum = 1;
        d.ucPcmList[0] = 0;
        p->ucDspSelTs = 0;
        ASSERT_EQ(InitSS7LinkHandler(p), 1u);
        InitSsxDspPara(pB);
        // The voice DSP's pointers lie outside its rings: no voice moves.
        Status(0, 0xFFFF, 0xFFFF, 0, 0);
    }
    void TearDown() override
    {
        if (pB != nullptr && pB->pPcm != nullptr)
            FreeSS7LinkHandler(&pB->pPcm[0]);
        TickDma::TearDown();
    }
    sim::dsp::Dsp& Sig() { return *board->local->dsp(0); }
};

TEST_F(Ss7Tick, MsuCommandReachesTheTransmitRingAndReceivedRecordTheLibrary)
{
    const std::vector<uint8_t> cmd = {E_DLLCMD_SS7SendMsu, 0, 0, 6, 0, 4, 0, 0x81, 0x82, 0x83, 0x84};
    ASSERT_EQ(
        FIFO_AppendMsg(pB->pQ_DllToSys, ULONG(cmd.size()), reinterpret_cast<const FIFO_ITEM*>(cmd.data())),
        1u);
    // Receive ring 0x700: one record of slot 0, 3 bytes; status block 0x624A
    // word 0 the DSP's write pointer after it.
    Sig().set_words(0x700, {0x0003, 0x0201, 0x0003});
    Sig().set_words(0x624A, {3, 0, 0, 0, 0});
    Serve();
    machine.run_ticks(2);
    // Transmit ring 0xD42: the parameter bytes as words; write pointer 0x6202.
    EXPECT_EQ(Sig().words(0xD42, 3), (std::vector<uint16_t>{4, 0x8281, 0x8483}));
    EXPECT_EQ(Sig().word(0x6202), 3);
    std::vector<Msg> got;
    for (const Msg& m : ss7_test::TakeMessages(pB->pQ_SysToDll))
        if (m.code == SYS_SS7RcvMsu || m.code == SYS_SS7SentMsu)
            got.push_back(m);
    EXPECT_EQ(got, (std::vector<Msg>{{SYS_SS7RcvMsu, 0, {3, 0, 1, 2, 3}}, {SYS_SS7SentMsu, 0, {1}}}));
}

} // namespace
