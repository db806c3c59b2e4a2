// The analog module board's bring-up and close through the HwInitBoard and
// HwCloseBoard controls, over the simulated module board: each module kind
// coming up with its lines, its checks, the failure sweep that leaves
// nothing behind, the close, and the line step of each module kind.
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "core/Dma.h"
#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "hw/Cpld.h"
#include "hw/Slic.h"
#include "kernel/kernel.h"
#include "kvioctl.h"
#include "kvsysmsg.h"
#include "module_tick.h"
#include "kvtest/error_text.h"
#include "kvtest/plx_registers.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using kvtest::ErrorText;

// The ASCII texts of the bring-up, for a failure's message.
std::string Narrow(const std::u16string& t)
{
    return std::string(t.begin(), t.end());
}

class ModuleBringUp : public ::testing::Test
{
  protected:
    void Boot(uint8_t kind, std::vector<std::string> options = {})
    {
        root = std::filesystem::temp_directory_path() / ("kv-module-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        fwimage::write_programs(root); // the DSP firmware
        kernel::set_system_root(root.string(), machine.kernel());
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
        blocksBefore = kernel::pool_live_blocks().size();
    }

    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            if (handle != 0)
                kernel::user_close(handle);
            host->unload();
            IsrServiceCoreInstall(nullptr); // a test's tick core goes with the driver
        }
        if (board)
        {
            // Apart from the LEDs that the close of a board still open
            // turns off, no access that no chip decodes.
            std::string rest;
            for (const auto& a : board->window->take_unmodelled())
                if (!(a.write && a.offset == 0x26 && a.value == 0xFF))
                    rest += " " + sim::boards::to_string(a);
            EXPECT_TRUE(rest.empty()) << "board-window accesses that no chip decodes:" << rest;
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    PDEVICE_EXTENSION Ext()
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
    }

    NTSTATUS Open(std::vector<uint8_t> cfg, ULONG replyBytes = 59)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        reply_.assign(replyBytes ? replyBytes : 1, 0xEE);
        ULONG_PTR got = 0;
        const NTSTATUS st = kernel::user_device_io_control(
            handle, IOCTL_HwInitBoard, cfg.data(), ULONG(cfg.size()), reply_.data(), replyBytes, &got);
        got_ = got;
        return st;
    }

    NTSTATUS Close(kernel::UserHandle h = 0)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        return kernel::user_device_io_control(h ? h : handle, IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0,
                                              nullptr);
    }

    // The board closed with nothing of it left.
    void ExpectNothingLeft(const std::string& when)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_EQ(Ext()->pBoard, nullptr) << when;
        EXPECT_EQ(Ext()->bOpened, 0) << when;
        EXPECT_EQ(Ext()->bService, 0) << when;
        EXPECT_EQ(kernel::pool_live_blocks().size(), blocksBefore) << when;
        EXPECT_TRUE(kernel::user_mappings().empty()) << when;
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
    std::vector<sim::boards::UnmodelledAccess> TakeFpga()
    {
        std::vector<sim::boards::UnmodelledAccess> out = board->window->take_unmodelled();
        for (const auto& w : board->fpga->take_writes())
            out.push_back({w.offset, 1, true, w.value});
        return out;
    }
    // The writes among them, (offset, value), taken.
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
    Writes TakeFpgaWrites()
    {
        Writes out;
        for (const auto& a : TakeFpga())
            if (a.write)
                out.emplace_back(a.offset, a.value);
        return out;
    }

    static std::vector<uint8_t> Record(uint16_t entries = 8) { return kvtest::MakeTbCfg(entries).bytes; }

    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("app");
    kernel::UserHandle handle = 0;
    std::vector<uint8_t> reply_;
    ULONG_PTR got_ = 0;
    std::filesystem::path root;
    size_t blocksBefore = 0;
};

// ---------------------------------------------------------------------------
// Each module kind comes up with its lines, and goes down again.

struct KindCase
{
    uint8_t kind;
    uint8_t types[8]; // the channel types of lines 0 to 7
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << "kind " << int(c.kind);
}

class ModuleKinds : public ModuleBringUp, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ModuleKinds, ComesUpWithItsLinesAndGoesDownAgain)
{
    const KindCase& c = GetParam();
    Boot(c.kind);
    // Six lines configured and two IP channels: those two get type 22.
    kvtest::CfgRecord rec = kvtest::MakeTbCfg(6);
    rec.tb()->wMaxIpChNum = 2;
    ASSERT_EQ(Open(rec.bytes), STATUS_SUCCESS) << Narrow(LastError());
    EXPECT_EQ(got_, 59u);
    char printed[32];
    std::snprintf(printed, sizeof printed, "\nModule type %02x\n", c.kind);
    EXPECT_TRUE(Logged(printed));

