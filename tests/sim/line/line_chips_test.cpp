// The module board's CPLD port and line chips, and the analog line, driven
// at register level with the values of the chips' description.
#include "sim/analog_line.h"
#include "sim/module_cpld.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using sim::line::ModuleCpld;

class CpldTest : public ::testing::Test
{
  protected:
    void Make(uint8_t kind, bool fitted = true)
    {
        cpld = std::make_unique<ModuleCpld>([this] { return now; }, kind, fitted);
    }
    // A data access with a select, as the CPLD's port hands it over.
    void Put(uint8_t select, uint16_t data) { cpld->write(select, 0, data); }
    uint8_t Get(uint8_t select) { return cpld->read(select, 0); }
    void Run() { Put(128, 1); }
    void Pulse(uint64_t low_us)
    {
        Put(128, 1);
        now += 5000;
        Put(128, 0);
        now += low_us;
        Put(128, 1);
        now += 5000;
    }
    void SpiWrite(uint8_t control, uint8_t reg, uint8_t data)
    {
        Put(0, control);
        Put(16, reg);
        Put(32, data);
        now += 50;
    }
    uint8_t SpiRead(uint8_t control, uint8_t reg)
    {
        Put(48, control);
        Put(96, reg);
        now += 50;
        return uint8_t(Get(112));
    }

    uint64_t now = 1000;
    std::unique_ptr<ModuleCpld> cpld;
};

TEST_F(CpldTest, ControlByteReachesTheChannelOfItsBuild)
{
    struct Case
    {
        uint8_t kind;
        uint8_t control;
        unsigned channel;
    };
    const Case cases[] = {
        {8, 0x20, 0}, {8, 0x30, 1}, {8, 0x28, 2}, {8, 0x38, 3}, {8, 0x2C, 6}, {8, 0x3C, 7},
        {9, 0x20, 0}, {9, 0x30, 1}, {9, 0x28, 2}, {9, 0x3C, 7}, {7, 0x20, 0}, {7, 0x28, 1},
        {7, 0x2C, 3}, {7, 0x2A, 5}, {7, 0x38, 1}, // bit 4 is not decoded on the Si3050
    };
    for (const Case& c : cases)
    {
        Make(c.kind);
        Run();
        SpiWrite(c.control, 40, 0x5C);
        for (unsigned n = 0; n < 8; ++n)
        {
            sim::line::LineChannel* ch = cpld->subscriber(n);
            if (!ch)
                ch = cpld->trunk(n);
            ASSERT_NE(ch, nullptr);
            EXPECT_EQ(ch->peek(40), n == c.channel ? 0x5C : 0)
                << "kind " << int(c.kind) << " control " << int(c.control) << " channel " << n;
        }
    }
}

TEST_F(CpldTest, ReadsAnswerTheIdentityOfEachChannel)
{
    struct Case
    {
        uint8_t kind;
        uint8_t control;
        uint8_t id;
    };
    const Case cases[] = {
        {8, 0x68, 0x54}, {9, 0x60, 0x54}, {9, 0x70, 0x5A},
        {7, 0x68, 0x50}, {8, 0x7E, 0xFF}, // channel 15: no chip
    };
    for (const Case& c : cases)
    {
        Make(c.kind);
        Run();
        EXPECT_EQ(SpiRead(c.control, 0), c.id) << "kind " << int(c.kind) << " control " << int(c.control);
    }
}

TEST_F(CpldTest, BroadcastWriteReachesEveryChannel)
{
    Make(9);
    Run();
    SpiWrite(0xA0, 40, 0x11);
    for (unsigned n = 0; n < 8; ++n)
    {
        sim::line::LineChannel* ch = cpld->subscriber(n);
        EXPECT_EQ((ch ? ch : cpld->trunk(n))->peek(40), 0x11) << n;
    }
}

TEST_F(CpldTest, ResetLineHoldsTheChipsAndAPulseResetsThem)
{
    Make(8);
    // Held in reset at power-up: nothing answers, nothing is written.
    EXPECT_EQ(SpiRead(0x60, 0), 0xFF);
    SpiWrite(0x20, 40, 1);
    EXPECT_EQ(cpld->subscriber(0)->peek(40), 0);

    Run();
    SpiWrite(0x20, 40, 1);
    Pulse(500); // too short
    EXPECT_EQ(cpld->subscriber(0)->peek(40), 1);
    EXPECT_EQ(cpld->resets(), 0u);
    Pulse(5000);
    EXPECT_EQ(cpld->subscriber(0)->peek(40), 0);
    EXPECT_EQ(SpiRead(0x60, 0), 0x54);
    EXPECT_EQ(cpld->resets(), 1u);
}

