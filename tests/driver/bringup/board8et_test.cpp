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
                      Case{"Board338", 338, 240, 8, 0}, Case{"Board323Mode3", 323, 32, 16, 3, false},
                      Case{"Board326Mode1", 326, 480, 16, 1, true, false}, Case{"Board337", 337, 240, 8, 0},
                      Case{"Board339Mode1", 339, 32, 8, 1, true, false}, Case{"Board352", 352, 960, 32, 0},
                      Case{"Board280", 280, 480, 16, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A board with the Ethernet module and an echo-canceller image in the system
// folder uploads it at the end of its bring-up: the echo canceller holds it
// byte for byte.
TEST_F(Board8et, TheEchoCancellerImageIsUploadedAtBringUp)
{
    Boot(321);
    std::vector<uint8_t> image(1500);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    std::ofstream(root / "system32" / "drivers" / "oct2200.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(240, 8);
    rec.b()->bEcImage = 1;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(board->ethernet->echo_canceller().image(), image);
    bool ok = false;
    for (const auto& line : kernel::debug_log(machine.kernel()))
        ok = ok || line == "UploadOctImage ok\n";
    EXPECT_TRUE(ok);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the close");
}

// Each hardware step of the bring-up that can refuse the board, made to
// refuse: the bring-up fails with the step's text and status, leaves nothing
// and is quiet, and opens once the hardware answers again.
struct RefusalCase
{
    const char* name;
    uint16_t code;
    std::vector<std::string> options;
    uint16_t channels;
    uint8_t spans;
    uint32_t workMode;
    void (*spoil)(sim::boards::Board& b, bool on); // on: refuse; off: answer again
    uint8_t ecImage;
    const char* text;
    NTSTATUS status;
    size_t cut = 0;         // bytes cut off the record's end
    bool dspAbsent = false; // the window reports the accesses to the DSP that is not there
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Board8etRefusals : public Board8et, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Board8etRefusals, EachRefusingStepFailsWithItsTextAndLeavesNothing)
{
    const RefusalCase& c = GetParam();
    Boot(c.code, c.options);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(c.channels, c.spans);
    rec.b()->dwWorkMode = c.workMode;
    rec.b()->bEcImage = c.ecImage;
    rec.bytes.resize(rec.bytes.size() - c.cut);
    if (c.spoil)
        c.spoil(*board, true);
    ULONG_PTR got = 1;
    EXPECT_EQ(InitBoard(h, rec, 59, &got), c.status);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(LastError(), c.text);
    ExpectQuiet("after the refusal", false);
    EXPECT_EQ(Ext()->pOwnerFileObject, nullptr);
    if (c.dspAbsent)
    {
        EXPECT_FALSE(board->window->take_unmodelled().empty());
    }
    if (!c.spoil)
        return;
    c.spoil(*board, false);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectQuiet("after the close");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Board8etRefusals,
    ::testing::Values(RefusalCase{"UnknownToThisBringUp",
                                  276,
                                  {"bridge=9054"},
                                  120,
                                  4,
                                  0,
                                  nullptr,
                                  0,
                                  "fatalerror@HwInitBoard()devicenotsupported! (8875)\n",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"MonitorBoardInWorkMode0",
                                  323,
                                  {},
                                  32,
                                  16,
                                  0,
                                  nullptr,
                                  0,
                                  "fatalerror@HwInitBoard()devicenotsupported!(8910)\n",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"RecordOneByteShort",
                                  290,
                                  {},
                                  120,
                                  4,
                                  0,
                                  nullptr,
                                  0,
                                  "fatalerror@HwInitBoard()inputparameteristoosmall!\n",
                                  NTSTATUS(0xC000000D),
                                  1},
                      RefusalCase{"SignallingDspDoesNotAnswer",
                                  290,
                                  {},
                                  120,
                                  4,
                                  0,
                                  [](sim::boards::Board& b, bool on) { b.dsp5502s[0]->set_present(!on); },
                                  0,
                                  "DSP program write-verifying failed! DSP5502= 0",
                                  NTSTATUS(0xC00000A3),
                                  0,
                                  true},
                      RefusalCase{"FramerDoesNotIdentify",
                                  290,
                                  {},
                                  120,
                                  4,
                                  0,
                                  [](sim::boards::Board& b, bool on) { b.idt[0]->set_id(on ? 0 : 3); },
                                  0,
                                  "Error InitIDT82P!",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"ThirdFramerOf352",
                                  352,
                                  {},
                                  510,
                                  17,
                                  0,
                                  [](sim::boards::Board& b, bool on) { b.idt[2]->set_id(on ? 0 : 3); },
                                  0,
                                  "Error InitIDT82P 2!",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"CtInterfaceStaysInReset",
                                  290,
                                  {},
                                  120,
                                  4,
                                  0,
                                  [](sim::boards::Board& b, bool on) { b.ct_interface->set_reset_stuck(on); },
                                  0,
                                  "InitCTInterface Error!",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"OnBoardLayoutDoesNotReadBack",
                                  290,
                                  {},
                                  120,
                                  4,
                                  0,
                                  [](sim::boards::Board& b, bool on)
                                  { b.ct_interface->set_register_fault(0, on ? 0x10 : 0); },
                                  0,
                                  "CTInterface __Stbus_Local_Link return  Error!",
                                  NTSTATUS(0xC00000A3)},
                      RefusalCase{"EchoCancellerImageMissing",
                                  321,
                                  {},
                                  240,
                                  8,
                                  0,
                                  nullptr,
                                  1,
                                  "UploadOctImage Failed!",
                                  NTSTATUS(0xC00000A3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The fitted DSPs as the board's presence registers show them.
struct PresenceCase
{
    const char* name;
    uint16_t code;
    uint16_t channels;
    uint8_t spans;
    uint32_t workMode;
    uint8_t variant, presence1, presence2; // registers 0x20, 0x16, 0x18
    uint32_t firstVoice;
    uint32_t fitted; // bit n: DSP n fitted
};

void PrintTo(const PresenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Board8etPresence : public Board8et, public ::testing::WithParamInterface<PresenceCase>
{
};

TEST_P(Board8etPresence, FittedDspsFollowThePresenceRegisters)
{
    const PresenceCase& c = GetParam();
    Boot(c.code);
    board->fpga->set_value(0x20, c.variant);
    board->fpga->set_value(0x16, c.presence1);
    board->fpga->set_value(0x18, c.presence2);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(c.channels, c.spans);
    rec.b()->dwWorkMode = c.workMode;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    EXPECT_EQ(pB->dwFirstVoxDsp, c.firstVoice);
    uint32_t fitted = 0;
    for (unsigned n = 0; n < 20; ++n)
    {
        EXPECT_TRUE(pB->ucDspExist[n] == 0 || pB->ucDspExist[n] == 0xFF) << "DSP " << n;
        fitted |= uint32_t(pB->ucDspExist[n] == 0) << n;
    }
    EXPECT_EQ(fitted, c.fitted) << std::hex << fitted;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Board8etPresence,
    ::testing::Values(PresenceCase{"FourInFront", 32, 60, 2, 0, 4, 0x10, 0xFF, 4, 0x000FF},
                      PresenceCase{"TwoInFront", 32, 60, 2, 0, 2, 0x00, 0xF0, 2, 0x03FFF},
                      PresenceCase{"MonitorForcesAllButTheSecondGroup", 295, 32, 16, 3, 4, 0x0F, 0xFF, 4,
                                   0xFFF0F},
                      PresenceCase{"MonitorSecondGroupFitted", 295, 32, 16, 3, 4, 0xF0, 0xFF, 4, 0xFFFFF},
                      PresenceCase{"CpldFramerBoard", 321, 240, 8, 0, 4, 0x0F, 0xFF, 4, 0xF0FFF},
                      PresenceCase{"WideBoardSixDsps", 352, 960, 32, 0, 4, 0xFF, 0xFF, 0, 0x0003F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Board8et, MonitorPairTableCoversBothHalvesOfEachStreamPair)
{
    Boot(295);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(32, 16);
    rec.b()->dwWorkMode = 3;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    struct
    {
        unsigned r, j;
        uint16_t even, odd, ts;
    } const want[] = {
        {3, 5, 2, 3, 21}, {2, 5, 2, 3, 5}, {0, 0, 0, 1, 0}, {15, 15, 14, 15, 31}, {8, 9, 8, 9, 9}};
    for (const auto& w : want)
    {
        const STREAM_PAIR& e = pB->StreamPair[w.r][w.j];
        EXPECT_EQ(e.wState, 0) << w.r << "," << w.j;
        EXPECT_EQ(e.wStreamEven, w.even) << w.r << "," << w.j;
        EXPECT_EQ(e.wStreamOdd, w.odd) << w.r << "," << w.j;
        EXPECT_EQ(e.wTs, w.ts) << w.r << "," << w.j;
        EXPECT_EQ(e.wDspWord, 0x1010) << w.r << "," << w.j;
    }
    EXPECT_EQ(pB->ucResDspNum, 0);
    EXPECT_EQ(pB->usMaxChlOnBoard, 16);
}

// The DSP reset register's sequence with its waits: the short pulse, and
// the long sequence of the boards whose framers sit behind the CPLD; then
// the start register.
struct ResetCase
{
    uint16_t code;
    uint16_t channels;
    uint8_t spans;
    std::vector<std::pair<uint32_t, uint64_t>> resets; // value, microseconds since the previous write
    uint64_t startWait;                                // microseconds from the last to the start register
};

class Board8etResets : public Board8et, public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P(Board8etResets, DspResetSequenceKeepsItsWaits)
{
    const ResetCase& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(c.channels, c.spans);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    std::vector<std::pair<uint32_t, uint64_t>> resets;
    uint64_t last = 0, start = 0;
    const auto& writes = board->fpga->writes();
    for (size_t i = 0; i < writes.size(); ++i)
    {
        if (writes[i].offset != 0x24)
            continue;
        resets.emplace_back(writes[i].value, resets.empty() ? 0 : writes[i].time_us - last);
        last = writes[i].time_us;
        // The start register follows the last reset write after its wait.
        if (resets.size() == c.resets.size())
        {
            ASSERT_LT(i + 1, writes.size());
            EXPECT_EQ(writes[i + 1].offset, 0x40u);
            EXPECT_EQ(writes[i + 1].value, 3u);
            start = writes[i + 1].time_us - last;
        }
    }
    EXPECT_EQ(resets, c.resets);
    EXPECT_EQ(start, c.startWait);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Board8etResets,
    ::testing::Values(ResetCase{290, 120, 4, {{0x00, 0}, {0xFF, 250}}, 250},
                      ResetCase{321,
                                240,
                                8,
                                {{0xFF, 0}, {0xBF, 100000}, {0x00, 100000}, {0x40, 500000}, {0xFF, 100000}},
                                100000}));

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
    StartSpanTransfer();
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
