// The span link services through the 9054 tick of a simulated DSP5502
// board: the signalling monitor in work mode 1, whose records the monitoring
// firmware leaves in its 8192-byte capture ring (DSP 0 at 0x1000, its write
// pointer at 3084) and which come up by the tick's DMA to the spans they name
// as SYS_SPY_MSG; and an ISDN span in work mode 0, whose frames go from the
// command ring to the LAPD firmware's transmit ring (DSP 2, slot 0).
#include "tick_dma_fixture.h"

#include "bringup/SpanSetup.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

namespace tick_test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using Msgs = std::vector<std::vector<unsigned>>;

class SpanLinkTick : public TickDma
{
  protected:
    // Puts the bytes into the capture ring at byte position at; returns the
    // position behind them.
    unsigned Lay(unsigned at, const Bytes& b)
    {
        Bytes even = b;
        if (even.size() % 2)
            even.push_back(0);
        for (unsigned k = 0; k < even.size(); k += 2)
            board->local->dsp(0)->set_word(0x1000 + (at + k) % 8192, uint16_t(even[k] | even[k + 1] << 8));
        return (at + unsigned(even.size())) % 8192;
    }
    void WritePointer(unsigned at) { board->local->dsp(0)->set_word(3084, uint16_t((0x1000 + at) / 2)); }
};

TEST_F(SpanLinkTick, MonitoredFramesAndLinkStatesReachTheirSpans)
{
    Start(32, 2, 1);
    static const DMA_COMPLETION_ROUTINES done = {DonePlay, DoneRecord, HDCHDLC_TransferOK, nullptr, nullptr};
    DmaCompletionsInstall(&done);
    // A frame of span 1 (offset 1), a link state of span 0 (up), a frame of
    // span 0 across the ring's end, a record of a bad length that ends the
    // walk, and one behind it that is not reached.
    pB->pPcm[0].wSysHdlcRdRQueuePntr = 8170;
    unsigned at = Lay(8170, {9, 0, 1, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    at = Lay(at, {4, 0, 0, 1});
    at = Lay(at, {12, 0, 0, 0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8});
    at = Lay(at, {3, 0, 0, 0});
    at = Lay(at, {6, 0, 0, 0, 0xC1, 0xC2});
    WritePointer(at);
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(Messages(SYS_SPY_MSG),
              (Msgs{{1, 0x10, 1, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5},
                    {0, 1},
                    {0, 0x10, 2, 0, 0, 0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8}}));
    EXPECT_EQ(Logged("I'm sorry! lenth(3) is error!"), 1u);
}

TEST_F(SpanLinkTick, IsdnFramesFromTheCommandRingReachTheDspAtTheNextTick)
{
    Start(32, 1, 0);
    PPCM p = &pB->pPcm[0];
    p->ucSsx = 2;
    p->ucLinkDspSel[0] = 2;
    ASSERT_EQ(InitISDNLinkHandler(p), 1u);
    const uint8_t item[] = {E_DLLCMD_ISDNSendIFrm, 0, 0, 3, 0, 0x02, 0x01, 0x7F};
    ASSERT_EQ(FIFO_AppendMsg(pB->pQ_DllToSys, sizeof item, reinterpret_cast<const FIFO_ITEM*>(item)), 1u);
    sim::dsp::Dsp& sig = *board->local->dsp(2);
    // A frame the firmware received.
    sig.set_words(0x55A0, {2, 0});
    sig.set_word(0x45A0, 0xBBAA);
    sig.set_word(0x32E0, 2);
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(sig.words(0x43A0, 2), (std::vector<uint16_t>{3, 0}));
    EXPECT_EQ(sig.words(0x33A0, 2), (std::vector<uint16_t>{0x0102, 0x007F}));
    EXPECT_EQ(sig.word(0x32B0), 2);
    EXPECT_EQ(sig.word(0x32E8), 2);
    Msgs lapd;
    while (PFIFO_ITEM it = FIFO_PeekMsg(pB->pQ_SysToDll))
    {
        if (it->Head.ucCmd != SYS_TICK)
        {
            std::vector<unsigned> m = {it->Head.ucCmd, it->Head.wPara};
            for (ULONG k = 0; k < it->Head.wLen; ++k)
                m.push_back(it->Msg.ucData[k]);
            lapd.push_back(m);
        }
        FIFO_RemoveMsg(pB->pQ_SysToDll);
    }
    EXPECT_EQ(lapd, (Msgs{{SYS_ISDNSentIFrm, 0, 1}, {SYS_ISDNRcvIFrm, 0, 0xAA, 0xBB}}));
    FreeISDNLinkHandler(p);
}

} // namespace
} // namespace tick_test