    PDEVICE_EXTENSION pdx = Ext();
    PBOARD pB = pdx->pBoard;
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pdx->bOpened, 1);
    EXPECT_EQ(pdx->bService, 1);
    EXPECT_EQ(board->tick->enable_byte(), 0x0F) << "the tick runs";

    // The reply: the slot, and the module kind where other boards give
    // their code.
    uint32_t slot = 0;
    std::memcpy(&slot, reply_.data(), 4);
    EXPECT_EQ(slot, 2u);
    uint16_t kind = 0;
    std::memcpy(&kind, reply_.data() + 53, 2);
    EXPECT_EQ(kind, c.kind);

    // One span, signalling type 10 on timeslot 16; the channels typed by
    // the kind (the channel set-up types every channel of that span by it;
    // a kind without lines leaves those beyond the configured six at 22).
    ASSERT_EQ(pB->ucMaxPcm, 1);
    EXPECT_EQ(pB->pPcm[0].ucSsx, 10);
    EXPECT_EQ(pB->pPcm[0].nSs7SignalingTS, 16);
    ASSERT_EQ(pB->wMaxBCh, 8);
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(pB->pBCh[n].ucChType, c.types[n]) << "channel " << n;

    // The DSPs run this system's images; the CT interface carries the
    // on-board connections (DSP stream 4 slot 1 takes stream 16 slot 0).
    size_t running = 0;
    for (const auto& d : board->dsp5502s)
        running += d && d->running() && !d->program().image.empty();
    EXPECT_GT(running, 0u) << "no DSP runs an image";
    ASSERT_NE(board->ct_interface, nullptr);
    EXPECT_EQ(board->ct_interface->word(sim::switches::CtInterface::Memory::Local, 4, 1), 0x1000);

    // The line interfaces: subscribers in the idle feed with empty ring
    // groups, trunks on-hook, each on its own PCM timeslot.
    sim::line::ModuleCpld& cpld = *board->module_cpld;
    for (unsigned n = 0; n < 8; ++n)
    {
        if (auto* sub = cpld.subscriber(n))
        {
            EXPECT_EQ(sub->linefeed(), 2) << "line " << n;
            EXPECT_EQ(sub->pcm_tx_start(), 8 * n) << "line " << n;
        }
        if (auto* trunk = cpld.trunk(n))
        {
            EXPECT_EQ(trunk->peek(5), 8) << "line " << n;
            EXPECT_EQ(trunk->pcm_tx_start(), 8 * n) << "line " << n;
        }
    }
    if (c.kind == 8 || c.kind == 9)
    {
        for (const auto& group : pB->ucRingGroup)
            for (UCHAR entry : group)
                EXPECT_EQ(entry, 255);
    }
    TakeFpga();

    board->watchdog->write(0, 1, 1); // the watchdog output on, as a tick may leave it
    EXPECT_EQ(Close(), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
    EXPECT_EQ(board->tick->enable_byte(), 0) << "the tick is off";
    EXPECT_FALSE(board->watchdog_output());
    // Both LED writes.
    EXPECT_EQ(TakeFpgaWrites(), (Writes{{0x26, 0xFF}, {0x26, 0xFF}}));
    machine.run_ticks(2);

    ASSERT_EQ(Open(rec.bytes), STATUS_SUCCESS) << "it opens again";
    TakeFpga();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModuleKinds,
    ::testing::Values(KindCase{5, {23, 23, 23, 23, 23, 23, 23, 23}}, KindCase{6, {8, 8, 8, 8, 8, 8, 8, 8}},
                      KindCase{7, {6, 6, 6, 6, 6, 6, 6, 6}}, KindCase{8, {7, 7, 7, 7, 7, 7, 7, 7}},
                      KindCase{9, {7, 6, 7, 6, 7, 6, 7, 6}}, KindCase{3, {21, 21, 21, 21, 21, 21, 22, 22}}));

