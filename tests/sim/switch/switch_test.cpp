// The time-slot switch models: the 812 port protocol, its busy bit, masked
// read-back and clock status; the CT-interface switch's reset time, its two
// connection memories and bus gate; the FPGA stream switches' latches; and
// each board code's switch in its board window.
#include "sim/boards.h"
#include "sim/ct_interface.h"
#include "sim/stream_switch.h"
#include "sim/switch812.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace sim;
using namespace sim::switches;

// ---------------------------------------------------------------------------
// 812, at index 18 and data 2 of a 4 KiB window.

class Chip812 : public ::testing::Test
{
  protected:
    Chip812() : window(4096), chip(std::make_shared<Switch812>(Switch812::Layout{18, 2}))
    {
        chip->map_into(window);
    }
    void Port(uint8_t port, uint8_t value)
    {
        window.write(18, 1, port);
        window.write(2, 1, value);
    }
    uint8_t Read(uint8_t port)
    {
        window.write(18, 1, port);
        return uint8_t(window.read(2, 1));
    }
    void WaitReady()
    {
        for (int i = 0; i < 100 && (Read(0) & 1); ++i)
        {
        }
    }
    // A command on ar with the three data bytes, waiting for the chip first.
    void Write(uint16_t ar, uint8_t dr0, uint8_t dr1, uint8_t dr2)
    {
        WaitReady();
        Port(2, uint8_t(ar >> 8));
        Port(1, uint8_t(ar));
        Port(6, dr2);
        Port(5, dr1);
        Port(4, dr0);
        Port(0, 4);
    }
    std::vector<uint8_t> ReadBack(uint16_t ar)
    {
        WaitReady();
        Port(2, uint8_t(ar >> 8));
        Port(1, uint8_t(ar));
        Port(0, 2);
        WaitReady();
        return {Read(4), Read(5), Read(6)};
    }

    boards::BoardWindow window;
    std::shared_ptr<Switch812> chip;
};

TEST_F(Chip812, AConnectionWordLinksItsOutputAndReadsBackWithTheBitsTheChipDoesNotHoldSet)
{
    Write(0x2005, 0x02, 0x81, 0x00); // bus 5 carries local 130
    Write(0x3082, 0x05, 0x80, 0x00); // local 130 carries bus 5
    EXPECT_EQ(chip->source_of(bus_port(5)), local_port(130));
    EXPECT_EQ(chip->source_of(local_port(130)), bus_port(5));
    EXPECT_EQ(chip->destinations_of(local_port(130)), (std::vector<switches::Endpoint>{bus_port(5)}));
    EXPECT_EQ(ReadBack(0x2005), (std::vector<uint8_t>{0x82, 0xE1, 0xF8}));
    EXPECT_EQ(chip->connections(), (std::vector<switches::Connection>{{local_port(130), bus_port(5)},
                                                                      {bus_port(5), local_port(130)}}));

    Write(0x2005, 0x02, 0x01, 0x00); // enable bit clear: released
    EXPECT_EQ(chip->source_of(bus_port(5)), std::nullopt);
    EXPECT_EQ(ReadBack(0x2005), (std::vector<uint8_t>{0x82, 0x61, 0xF8}));
}

