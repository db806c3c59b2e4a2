// The three doors to the boards' DSPs, through the bus as the driver reaches
// them: the host port (select decode, the registers of every layout, the
// increment rules, an absent DSP, a stuck word), the remap window of the
// DSP5502 boards and the 16E1 paged window.
#include "kvtest/board_window_check.h"
#include "sim/boards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace sim;
using dsp::Dsp;

class Doors : public ::testing::Test
{
  protected:
    void Plug(uint16_t code, std::vector<std::string> options = {})
    {
        if (board)
            plugged.push_back(std::move(board));
        SlotDescription s;
        s.slot = unsigned(plugged.size() + 1);
        s.board = code;
        s.serial = 1;
        s.options = std::move(options);
        board = boards::plug_board(machine, s);
        machine.bus().set_trace(true);
    }
    void TearDown() override
    {
        if (board)
            kvtest::ExpectEveryWindowAccessDecoded(*board);
        kvtest::ExpectEveryWindowAccessDecoded(plugged);
    }

    uint32_t Read(uint32_t offset, unsigned width)
    {
        return machine.bus().mmio_read(board->function->bar_address(2) + offset, width);
    }
    void Write(uint32_t offset, unsigned width, uint32_t value)
    {
        machine.bus().mmio_write(board->function->bar_address(2) + offset, width, value);
    }
    void Remap(uint32_t value) { machine.bus().mmio_write(board->function->bar_address(0) + 4, 4, value); }
    Dsp& HostDsp(unsigned slot) { return *board->host_port_dsps.at(slot); }
    Dsp& Dsp5502(unsigned n) { return *board->dsp5502s.at(n); }

    Machine machine;
    std::unique_ptr<boards::Board> board; // the one plugged last
    std::vector<std::unique_ptr<boards::Board>> plugged;
};

// ---- host port -------------------------------------------------------------

// Host-port offsets on code 16 with its usual window: select 24, control 32,
// address 48, data 56, data with increment 40.
constexpr uint32_t kSel = 24, kCtrl = 32, kAddr = 48, kData = 56, kInc = 40;

struct SelectCase
{
    uint8_t select;
    int slot; // -1: no DSP answers
};

TEST_F(Doors, HostPortSelectIsBinaryWithSlotsFiveToNineAtEightToTwelve)
{
    Plug(16);
    const SelectCase cases[] = {
        {0, 0},  {1, 1},  {2, 2},  {3, 3},  {4, 4},  {8, 5},   {9, 6},     {10, 7},
        {11, 8}, {12, 9}, {5, -1}, {6, -1}, {7, -1}, {13, -1}, {0x10, -1}, {0xFF, -1},
    };
    for (const SelectCase& c : cases)
    {
        SCOPED_TRACE(int(c.select));
        Write(kSel, 1, c.select);
        Write(kAddr, 2, 0x0300);
        Write(kData, 2, 0x4000u + c.select);
        for (unsigned s = 0; s < 10; ++s)
            EXPECT_EQ(HostDsp(s).word(0x0300), int(s) == c.slot ? 0x4000u + c.select : 0u) << "slot " << s;
        EXPECT_EQ(Read(kAddr, 2), c.slot < 0 ? 0xFFFFu : 0x0300u);
        if (c.slot >= 0)
            HostDsp(unsigned(c.slot)).set_word(0x0300, 0);
    }
}

struct LayoutCase
{
    uint16_t code;
    const char* window; // the window option, or empty
    uint32_t sel, ctrl, addr, data, inc;
};

