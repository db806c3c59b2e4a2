// Opening and closing the boards of the 8et family behind their 9054 bridge
// through their device, from a user process, on simulated boards: each code
// and work mode comes up from its record with its DSPs started, its spans
// framed, its switch programmed and its tick moving the DMA buffers; it goes
// down by the owner's close or cleanup with nothing left and the hardware
// quiet; every allocation and hardware check of the bring-up fails in turn
// with its text and leaves nothing; the reset, DSP presence and monitor pair
// tables; the coefficient file of the close.
#include "bringup/Board8et.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "kvtest/board_window_check.h"
#include "open_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using open_test::Open;

struct Case
{
    const char* name;
    uint16_t code;
    uint16_t channels;
    uint8_t spans;
    uint32_t workMode;
    bool links = true;        // the switch gets connections in this work mode
    bool coefficients = true; // the channels keep echo-canceller coefficients
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The 9054 tick's service core, as far as the tick needs it: it turns the
// board's tick on again, which the interrupt routine turned off.
UCHAR RearmingCore(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, 0x04, 1);
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + 0x28, 0x0F);
    return 1;
}

class Board8et : public Open
{
  protected:
    void SetUp() override
    {
        static const ISR_SERVICE_CORE core = {nullptr, RearmingCore};
        IsrServiceCoreInstall(&core);
    }

    void TearDown() override
    {
        if (board)
            kvtest::ExpectEveryWindowAccessDecoded(*board);
        Open::TearDown();
        IsrServiceCoreInstall(nullptr);
    }

    kvtest::CfgRecord Record(const Case& c)
    {
        kvtest::CfgRecord rec = kvtest::MakeBCfg(c.channels, c.spans);
        rec.b()->dwWorkMode = c.workMode;
        return rec;
    }

    uint32_t Intcsr()
    {
        kernel::Kernel::Scope scope(machine.kernel());
        return board->bridge->peek(PCI9054_INT_CTRL_STAT);
    }

    // The board is closed and quiet: no record, no block, no view, no tick,
    // no bridge interrupt, no DMA channel open or running, and after a close
    // the LEDs and the watchdog output off.
    void ExpectQuiet(const std::string& when, bool closed = true)
    {
        ExpectNothingLeft(when);
        PDEVICE_EXTENSION pdx = Ext();
        EXPECT_EQ(board->tick->enable_byte(), 0) << when;
        EXPECT_EQ(Intcsr() & (1u << 8), 0u) << when << ": bridge interrupt";
        EXPECT_EQ(Intcsr() & (3u << 18), 0u) << when << ": DMA interrupts";
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            EXPECT_FALSE(pdx->DmaChannel[ch].bOpen) << when << ": channel " << ch + 3;
            EXPECT_FALSE(pdx->DmaChannel[ch].bInProgress) << when << ": channel " << ch + 3;
            EXPECT_FALSE(board->dma->running(ch)) << when << ": engine " << ch;
        }
        if (!closed)
            return;
        EXPECT_EQ(board->fpga->value(0x26), 0xFFu) << when << ": LEDs";
        EXPECT_FALSE(board->watchdog_output()) << when;
    }
};

class Board8etCodes : public Board8et, public ::testing::WithParamInterface<Case>
{
};