TEST_F(ModuleBringUp, RunsTheDspResetAndTheBoardStartInOrder)
{
    Boot(8);
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS);
    Writes writes;
    for (const auto& w : TakeFpgaWrites())
        if (w.first == 0x24 || w.first == 0x40)
            writes.push_back(w);
    EXPECT_EQ(writes,
              (Writes{{0x24, 0xFF}, {0x24, 0xBF}, {0x24, 0x00}, {0x24, 0x40}, {0x24, 0xFF}, {0x40, 3}}));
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
    EXPECT_EQ(Open(cfg), STATUS_SUCCESS) << Narrow(LastError());
    TakeFpga();
}

// Every allocation and every mapping of the bring-up, failed in turn: a
// bring-up that fails leaves its text and nothing else; one that goes on
// without what failed (a DMA channel) closes cleanly.
TEST_F(ModuleBringUp, EveryFailedAllocationOrMappingUnwindsEverything)
{
    Boot(9);
    for (int what = 0; what < 2; ++what)
    {
        std::vector<std::u16string> texts;
        for (uint64_t n = 1;; ++n)
        {
            uint64_t failures = 0;
            {
                kernel::Kernel::Scope scope(machine.kernel());
                failures = kernel::pool_counters().failures;
                if (what == 0)
                    kernel::pool_fail_nth(n);
                else
                    kernel::fail_nth_user_mapping(n);
            }
            const NTSTATUS st = Open(Record());
            bool injected = false;
            {
                kernel::Kernel::Scope scope(machine.kernel());
                // A failed mapping always fails the bring-up.
                injected = what == 0 && kernel::pool_counters().failures != failures;
                kernel::pool_clear_failures();
                kernel::fail_nth_user_mapping(0);
            }
            const std::string at = (what == 0 ? "allocation " : "mapping ") + std::to_string(n);
            TakeFpga();
            if (st == STATUS_SUCCESS)
            {
                EXPECT_EQ(Close(), STATUS_SUCCESS) << at;
                ExpectNothingLeft(at + " and the close");
                TakeFpga();
                if (!injected)
                    break;
                continue;
            }
            ExpectNothingLeft(at);
            const std::u16string t = LastError();
            if (texts.empty() || texts.back() != t)
                texts.push_back(t);
            ASSERT_LT(n, 400u) << "the sweep does not end";
        }
        const std::vector<std::u16string> allocations = {u"ExAllocatePoolError,Insufficientresources!",
                                                         u"fatalerror@HwInitBoard()allocatingmemoryfailed!\n",
                                                         u"Errorallocatingmemory5!",
                                                         u"Errorallocatingmemory7!",
                                                         u"Errorallocatingmemory8!",
                                                         u"Load Bin File fw39.dat failed!",
                                                         u"Allocate Temp Pool Error!"};
        const std::vector<std::u16string> mappings = {u"Errorallocatingmemory8!"};
        EXPECT_EQ(texts, what == 0 ? allocations : mappings);
    }
}

// The steps after the channels that can fail: the CT interface's start-up,
// its on-board connections and the DSP upload. Each fails the bring-up with
// 0xC00000A3 and its own text, and leaves nothing.
TEST_F(ModuleBringUp, ASwitchOrDspFailureFailsTheBringUpWithItsText)
{
    Boot(8);
    // The on-board connections are 31 timeslots each way: the connection
    // words written before them are the start-up's.
    const uint64_t before = board->ct_interface->connection_writes();
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    const uint64_t startUp = board->ct_interface->connection_writes() - before - 62;
    ASSERT_EQ(Close(), STATUS_SUCCESS);
    TakeFpga();

    board->ct_interface->set_reset_stuck(true);
    EXPECT_EQ(Open(Record()), NTSTATUS(0xC00000A3));
    EXPECT_EQ(LastError(), u"InitCTInterface Error!");
    ExpectNothingLeft("a CT interface stuck in reset");
    board->ct_interface->set_reset_stuck(false);
    TakeFpga();

    board->ct_interface->corrupt_connection_write(startUp + 1);
    EXPECT_EQ(Open(Record()), NTSTATUS(0xC00000A3));
    EXPECT_EQ(LastError(), u"CTInterface __Stbus_Local_Link return  Error!");
    ExpectNothingLeft("an on-board connection that does not read back");
    TakeFpga();

    for (const auto& f : std::filesystem::directory_iterator(fwimage::drivers_folder(root)))
        std::filesystem::remove(f.path());
    EXPECT_EQ(Open(Record()), NTSTATUS(0xC00000A3));
    EXPECT_EQ(LastError(), u"Load Bin File fw39.dat failed!") << "the loader's text";
    ExpectNothingLeft("no DSP firmware");
    TakeFpga();
}