class HostPortLayouts : public Doors, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(HostPortLayouts, RegistersSitAtTheLayoutsOffsets)
{
    const LayoutCase& c = GetParam();
    Plug(c.code, *c.window ? std::vector<std::string>{c.window} : std::vector<std::string>{});
    Write(c.sel, 1, 0);
    Write(c.ctrl, 2, 0x1111);
    Write(c.addr, 2, 0x1233);
    Write(c.inc, 2, 0xBEEF);
    Write(c.data, 2, 0x0101);
    EXPECT_EQ(HostDsp(0).writes(), (std::vector<Dsp::Write>{{0x1234, 0xBEEF}, {0x1234, 0x0101}}))
        << "the increment first, then the store; data at the address the increment left";
    EXPECT_EQ(board->host_port->control(0), 0x1111);
    EXPECT_EQ(Read(c.ctrl, 2), 0x1111u);
    Write(c.addr, 2, 0x1234);
    EXPECT_EQ(Read(c.inc, 4), 0x00000101u) << "word 0x1235 high, 0x1234 low";
    EXPECT_EQ(Read(c.addr, 2), 0x1236u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HostPortLayouts,
    ::testing::Values(
        LayoutCase{273, "", 24, 32, 48, 56, 40}, LayoutCase{274, "window=256", 24, 32, 48, 56, 40},
        LayoutCase{277, "", 24, 32, 48, 56, 40}, LayoutCase{15, "", 24, 32, 48, 56, 40},
        LayoutCase{16, "window=256", 0, 64, 80, 88, 72}, LayoutCase{275, "window=256", 0, 64, 80, 88, 72},
        LayoutCase{276, "", 24, 32, 48, 56, 40}, LayoutCase{303, "window=256", 0, 64, 80, 88, 72},
        LayoutCase{304, "", 24, 32, 48, 56, 40}, LayoutCase{282, "", 24, 32, 48, 56, 40},
        LayoutCase{283, "", 16, 72, 64, 80, 88}, LayoutCase{284, "", 16, 64, 80, 88, 72},
        LayoutCase{293, "", 16, 32, 48, 56, 40}, LayoutCase{294, "", 16, 32, 48, 56, 40},
        LayoutCase{297, "", 16, 32, 48, 56, 40}, LayoutCase{400, "", 16, 32, 48, 56, 40},
        LayoutCase{402, "", 16, 32, 48, 56, 40}, LayoutCase{320, "", 9, 32, 48, 56, 40},
        LayoutCase{368, "", 9, 32, 48, 56, 40}),
    [](const auto& info)
    { return std::to_string(info.param.code) + (*info.param.window ? "SmallWindow" : ""); });

// One register access of a host-port sequence and what it must give.
struct Step
{
    uint32_t reg;
    unsigned width;
    bool write;
    uint32_t value; // written, or expected
};

struct SequenceCase
{
    const char* name;
    std::vector<uint16_t> words_at_0x200; // set before the sequence
    std::vector<Step> steps;
    std::vector<uint16_t> expect_at_0x1FF; // words 0x1FF.. after it
    uint16_t address_after;
};

TEST_F(Doors, HostPortDataRegistersMoveTheAddressAsTheHardwareDoes)
{
    const bool W = true, R = false;
    const SequenceCase cases[] = {
        {"WriteIncrementsFirst",
         {},
         {{kAddr, 2, W, 0x1FF}, {kInc, 2, W, 0x11}, {kInc, 2, W, 0x22}, {kInc, 2, W, 0x33}},
         {0, 0x11, 0x22, 0x33, 0},
         0x202},
        {"ReadReturnsThenIncrements",
         {0xA0, 0xA1, 0xA2},
         {{kAddr, 2, W, 0x200}, {kInc, 2, R, 0xA0}, {kInc, 2, R, 0xA1}, {kInc, 2, R, 0xA2}},
         {0, 0xA0, 0xA1, 0xA2, 0},
         0x203},
        {"DataDoesNotMove",
         {0xA0, 0xA1},
         {{kAddr, 2, W, 0x200}, {kData, 2, R, 0xA0}, {kData, 2, R, 0xA0}, {kData, 2, W, 0x55}},
         {0, 0x55, 0xA1, 0, 0},
         0x200},
        {"Write32LowHalfFirst",
         {},
         {{kAddr, 2, W, 0x1FF}, {kInc, 4, W, 0xBBBBAAAA}, {kInc, 4, W, 0xDDDDCCCC}},
         {0, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD},
         0x203},
        {"Read32LowHalfFirst",
         {0x1111, 0x2222, 0x3333, 0x4444},
         {{kAddr, 2, W, 0x200}, {kInc, 4, R, 0x22221111}, {kInc, 4, R, 0x44443333}},
         {0, 0x1111, 0x2222, 0x3333, 0x4444},
         0x204},
        {"SelectLeavesTheAddress",
         {0x77},
         {{kSel, 1, W, 0},
          {kAddr, 2, W, 0x200},
          {kSel, 1, W, 8},
          {kAddr, 2, W, 0x9000},
          {kSel, 1, W, 0},
          {kAddr, 2, R, 0x200},
          {kData, 2, R, 0x77}},
         {0, 0x77, 0, 0, 0},
         0x200},
    };
    Plug(16);
    for (const SequenceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Write(kSel, 1, 0);
        HostDsp(0).set_words(0x1FF, std::vector<uint16_t>(5, 0));
        HostDsp(0).set_words(0x200, c.words_at_0x200);
        for (const Step& s : c.steps)
            if (s.write)
                Write(s.reg, s.width, s.value);
            else
                EXPECT_EQ(Read(s.reg, s.width), s.value) << "register " << s.reg;
        EXPECT_EQ(HostDsp(0).words(0x1FF, 5), c.expect_at_0x1FF);
        EXPECT_EQ(board->host_port->address(0), c.address_after);
    }
}

TEST_F(Doors, HostPortAddressWrapsAtTheTopOfTheMemory)
{
    Plug(16);
    Write(kSel, 1, 0);
    HostDsp(0).set_word(0xFFFF, 0xF00F);
    HostDsp(0).set_word(0x0000, 0x0FF0);
    Write(kAddr, 2, 0xFFFF);
    EXPECT_EQ(Read(kInc, 4), 0x0FF0F00Fu) << "0xFFFF low, then 0x0000";
    Write(kAddr, 2, 0xFFFF);
    Write(kInc, 2, 0x1234);
    EXPECT_EQ(HostDsp(0).word(0x0000), 0x1234) << "a write from 0xFFFF lands at 0x0000";
    EXPECT_EQ(Read(kAddr, 2), 0x0000u);
}

TEST_F(Doors, AnAbsentDspDoesNotHoldItsAddress)
{
    Plug(282); // slots 0-3 and 5-8: nothing in slot 4
    struct Probe
    {
        uint8_t select;
        bool present;
    };
    for (const Probe p : {Probe{0, true}, Probe{4, false}, Probe{8, true}, Probe{12, false}})
    {
        Write(24, 1, p.select);
        Write(48, 2, 0xAA55);
        EXPECT_EQ(Read(48, 2) == 0xAA55u, p.present) << int(p.select);
    }
    Plug(16);
    HostDsp(4).set_present(false); // no signalling daughter board
    Write(kSel, 1, 4);
    Write(kAddr, 2, 0xAA55);
    EXPECT_NE(Read(kAddr, 2), 0xAA55u);
    EXPECT_EQ(Read(kData, 2), 0xFFFFu);
    Write(kData, 2, 0x1234);
    EXPECT_EQ(HostDsp(4).write_count(), 0u);
}

TEST_F(Doors, AStuckWordReadsItsOwnValueAndTheLogKeepsWhatWasWritten)
{
    Plug(16);
    HostDsp(1).stick(0x0401, 0xDEAD);
    HostDsp(1).mark();
    Write(kSel, 1, 1);
    Write(kAddr, 2, 0x03FF);
    for (uint32_t v : {0x10u, 0x20u, 0x30u})
        Write(kInc, 2, v);
    Write(kAddr, 2, 0x0400);
    EXPECT_EQ(Read(kInc, 2), 0x10u);
    EXPECT_EQ(Read(kInc, 2), 0xDEADu);
    EXPECT_EQ(Read(kInc, 2), 0x30u);
    EXPECT_EQ(HostDsp(1).writes(), (std::vector<Dsp::Write>{{0x400, 0x10}, {0x401, 0x20}, {0x402, 0x30}}));
}

TEST_F(Doors, TheTickAcknowledgeByteSharesItsOffsetWithTheHostPortControl)
{
    Plug(16);
    Write(kSel, 1, 2);
    Write(kCtrl, 2, 0x1111);
    (void)Read(0x20, 1); // the acknowledge read
    EXPECT_EQ(board->host_port->control(2), 0x1111);
    EXPECT_EQ(board->window->mapped_at(0x20), "tick acknowledge");
}

// ---- remap window ----------------------------------------------------------

struct RemapCase
{
    uint16_t code;
    uint32_t remap;  // local register 4
    uint32_t offset; // in BAR 2
    unsigned dsp;
    uint32_t address; // DSP byte address
};

TEST_F(Doors, TheRemapRegisterShowsADspPageAtTheStartOfBar2)
{
    const RemapCase cases[] = {
        {290, 0xD9601, 0xC8, 12, 0x96C8}, // DSP 12, byte 0x96C8
        {290, 0x10001, 0x00, 0, 0x0000},  {290, 0x14FF01, 0xFE, 19, 0xFFFE},
        {325, 0x5A701, 0x62, 4, 0xA762},  {402, 0x6DC01, 0xE0, 5, 0xDCE0},
    };
    for (const RemapCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        Plug(c.code);
        Remap(c.remap);
        Write(c.offset, 2, 0x1234);
        EXPECT_EQ(Dsp5502(c.dsp).word(c.address), 0x1234);
        EXPECT_EQ(Read(c.offset, 2), 0x1234u);
        EXPECT_EQ(board->local->bytes(c.dsp, c.address, 2), (std::vector<uint8_t>{0x34, 0x12}))
            << "the DMA engine's local space reaches the same memory";
        Remap(1);
        EXPECT_EQ(board->window->unmodelled_count(), 0u);
        Write(c.offset, 2, 0x5678);
        EXPECT_EQ(Dsp5502(c.dsp).word(c.address), 0x1234) << "remap 1 is the board registers";
        EXPECT_EQ(board->window->take_unmodelled().size(), 1u)
            << "a word in the board registers where no chip decodes it";
    }
}

TEST_F(Doors, ARemappedDwordIsTwoWordsTheLowerAddressInTheLowHalf)
{
    Plug(290);
    Remap(0x39601); // DSP 2, page 0x9600
    Write(0xC8, 4, 0xBBBBAAAA);
    EXPECT_EQ(Dsp5502(2).words(0x96C8, 2), (std::vector<uint16_t>{0xAAAA, 0xBBBB}));
    Dsp5502(2).set_word(0x96CC, 0x2222);
    Dsp5502(2).set_word(0x96CE, 0x3333);
    EXPECT_EQ(Read(0xCC, 4), 0x33332222u);
}

TEST_F(Doors, TheBoardRegistersAreReachedOnlyInTheBoardRegisterView)
{
    Plug(290);
    Remap(1);
    Write(0x28, 1, 15); // the tick-enable byte
    EXPECT_EQ(board->window->byte(0x28), 15);
    Remap(0x10001);
    Write(0x28, 1, 0);
    EXPECT_EQ(board->window->byte(0x28), 15) << "a DSP page is in front of the board registers";
    EXPECT_EQ(Dsp5502(0).word(0x28), 0x0000u);
    Remap(0x150001); // DSP 20: none is fitted
    EXPECT_EQ(Read(0x10, 2), 0xFFFFu);
    EXPECT_EQ(board->window->take_unmodelled().size(), 1u);
    EXPECT_EQ(board->bridge->remap_writes(), 3u);
}

TEST_F(Doors, TheRemapWriteThenWordThenDummyReadAreTracedInOrder)
{
    Plug(300);
    machine.bus().clear_trace();
    Remap(0xD9601);
    Write(0xCA, 2, 0x0A0B);
    (void)Read(0xC8, 2);
    const auto trace = machine.bus().trace();
    ASSERT_EQ(trace.size(), 3u) << "remap, word, read";
    EXPECT_EQ(trace[0].bar, 0u);
    EXPECT_EQ(trace[0].offset, 4u);
    EXPECT_EQ(trace[0].value, 0xD9601u);
    EXPECT_EQ(trace[1].bar, 2u);
    EXPECT_EQ(trace[1].offset, 0xCAu);
    EXPECT_EQ(trace[2].offset, 0xC8u);
    EXPECT_EQ(trace[2].direction, TraceEntry::Direction::Read);
    EXPECT_EQ(Dsp5502(12).writes(), (std::vector<Dsp::Write>{{0x96CA, 0x0A0B}}))
        << "the read changed nothing";
}

// ---- 16E1 paged window ------------------------------------------------------

constexpr uint32_t kWinSel = 10, kWinPage = 64, kWin = 256;

TEST_F(Doors, ThePagedWindowShowsOnePageOfTheSelectedDsp)
{
    Plug(278);
    Write(kWinSel, 1, 3);
    Write(kWinPage, 1, 0xD0);
    Write(kWin + 0xC8, 2, 0x5555);
    EXPECT_EQ(Dsp5502(3).word(0xD0C8), 0x5555);
    Write(kWin + 0x10, 4, 0xBBBBAAAA);
    EXPECT_EQ(Dsp5502(3).words(0xD010, 2), (std::vector<uint16_t>{0xAAAA, 0xBBBB}));
    EXPECT_EQ(Read(kWin + 0x10, 4), 0xBBBBAAAAu);
    Write(kWin + 0x21, 1, 0x7F);
    EXPECT_EQ(Dsp5502(3).word(0xD020), 0x7F00) << "the odd byte is the high byte";
    EXPECT_EQ(Read(kWin + 0xC9, 1), 0x55u);
    Write(kWinSel, 1, 19);
    Write(kWinPage, 1, 0xFF);
    Write(kWin + 0xFE, 2, 0x1FFE);
    EXPECT_EQ(Dsp5502(19).word(0xFFFE), 0x1FFE);
    EXPECT_EQ(board->dsp_window->select_writes(), 2u);
    EXPECT_EQ(board->dsp_window->page_writes(), 2u);
    Write(kWinSel, 1, 20); // no DSP 20
    EXPECT_EQ(Read(kWin, 2), 0xFFFFu);
}

TEST_F(Doors, APageMovesInABlockOfDwords)
{
    Plug(279);
    Write(kWinSel, 1, 7);
    Write(kWinPage, 1, 0x7F);
    for (uint32_t i = 0; i < 64; ++i)
        Write(kWin + 4 * i, 4, (2 * i + 1) << 16 | 2 * i);
    for (uint32_t w = 0; w < 128; ++w)
        ASSERT_EQ(Dsp5502(7).word(0x7F00 + 2 * w), w) << w;
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(Read(kWin + 4 * i, 4), (2 * i + 1) << 16 | 2 * i) << i;
    EXPECT_EQ(Dsp5502(7).write_count(), 128u);
}

// Which DSPs a board carries: host-port slots and DSP5502 indexes.
TEST_F(Doors, EachBoardCarriesTheDspsItsLoadersAddress)
{
    struct Fit
    {
        uint16_t code;
        std::vector<unsigned> slots;
        std::vector<unsigned> dsp5502s;
    };
    const std::vector<unsigned> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<unsigned> but4and9 = {0, 1, 2, 3, 5, 6, 7, 8};
    const std::vector<unsigned> twenty = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                          10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const Fit fits[] = {
        {16, ten, {}},     {274, ten, {}},    {282, but4and9, {}}, {284, but4and9, {}},
        {293, {0, 1}, {}}, {294, {0}, {}},    {402, {0, 1}, {5}},  {401, {0}, {5}},
        {320, {0, 1}, {}}, {368, {0}, {}},    {32, {}, twenty},    {290, {}, twenty},
        {325, {}, twenty}, {384, {}, twenty}, {278, {}, twenty},   {279, {}, twenty},
    };
    for (const Fit& f : fits)
    {
        Plug(f.code);
        std::vector<unsigned> slots, dsp5502s;
        for (unsigned s = 0; s < board->host_port_dsps.size(); ++s)
            if (board->host_port_dsps[s])
                slots.push_back(s);
        for (unsigned n = 0; n < board->dsp5502s.size(); ++n)
            if (board->dsp5502s[n])
                dsp5502s.push_back(n);
        EXPECT_EQ(slots, f.slots) << f.code;
        EXPECT_EQ(dsp5502s, f.dsp5502s) << f.code;
    }
}

} // namespace
