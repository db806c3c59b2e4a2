// The TDM fabric: samples from the DSP channels of one board heard on
// another along the switches' connections, span cables and the CT bus; CAS
// and line condition across the cables; a span in line loopback; voice over
// an analog line while its loop is closed.
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace sim;
using tdm::Fabric;

// A machine of the boards and links a description gives, with its fabric.
struct Rig
{
    explicit Rig(const std::string& text)
        : machine(
              parse_description("[Machine]\nRoot=r\n" + text, "/base", "m.ini", boards::check_board_options)),
          plugged(boards::plug_described_boards(machine))
    {
        std::vector<boards::Board*> raw;
        for (auto& b : plugged)
            raw.push_back(b.get());
        fabric = std::make_unique<Fabric>(machine, raw);
    }
    boards::Board& board(unsigned i) { return *plugged.at(i); }

    Machine machine;
    std::vector<std::unique_ptr<boards::Board>> plugged;
    std::unique_ptr<Fabric> fabric;
};

std::string Slots(unsigned code_a, unsigned code_b)
{
    return "[Slot0]\nBoard=" + std::to_string(code_a) +
           "\nSerial=1\n[Slot1]\nBoard=" + std::to_string(code_b) + "\nSerial=2\n";
}

std::string Cables(unsigned n)
{
    std::string s;
    for (unsigned k = 0; k < n; ++k)
        s += "[Cable" + std::to_string(k) + "]\nA=0:" + std::to_string(k) + "\nB=1:" + std::to_string(k) +
             "\n";
    return s;
}

// The CT-interface switch of the DSP5502 boards and the module board:
// address register at 2, data at 50; register 0 bit 1 chooses the CT-bus
// outputs' memory; a word names its source stream << 8 | slot, 0x4000 for a
// CT-bus source, 0xC000 for off.
void CtConnect(boards::Board& b, bool bus_output, unsigned stream, unsigned slot, uint16_t word)
{
    b.window->write(2, 2, 0);
    b.window->write(50, 2, bus_output ? 2 : 0);
    b.window->write(2, 2, 0x2000 | stream << 8 | slot);
    b.window->write(50, 2, word);
}
uint16_t Src(unsigned stream, unsigned slot)
{
    return uint16_t(stream << 8 | slot);
}

// The 812 of the host-port boards: index register at 18, data at 2; a
// connection word is dr0 = source % 128, dr1 = source / 128 | 0x80.
void Wait812(boards::Board& b)
{
    for (int i = 0; i < 10; ++i)
    {
        b.window->write(18, 1, 0);
        if ((b.window->read(2, 1) & 1) == 0)
            return;
    }
    FAIL() << "the 812 stays busy";
}
void Connect812(boards::Board& b, uint16_t ar, uint16_t source)
{
    const uint8_t bytes[][2] = {{1, uint8_t(ar)},
                                {2, uint8_t(ar >> 8)},
                                {4, uint8_t(source % 128)},
                                {5, uint8_t(source / 128 | 0x80)},
                                {6, 0},
                                {0, 4}};
    for (const auto& [port, value] : bytes)
    {
        b.window->write(18, 1, port);
        b.window->write(2, 1, value);
    }
    Wait812(b);
}

uint8_t Pattern(unsigned k, unsigned t, unsigned n)
{
    return uint8_t(k * 37 + t * 5 + n);
}

// One tick of samples from every DSP channel serving a span of both boards:
// board i's span k, timeslot t sends Pattern(k + stride x i, t, n).
template <typename Position>
void SendTick(Rig& rig, unsigned spans, unsigned tick, unsigned stride, Position dsp)
{
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned k = 0; k < spans; ++k)
            for (unsigned t = 0; t < 32; ++t)
            {
                std::vector<uint8_t> block(64);
                for (unsigned f = 0; f < 64; ++f)
                    block[f] = Pattern(k + stride * i, t, tick * 64 + f);
                rig.fabric->port(i, uint32_t(dsp(k, t))).send(block);
            }
}

