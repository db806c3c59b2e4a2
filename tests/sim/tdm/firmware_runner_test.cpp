// The firmware runner: a started DSP runs the behaviour models its firmware's
// marker names, made again at every start and dropped at a halt; the voice
// firmware of a host-port DSP plays its channels into their timeslots.
#include "sim/firmware_runner.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace sim;
using dsp::DspKind;

// Two boards of code 16 in slots 0 and 1, span 0 to span 0.
struct Rig
{
    Rig()
        : machine(parse_description(
              "[Machine]\nRoot=r\n[Slot0]\nBoard=16\nSerial=1\n[Slot1]\nBoard=16\nSerial=2\n"
              "[Cable0]\nA=0:0\nB=1:0\n",
              "/base", "m.ini", boards::check_board_options)),
          plugged(boards::plug_described_boards(machine))
    {
        std::vector<boards::Board*> raw;
        for (auto& b : plugged)
            raw.push_back(b.get());
        fabric = std::make_unique<tdm::Fabric>(machine, raw);
    }
    dsp::Dsp& Dsp(unsigned board, unsigned slot) { return *plugged.at(board)->host_port_dsps.at(slot); }
    size_t Models(unsigned board, unsigned slot)
    {
        return fabric->runner().models(board, DspKind::HostPort, slot);
    }

    Machine machine;
    std::vector<std::unique_ptr<boards::Board>> plugged;
    std::unique_ptr<tdm::Fabric> fabric;
};

// Starts a host-port DSP as the loader does: the program marker ("KVFW",
// the behaviour, the name "v.bin") at the entry 0x1000, start-control word
// 0x7B, then the entry word 0x7F.
void Start(dsp::Dsp& d, uint16_t behaviour)
{
    d.set_words(0x1000, {0x564B, 0x5746, behaviour, 5, 0x2E76, 0x6962, 0x006E});
    d.store(0x7B, 16);
    d.store(0x7F, 0x1000);
}

TEST(FirmwareRunner, AStartedVoiceDspRunsItsModelUntilItIsHalted)
{
    Rig rig;
    rig.fabric->run_tick();
    EXPECT_EQ(rig.Models(0, 0), 0u) << "not started";
    Start(rig.Dsp(0, 0), 2);
    Start(rig.Dsp(0, 4), 2);
    Start(rig.Dsp(0, 5), 4);
    rig.fabric->run_tick();
    EXPECT_EQ(rig.Models(0, 0), 1u);
    EXPECT_EQ(rig.Models(0, 4), 0u) << "slot 4 serves no voice channels";
    EXPECT_EQ(rig.Models(0, 5), 0u) << "no model of that behaviour";
    rig.Dsp(0, 0).halt();
    rig.fabric->run_tick();
    EXPECT_EQ(rig.Models(0, 0), 0u);
}

// Channel 16 of a code-16 board: the second DSP (slot 1), function block 2,
// span 0 timeslot 18. Control word 2 x 32 + 128 = 192, play pointer
// 2 x 64 + 14320 + 10 = 14458, play ring 2 x 128 + 2304 = 2560.
TEST(FirmwareRunner, TheVoiceFirmwarePlaysAChannelIntoItsTimeslotAndStartsAfreshAtARestart)
{
    Rig rig;
    dsp::Dsp& d = rig.Dsp(0, 1);
    tdm::ChannelPort& far = rig.fabric->port(1, 18);
    Start(d, 2);
    for (uint32_t i = 0; i < 128; ++i)
        d.set_word(2560 + i, uint16_t((2 * i + 1) << 8 | (2 * i)));
    d.set_word(192, 0x0008);
    rig.fabric->run_tick();
    rig.fabric->run_tick();
    EXPECT_EQ(d.word(14458), 2560 + 64);
    rig.fabric->run_tick();
    const std::vector<uint8_t> heard = far.take();
    ASSERT_EQ(heard.size(), 3u * 64);
    EXPECT_EQ(heard[0], 0xFF) << "the span cable delays a tick";
    EXPECT_EQ(heard[64], 0x00);
    EXPECT_EQ(heard[65], 0x01);
    EXPECT_EQ(heard[191], 127);

    rig.fabric->runner().set_enabled(false);
    rig.fabric->run_tick();
    EXPECT_EQ(d.word(14458), 2560 + 96) << "stopped: the pointer stays";
    rig.fabric->runner().set_enabled(true);
    Start(d, 2);
    rig.fabric->run_tick();
    EXPECT_EQ(d.word(14458), 2560 + 32) << "the new model starts at the ring's first word";
}

} // namespace