TEST_F(CpldTest, RamWriteAndReadPackTheWordAndTheStatusIsBusyForTheConfiguredReads)
{
    Make(8);
    Run();
    sim::line::SubscriberChannel& ch = *cpld->subscriber(0);
    ch.set_busy_reads(3);
    // The word 0x1F at address 0x234.
    SpiWrite(0x20, 5, 0x40);
    SpiWrite(0x20, 6, 0xF8);
    SpiWrite(0x20, 7, 0);
    SpiWrite(0x20, 8, 0);
    SpiWrite(0x20, 9, 0);
    SpiWrite(0x20, 10, 0x34);
    EXPECT_EQ(ch.ram(0x234), 0x1Fu);
    EXPECT_EQ(SpiRead(0x60, 4), 1);
    EXPECT_EQ(SpiRead(0x60, 4), 1);
    EXPECT_EQ(SpiRead(0x60, 4), 1);
    EXPECT_EQ(SpiRead(0x60, 4), 0);

    ch.set_ram(0x7FF, 0x1ABCDEF5);
    SpiWrite(0x20, 5, 0xE0);
    SpiWrite(0x20, 10, 0xFF);
    for (int i = 0; i < 4; ++i)
        SpiRead(0x60, 4);
    EXPECT_EQ(SpiRead(0x60, 6), 0xA8); // bits 0-4 in bits 3-7
    EXPECT_EQ(SpiRead(0x60, 7), 0xF7);
    EXPECT_EQ(SpiRead(0x60, 8), 0xE6);
    EXPECT_EQ(SpiRead(0x60, 9), 0xD5);
}

TEST_F(CpldTest, StuckBusyNeverPerformsTheAccess)
{
    Make(8);
    Run();
    sim::line::SubscriberChannel& ch = *cpld->subscriber(0);
    ch.set_ram(0x10, 0x155);
    ch.set_stuck_busy(true);
    SpiWrite(0x20, 5, 0);
    SpiWrite(0x20, 10, 0x10);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(SpiRead(0x60, 4), 1);
    EXPECT_EQ(SpiRead(0x60, 6), 0); // the word never arrived
    SpiWrite(0x20, 6, 0xF8);
    SpiWrite(0x20, 10, 0x10);
    EXPECT_EQ(ch.ram(0x10), 0x155u);
}

TEST_F(CpldTest, TransactionsTakeTheirTimeOnTheBus)
{
    Make(8);
    Run();
    // A write that follows a write at once is lost.
    Put(0, 0x20);
    Put(16, 40);
    Put(32, 1);
    Put(32, 2);
    EXPECT_EQ(cpld->subscriber(0)->peek(40), 1);
    EXPECT_EQ(cpld->overruns(), 1u);
    now += 24;
    // An answer read before the transfer ends is the previous one.
    Put(48, 0x60);
    Put(96, 0);
    EXPECT_EQ(Get(112), 0xFF);
    EXPECT_EQ(cpld->early_reads(), 1u);
    now += 24;
    EXPECT_EQ(Get(112), 0x54);
}

TEST_F(CpldTest, ModuleKindReads)
{
    for (uint8_t kind : {5, 6, 7, 8, 9, 3})
    {
        Make(kind);
        EXPECT_EQ(Get(64), kind);
    }
}

TEST_F(CpldTest, RecorderConverterGivesTheValueOfTheLatchedChannel)
{
    Make(6);
    cpld->set_converter(3, 140);
    cpld->set_converter(4, 100);
    Put(0, 3);
    Put(16, 0);
    now += 20;
    EXPECT_EQ(Get(16), 140);
    Put(0, 4);
    Put(16, 0);
    now += 5;
    EXPECT_EQ(Get(16), 140); // still converting
    now += 15;
    EXPECT_EQ(Get(16), 100);
}

TEST_F(CpldTest, EmModuleLatchesTheHookMaskAndLogsItsWrites)
{
    Make(5);
    Put(0, 0x05);
    Put(16, 0);
    Put(32, 0);
    EXPECT_EQ(cpld->em_hook_mask(), 0x05);
    const std::vector<ModuleCpld::PortWrite> want = {{0, 5}, {16, 0}, {32, 0}};
    EXPECT_EQ(cpld->take_writes(), want);
}