// The FPGA stream switches: a destination port then its source port, 16-bit
// writes; the 120e at 144 and 96, the 32e at 74 and 76 between write
// enables at 64.
void StreamConnect(boards::Board& b, uint16_t destination, uint16_t source)
{
    if (b.code == 325)
    {
        b.window->write(144, 2, destination);
        b.window->write(96, 2, source);
        return;
    }
    b.window->write(64, 2, 1);
    b.window->write(74, 2, destination);
    b.window->write(76, 2, source);
    b.window->write(64, 2, 0);
}

// ---------------------------------------------------------------------------
// Span cables.

TEST(TdmFabric, EveryDspChannelIsHeardBitExactAtItsPartnerAcrossTheCables)
{
    struct Case
    {
        unsigned code;
        unsigned spans;
        // The DSP position that serves span k, timeslot t.
        unsigned dsp_stream_base;
        bool program; // the CT-interface layout, else the 812's wired spans
        uint64_t delay_ticks;
    };
    const Case cases[] = {
        {290, 4, 8, true, 1},
        {16, 4, 0, false, 1},
    };
    constexpr unsigned kTicks = 12;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Rig rig(Slots(c.code, c.code) + Cables(c.spans));
        for (unsigned i = 0; i < 2 && c.program; ++i)
            for (unsigned k = 0; k < c.spans; ++k)
                for (unsigned t = 0; t < 32; ++t)
                {
                    // Span k, timeslot t sits at stream 0, slot k + 4t.
                    CtConnect(rig.board(i), false, 0, k + 4 * t, Src(c.dsp_stream_base + k, t));
                    CtConnect(rig.board(i), false, c.dsp_stream_base + k, t, Src(0, k + 4 * t));
                }
        for (unsigned tick = 0; tick < kTicks; ++tick)
        {
            SendTick(rig, c.spans, tick, 4,
                     [&](unsigned k, unsigned t) { return (c.dsp_stream_base + k) * 128 + t; });
            rig.fabric->run_tick();
        }
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned k = 0; k < c.spans; ++k)
                for (unsigned t = 0; t < 32; ++t)
                {
                    const std::vector<uint8_t> got = rig.fabric->port(1 - i, c.dsp_stream_base + k, t).take();
                    ASSERT_EQ(got.size(), kTicks * 64u);
                    std::vector<uint8_t> want(c.delay_ticks * 64, 0xFF);
                    for (unsigned n = 0; want.size() < got.size(); ++n)
                        want.push_back(Pattern(k + 4 * i, t, n));
                    ASSERT_EQ(got, want) << "from board " << i << " span " << k << " timeslot " << t;
                }
    }
}

TEST(TdmFabric, OnTheStreamSwitchBoardsTheSpansSitAtThePortsTheirSwitchesConnect)
{
    // Span k, timeslot t: the port its received samples enter at, the port
    // it transmits, and the voice DSP channel port that serves it.
    struct Case
    {
        unsigned code;
        unsigned spans;
        unsigned (*receive)(unsigned k, unsigned t);
        unsigned (*send)(unsigned k, unsigned t);
        unsigned (*dsp)(unsigned k, unsigned t);
    };
    const Case cases[] = {
        {325, 4, [](unsigned k, unsigned t) { return 1280 + k + 4 * t; },
         [](unsigned k, unsigned t) { return 1280 + (k + 4 * t + 122) % 128; },
         [](unsigned k, unsigned t) { return 128 * (4 + k) + t; }},
        {384, 8, [](unsigned k, unsigned t) { return 128 * (k & 1) + (k >> 1) + 4 * t; },
         [](unsigned k, unsigned t) { return 128 * (k & 1) + (k >> 1) + 4 * t; },
         [](unsigned k, unsigned t) { return 2304 + 128 * k + t; }},
    };
    constexpr unsigned kTicks = 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Rig rig(Slots(c.code, c.code) + Cables(c.spans));
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned k = 0; k < c.spans; ++k)
                for (unsigned t = 0; t < 32; ++t)
                {
                    StreamConnect(rig.board(i), uint16_t(c.dsp(k, t)), uint16_t(c.receive(k, t)));
                    StreamConnect(rig.board(i), uint16_t(c.send(k, t)), uint16_t(c.dsp(k, t)));
                }
        for (unsigned tick = 0; tick < kTicks; ++tick)
        {
            SendTick(rig, c.spans, tick, 8, c.dsp);
            rig.fabric->run_tick();
        }
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned k = 0; k < c.spans; ++k)
                for (unsigned t = 0; t < 32; ++t)
                {
                    const std::vector<uint8_t> got = rig.fabric->port(1 - i, c.dsp(k, t)).take();
                    ASSERT_EQ(got.size(), kTicks * 64u);
                    std::vector<uint8_t> want(64, 0xFF);
                    for (unsigned n = 0; want.size() < got.size(); ++n)
                        want.push_back(Pattern(k + 8 * i, t, n));
                    ASSERT_EQ(got, want) << "from board " << i << " span " << k << " timeslot " << t;
                }
    }
    // The 120e's span 1, timeslot 2 enters at 1289 and leaves from 1283;
    // the 32e's span 3, timeslot 2 sits at 137.
    Rig rig(Slots(325, 384));
    for (unsigned position : {1289u, 1283u})
        EXPECT_THROW(rig.fabric->port(0, position), std::invalid_argument) << position;
    EXPECT_THROW(rig.fabric->port(1, 137), std::invalid_argument);
    EXPECT_NO_THROW(rig.fabric->port(0, 1408)) << "past the span block";
    EXPECT_NO_THROW(rig.fabric->port(1, 256)) << "past the span streams";
}

