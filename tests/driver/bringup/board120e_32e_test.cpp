// Opening and closing the 120e (code 325) and the 32e (code 384) through
// their device, from a user process, on the simulated boards behind their
// 9054: the reply, the DSPs, spans, switch and tick once up; the close by
// the owner and by its cleanup, leaving nothing and the hardware quiet; the
// unwind of every failed allocation, mapping and hardware check; and the
// steps where the two boards differ from each other.
#include "open_fixture.h"

#include "core/Dma.h"

#include "kvtest/board_window_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{

using kvtest::CfgFamily;
using open_test::kSerial;

// INTCSR: the bridge's PCI interrupt enable.
constexpr uint32_t kIntcsr = 0x68;
constexpr uint32_t kPciIntEnable = 1u << 8;

struct BoardCase
{
    const char* name;
    uint16_t code;
    CfgFamily family;
    uint32_t workMode;
    uint32_t tickReg;    // the board's tick-enable byte
    unsigned fitted;     // DSP5502s 0 to fitted - 1
    bool dma;            // DMA channels 3 and 4 open while up
    const char* noBoard; // the text of a BOARD the pool has no room for
};

void PrintTo(const BoardCase& c, std::ostream* os)
{
    *os << c.name;
}

class E1Board : public open_test::Open
{
  protected:
    void TearDown() override
    {
        if (board)
            kvtest::ExpectEveryWindowAccessDecoded(*board);
        Open::TearDown();
    }

    bool Logged(const std::string& text)
    {
        for (const auto& line : kernel::debug_log(machine.kernel()))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Brings the board of code up from rec on a fresh handle.
    kernel::UserHandle Up(uint16_t code, kvtest::CfgRecord& rec)
    {
        Boot(code);
        kernel::UserHandle h = OpenHandle(app);
        EXPECT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
        return h;
    }

    // Quiet: no tick, no bridge interrupt, no DMA channel open or running.
    void ExpectQuiet(const std::string& when)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_EQ(board->tick->enable_byte(), 0) << when;
        EXPECT_EQ(board->bridge->peek(kIntcsr) & kPciIntEnable, 0u) << when;
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            EXPECT_FALSE(board->dma->running(ch)) << when << ", DMA channel " << ch;
            EXPECT_FALSE(Ext()->DmaChannel[ch].bOpen) << when << ", DMA channel " << ch;
            EXPECT_EQ(Ext()->DmaChannel[ch].bInProgress, 0) << when << ", DMA channel " << ch;
        }
    }
};

template <class T> class E1BoardWith : public E1Board, public ::testing::WithParamInterface<T>
{
};

class E1Boards : public E1Board, public ::testing::WithParamInterface<BoardCase>
{
  protected:
    kvtest::CfgRecord Record()
    {
        kvtest::CfgRecord rec = kvtest::MakeCfg(GetParam().family);
        rec.b()->dwWorkMode = GetParam().workMode;
        return rec;
    }
};

TEST_P(E1Boards, ComesUpFromTheRecordAndGoesDownQuiet)
{
    const BoardCase& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record();
    std::memset(reply, 0xAB, sizeof reply);
    ULONG_PTR got = 0;
    ASSERT_EQ(InitBoard(h, rec, 59, &got), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(got, 59u);
    PDEVICE_EXTENSION pdx = Ext();
    PBOARD pB = pdx->pBoard;
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pdx->bOpened, 1);
    EXPECT_EQ(pdx->bService, 1);

    // The reply: the slot, the caller's views of the queues and the voice
    // rings, the code; the IP fields (no IP block) and the last four bytes
    // as the request's record had them.
    ExpectReplyViews();
    for (size_t i : {36u, 43u, 44u, 51u, 55u, 58u})
        EXPECT_EQ(reply[i], rec.bytes[i]) << "byte " << i;
    uint16_t mode = 0;
    std::memcpy(&mode, reply + 53, 2);
    EXPECT_EQ(mode, c.code);

    // The fitted DSPs, and only they, run this system's images.
    for (unsigned n = 0; n < 20; ++n)
    {
        EXPECT_EQ(pB->ucDspExist[n], n < c.fitted ? 0 : 0xFF) << "DSP " << n;
        const auto& d = board->dsp5502s[n];
        if (n >= c.fitted && d)
        {
            EXPECT_FALSE(d->running()) << "DSP " << n << " is not fitted";
        }
    }
    unsigned running = 0;
    for (const auto& d : board->dsp5502s)
        running += d && d->running() && !d->program().image.empty();
    EXPECT_GT(running, 0u);

    // Spans framed, the switch connected, the tick on.
    if (c.code == 325)
        for (unsigned n = 0; n < 4; ++n)
            EXPECT_FALSE(board->vl30->write_log(n).empty()) << "framer " << n;
    else
        EXPECT_FALSE(board->idt.at(0)->write_log().empty());
    EXPECT_FALSE(board->stream_switch->log().empty());
    EXPECT_EQ(board->window->byte(c.tickReg), 0x0F);
    for (unsigned ch = 0; ch < 2; ++ch)
        EXPECT_EQ(pdx->DmaChannel[ch].bOpen, c.dma) << "DMA channel " << ch;
    machine.run_ticks(1);
    EXPECT_EQ(pdx->dwIntCount, 1u);

    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
    ExpectQuiet("after the close");
    machine.run_ticks(3);
    EXPECT_EQ(pdx->dwIntCount, 1u) << "no tick after the close";

    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the second close");
}

