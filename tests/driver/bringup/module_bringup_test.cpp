// The analog module board's bring-up through the HwInitBoard control, over
// the simulated module board: its checks, its steps up to the CT interface,
// the failure sweep that leaves nothing behind, and the line step of each
// module kind.
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "frame/Driver.h"
#include "hw/Cpld.h"
#include "hw/Slic.h"
#include "kernel/kernel.h"
#include "kvioctl.h"
#include "kvtest/board_window_check.h"
#include "kvtest/error_text.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using kvtest::ErrorText;

class ModuleBringUp : public ::testing::Test
{
  protected:
    void Boot(uint8_t kind, std::vector<std::string> options = {})
    {
        sim::SlotDescription s;
        s.slot = 2;
        s.board = 341;
        s.serial = 77;
        s.options = std::move(options);
        s.options.push_back("module=" + std::to_string(kind));
        board = sim::boards::plug_board(machine, s);
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        ASSERT_EQ(host->devices().at(0).start_status, STATUS_SUCCESS);
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        ASSERT_EQ(kernel::user_open("\\\\.\\KVdev-0", 0xC0000000, 3, 3, &handle), STATUS_SUCCESS);
    }

    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::user_close(handle);
            host->unload();
        }
        if (board)
            kvtest::ExpectEveryWindowAccessDecoded(*board);
    }

    PDEVICE_EXTENSION Ext()
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
    }

    NTSTATUS Open(std::vector<uint8_t> cfg, ULONG replyBytes = 59)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        std::vector<uint8_t> reply(replyBytes ? replyBytes : 1, 0xEE);
        reply_.assign(59, 0xEE);
        ULONG_PTR got = 0;
        const NTSTATUS st = kernel::user_device_io_control(handle, IOCTL_HwInitBoard, cfg.data(),
                                                           ULONG(cfg.size()), reply.data(), replyBytes, &got);
        got_ = got;
        return st;
    }

    std::u16string LastError()
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        unsigned char text[400] = {};
        EXPECT_EQ(kernel::user_device_io_control(handle, IOCTL_HwGetErrMsg, nullptr, 0, text, 400, nullptr),
                  STATUS_SUCCESS);
        return ErrorText(text);
    }

    bool Logged(const std::string& text)
    {
        for (const auto& line : kernel::debug_log(machine.kernel()))
            if (line == text)
                return true;
        return false;
    }

    // The board-window accesses that no chip model answers: taken, and
    // checked where it matters.
    std::vector<sim::boards::UnmodelledAccess> TakeFpga() { return board->window->take_unmodelled(); }

    static std::vector<uint8_t> Record(uint16_t entries = 8) { return kvtest::MakeTbCfg(entries).bytes; }

    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("app");
    kernel::UserHandle handle = 0;
    std::vector<uint8_t> reply_;
    ULONG_PTR got_ = 0;
};

TEST_F(ModuleBringUp, RunsItsStepsUpToTheCtInterfaceAndLeavesNothingBehind)
{
    Boot(8);
    EXPECT_EQ(Open(Record()), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(LastError(), u"HwInitBoardModule:CT interface set-up is not available!");
    EXPECT_EQ(got_, 0u);
    EXPECT_EQ(Ext()->pBoard, nullptr);
    EXPECT_EQ(Ext()->bOpened, 0);
    EXPECT_EQ(Ext()->bService, 0);
    EXPECT_TRUE(Logged("\nModule type 08\n"));
    // The DSP reset sequence and the start register, in order.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto& w : board->fpga->writes())
        writes.emplace_back(w.offset, w.value);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0x24, 0xFF}, {0x24, 0xBF}, {0x24, 0x00},
                                                             {0x24, 0x40}, {0x24, 0xFF}, {0x40, 3}};
    EXPECT_EQ(writes, want);
    EXPECT_EQ(board->tick->enable_byte(), 0) << "the tick stays off";
}

TEST_F(ModuleBringUp, RefusesAnOpenBoardAndAShortReplyBeforeAnythingElse)
{
    Boot(8);
    Ext()->bOpened = 1;
    EXPECT_EQ(Open(Record()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), u"fatalerror:DevicehasOpened!\n");
    Ext()->bOpened = 0;
    EXPECT_EQ(Open(Record(), 58), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), u"fatalerror:DevicehasOpened!\n") << "no text of its own";
    EXPECT_TRUE(TakeFpga().empty()) << "no register touched";
}

TEST_F(ModuleBringUp, TakesARecordOfTheHeadAndOneEntry)
{
    Boot(8);
    std::vector<uint8_t> cfg = Record(1);
    ASSERT_EQ(cfg.size(), 168u);
    EXPECT_EQ(Open(std::vector<uint8_t>(cfg.begin(), cfg.end() - 1)), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), u"fatalerror@HwInitBoard()inputparameteristoosmall!\n");
    EXPECT_EQ(Ext()->pBoard, nullptr);
    EXPECT_EQ(Open(cfg), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(LastError(), u"HwInitBoardModule:CT interface set-up is not available!");
    TakeFpga();
}