TEST_P(Board8etCodes, ComesUpFromItsRecordTicksAndGoesDownQuiet)
{
    const Case& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record(c);
    ULONG_PTR got = 0;
    ASSERT_EQ(InitBoard(h, rec, 59, &got), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(got, 59u);
    PDEVICE_EXTENSION pdx = Ext();
    EXPECT_EQ(pdx->bOpened, 1);
    EXPECT_EQ(pdx->bService, 1);

    // The reply: slot, views in the caller, code; the IP fields and the last
    // four bytes are the record's own bytes, which the buffer held.
    uint32_t slot = 0;
    std::memcpy(&slot, reply, 4);
    EXPECT_EQ(slot, open_test::kSlot);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        for (size_t off : {4u, 12u, 20u, 28u})
            EXPECT_TRUE(kernel::find_user_mapping(reinterpret_cast<void*>(ReplyQ(off))).has_value())
                << "reply offset " << off;
    }
    uint16_t mode = 0;
    std::memcpy(&mode, reply + 53, 2);
    EXPECT_EQ(mode, c.code);
    for (size_t i : {36u, 44u, 51u, 55u, 58u})
        EXPECT_EQ(reply[i], rec.bytes[i]) << "byte " << i;

    // DSPs started with images, framers set up, the switch programmed.
    size_t running = 0;
    for (const auto& d : board->dsp5502s)
        running += d && d->running() && !d->program().image.empty();
    EXPECT_GT(running, 0u) << "no DSP runs an image";
    size_t framed = 0;
    for (const auto& chip : board->idt)
        framed += !chip->write_log().empty();
    if (board->ds2652x)
        framed += 1;
    EXPECT_GT(framed, 0u) << "no framer set up";
    if (board->ct_interface && c.links)
    {
        EXPECT_GT(board->ct_interface->connection_writes(), 0u) << "no switch connection";
    }

    // The tick runs; both DMA channels are set for its transfers.
    EXPECT_EQ(board->tick->enable_byte(), 0x0F);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_EQ(board->bridge->peek(0x80), 0x28641u) << "DMA mode of channel 0";
        EXPECT_EQ(board->bridge->peek(0x94), 0x28641u) << "DMA mode of channel 1";
    }
    EXPECT_TRUE(pdx->DmaChannel[0].bOpen && pdx->DmaChannel[1].bOpen);
    machine.run_ticks(10);
    EXPECT_EQ(pdx->dwIntCount, 10u);

    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the close");
    machine.run_ticks(3);
    EXPECT_EQ(pdx->dwIntCount, 10u) << "no tick after the close";

    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    machine.run_ticks(2);
    EXPECT_EQ(pdx->dwIntCount, 2u) << "the tick runs again after a reopen";
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the second close");
}

TEST_P(Board8etCodes, TheOwnersCleanupClosesItAndOthersCannot)
{
    const Case& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record(c);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    machine.run_ticks(3);
    kernel::UserHandle other = OpenHandle(app);
    EXPECT_EQ(CloseBoard(other), NTSTATUS(0xC000000D));
    EXPECT_EQ(Ext()->bService, 1);
    EXPECT_EQ(InitBoard(other, rec), NTSTATUS(0xC000000D));
    EXPECT_EQ(LastError(), "fatalerror:DevicehasOpened!\n");
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        EXPECT_EQ(kernel::user_close(h), STATUS_SUCCESS);
    }
    handles.erase(handles.begin());
    ExpectQuiet("after the owner's cleanup");
}

