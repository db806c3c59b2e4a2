// The simulated framers as the board window shows them: their ports, their
// status registers over the line, their signalling registers and the line
// side of their spans.
#include "sim/boards.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace sim;
using framer::LineCondition;
using framer::SpanFrames;

std::unique_ptr<boards::Board> Plug(Machine& machine, uint16_t code, std::vector<std::string> options = {},
                                    unsigned slot = 1)
{
    SlotDescription s;
    s.slot = slot;
    s.board = code;
    s.options = std::move(options);
    return boards::plug_board(machine, s);
}

// --- The line side.

class Chip : public framer::SpanChip
{
  public:
    uint8_t tx_cas(unsigned, unsigned ts) const override { return uint8_t(ts & 0x0F); }
    void rx_cas_changed(unsigned, unsigned ts) override { changed.push_back(ts); }
    void line_changed(unsigned) override { ++lines; }
    std::vector<unsigned> changed;
    unsigned lines = 0;
};

TEST(SpanPort, TransmitsTheBoardsSamplesWithItsCasAndTellsTheFarEndOfItsAlarm)
{
    Chip chip;
    framer::SpanPort port(chip, 0);
    std::vector<uint8_t> frame(32);
    for (unsigned t = 0; t < 32; ++t)
        frame[t] = uint8_t(t);
    port.put_board_samples(frame);
    SpanFrames out = port.transmit(2);
    ASSERT_EQ(out.frames(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(out.samples.begin(), out.samples.begin() + 32), frame);
    EXPECT_EQ(out.samples[32], 0xFF) << "idle where the board sent nothing";
    EXPECT_EQ(out.cas[5], 5);
    EXPECT_EQ(out.line, LineCondition{});
    port.set_line({.frame_aligned = false});
    EXPECT_TRUE(port.transmit(1).line.remote_alarm);
    port.set_line({.ais = true});
    EXPECT_TRUE(port.transmit(1).line.remote_alarm);
    port.set_line({.remote_alarm = true});
    EXPECT_FALSE(port.transmit(1).line.remote_alarm);
    EXPECT_EQ(chip.lines, 3u);
}

TEST(SpanPort, ReceivesTheFarEndsSamplesCasAndLine)
{
    Chip chip;
    framer::SpanPort port(chip, 0);
    SpanFrames in;
    in.samples.assign(64, 0x5A);
    in.cas[3] = 0x9;
    in.cas[20] = 0x1;
    port.receive(in);
    EXPECT_EQ(port.rx_cas(3), 0x9);
    EXPECT_EQ(chip.changed, (std::vector<unsigned>{3, 20}));
    port.receive(in);
    EXPECT_EQ(chip.changed.size(), 2u) << "only changes";
    EXPECT_EQ(port.take_board_samples(), std::vector<uint8_t>(128, 0x5A));
    EXPECT_TRUE(port.take_board_samples().empty());
    in.line.signal = false;
    in.cas[3] = 0;
    port.receive(in);
    EXPECT_FALSE(port.line().signal);
    EXPECT_EQ(port.rx_cas(3), 0x9) << "without signal the CAS stays as it was";
    EXPECT_TRUE(port.take_board_samples().empty());
}

// --- MT9075.

TEST(Mt9075Model, TheAddressPortAndSpanZerosDataPortShareAnOffset)
{
    Machine machine;
    auto board = Plug(machine, 16);
    boards::BoardWindow& w = *board->window;
    ASSERT_EQ(board->mt9075.size(), 4u);
    // Span 0: page 7 register 3 := 0x42, at 16 only.
    for (uint32_t v : {0x20u, 7u, 0x33u, 0x42u})
        w.write(16, 1, v);
    EXPECT_EQ(board->mt9075[0]->reg(7, 3), 0x42);
    // Span 1 reads it back through its own data port.
    board->mt9075[1]->set_reg(7, 3, 0x24);
    w.write(16, 1, 0x20);
    w.write(8, 1, 7);
    w.write(16, 1, 0x33);
    EXPECT_EQ(w.read(8, 1), 0x24u);
    EXPECT_EQ(board->mt9075[0]->reg(7, 3), 0x42);
    // Outside an address phase span 2's data port (18) is the switch's index.
    w.write(18, 1, 5);
    EXPECT_EQ(board->mt9075[2]->page(), 0);
    EXPECT_EQ(w.unmodelled_count(), 0u);
}

TEST(Mt9075Model, ASmallWindowMovesThePorts)
{
    Machine machine;
    auto board = Plug(machine, 15, {"window=256"});
    ASSERT_EQ(board->mt9075_ports->address_port(), 2u);
    EXPECT_EQ(board->mt9075_ports->data_port(0), 16u);
    EXPECT_EQ(board->mt9075_ports->data_port(1), 18u);
    auto other = Plug(machine, 15, {}, 2);
    EXPECT_EQ(other->mt9075_ports->data_port(1), 8u);
}

struct Mt9075Line
{
    const char* name;
    LineCondition line;
    uint8_t p3r0, p4r11;
};

class Mt9075Status : public ::testing::TestWithParam<Mt9075Line>
{
};

TEST_P(Mt9075Status, TheStatusRegistersShowTheLine)
{
    framer::Mt9075 f;
    f.span().set_line(GetParam().line);
    EXPECT_EQ(f.reg(3, 0), GetParam().p3r0);
    EXPECT_EQ(f.reg(4, 11), GetParam().p4r11);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Mt9075Status,
    ::testing::Values(Mt9075Line{"Good", {}, 0x02, 0x00},
                      Mt9075Line{"LossOfSignal", {.signal = false}, 0xC0, 0x04},
                      Mt9075Line{"NoFrame", {.frame_aligned = false}, 0x80, 0x04},
                      Mt9075Line{"NoMultiframe", {.crc4_multiframe_aligned = false}, 0x02, 0x04},
                      Mt9075Line{"Ais", {.ais = true}, 0x22, 0x00},
                      Mt9075Line{"RemoteAlarm", {.remote_alarm = true}, 0x02, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mt9075Model, SignallingRegistersCarryTwoTimeslotsEach)
{
    framer::Mt9075 f;
    f.set_reg(5, 4, 0x9C);
    EXPECT_EQ(f.span().tx_cas(4), 0x9);
    EXPECT_EQ(f.span().tx_cas(20), 0xC);
    f.span().set_rx_cas(7, 0x3);
    f.span().set_rx_cas(23, 0xE);
    EXPECT_EQ(f.reg(6, 7), 0x3E);
    EXPECT_EQ(f.reg(3, 15), 0xAA);
}

// --- DS21Q50.

TEST(Ds21q50Model, TheFramersAnswerOnlyOnTheirBusSettings)
{
    Machine machine;
    auto board = Plug(machine, 278);
    boards::BoardWindow& w = *board->window;
    board->bridge->write(0x28, 4, 0x40406162);
    w.write(0, 1, 0x45); // framer 1, register 5
    w.write(4, 1, 0x11);
    EXPECT_EQ(board->ds21q50->misaddressed(), 2u);
    board->bridge->write(0x28, 4, 0x4003E5E0);
    w.write(0, 1, 0x45);
    w.write(4, 1, 0x11);
    EXPECT_EQ(board->ds21q50->reg(1, 1, 5), 0x11);
    EXPECT_EQ(w.read(4, 1), 0x11u);
    EXPECT_EQ(board->ds21q50->reg(0, 0, 15), 0x80);
    const uint64_t acks = board->tick->acknowledges();
    (void)w.read(2, 1);
    EXPECT_EQ(board->tick->acknowledges(), acks + 1) << "chip 0's data port is the tick acknowledge too";
}

TEST(Ds21q50Model, LatchedBitsStayUntilWrittenAndComeBackWhileTheConditionStands)
{
    framer::Ds21q50 chips(2, nullptr);
    framer::SpanPort& span = chips.span(5);
    span.set_line({.signal = false});
    span.set_line({});
    EXPECT_EQ(chips.reg(1, 1, 10), 0x05);
    EXPECT_EQ(chips.reg(1, 1, 9), 0x00);
    chips.set_reg(1, 1, 10, 0x01);
    EXPECT_EQ(chips.reg(1, 1, 10), 0x04);
    span.set_line({.remote_alarm = true});
    chips.set_reg(1, 1, 10, 0xFF);
    EXPECT_EQ(chips.reg(1, 1, 10), 0x02);
}

// --- IDT82P2288.

TEST(IdtModel, ChangeBitsSetOnAChangeAndClearWhenWrittenWithOne)
{
    framer::Idt82p2288 chip;
    framer::SpanPort& span = chip.span(3);
    span.set_rx_cas(1, 0x1);
    span.set_rx_cas(17, 0x2);
    span.set_rx_cas(31, 0x3);
    EXPECT_EQ(chip.read(0x3D6), 0x01);
    EXPECT_EQ(chip.read(0x3D7), 0x80);
    EXPECT_EQ(chip.read(0x3D9), 0x20);
    EXPECT_EQ(chip.read(0x3D6), 0x01) << "reading does not clear";
    chip.write(0x3D7, 0x80);
    EXPECT_EQ(chip.cas_changes(3), 0x20000001u);
    chip.write(0x3D4, 0x80 + 17);
    EXPECT_EQ(chip.read(0x3D3), 0);
    EXPECT_EQ(chip.read(0x3D5), 0x2);
    chip.write(0x3C9, 0x40 + 9);
    chip.write(0x3CA, 0x7);
    EXPECT_EQ(span.transmit(1).cas[9], 0x7);
    chip.set_t1(true);
    span.set_rx_cas(24, 0x5);
    EXPECT_EQ(chip.reg(0x3D8) & 0x80, 0x80) << "T1 channel 23";
}

TEST(IdtModel, TheStatusRegistersShowTheLine)
{
    framer::Idt82p2288 chip;
    EXPECT_EQ(chip.reg(0x14F), 0x00);
    EXPECT_EQ(chip.reg(0x1B9), 0x00);
    chip.span(1).set_line({.signal = false, .remote_alarm = true});
    EXPECT_EQ(chip.reg(0x14F), 0x05);
    EXPECT_EQ(chip.reg(0x1B9), 0x09);
    chip.span(1).set_line({.ais = true});
    EXPECT_EQ(chip.reg(0x14F), 0x08);
    EXPECT_EQ(chip.reg(0x000), 3);
    chip.write(0x004, 0xFF);
    EXPECT_EQ(chip.reg(0x004), 0);
}

// --- XRT86VL30.

TEST(Vl30Model, ChangeBitsAreClearedWhenRead)
{
    Machine machine;
    auto board = Plug(machine, 325);
    framer::Xrt86vl30& chips = *board->vl30;
    chips.span(2).set_rx_cas(9, 0x6);
    chips.span(2).set_rx_cas(16, 0x1);
    EXPECT_EQ(chips.reg(2, 0x10E), 0x40) << "timeslot 9 in bit 6 of the second byte (bit 14 of the word)";
    boards::BoardWindow& w = *board->window;
    w.write(40, 2, 0x10F);
    EXPECT_EQ(w.read(66, 1), 0x80u);
    w.write(40, 2, 0x10E);
    EXPECT_EQ(w.read(66, 1), 0x40u);
    EXPECT_EQ(w.read(66, 1), 0x00u);
    w.write(40, 2, 0x509);
    EXPECT_EQ(w.read(66, 1), 0x06u);
    EXPECT_EQ(chips.reg(2, 0xB02), 0x80);
}

// --- Assembly.

struct SpanCount
{
    uint16_t code;
    size_t spans;
};

class FramerBoards : public ::testing::TestWithParam<SpanCount>
{
};

TEST_P(FramerBoards, EveryBoardCarriesItsSpans)
{
    Machine machine;
    auto board = Plug(machine, GetParam().code);
    EXPECT_EQ(board->spans.size(), GetParam().spans);
    for (framer::SpanPort* s : board->spans)
        EXPECT_EQ(s->line(), LineCondition{}) << "a good line until told otherwise";
}

INSTANTIATE_TEST_SUITE_P(Codes, FramerBoards,
                         ::testing::Values(SpanCount{15, 2}, SpanCount{16, 4}, SpanCount{274, 1},
                                           SpanCount{278, 8}, SpanCount{279, 16}, SpanCount{280, 16},
                                           SpanCount{290, 4}, SpanCount{295, 16}, SpanCount{322, 8},
                                           SpanCount{352, 32}, SpanCount{384, 8}, SpanCount{325, 4},
                                           SpanCount{341, 0}, SpanCount{282, 0}, SpanCount{293, 0}));

} // namespace