TEST(TdmFabric, RunsOnTheMachineClockOneTickEvery8Ms)
{
    Rig rig(Slots(290, 290) + Cables(1));
    for (unsigned i = 0; i < 2; ++i)
    {
        CtConnect(rig.board(i), false, 0, 4 * 9, Src(8, 9));
        CtConnect(rig.board(i), false, 8, 9, Src(0, 4 * 9));
    }
    tdm::ChannelPort& from = rig.fabric->port(0, 8, 9);
    std::vector<uint8_t> sent(64 * 5);
    for (unsigned n = 0; n < sent.size(); ++n)
        sent[n] = uint8_t(n * 3);
    from.send(sent);
    rig.machine.advance(7999);
    EXPECT_EQ(rig.fabric->ticks(), 0u);
    tdm::ChannelPort& to = rig.fabric->port(1, 8, 9);
    rig.machine.run_ticks(5);
    EXPECT_EQ(rig.fabric->ticks(), 5u);
    const std::vector<uint8_t> got = to.take();
    ASSERT_EQ(got.size(), 64u * 5);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 64), std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 64, got.end()),
              std::vector<uint8_t>(sent.begin(), sent.begin() + 64 * 4));
    EXPECT_EQ(from.underruns(), 0u);
}

TEST(TdmFabric, AnUnpluggedCableGivesLossOfSignalAtBothEndsUntilItIsPluggedAgain)
{
    Rig rig(Slots(290, 290) + Cables(1));
    for (unsigned i = 0; i < 2; ++i)
    {
        CtConnect(rig.board(i), false, 0, 4 * 2, Src(8, 2));
        CtConnect(rig.board(i), false, 8, 2, Src(0, 4 * 2));
    }
    tdm::Cable& cable = *rig.fabric->cables().at(0);
    framer::SpanPort& far = *rig.board(1).spans[0];
    framer::Idt82p2288& far_chip = *rig.board(1).idt[0];
    const auto tick = [&](uint8_t sample)
    {
        rig.fabric->port(0, 8, 2).send(std::vector<uint8_t>(64, sample));
        rig.fabric->run_tick();
        return rig.fabric->port(1, 8, 2).take();
    };
    tick(0x11);
    EXPECT_EQ(tick(0x22), std::vector<uint8_t>(64, 0x11));

    cable.set_plugged(false);
    tick(0x33);
    EXPECT_FALSE(far.line().signal);
    EXPECT_FALSE(rig.board(0).spans[0]->line().signal);
    // 0x4F bit 0 loss of signal; 0xB9 bit 0 no frame alignment.
    EXPECT_EQ(far_chip.reg(0x4F) & 0x01, 0x01);
    EXPECT_EQ(far_chip.reg(0xB9) & 0x01, 0x01);
    EXPECT_EQ(tick(0x44), std::vector<uint8_t>(64, 0xFF)) << "nothing crosses an unplugged cable";

    cable.set_plugged(true);
    tick(0x55);
    // The near end still saw no signal when it sent: it reports the remote
    // alarm for that one tick.
    EXPECT_TRUE(far.line().signal);
    EXPECT_TRUE(far.line().remote_alarm);
    EXPECT_EQ(far_chip.reg(0x4F) & 0x05, 0x04);
    EXPECT_EQ(tick(0x66), std::vector<uint8_t>(64, 0x55));
    EXPECT_EQ(far.line(), framer::LineCondition{});
    EXPECT_EQ(far_chip.reg(0x4F) & 0x0D, 0x00);
}

