// A play heard at the far end: a host-port board plays through its voice
// DSP's play model into a span, and the board at the other end of the span
// cable hears the played bytes in order, then the silence pad.
#include "line_fixture.h"

#include "services/IsrCore.h"
#include "services/ServiceCores.h"
#include "sim/firmware_runner.h"
#include "sim/host_play_model.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

class PlayHeard : public line_test::LineFixture
{
  protected:
    // Two boards of code 15 joined by their first spans; channel 1 of the
    // first plays, its DSP channel sending into span 0, timeslot 1.
    void SetUp() override
    {
        BootBoard(15, 2);
        pB->ucMaxPcm = 0;
        PCHANNEL c = Ch(1);
        c->Play.wRingStart = USHORT(c->wDspChFuncBlockId * 128 + 2304);
        c->Play.pQ = FIFO_Create(u"VQDllToSys", 4096);
        ASSERT_NE(c->Play.pQ, nullptr);
        sim::SlotDescription s;
        s.slot = 2;
        s.board = 15;
        s.serial = 2;
        other = sim::boards::plug_board(machine, s);
        fabric = std::make_unique<sim::tdm::Fabric>(
            machine, std::vector<sim::boards::Board*>{board.get(), other.get()});
        fabric->join_cable(*board, 0, *other, 0);
        fabric->runner().set_enabled(false); // the play side is this test's own model
        sim::tdm::ChannelPort& near = fabric->port(1, 1);
        far = &fabric->port(2, 1);
        model = std::make_unique<sim::dsp::HostPlayModel>(
            DspAtSel(c->ucDspSel),
            sim::dsp::HostPlayModel::Channel{c->wCtrlWordAddr, c->wPlayPntrAddr, 2560, 128},
            [&near](std::span<const uint8_t> s) { near.send(s); });
        fabric->on_tick([this] { model->tick(); });
    }
    void TearDown() override
    {
        fabric.reset();
        other.reset();
        if (pB != nullptr && pB->pBCh != nullptr)
            FIFO_Free(Ch(1)->Play.pQ);
        LineFixture::TearDown();
    }

    // One board tick, then one tick of the fabric.
    void Tick()
    {
        ASSERT_EQ(HwIsr(pdx), 1);
        fabric->run_tick();
    }

    std::unique_ptr<sim::boards::Board> other;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    std::unique_ptr<sim::dsp::HostPlayModel> model;
    sim::tdm::ChannelPort* far = nullptr;
};

TEST_F(PlayHeard, FarEndHearsThePlayedBytesThenTheSilencePad)
{
    ASSERT_EQ(Ch(1)->Play.wRingStart, 2560);
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x11 + 13 * i);
    ASSERT_EQ(FIFO_Append(Ch(1)->Play.pQ, ULONG(data.size()), data.data()), 1u);
    Send(3, 1, {6});
    Send(5, 1, {1}); // the end announced at once: with the deferral byte
    unsigned ticks = 0;
    while (Ch(1)->ucPlayState != 0 && ticks < 60)
    {
        Tick();
        ++ticks;
    }
    ASSERT_EQ(Ch(1)->ucPlayState, 0) << "the play ended";
    Tick();
    Tick();
    const Bytes heard = far->take();
    const auto at = std::search(heard.begin(), heard.end(), data.begin(), data.end());
    ASSERT_NE(at, heard.end()) << "the far end heard the played bytes in order";
    EXPECT_TRUE(std::all_of(heard.begin(), at, [](uint8_t b) { return b == 0xFF; })) << "idle before";
    const auto after = at + long(data.size());
    const auto pad = std::find_if(after, heard.end(), [](uint8_t b) { return b != 0xD5; });
    EXPECT_GE(pad - after, 64) << "then the A-law silence pad";
    EXPECT_TRUE(std::all_of(pad, heard.end(), [](uint8_t b) { return b == 0xFF; })) << "then idle";
}

} // namespace