TEST_F(Chip812, TheStatusShowsBusyForItsReadsAfterACommandAndWritesMeanwhileAreDropped)
{
    chip->set_busy_reads(3);
    Port(2, 0x00);
    Port(1, 0x09);
    Port(4, 0x74);
    Port(0, 4);
    Port(4, 0x11); // while busy
    EXPECT_EQ(chip->dropped_writes(), 1u);
    EXPECT_EQ((std::vector<uint8_t>{Read(0), Read(0), Read(0), Read(0)}), (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(chip->control(9), 0x74);
    EXPECT_EQ(ReadBack(9)[0], 0x74);

    chip->set_never_ready(true);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(Read(0) & 1, 1) << "never ready";
}

TEST_F(Chip812, ControlRegistersHoldTheirBitsAndASoftResetClearsEverything)
{
    struct Case
    {
        uint16_t ar;
        uint8_t write;
        uint8_t read;
    };
    const Case cases[] = {
        {0, 0x50, 0x50}, {1, 0x00, 0xC0}, {2, 0x01, 0x81}, {6, 0x88, 0x98}, {11, 0xAA, 0xAA}};
    for (const Case& c : cases)
    {
        Write(c.ar, c.write, 0, 0);
        EXPECT_EQ(ReadBack(c.ar)[0], c.read) << "register " << c.ar;
    }
    Write(0x2100, 0x01, 0x80, 0);
    Port(0, 0x80);
    Port(0, 0);
    EXPECT_EQ(chip->soft_resets(), 1u);
    EXPECT_EQ(chip->control(0), 0);
    EXPECT_TRUE(chip->connections().empty());
}

TEST_F(Chip812, TheClockStatusReadsZeroAfterItsWriteAndLocksOnlyOnTheOwnClock)
{
    struct Case
    {
        uint8_t reg4;
        bool never_locks;
        std::vector<uint8_t> reads; // register 15, read by read after its write
    };
    const Case cases[] = {
        {0x03, false, {0x00, 0x00, 0x00, 0x33, 0x33}},
        {0x00, false, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x03, true, {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        chip->set_never_locks(c.never_locks);
        Write(4, c.reg4, 0, 0);
        Write(15, 0x00, 0, 0);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < c.reads.size(); ++i)
            got.push_back(ReadBack(15)[0]);
        EXPECT_EQ(got, c.reads) << "register 4 = " << int(c.reg4);
    }
}

// ---------------------------------------------------------------------------
// CT interface, at address 2 and data 50, on a clock the test moves.

class CtChip : public ::testing::Test
{
  protected:
    CtChip()
        : window(4096),
          chip(std::make_shared<CtInterface>(CtInterface::Layout{2, 50}, [this] { return now; }))
    {
        chip->map_into(window);
    }
    void Set(uint16_t address, uint16_t value)
    {
        window.write(2, 2, address);
        window.write(50, 2, value);
    }
    uint16_t Get(uint16_t address)
    {
        window.write(2, 2, address);
        return uint16_t(window.read(50, 2));
    }

    uint64_t now = 1000;
    boards::BoardWindow window;
    std::shared_ptr<CtInterface> chip;
};

TEST_F(CtChip, TheResetBitReadsSetFor500MicrosecondsAfterItsWrite)
{
    Set(2, 0x01B4);
    EXPECT_EQ(Get(2), 0x01B4);
    now = 1499;
    EXPECT_EQ(Get(2), 0x01B4);
    now = 1500;
    EXPECT_EQ(Get(2), 0x01B0);
    Set(2, 0x0000);
    EXPECT_EQ(Get(2), 0x0000);
    chip->set_reset_stuck(true);
    now = 90000;
    EXPECT_EQ(Get(2), 0x0004);
}

TEST_F(CtChip, TheControlRegisterChoosesTheMemoryAndTheWordsNameTheirSources)
{
    Set(0, 0x1402);
    Set(0x2805, 0x0102); // CT-bus output (8, 5) carries local (1, 2)
    Set(0, 0x1400);
    Set(0x2805, 0x4102); // local (8, 5) from the CT bus's (1, 2)
    Set(0x2003, 0x0A10);
    Set(0x2003, 0xC000); // released again
    EXPECT_EQ(Get(0x2805), 0x4102);
    EXPECT_EQ(chip->word(CtInterface::Memory::CtBus, 8, 5), 0x0102);
    EXPECT_EQ(chip->connections(),
              (std::vector<switches::Connection>{{local(8, 5), bus(1, 2)}, {bus(8, 5), local(1, 2)}}));
    EXPECT_EQ(chip->source_of(local(0, 3)), std::nullopt);
    EXPECT_EQ(Get(0x2080), 0xFFFF) << "slot 128 holds nothing";
    EXPECT_EQ(chip->undecoded(), 1u);
}

TEST_F(CtChip, FaultsChangeTheReadBackAndTheGateGarblesAccesses)
{
    chip->set_register_fault(43, 0x0100);
    Set(43, 0x2AF8);
    EXPECT_EQ(Get(43), 0x2BF8);
    chip->corrupt_connection_write(2);
    Set(0x2001, 0x0001);
    Set(0x2002, 0x0002);
    Set(0x2003, 0x0003);
    EXPECT_EQ((std::vector<uint16_t>{Get(0x2001), Get(0x2002), Get(0x2003)}),
              (std::vector<uint16_t>{0x0001, 0x0003, 0x0003}));
    bool open = false;
    chip->set_bus_gate([&] { return open; });
    Set(44, 0x0CD0);
    EXPECT_EQ(Get(44), 0xFFFF);
    open = true;
    EXPECT_EQ(Get(44), 0x0000) << "the write was dropped";
    EXPECT_EQ(chip->garbled(), 4u);
}

// ---------------------------------------------------------------------------
// The FPGA stream switches.

TEST(StreamSwitches, TheDestinationLatchTakesTheSourceAndEveryAccessIsLogged)
{
    boards::BoardWindow window(0x10000);
    auto sw = std::make_shared<StreamSwitch120e>();
    sw->map_into(window);
    EXPECT_EQ(window.read(128, 2), 0u);
    window.write(144, 2, 643);
    window.write(96, 2, 1293);
    window.write(96, 2, 1294); // the latch stays
    EXPECT_EQ(window.read(130, 2), 0u);
    using K = StreamSwitch::Event::Kind;
    EXPECT_EQ(sw->log(), (std::vector<StreamSwitch::Event>{{K::Read, 128, 0, 0},
                                                           {K::Connect, 96, 643, 1293},
                                                           {K::Connect, 96, 643, 1294},
                                                           {K::Read, 130, 0, 0}}));
    EXPECT_EQ(sw->source_of(local_port(643)), local_port(1294));
    EXPECT_EQ(window.unmodelled_count(), 0u);
}

TEST(StreamSwitches, The32eTakesASourceOnlyWhileItsWriteEnableIsSet)
{
    boards::BoardWindow window(0x10000);
    auto sw = std::make_shared<StreamSwitch32e>();
    sw->map_into(window);
    window.write(74, 2, 2690);
    window.write(76, 2, 137);
    window.write(64, 2, 1);
    window.write(74, 2, 137);
    window.write(76, 2, 2690);
    window.write(64, 2, 0);
    using K = StreamSwitch::Event::Kind;
    EXPECT_EQ(sw->log(), (std::vector<StreamSwitch::Event>{{K::Ignored, 76, 2690, 137},
                                                           {K::Enable, 64, 0, 1},
                                                           {K::Connect, 76, 137, 2690},
                                                           {K::Enable, 64, 0, 0}}));
    EXPECT_EQ(sw->connections(), (std::vector<switches::Connection>{{local_port(137), local_port(2690)}}));
}

// ---------------------------------------------------------------------------
// Each code's switch in its board window.

struct FittedCase
{
    uint16_t code;
    std::vector<std::string> options;
    const char* kind; // "812", "ct", "120e", "32e" or ""
    uint32_t index;
    uint32_t data;
};

// Whether a mapping of that name starts at offset (a shared one may lie
// under another chip's).
bool MappedAt(const boards::BoardWindow& w, const std::string& name, uint32_t offset)
{
    for (const auto& m : w.mappings())
        if (m.name == name && m.offset == offset)
            return true;
    return false;
}

TEST(BoardSwitches, EachCodeCarriesItsSwitchAtItsRegisters)
{
    const FittedCase cases[] = {
        {273, {}, "812", 18, 2},
        {15, {}, "812", 18, 2},
        {15, {"window=256"}, "812", 32, 40},
        {304, {"window=256"}, "812", 32, 40},
        {283, {}, "812", 18, 2},
        {284, {}, "812", 48, 56},
        {320, {}, "812", 10, 19},
        {368, {}, "812", 10, 19},
        {278, {}, "ct", 18, 24},
        {279, {"bridge=9054"}, "ct", 18, 24},
        {32, {}, "ct", 2, 50},
        {341, {}, "ct", 2, 50},
        {352, {}, "ct", 2, 50},
        {338, {}, "ct", 2, 50},
        {325, {}, "120e", 0, 0},
        {384, {}, "32e", 0, 0},
        {293, {}, "", 0, 0},
        {402, {}, "", 0, 0},
    };
    for (const FittedCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        Machine machine;
        SlotDescription s;
        s.slot = 1;
        s.board = c.code;
        s.serial = 7;
        s.options = c.options;
        auto b = boards::plug_board(machine, s);
        const std::string kind = b->switch812                                              ? "812"
                                 : b->ct_interface                                         ? "ct"
                                 : !b->stream_switch                                       ? ""
                                 : dynamic_cast<StreamSwitch120e*>(b->stream_switch.get()) ? "120e"
                                                                                           : "32e";
        EXPECT_EQ(kind, c.kind);
        if (b->switch812)
        {
            EXPECT_TRUE(MappedAt(*b->window, "812 index", c.index));
            EXPECT_TRUE(MappedAt(*b->window, "812 data", c.data));
        }
        if (b->ct_interface)
        {
            EXPECT_TRUE(MappedAt(*b->window, "CT-interface address", c.index));
            EXPECT_TRUE(MappedAt(*b->window, "CT-interface data", c.data));
        }
        EXPECT_EQ(b->switch_map() != nullptr, kind != "");
    }
}

TEST(BoardSwitches, BehindA9030TheCtInterfaceNeedsItsBusRegionDescriptor)
{
    Machine machine;
    SlotDescription s;
    s.slot = 1;
    s.board = 278;
    s.serial = 7;
    auto b = boards::plug_board(machine, s);
    auto access = [&](uint16_t value)
    {
        b->window->write(18, 2, 43);
        b->window->write(24, 2, value);
        return b->window->read(24, 2);
    };
    b->bridge->write(0x28, 4, 0x4003E5E0);
    EXPECT_EQ(access(0x2AF9), 0xFFFFu);
    b->bridge->write(0x28, 4, 0xF0480420);
    EXPECT_EQ(access(0x2AF9), 0x2AF9u);
    EXPECT_EQ(b->ct_interface->garbled(), 3u);
}

} // namespace