TEST(TdmFabric, CasBitsTravelWithTheirFramesToTheFarFramer)
{
    struct Case
    {
        unsigned span, ts;
        uint8_t abcd;
        unsigned change_reg, change_bit; // the channel's change-indication bit
    };
    const Case cases[] = {
        {0, 1, 0x0A, 0xD6, 0}, {1, 15, 0x05, 0xD7, 6}, {2, 17, 0x0F, 0xD7, 7}, {3, 31, 0x09, 0xD9, 5}};
    Rig rig(Slots(290, 290) + Cables(4));
    framer::Idt82p2288& near_chip = *rig.board(0).idt[0];
    framer::Idt82p2288& far_chip = *rig.board(1).idt[0];
    for (const Case& c : cases)
    {
        // Transmit signalling: 0xC9 selects 0x40 + timeslot, 0xCA takes the ABCD.
        near_chip.write(c.span * 256 + 0xC9, uint8_t(0x40 + c.ts));
        near_chip.write(c.span * 256 + 0xCA, c.abcd);
    }
    rig.fabric->run_tick();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.span);
        // Receive signalling: 0xD4 selects 0x80 + timeslot, 0xD5 reads it.
        far_chip.write(c.span * 256 + 0xD4, uint8_t(0x80 + c.ts));
        EXPECT_EQ(far_chip.read(c.span * 256 + 0xD5), c.abcd);
        EXPECT_EQ(far_chip.read(c.span * 256 + c.change_reg), 1u << c.change_bit);
        EXPECT_EQ(rig.board(0).spans[c.span]->rx_cas(c.ts), 0u) << "the far end sends no signalling";
    }
}

TEST(TdmFabric, ASpanInLineLoopbackSendsBackWhatItReceives)
{
    Rig rig(Slots(290, 290) + Cables(2));
    for (unsigned i = 0; i < 2; ++i)
    {
        // Span 1, timeslot 7 sits at stream 0, slot 1 + 28.
        CtConnect(rig.board(i), false, 0, 29, Src(9, 7));
        CtConnect(rig.board(i), false, 9, 7, Src(0, 29));
    }
    // 0x2B bit 2 of span 1 puts it in line loopback.
    rig.board(1).idt[0]->write(256 + 0x2B, 0x04);
    rig.board(0).idt[0]->write(256 + 0xC9, 0x40 + 7);
    rig.board(0).idt[0]->write(256 + 0xCA, 0x06);
    tdm::ChannelPort& near = rig.fabric->port(0, 9, 7);
    tdm::ChannelPort& looping = rig.fabric->port(1, 9, 7);
    std::vector<uint8_t> sent;
    for (unsigned n = 0; n < 64 * 3; ++n)
        sent.push_back(uint8_t(0xC0 ^ n));
    near.send(sent);
    for (int i = 0; i < 5; ++i)
        rig.fabric->run_tick();
    const std::vector<uint8_t> back = near.take();
    ASSERT_EQ(back.size(), 64u * 5);
    // Out in one tick, back in the next, into the board's switch in the one after.
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 128), std::vector<uint8_t>(128, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 128, back.end()), sent);
    EXPECT_EQ(rig.board(0).spans[1]->rx_cas(7), 0x06);
    // The looping board hears the line as well.
    std::vector<uint8_t> heard(64, 0xFF);
    heard.insert(heard.end(), sent.begin(), sent.end());
    heard.insert(heard.end(), 64, 0xFF);
    EXPECT_EQ(looping.take(), heard);
}

// ---------------------------------------------------------------------------
// The CT bus.

