// The bus-link commands heard across the TDM fabric: the timeslots that the
// driver links to and from the CT bus on one board carry a channel's samples
// to and from a DSP channel of another board of the machine.
#include "ch_fixture.h"
#include "ring_fixture.h"

#include "hw/CtInterface.h"
#include "hw/Switch812.h"
#include "kvring.h"
#include "services/DllCmdTable.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

namespace
{

class BusLinkFabric : public ch_test::ChFixture
{
  protected:
    void SetUp() override
    {
        ChFixture::Boot(290, 2);
        Init812Regs(pB);
        InitCTInterfaceRegs(pB);
        ring = std::make_unique<ringtest::TestRing>(4096);
        pB->pQ_DllToSys = ring->ctl();
        sim::SlotDescription s;
        s.slot = 2;
        s.board = 290;
        s.serial = 2;
        other = sim::boards::plug_board(machine, s);
        fabric = std::make_unique<sim::tdm::Fabric>(
            machine, std::vector<sim::boards::Board*>{board.get(), other.get()});
    }
    void TearDown() override
    {
        fabric.reset();
        if (pB != nullptr)
            pB->pQ_DllToSys = nullptr;
        ChFixture::TearDown();
    }
    void Send(uint8_t code, const std::vector<uint16_t>& words)
    {
        std::vector<uint8_t> payload;
        for (uint16_t w : words)
        {
            payload.push_back(uint8_t(w));
            payload.push_back(uint8_t(w >> 8));
        }
        const auto it = ringtest::Item(code, 0, payload);
        ASSERT_EQ(KVRING_OK, KvRing_AppendMsg(ring->header(), ring->size(), uint32_t(it.size()), it.data()));
        DLLCMD_PUMP pump{pB, pB->pQ_DllToSys, pB->wMaxBCh, pB->ucMaxPcm, DLLCMD_TABLE};
        DllCmd_Pump(&pump);
    }
    // The other board's CT interface (address register 2, data 50), written
    // as its own driver would: register 0 bit 1 picks the CT-bus outputs.
    void OtherConnects(bool bus_output, unsigned stream, unsigned slot, uint16_t word)
    {
        other->window->write(2, 2, 0);
        other->window->write(50, 2, bus_output ? 2 : 0);
        other->window->write(2, 2, 0x2000 | stream << 8 | slot);
        other->window->write(50, 2, word);
    }

    std::unique_ptr<ringtest::TestRing> ring;
    std::unique_ptr<sim::boards::Board> other;
    std::unique_ptr<sim::tdm::Fabric> fabric;
};

TEST_F(BusLinkFabric, LinkedTimeslotsCarryBothWaysBetweenTheBoards)
{
    // Local port 1027 (stream 8, slot 3) to CT-bus port 1029; CT-bus port
    // 1030 to local port 1028.
    Send(E_DLLCMD_LinkToBus, {1027, 1029});
    Send(E_DLLCMD_LinkFromBus, {1030, 1028});
    OtherConnects(false, 9, 7, 0x4000 | 8 << 8 | 5);
    OtherConnects(true, 8, 6, 9 << 8 | 1);
    sim::tdm::ChannelPort& near_out = fabric->port(1, 1027);
    sim::tdm::ChannelPort& near_in = fabric->port(1, 1028);
    sim::tdm::ChannelPort& far_in = fabric->port(2, 9, 7);
    sim::tdm::ChannelPort& far_out = fabric->port(2, 9, 1);
    std::vector<uint8_t> down, up;
    for (unsigned n = 0; n < 128; ++n)
    {
        down.push_back(uint8_t(n));
        up.push_back(uint8_t(255 - n));
    }
    near_out.send(down);
    far_out.send(up);
    fabric->run_tick();
    fabric->run_tick();
    EXPECT_EQ(far_in.take(), down);
    EXPECT_EQ(near_in.take(), up);

    Send(E_DLLCMD_UnLinkToBus, {1027, 1029});
    near_out.send(down);
    fabric->run_tick();
    EXPECT_EQ(far_in.take(), std::vector<uint8_t>(64, 0xFF)) << "unlinked: the bus timeslot is not driven";
}

} // namespace