TEST_F(CpldTest, ReadsOfWriteSelectsAndOfOtherKindsConverterGiveAllOnes)
{
    Make(8);
    Run();
    for (uint8_t select : {0, 16, 32, 48, 96, 128})
        EXPECT_EQ(Get(select), 0xFF) << int(select);
}

TEST_F(CpldTest, BalanceCalibrationRunsItsTimeAndLeavesItsResult)
{
    Make(8);
    Run();
    SpiWrite(0x20, 16, 0x80);
    EXPECT_EQ(SpiRead(0x60, 16), 0x80);
    now += 2000;
    EXPECT_EQ(SpiRead(0x60, 16), 0);
    EXPECT_EQ(cpld->subscriber(0)->ram(0x240), 0x1234u);
}

TEST_F(CpldTest, MissingChipsLeaveTheBusSilent)
{
    Make(8, false);
    Run();
    EXPECT_EQ(SpiRead(0x60, 0), 0xFF);
    EXPECT_EQ(cpld->subscriber(0), nullptr);
}

// ---------------------------------------------------------------------------

class LineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto clock = [this] { return now; };
        phone_board = std::make_shared<ModuleCpld>(clock, 8);
        trunk_board = std::make_shared<ModuleCpld>(clock, 7);
        phone = phone_board->subscriber(0);
        trunk = trunk_board->trunk(1);
        line = std::make_unique<sim::line::AnalogLine>(clock, phone_board, *phone, trunk_board, *trunk);
        phone->set_ram(0x200, 48);
        phone->set_ram(0x201, 25);
        phone->set_ram(0x210, 20);
        phone->set_ram(0x211, 90);
        phone->set_ram(0x212, 0);
    }

    uint64_t now = 0;
    std::shared_ptr<ModuleCpld> phone_board, trunk_board;
    sim::line::SubscriberChannel* phone = nullptr;
    sim::line::TrunkChannel* trunk = nullptr;
    std::unique_ptr<sim::line::AnalogLine> line;
};

TEST_F(LineTest, EachEndSeesTheOther)
{
    struct Case
    {
        uint8_t linefeed;
        uint8_t daa_hook;
        bool cut;
        uint64_t at_us;
        bool loop;
        int8_t volts;
        int8_t milliamps;
    };
    const Case cases[] = {
        {0, 8, false, 0, false, 0, 0},       // not fed
        {2, 8, false, 0, false, 48, 0},      // on-hook, idle feed
        {2, 1, false, 0, true, 8, 25},       // off-hook
        {4, 8, false, 12500, false, 90, 0},  // ringing, crest of 20 Hz
        {4, 8, false, 37500, false, -90, 0}, // ringing, trough
        {0, 1, false, 0, false, 0, 0},       // off-hook on an open feed
        {2, 1, true, 0, false, 0, 0},        // cut
    };
    for (const Case& c : cases)
    {
        phone->write(17, c.linefeed);
        trunk->write(5, c.daa_hook);
        line->set_cut(c.cut);
        now = c.at_us;
        EXPECT_EQ(phone->read(18) & 1, c.loop ? 1 : 0) << int(c.linefeed) << "/" << int(c.daa_hook);
        EXPECT_EQ(int8_t(trunk->read(29)), c.volts) << int(c.linefeed) << "/" << int(c.daa_hook);
        EXPECT_EQ(int8_t(trunk->read(28)), c.milliamps) << int(c.linefeed) << "/" << int(c.daa_hook);
    }
}

TEST_F(LineTest, ALineReplacesWhatTheTestSetAndGoesCleanly)
{
    phone->set_off_hook(true);
    trunk->set_line_voltage(-20);
    phone->write(17, 2);
    EXPECT_EQ(phone->read(18) & 1, 0);
    EXPECT_EQ(trunk->read(29), 48);
    EXPECT_THROW(sim::line::AnalogLine([] { return uint64_t(0); }, phone_board, *phone, trunk_board,
                                       *trunk_board->trunk(2)),
                 std::invalid_argument);
    line.reset();
    EXPECT_EQ(phone->read(18) & 1, 1);
    EXPECT_EQ(int8_t(trunk->read(29)), -20);
}

} // namespace