TEST(TdmFabric, BusLinksCarryAChannelToAnotherBoardInTheSameTick)
{
    struct Case
    {
        unsigned code;
        unsigned from_position, to_position; // the DSP channels' positions
    };
    const Case cases[] = {{290, 8 * 128 + 3, 9 * 128 + 7}, {16, 130, 77}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Rig rig(Slots(c.code, c.code));
        const unsigned from_s = c.from_position / 128, from_t = c.from_position % 128;
        const unsigned to_s = c.to_position / 128, to_t = c.to_position % 128;
        const auto link = [&](bool on)
        {
            if (c.code == 290)
            {
                // Bus port 1029 (stream 8, slot 5) carries the sender's position;
                // the receiver's position carries bus port 1029.
                CtConnect(rig.board(0), true, 8, 5, on ? Src(from_s, from_t) : 0xC000);
                CtConnect(rig.board(1), false, to_s, to_t, on ? uint16_t(0x4000 | Src(8, 5)) : 0xC000);
                return;
            }
            // To the bus: 0x2000 + bus timeslot; from it: 0x3000 + local timeslot.
            Connect812(rig.board(0), 0x2000 + 1029, uint16_t(c.from_position));
            Connect812(rig.board(1), uint16_t(0x3000 + c.to_position), 1029);
        };
        link(true);
        tdm::ChannelPort& from = rig.fabric->port(0, c.from_position);
        tdm::ChannelPort& to = rig.fabric->port(1, c.to_position);
        std::vector<uint8_t> sent;
        for (unsigned n = 0; n < 64 * 4; ++n)
            sent.push_back(uint8_t(n * 7 + 1));
        from.send(sent);
        for (int i = 0; i < 4; ++i)
            rig.fabric->run_tick();
        EXPECT_EQ(to.take(), sent);
        EXPECT_EQ(rig.fabric->bus_clashes(), 0u);
        if (c.code == 290)
        {
            link(false);
            from.send(sent);
            rig.fabric->run_tick();
            EXPECT_EQ(to.take(), std::vector<uint8_t>(64, 0xFF)) << "unlinked";
        }
    }
}

TEST(TdmFabric, OnThe812BoardsALocalTimeslotLinkedFromTheBusTakesThePlaceOfTheSpan)
{
    Rig rig(Slots(16, 16) + Cables(1));
    // Span 0, timeslot 5 is local timeslot 5 on both boards.
    tdm::ChannelPort& near = rig.fabric->port(0, 5);
    tdm::ChannelPort& other = rig.fabric->port(0, 77);
    tdm::ChannelPort& far = rig.fabric->port(1, 5);
    const auto tick = [&]
    {
        near.send(std::vector<uint8_t>(64, 0x5A));
        other.send(std::vector<uint8_t>(64, 0x77));
        rig.fabric->run_tick();
        return far.take();
    };
    tick();
    EXPECT_EQ(tick(), std::vector<uint8_t>(64, 0x5A)) << "over the span";
    // Bus timeslot 9 carries slot 0's local timeslot 77; slot 1's local
    // timeslot 5 carries bus timeslot 9.
    Connect812(rig.board(0), 0x2000 + 9, 77);
    Connect812(rig.board(1), 0x3000 + 5, 9);
    EXPECT_EQ(tick(), std::vector<uint8_t>(64, 0x77)) << "over the bus";
}

TEST(TdmFabric, TwoBoardsDrivingOneBusTimeslotLeaveItToTheLowerSlot)
{
    Rig rig(Slots(290, 290) + "[Slot2]\nBoard=290\nSerial=3\n");
    tdm::ChannelPort& listener = rig.fabric->port(2, 10, 0);
    for (unsigned i = 0; i < 2; ++i)
    {
        CtConnect(rig.board(i), true, 0, 40, Src(8, 1));
        rig.fabric->port(i, 8, 1).send(std::vector<uint8_t>(64, uint8_t(0xA0 + i)));
    }
    CtConnect(rig.board(2), false, 10, 0, uint16_t(0x4000 | Src(0, 40)));
    rig.fabric->run_tick();
    EXPECT_EQ(listener.take(), std::vector<uint8_t>(64, 0xA0));
    EXPECT_EQ(rig.fabric->bus_clashes(), 1u);
}

// ---------------------------------------------------------------------------
// Analog lines.