TEST_P(E1Boards, OnlyTheOwnerClosesAndItsCleanupDoes)
{
    Boot(GetParam().code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record();
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(InitBoard(h, rec), NTSTATUS(0xC000000D));
    EXPECT_EQ(LastError(), "fatalerror:DevicehasOpened!\n");

    kernel::UserHandle other = OpenHandle(app);
    EXPECT_EQ(CloseBoard(other), NTSTATUS(0xC000000D));
    EXPECT_NE(Ext()->pBoard, nullptr);
    EXPECT_EQ(Ext()->bService, 1);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        EXPECT_EQ(kernel::user_close(h), STATUS_SUCCESS);
    }
    handles.erase(handles.begin());
    ExpectNothingLeft("after the owner's cleanup");
    ExpectQuiet("after the owner's cleanup");
}

// Every allocation and every mapping of the bring-up, failed in turn: the
// open fails with a text, leaves nothing and the hardware quiet, and a later
// open succeeds.
TEST_P(E1Boards, EachFailedAllocationOrMappingUnwindsEverything)
{
    Boot(GetParam().code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record();
    const std::vector<std::string> texts = SweepFailures(h, rec,
                                                         [this](const std::string& what)
                                                         {
                                                             ExpectNothingLeft(what);
                                                             ExpectQuiet(what);
                                                         });
    for (const char* text : {"ExAllocatePoolError,Insufficientresources!", GetParam().noBoard,
                             "Errorallocatingmemory5!", "Errorallocatingmemory6!", "Errorallocatingmemory7!"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(text)), texts.end()) << text;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
}

INSTANTIATE_TEST_SUITE_P(
    Boards9054, E1Boards,
    ::testing::Values(BoardCase{"Board120eWorkMode0", 325, CfgFamily::Board120e, 0, 0x08, 10, true,
                                "fatalerror@HwInitBoard()allocatingmemoryfailed!\n"},
                      BoardCase{"Board120eWorkMode3", 325, CfgFamily::Board120e, 3, 0x08, 10, true,
                                "fatalerror@HwInitBoard()allocatingmemoryfailed!\n"},
                      BoardCase{"Board32eWorkMode0", 384, CfgFamily::Board32e, 0, 0x28, 12, true,
                                "fatalerror@HwInitBoard32e()allocatingmemoryfailed!\n"},
                      BoardCase{"Board32eWorkMode1", 384, CfgFamily::Board32e, 1, 0x28, 12, true,
                                "fatalerror@HwInitBoard32e()allocatingmemoryfailed!\n"},
                      BoardCase{"Board32eWorkMode3", 384, CfgFamily::Board32e, 3, 0x28, 12, false,
                                "fatalerror@HwInitBoard32e()allocatingmemoryfailed!\n"},
                      BoardCase{"Board32eWorkMode7", 384, CfgFamily::Board32e, 7, 0x28, 12, true,
                                "fatalerror@HwInitBoard32e()allocatingmemoryfailed!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer whose engine does not stop within the close's waits: the close
// stops it (bridge reset) before it frees the buffers the engine writes, and
// the board opens again.
TEST_P(E1Boards, CloseStopsAnEngineThatDoesNotStopBeforeTheBuffersGo)
{
    if (!GetParam().dma)
        GTEST_SKIP() << "no DMA channel in this work mode";
    Boot(GetParam().code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = Record();
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    board->dma->set_transfer_latency_us(5000000);
    board->dma->set_abort_latency_us(5000000);
    StartSpanTransfer();
    ASSERT_TRUE(board->dma->running(0));
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    ExpectNothingLeft("after the close");
    ExpectQuiet("after the close");
    machine.advance(10000000);
    EXPECT_EQ(board->dma->stats(0).completions, 0u);
    EXPECT_TRUE(board->dma->faults().empty()) << board->dma->faults().front();
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

// A check of the hardware that fails: the bring-up fails with its text and
// leaves nothing.
struct HardwareFault
{
    const char* name;
    uint16_t code;
    CfgFamily family;
    void (*inject)(sim::boards::Board&);
    const char* text;
};

void PrintTo(const HardwareFault& c, std::ostream* os)
{
    *os << c.name;
}

class HardwareFaults : public E1Board, public ::testing::WithParamInterface<HardwareFault>
{
};

TEST_P(HardwareFaults, FailTheBringUpAndLeaveNothing)
{
    const HardwareFault& c = GetParam();
    Boot(c.code);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(c.family);
    c.inject(*board);
    EXPECT_NE(InitBoard(h, rec), STATUS_SUCCESS);
    EXPECT_EQ(LastError(), c.text);
    ExpectNothingLeft("after the failure");
    ExpectQuiet("after the failure");
}

INSTANTIATE_TEST_SUITE_P(
    Checks, HardwareFaults,
    ::testing::Values(HardwareFault{"Board120eDspDoesNotRun", 325, CfgFamily::Board120e,
                                    [](sim::boards::Board& b) { b.dsp5502s[4]->stick(0xC0, 0); },
                                    "Failed to run DSP!"},
                      HardwareFault{"Board32eDspDoesNotRun", 384, CfgFamily::Board32e,
                                    [](sim::boards::Board& b) { b.dsp5502s[0]->stick(0xC0, 0); },
                                    "Failed to run DSP!"},
                      HardwareFault{"Board32eFramerClockDoesNotReadBack", 384, CfgFamily::Board32e,
                                    [](sim::boards::Board& b) { b.idt.at(0)->set_stuck(0x07, 0x55); },
                                    "Error InitIDT82P!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 120e's start-up: the start pulse, the command pair, the clock
// register; then, once serviced, the run register.
TEST_F(E1Board, Board120eStartsItsLogicInOrder)
{
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Board120e);
    Up(325, rec);
    using W = std::pair<uint32_t, uint16_t>;
    std::vector<W> writes;
    std::vector<uint64_t> times;
    for (const auto& w : board->fpga_registers->writes())
    {
        writes.emplace_back(w.offset, w.value);
        times.push_back(w.time_us);
    }
    const std::vector<W> want = {{0x02, 0xFF}, {0x02, 0x00},   {0x02, 0xFF}, {0xA4, 0x1B00},
                                 {0xA2, 0},    {0xA4, 0x0002}, {0xA2, 0},    {0xA4, 0x1004},
                                 {0xA2, 0},    {0xA4, 0x1006}, {0xA2, 0},    {0xA4, 0x1C08},
                                 {0xA2, 0},    {0x22, 3},      {0x10, 0x0F}};
    ASSERT_EQ(writes, want);
    EXPECT_GE(times[1] - times[0], 5000u) << "the pulse holds 5 ms";
    EXPECT_GE(times[2] - times[1], 5000u);
    EXPECT_GE(times[4] - times[3], 250u) << "each command word waits 250 us";
}

// Whatever the presence registers read, DSPs 0 to 9 are fitted.
using Board120ePresence = E1BoardWith<uint8_t>;

TEST_P(Board120ePresence, FitsTenDspsWhateverThePresenceRegistersSay)
{
    Boot(325);
    board->fpga_registers->set_value(0x16, GetParam());
    board->fpga_registers->set_value(0x18, GetParam());
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Board120e);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    for (unsigned n = 0; n < 20; ++n)
        EXPECT_EQ(Ext()->pBoard->ucDspExist[n], n < 10 ? 0 : 0xFF) << "DSP " << n;
    EXPECT_EQ(Ext()->pBoard->dwFirstVoxDsp, 2u);
}

INSTANTIATE_TEST_SUITE_P(Registers, Board120ePresence, ::testing::Values(0x00, 0xFF, 0x5A));

// The 120e's "reset on close" stops the tick register a second time and
// leaves the start register alone.
TEST_F(E1Board, Board120eResetOnCloseLeavesTheStartRegisterAlone)
{
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Board120e);
    rec.b()->bResetOnClose = 1;
    kernel::UserHandle h = Up(325, rec);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    EXPECT_TRUE(Logged("HwCloseBoard120e reset +++"));
    EXPECT_EQ(board->fpga_registers->written(0x02), (std::vector<uint16_t>{0xFF, 0x00, 0xFF}));
    ExpectNothingLeft("after the close");
}

// The 32e holds its DSPs in reset at close when the record asks for it.
using Board32eResetOnClose = E1BoardWith<uint32_t>;

TEST_P(Board32eResetOnClose, HoldsTheDspsWhenAsked)
{
    const uint32_t reset = GetParam();
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Board32e);
    rec.b()->bResetOnClose = reset;
    kernel::UserHandle h = Up(384, rec);
    ASSERT_TRUE(board->dsp5502s[0]->running());
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    EXPECT_EQ(board->dsp_reset->control(), reset ? 0x00 : 0xFF);
    EXPECT_EQ(board->dsp5502s[0]->running(), reset == 0);
    EXPECT_EQ(Logged("HwCloseBoard32e reset +++"), reset != 0);
    ExpectNothingLeft("after the close");
}

INSTANTIATE_TEST_SUITE_P(Option, Board32eResetOnClose, ::testing::Values(0u, 1u));

// The 32e's span line clock after the framer: 2, then 1 from span 0; none
// when no span may clock the board.
struct LineClockCase
{
    const char* name;
    uint8_t spans;
    uint32_t lineFlags; // of every span
    std::vector<uint16_t> written;
};

void PrintTo(const LineClockCase& c, std::ostream* os)
{
    *os << c.name;
}

using Board32eLineClock = E1BoardWith<LineClockCase>;

TEST_P(Board32eLineClock, ComesFromTheSpanChosen)
{
    const LineClockCase& c = GetParam();
    kvtest::CfgRecord rec = kvtest::MakeBCfg(240, c.spans);
    for (unsigned s = 0; s < c.spans; ++s)
        rec.b()->PcmCfg[s].dwLineFlags = c.lineFlags;
    kernel::UserHandle h = Up(384, rec);
    EXPECT_EQ(board->fpga_registers->written(0x0A), c.written);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Spans, Board32eLineClock,
                         ::testing::Values(LineClockCase{"Span0FreeToClock", 8, 0, {0, 2, 1}},
                                           LineClockCase{"NoSpanFreeToClock", 8, 3, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 32e's DMA stop polls the board type: three passes on a board that
// answers, a hundred on one that does not, and the close goes through.
using Board32eDmaStop = E1BoardWith<uint16_t>;

TEST_P(Board32eDmaStop, EndsAfterThreePassesOrAHundred)
{
    const uint16_t type = GetParam();
    kvtest::CfgRecord rec = kvtest::MakeCfg(CfgFamily::Board32e);
    kernel::UserHandle h = Up(384, rec);
    board->fpga_registers->set_value(0x12, type);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    const unsigned last = type == 0x2016 ? 3 : 100;
    char text[64];
    std::snprintf(text, sizeof text, "HwCloseBoard32e type=0x%x, count=%u", type, last);
    EXPECT_TRUE(Logged(text));
    std::snprintf(text, sizeof text, "HwCloseBoard32e type=0x%x, count=%u", type, last + 1);
    EXPECT_FALSE(Logged(text));
    ExpectNothingLeft("after the close");
    ExpectQuiet("after the close");
}

INSTANTIATE_TEST_SUITE_P(BoardType, Board32eDmaStop, ::testing::Values(0x2016, 0x1234));

// A close of a 32e that was never opened touches no DMA channel and
// succeeds.
TEST_F(E1Board, Board32eClosesWithoutABoard)
{
    Boot(384);
    kernel::UserHandle h = OpenHandle(app);
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    EXPECT_TRUE(Logged("HwCloseBoard32e ----------> not close DMA"));
    ExpectNothingLeft("after the close");
    ExpectQuiet("after the close");
}

// In work mode 0 the close saves every channel's echo-canceller block from
// its voice DSP into "aecoef<code in hex><serial>.dat": 32 channels, 4032
// bytes.
TEST_F(E1Board, Board32eSavesTheCoefficientsAtClose)
{
    kvtest::CfgRecord rec = kvtest::MakeBCfg(32, 2);
    kernel::UserHandle h = Up(384, rec);
    PBOARD pB = Ext()->pBoard;
    ASSERT_EQ(pB->wMaxBCh, 32);
    std::vector<uint16_t> expected(32 * 63);
    for (unsigned i = 0; i < 32; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        ASSERT_NE(pCh->ucTs, 0) << "channel " << i;
        for (unsigned w = 0; w < 63; ++w)
        {
            expected[i * 63 + w] = uint16_t(0x100 * i + w + 1);
            board->dsp5502s[pCh->ucVoxDspSel]->set_word(0x2380 + (pCh->ucTs - 1) * 128 + 2 * w,
                                                        expected[i * 63 + w]);
        }
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
    std::ifstream f(root / "system32" / "drivers" / ("aecoef180" + std::to_string(kSerial) + ".dat"),
                    std::ios::binary);
    ASSERT_TRUE(f.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4032u);
    for (unsigned i = 0; i < 32 * 63; ++i)
        ASSERT_EQ(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8), expected[i])
            << "word " << i;
}

} // namespace
