// The signalling monitor end to end on a simulated DSP5502 board in work
// mode 1: records that the monitoring firmware leaves in its 8192-byte
// capture ring (DSP 0 at 0x1000, its write pointer at 3084) come up by the
// tick's DMA and reach the spans they name as SYS_SPY_MSG.
#include "tick_dma_fixture.h"

#include "kvsysmsg.h"

namespace tick_test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using Msgs = std::vector<std::vector<unsigned>>;

class MonitorTick : public TickDma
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

TEST_F(MonitorTick, MonitoredFramesAndLinkStatesReachTheirSpans)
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

} // namespace
} // namespace tick_test