TEST(TdmFabric, AnAnalogLineCarriesVoiceOnlyWhileItsLoopIsClosed)
{
    // Slot 0's phone port 2 joined to slot 1's trunk port 3.
    Rig rig("[Slot0]\nBoard=341\nSerial=1\n[Slot1]\nBoard=341\nSerial=2\nOptions=module=7\n"
            "[Line0]\nA=1:3\nB=0:2\n");
    line::SubscriberChannel& phone = *rig.board(0).module_cpld->subscriber(2);
    line::TrunkChannel& trunk = *rig.board(1).module_cpld->trunk(3);
    // PCM on, transmit and receive start 8 x channel: registers 11 (0x10),
    // 12-15 on the subscriber; 33 (0x20), 34-37 on the trunk.
    phone.write(11, 0x10);
    phone.write(12, 16);
    phone.write(14, 16);
    trunk.write(33, 0x20);
    trunk.write(34, 24);
    trunk.write(36, 24);
    // DSP stream 4, slot channel + 1 to and from the line chips' stream 16.
    CtConnect(rig.board(0), false, 4, 3, Src(16, 2));
    CtConnect(rig.board(0), false, 16, 2, Src(4, 3));
    CtConnect(rig.board(1), false, 4, 4, Src(16, 3));
    CtConnect(rig.board(1), false, 16, 3, Src(4, 4));
    tdm::ChannelPort& exchange = rig.fabric->port(0, 4, 3);
    tdm::ChannelPort& set = rig.fabric->port(1, 4, 4);
    const auto tick = [&](uint8_t down, uint8_t up)
    {
        exchange.send(std::vector<uint8_t>(64, down));
        set.send(std::vector<uint8_t>(64, up));
        rig.fabric->run_tick();
        return std::make_pair(set.take(), exchange.take());
    };
    const std::vector<uint8_t> idle(64, 0xFF);

    // Ringing (linefeed 4), on-hook: the trunk end sees the ring, no voice.
    phone.write(17, 4);
    EXPECT_EQ(tick(0x10, 0x20), std::make_pair(idle, idle));
    EXPECT_TRUE(rig.board(0).lines.at(0)->ringing());
    EXPECT_EQ(tick(0x11, 0x21), std::make_pair(idle, idle));

    // Answered: off-hook (register 5 bit 0), forward active (linefeed 1).
    trunk.write(5, 0x01);
    phone.write(17, 1);
    EXPECT_TRUE(phone.loop_closed());
    tick(0x12, 0x22);
    EXPECT_EQ(tick(0x13, 0x23),
              std::make_pair(std::vector<uint8_t>(64, 0x12), std::vector<uint8_t>(64, 0x22)));

    // Hung up: the loop opens and the line falls silent.
    trunk.write(5, 0x00);
    EXPECT_FALSE(phone.loop_closed());
    tick(0x14, 0x24);
    EXPECT_EQ(tick(0x15, 0x25), std::make_pair(idle, idle));
}

// ---------------------------------------------------------------------------
// What the fabric refuses.

TEST(TdmFabric, RefusesCablesToMissingSpansAndPortsOnSpanPositions)
{
    EXPECT_THROW(Rig(Slots(290, 290) + "[Cable3]\nA=0:4\nB=1:0\n"), DescriptionError);
    try
    {
        Rig(Slots(290, 290) + "[Cable0]\nA=0:1\nB=1:1\n[Cable1]\nA=0:1\nB=1:2\n");
        FAIL() << "a span with two cables";
    }
    catch (const DescriptionError& e)
    {
        EXPECT_EQ(e.line(), 12);
        EXPECT_EQ(e.message(), "[Cable1]: span 0:1 carries a cable already");
    }
    Rig rig(Slots(290, 16));
    EXPECT_THROW(rig.fabric->port(0, 0, 5), std::invalid_argument) << "span 1, timeslot 1";
    EXPECT_NO_THROW(rig.fabric->port(1, 0, 5)) << "the 812's spans are DSP positions";
    EXPECT_THROW(rig.fabric->port(0, 4096), std::invalid_argument);
    EXPECT_THROW(rig.fabric->port(2, 0), std::invalid_argument);
}

} // namespace