TEST_F(ModuleBringUp, EveryFailedAllocationFailsWithItsTextAndLeavesNothing)
{
    Boot(9);
    std::vector<std::u16string> texts;
    for (uint64_t n = 1; n < 400; ++n)
    {
        uint64_t before = 0, failures = 0;
        {
            kernel::Kernel::Scope scope(machine.kernel());
            before = kernel::pool_live_blocks().size();
            failures = kernel::pool_counters().failures;
            kernel::pool_fail_nth(n);
        }
        const NTSTATUS st = Open(Record());
        bool injected = false;
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::pool_clear_failures();
            injected = kernel::pool_counters().failures != failures;
            EXPECT_EQ(kernel::pool_live_blocks().size(), before) << "allocation " << n;
        }
        EXPECT_NE(st, STATUS_SUCCESS);
        EXPECT_EQ(Ext()->pBoard, nullptr) << "allocation " << n;
        TakeFpga();
        if (!injected)
            break;
        const std::u16string t = LastError();
        if (texts.empty() || texts.back() != t)
            texts.push_back(t);
    }
    const std::vector<std::u16string> want = {
        u"ExAllocatePoolError,Insufficientresources!", u"fatalerror@HwInitBoard()allocatingmemoryfailed!\n",
        u"Errorallocatingmemory5!", u"Errorallocatingmemory7!", u"Errorallocatingmemory8!"};
    EXPECT_EQ(texts, want);
    EXPECT_EQ(LastError(), u"HwInitBoardModule:CT interface set-up is not available!")
        << "with no failure injected the bring-up goes on to the CT interface";
}

// ---------------------------------------------------------------------------
// The line step at the end of bring-up, by module kind.

struct LineStepCase
{
    uint8_t kind;
    unsigned serialWrites; // serial write transactions
    unsigned portWrites;   // CPLD port data writes that are not serial (E&M)
};

class ModuleLines : public ModuleBringUp, public ::testing::WithParamInterface<LineStepCase>
{
};

TEST_P(ModuleLines, EachKindGetsItsLineStep)
{
    const LineStepCase c = GetParam();
    Boot(c.kind);
    kernel::Kernel::Scope scope(machine.kernel());
    PDEVICE_EXTENSION pdx = Ext();
    PBOARD pB = BoardCreate(pdx);
    ASSERT_NE(pB, nullptr);
    pB->ucModuleKind = c.kind;
    std::memset(pB->ucRingGroup, 0, sizeof pB->ucRingGroup);
    ModuleLineStep(pdx);
    const bool chips = c.kind == 7 || c.kind == 8 || c.kind == 9;
    unsigned serial = 0, other = 0;
    for (const auto& w : board->module_cpld->take_writes())
    {
        if (chips)
            serial += w.select == 32;
        else
            other += w.select == 16 || w.select == 32;
    }
    if (c.serialWrites)
        EXPECT_GE(serial, c.serialWrites);
    else
        EXPECT_EQ(serial, 0u);
    EXPECT_EQ(other, c.portWrites);
    sim::line::ModuleCpld& cpld = *board->module_cpld;
    for (unsigned n = 0; n < 8; ++n)
    {
        if (auto* s = cpld.subscriber(n))
        {
            EXPECT_EQ(s->linefeed(), 2) << "idle forward feed on " << n;
        }
        if (auto* t = cpld.trunk(n))
        {
            EXPECT_EQ(t->peek(5), 8) << "on-hook on " << n;
        }
    }
    const bool subscribers = c.kind == 8 || c.kind == 9;
    EXPECT_EQ(pB->ucRingGroup[4][3], subscribers ? 255 : 0)
        << "ring groups cleared with the subscriber lines";
    BoardFree(pdx);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModuleLines,
                         ::testing::Values(LineStepCase{5, 0, 35}, LineStepCase{6, 0, 0},
                                           LineStepCase{7, 8 * 6 + 8, 0}, LineStepCase{8, 8, 0},
                                           LineStepCase{9, 8, 0}, LineStepCase{3, 0, 0}));

TEST_F(ModuleBringUp, EmModuleWritesItsThirtyFiveClearsWithTheirStalls)
{
    Boot(5);
    kernel::Kernel::Scope scope(machine.kernel());
    PBOARD pB = BoardCreate(Ext());
    pB->ucModuleKind = 5;
    const uint64_t before = machine.clock().now_us();
    ModuleLineStep(Ext());
    std::vector<sim::line::ModuleCpld::PortWrite> want(32, {16, 0});
    want.insert(want.end(), 3, {32, 0});
    EXPECT_EQ(board->module_cpld->take_writes(), want);
    EXPECT_GE(machine.clock().now_us() - before, 35u * 50u);
    BoardFree(Ext());
}

} // namespace