// Only the owner closes the board; its handle's cleanup closes it too. A
// board set to it leaves the DSPs in reset.
TEST_F(ModuleBringUp, OnlyTheOwnerClosesAndTheDspsStayInResetWhenAsked)
{
    Boot(7);
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    ASSERT_NE(Ext()->pBoard, nullptr);
    // The module board's record has no such setting; the close reads the
    // board's.
    Ext()->pBoard->bResetOnClose = 1;
    TakeFpga();

    kernel::Process other = kernel::make_process("other");
    kernel::UserHandle h = 0;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(other);
        ASSERT_EQ(kernel::user_open("\\\\.\\KVdev-0", 0xC0000000, 3, 3, &h), STATUS_SUCCESS);
        EXPECT_EQ(kernel::user_device_io_control(h, IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0, nullptr),
                  NTSTATUS(0xC000000D));
    }
    EXPECT_NE(Ext()->pBoard, nullptr);
    EXPECT_EQ(Ext()->bService, 1);
    EXPECT_TRUE(TakeFpga().empty()) << "a refused close touches nothing";

    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        EXPECT_EQ(kernel::user_close(handle), STATUS_SUCCESS);
    }
    handle = 0;
    ExpectNothingLeft("after the owner's cleanup");
    const Writes closing = TakeFpgaWrites();
    EXPECT_NE(std::find(closing.begin(), closing.end(), std::make_pair(0x24u, 0u)), closing.end())
        << "the DSPs are held in reset";
    EXPECT_TRUE(Logged("HwCloseBoard8et reset +++"));
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(other);
        kernel::user_close(h);
    }
}

// A tick pass that the interrupt routine queued just before the close, and
// that runs after it, turns the bridge interrupt back on as every pass ends:
// the close leaves it off all the same.
TEST_F(ModuleBringUp, ATickPassQueuedBeforeTheCloseLeavesTheBridgeInterruptOff)
{
    Boot(8);
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    EXPECT_NE(board->bridge->peek(plx_regs::kIntcsr9054) & plx_regs::kPciIntEnable9054, 0u);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        KeInsertQueueDpc(&Ext()->BoardDpc, reinterpret_cast<PVOID>(ULONG_PTR(BOARD_INT_LOCAL)), nullptr);
    }
    EXPECT_EQ(Close(), STATUS_SUCCESS);
    machine.run_ticks(1);
    EXPECT_EQ(board->bridge->peek(plx_regs::kIntcsr9054) & plx_regs::kPciIntEnable9054, 0u);
    ExpectNothingLeft("after the close");
    TakeFpga();
}

// A close while a transfer runs aborts it: its data is not handed on, the
// tick stays off, and the next bring-up finds the channel free.
TEST_F(ModuleBringUp, ACloseDuringATransferAbortsItAndTheNextOpenFindsTheChannelFree)
{
    Boot(8);
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    board->dma->set_transfer_latency_us(100000);
    PBOARD pB = Ext()->pBoard;
    ASSERT_NE(pB->pPcm[0].pRecDmaBuf, nullptr);
    // 64 bytes of DSP 4's memory into the span's record buffer.
    const DMA_SGL_ELEMENT e = {ULONG(pB->pPcm[0].RecDmaMem.PhysicalAddr),
                               (4u + 1) << 16,
                               64,
                               DMA_SGL_LOCAL_TO_PCI,
                               1,
                               &pB->pPcm[0],
                               0,
                               DMA_KIND_RECORD,
                               {}};
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_EQ(DmaSglAppend(Ext(), 4, &e), ULONG(ApiSuccess));
        ASSERT_EQ(DmaSglStart(Ext(), 4), ULONG(ApiSuccess));
    }
    ASSERT_TRUE(Ext()->DmaChannel[1].bInProgress);
    EXPECT_EQ(Close(), STATUS_SUCCESS);
    ExpectNothingLeft("a close during a transfer");
    EXPECT_FALSE(Ext()->DmaChannel[1].bInProgress);
    EXPECT_FALSE(Ext()->DmaChannel[1].bOpen);
    EXPECT_EQ(board->tick->enable_byte(), 0) << "the close does not re-arm the tick";
    machine.advance(200000);
    EXPECT_TRUE(board->dma->faults().empty());
    EXPECT_EQ(board->dma->stats(1).aborts, 1u);
    TakeFpga();

    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    EXPECT_TRUE(Ext()->DmaChannel[1].bOpen);
    EXPECT_FALSE(Ext()->DmaChannel[1].bInProgress);
    TakeFpga();
}