// Every allocation and mapping of the bring-up, failed in turn: the open
// fails with a text, leaves nothing, and the next open succeeds.
TEST_P(Board8etCodes, EachFailedAllocationOrMappingUnwindsEverything)
{
    const Case& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record(c);
    const std::vector<std::string> texts =
        SweepFailures(h, rec, [this](const std::string& what) { ExpectQuiet(what, false); });
    // The bring-up's own allocations, in their order, each with its text; a
    // board whose channels keep no coefficients in its work mode has no
    // coefficient array.
    std::vector<std::string> first = {"ExAllocatePoolError,Insufficientresources!",
                                      "fatalerror@HwInitBoard()allocatingmemoryfailed!\n",
                                      "Errorallocatingmemory5!"};
    if (c.coefficients)
        first.push_back("Errorallocatingmemory6!");
    first.push_back("Errorallocatingmemory7!");
    first.push_back("Errorallocatingmemory8!");
    ASSERT_GE(texts.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + first.size()), first);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Board8etCodes,
    ::testing::Values(Case{"Trunk290", 290, 120, 4, 0}, Case{"Trunk290Mode2", 290, 120, 4, 2},
                      Case{"Trunk32", 32, 240, 8, 0}, Case{"Trunk310", 310, 60, 2, 0},
                      Case{"Spy289", 289, 8, 8, 0}, Case{"Spy295Mode1", 295, 32, 16, 1},
                      Case{"Spy295Mode3", 295, 32, 16, 3}, Case{"Board300", 300, 480, 16, 0},
                      Case{"Board306", 306, 480, 16, 0}, Case{"Board307", 307, 240, 8, 0},
                      Case{"Board321", 321, 240, 8, 0}, Case{"Board322", 322, 240, 8, 0},
                      Case{"Board323Mode3", 323, 32, 16, 3, false},
                      Case{"Board326Mode1", 326, 480, 16, 1, true, false}, Case{"Board337", 337, 240, 8, 0},
                      Case{"Board339Mode1", 339, 32, 8, 1, true, false}, Case{"Board352", 352, 960, 32, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Work mode 0 saves each channel's coefficient block, read from its voice
// DSP at 0x2380 + 128 x (timeslot - 1), into a file named by the code in
// hexadecimal and the serial number: 60 channels of 63 words.
TEST_F(Board8et, CoefficientsAreSavedToTheBoardsFileAtClose)
{
    Boot(32);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(60, 2);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    std::vector<uint16_t> expected(60 * 63);
    for (unsigned i = 0; i < 60; ++i)
    {
        const PCHANNEL pCh = &pB->pBCh[i];
        ASSERT_GT(pCh->ucTs, 0) << "channel " << i;
        ASSERT_NE(board->dsp5502s.at(pCh->ucVoxDspSel), nullptr) << "channel " << i;
        for (unsigned w = 0; w < 63; ++w)
        {
            expected[i * 63 + w] = uint16_t(0x100 * i + w);
            board->dsp5502s[pCh->ucVoxDspSel]->set_word(0x2380 + 128 * (pCh->ucTs - 1) + 2 * w,
                                                        expected[i * 63 + w]);
        }
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    std::ifstream f(root / "system32" / "drivers" / "aecoef20123456.dat", std::ios::binary);
    ASSERT_TRUE(f.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 7560u);
    for (unsigned i = 0; i < 60 * 63; ++i)
        ASSERT_EQ(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8), expected[i])
            << "word " << i;
}

class Board8etReset : public Board8et, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(Board8etReset, ResetOnCloseLeavesTheDspsHeldAndOnlyThen)
{
    const uint32_t reset = GetParam();
    Boot(290);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
    rec.b()->bResetOnClose = reset;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_FALSE(board->fpga->dsps_held());
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    EXPECT_EQ(board->fpga->dsps_held(), reset != 0);
    size_t running = 0;
    for (const auto& d : board->dsp5502s)
        running += d && d->running();
    EXPECT_EQ(running == 0, reset != 0);
}

INSTANTIATE_TEST_SUITE_P(ResetOnClose, Board8etReset, ::testing::Values(0u, 1u));

// Without a board the close turns the tick, the LEDs and the watchdog
// output off and succeeds; the CPLD of 321, reached through the board's
// records, is left alone.
struct NoBoardCase
{
    uint16_t code;
    size_t ledWrites; // writes of 0xFF to the LED register
};

class Board8etNoBoard : public Board8et, public ::testing::WithParamInterface<NoBoardCase>
{
};

TEST_P(Board8etNoBoard, ClosingWithoutABoardQuietsTheRegistersOnly)
{
    Boot(GetParam().code);
    kernel::UserHandle h = OpenHandle(app);
    board->fpga->take_writes();
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto& w : board->fpga->take_writes())
        writes.emplace_back(w.offset, w.value);
    const std::vector<std::pair<uint32_t, uint32_t>> want(GetParam().ledWrites, {0x26, 0xFF});
    EXPECT_EQ(writes, want);
    EXPECT_EQ(board->tick->enable_byte(), 0);
    EXPECT_FALSE(board->watchdog_output());
    ExpectNothingLeft("after the close");
}

INSTANTIATE_TEST_SUITE_P(Codes, Board8etNoBoard, ::testing::Values(NoBoardCase{290, 2}, NoBoardCase{321, 1}));

// A transfer still running when the board closes: aborted, its channel
// closed and cleared even though the abort takes longer than the close's
// first wait, its buffers freed only then; the board opens again with its
// DMA channels.
TEST_F(Board8et, CloseDuringATransferStopsItBeforeTheBuffersGo)
{
    Boot(290);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PDEVICE_EXTENSION pdx = Ext();
    board->dma->set_transfer_latency_us(1000000);
    board->dma->set_abort_latency_us(2000);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PPCM pPcm = &pdx->pBoard->pPcm[0];
        ASSERT_NE(pPcm->PlayDmaMem.pKernelVa, nullptr);
        DMA_SGL_ELEMENT e = {};
        e.PciAddr = ULONG(pPcm->PlayDmaMem.PhysicalAddr);
        e.LocalAddr = (4 + 1) << 16 | 0x1000;
        e.ByteCount = 256;
        e.bLastPiece = 1;
        e.pContext = pPcm;
        KIRQL irql;
        KeAcquireSpinLock(&pdx->IsrLock, &irql);
        EXPECT_EQ(DmaSglAppend(pdx, 3, &e), 0x200u);
        EXPECT_EQ(DmaSglStart(pdx, 3), 0x200u);
        KeReleaseSpinLock(&pdx->IsrLock, irql);
    }
    ASSERT_TRUE(board->dma->running(0));
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the close");
    EXPECT_EQ(board->dma->stats(0).aborts, 1u);
    EXPECT_EQ(board->dma->stats(0).completions, 0u);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_TRUE(pdx->DmaChannel[0].bOpen && pdx->DmaChannel[1].bOpen);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the second close");
}

} // namespace