TEST_F(ModuleBringUp, ClosingWithoutABoardOnlyTurnsTheOutputsOff)
{
    Boot(8);
    board->watchdog->write(0, 1, 1);
    EXPECT_EQ(Close(), STATUS_SUCCESS);
    EXPECT_EQ(TakeFpgaWrites(), (Writes{{0x26, 0xFF}, {0x26, 0xFF}}));
    EXPECT_EQ(board->tick->enable_byte(), 0);
    EXPECT_FALSE(board->watchdog_output());
    ExpectNothingLeft("a close without a board");
}

// A handset lifted on a line of an opened board reaches the caller: the
// board's tick runs the line monitor, whose hook change the caller reads
// from its own view of the board queue; and a line command the caller puts
// into its view of the command ring reaches the line at the next tick.
TEST_F(ModuleBringUp, AHandsetLiftedIsReportedAndALineCommandIsServed)
{
    Boot(9);
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    TakeFpga();
    uint64_t view = 0;
    std::memcpy(&view, reply_.data() + 4, 8);
    PFIFO ring = reinterpret_cast<PFIFO>(view);
    // The caller reads the ring as the library does, through its own view.
    auto hookChanges = [&]
    {
        FIFO_CTRL q;
        FIFO_Attach(&q, ring, ring->dwSize);
        std::vector<std::pair<USHORT, UCHAR>> out;
        while (PFIFO_ITEM it = FIFO_PeekMsg(&q))
        {
            if (it->Head.ucCmd == SYS_HOOK_CHG)
                out.emplace_back(USHORT(it->Head.wPara),
                                 reinterpret_cast<const UCHAR*>(it)[FIFO_ITEM_HEAD_SIZE]);
            FIFO_RemoveMsg(&q);
        }
        return out;
    };
    static const ISR_SERVICE_CORE core = {nullptr, line_test::ModuleTick};
    IsrServiceCoreInstall(&core);
    machine.run_ticks(2);
    using Changes = std::vector<std::pair<USHORT, UCHAR>>;
    EXPECT_EQ(hookChanges(), (Changes{{0, 1}, {2, 1}, {4, 1}, {6, 1}})) << "the phones are on-hook";

    board->module_cpld->subscriber(4)->set_off_hook(true);
    machine.run_ticks(1);
    EXPECT_EQ(hookChanges(), (Changes{{4, 0}}));
    board->module_cpld->subscriber(4)->set_off_hook(false);
    machine.run_ticks(1);
    EXPECT_EQ(hookChanges(), (Changes{{4, 1}}));

    // Pickup (58) on trunk line 3.
    std::memcpy(&view, reply_.data() + 12, 8);
    FIFO_CTRL commands;
    FIFO_Attach(&commands, reinterpret_cast<PFIFO>(view), reinterpret_cast<PFIFO>(view)->dwSize);
    FIFO_ITEM pickup = {};
    pickup.Head.ucCmd = 58;
    pickup.Head.wPara = 3;
    ASSERT_NE(FIFO_AppendMsg(&commands, FIFO_ITEM_HEAD_SIZE, &pickup), 0u);
    EXPECT_EQ(board->module_cpld->trunk(3)->peek(5), 8);
    machine.run_ticks(1);
    EXPECT_EQ(board->module_cpld->trunk(3)->peek(5), 1) << "off-hook";
}

// Line interfaces that do not answer are only printed by their
// initialisers: the board still comes up.
TEST_F(ModuleBringUp, SilentLineChipsOnlyPrintTheirTextAndTheBoardComesUp)
{
    Boot(9, {"line-chips-absent"});
    ASSERT_EQ(Open(Record()), STATUS_SUCCESS) << Narrow(LastError());
    EXPECT_TRUE(Logged("ProSLIC_Init Failed\n"));
    EXPECT_TRUE(Logged("Vdaa_Init Failed\n"));
    TakeFpga();
}

// More channels configured than the board has lines: the span places
// timeslots 1 to 8 only, and a channel without a timeslot fails the
// bring-up instead of reaching DSP words below its section.
TEST_F(ModuleBringUp, MoreChannelsThanLinesAreRefused)
{
    Boot(8);
    EXPECT_EQ(Open(Record(9)), NTSTATUS(0xC00000A3));
    EXPECT_EQ(LastError(), u"fatalerror@InitBCh()channelwithouttimeslot!\n");
    ExpectNothingLeft("nine channels");
    TakeFpga();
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
