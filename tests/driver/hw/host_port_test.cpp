// The DSP host port through the driver's primitives over the simulated
// boards: the select cache and the slot mapping as the register trace shows
// them, the increment rules as the DSP memory shows them, on every layout,
// and the refusal on a board without a host port.
#include "dsp_fixture.h"

#include <cstring>
#include <functional>

namespace
{

using dsp_test::Access;
using dsp_test::DspFixture;
using dsp_test::R;
using dsp_test::W;

class HostPortTest : public DspFixture
{
  protected:
    void Boot(uint16_t code, std::vector<std::string> options = {})
    {
        DspFixture::Boot(code, std::move(options));
        std::memset(static_cast<void*>(&ch), 0, sizeof ch);
        std::memset(static_cast<void*>(&pcm), 0, sizeof pcm);
        ch.pHpiReg = &pB->pHpiReg;
        pcm.pHpiReg = &pB->pHpiReg;
    }
    sim::dsp::Dsp& HostDsp(unsigned slot) { return *board->host_port_dsps.at(slot); }

    CHANNEL ch;
    PCM pcm;
};

// Code 16 in its usual window: select +24, address +48, data +56, data with
// increment +40.
struct CacheStep
{
    const char* what;
    std::function<void(PBOARD, PCHANNEL, PPCM)> call;
    std::vector<Access> expect;
};

TEST_F(HostPortTest, WritesTheSelectOnlyWhenTheDspChanges)
{
    Boot(16);
    ch.ucDspSel = 2;
    ch.wDspChFuncBlockId = 3;
    pcm.ucDspSel = 9;
    pcm.wDspBlockId = 1;
    const CacheStep steps[] = {
        {"first access, DSP 0",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspAddr(b, 0x0100, 0); },
         {W(2, 24, 1, 0), W(2, 48, 2, 0x0100)}},
        {"same DSP again",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspSelAddr(&b->pHpiReg, 0, 0x0101, b); },
         {W(2, 48, 2, 0x0101)}},
        {"the channel's DSP",
         [](PBOARD b, PCHANNEL c, PPCM) { io_SetChDspAddr(c, 0x0200, b); },
         {W(2, 24, 1, 2), W(2, 48, 2, 0x0200)}},
        {"channel block",
         [](PBOARD b, PCHANNEL c, PPCM) { io_SetChBlockAddr(c, 0x1000, 8, 5, b); },
         {W(2, 48, 2, 0x101D)}},
        {"channel block wraps",
         [](PBOARD b, PCHANNEL c, PPCM) { io_SetChBlockAddr(c, 0xFFF0, 8, 0, b); },
         {W(2, 48, 2, 0x0008)}},
        {"span block, offset -1",
         [](PBOARD b, PCHANNEL, PPCM p) { io_SetPcmBlockAddr(p, 968, 512, -1, b); },
         {W(2, 24, 1, 9), W(2, 48, 2, 1479)}},
        {"span block, absolute -1",
         [](PBOARD b, PCHANNEL, PPCM p) { io_SetPcmBlockAddr(p, 0, 0, -1, b); },
         {W(2, 48, 2, 0xFFFF)}},
        {"slot 4",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspSlotAddr(&b->pHpiReg, 4, 7, b); },
         {W(2, 24, 1, 4), W(2, 48, 2, 7)}},
        {"slot 5",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspSlotAddr(&b->pHpiReg, 5, 7, b); },
         {W(2, 24, 1, 8), W(2, 48, 2, 7)}},
        {"slot 9",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspSlotAddr(&b->pHpiReg, 9, 7, b); },
         {W(2, 24, 1, 12), W(2, 48, 2, 7)}},
        {"one-hot index 3",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetOneHotDspAddr(&b->pHpiReg, 3, 0x40, b); },
         {W(2, 24, 1, 3), W(2, 48, 2, 0x40)}},
        {"one-hot index 3 again",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetOneHotDspAddr(&b->pHpiReg, 3, 0x41, b); },
         {W(2, 48, 2, 0x41)}},
        {"the same DSP by select: one cache",
         [](PBOARD b, PCHANNEL, PPCM) { io_SetDspSelAddr(&b->pHpiReg, 3, 0x42, b); },
         {W(2, 48, 2, 0x42)}},
        {"back to the channel's DSP",
         [](PBOARD b, PCHANNEL c, PPCM) { io_SetChDspAddr(c, 0, b); },
         {W(2, 24, 1, 2), W(2, 48, 2, 0)}},
    };
    for (const CacheStep& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.call(pB, &ch, &pcm);
        EXPECT_EQ(Trace(), s.expect);
    }
    EXPECT_EQ(pB->ucCurDspSel, 2);
}

// The one-hot primitive, used with a channel's select value, reaches the DSP
// of that value: on code 284 channels 16-31 have DSPs with select 8-11.
TEST_F(HostPortTest, OneHotPrimitiveReachesTheChannelsDsp)
{
    Boot(284);
    const struct
    {
        UCHAR sel;
        unsigned slot;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {8, 5}, {11, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.sel));
        for (unsigned s = 0; s < sim::dsp::HostPort::kSlots; ++s)
            if (board->host_port_dsps[s])
                board->host_port_dsps[s]->mark();
        io_SetOneHotDspAddr(&pB->pHpiReg, c.sel, 0x0123, pB);
        HpiWriteData(&pB->pHpiReg, 0xC0DE);
        for (unsigned s = 0; s < sim::dsp::HostPort::kSlots; ++s)
        {
            if (board->host_port_dsps[s])
            {
                EXPECT_EQ(board->host_port_dsps[s]->writes().size(), s == c.slot ? 1u : 0u) << "slot " << s;
            }
        }
        EXPECT_EQ(HostDsp(c.slot).word(0x0123), 0xC0DE);
        EXPECT_EQ(pB->ucCurDspSel, c.sel);
    }
}

TEST_F(HostPortTest, EverySlotReachesItsOwnDsp)
{
    Boot(273);
    for (UCHAR slot = 0; slot < 10; ++slot)
    {
        io_SetDspSlotAddr(&pB->pHpiReg, slot, 0x0500, pB);
        HpiWriteData(&pB->pHpiReg, USHORT(0x100 + slot));
    }
    for (unsigned slot = 0; slot < 10; ++slot)
    {
        EXPECT_EQ(HostDsp(slot).word(0x0500), 0x100 + slot) << slot;
        EXPECT_EQ(HostDsp(slot).writes().size(), 1u) << slot;
    }
}

// The increment rules on every layout: offsets of select, address, data and
// data with increment.
struct LayoutCase
{
    uint16_t code;
    const char* window; // option, or null
    unsigned slot;
    uint32_t sel, addr, data, inc;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << "code " << c.code << (c.window ? " " : "") << (c.window ? c.window : "");
}

class HostPortLayoutTest : public HostPortTest, public ::testing::WithParamInterface<LayoutCase>
{
  protected:
    void SetUp() override
    {
        const LayoutCase& c = GetParam();
        Boot(c.code, c.window ? std::vector<std::string>{c.window} : std::vector<std::string>{});
    }
};

TEST_P(HostPortLayoutTest, SequentialWritesFromTheWordBeforeAndReadsFromTheWord)
{
    const LayoutCase& c = GetParam();
    PHPI_REGS h = &pB->pHpiReg;
    sim::dsp::Dsp& d = HostDsp(c.slot);
    const UCHAR sel = HpiSlotSel(UCHAR(c.slot));

    // Three words meant for 0x1000: the address is set to 0x0FFF.
    const USHORT block[3] = {0x1111, 0x2222, 0x3333};
    io_SetDspSelAddr(h, sel, 0x0FFF, pB);
    HpiWriteWords(h, block, 3);
    EXPECT_EQ(Trace(),
              (std::vector<Access>{W(2, c.sel, 1, sel), W(2, c.addr, 2, 0x0FFF), W(2, c.inc, 2, 0x1111),
                                   W(2, c.inc, 2, 0x2222), W(2, c.inc, 2, 0x3333)}));
    EXPECT_EQ(d.words(0x0FFF, 4), (std::vector<uint16_t>{0, 0x1111, 0x2222, 0x3333}));

    // A sequential read of the same words sets 0x1000.
    USHORT got[3] = {};
    io_SetDspSelAddr(h, sel, 0x1000, pB);
    HpiReadWords(h, got, 3);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(2, c.addr, 2, 0x1000), R(2, c.inc, 2, 0x1111),
                                            R(2, c.inc, 2, 0x2222), R(2, c.inc, 2, 0x3333)}));
    EXPECT_EQ(got[0], 0x1111);
    EXPECT_EQ(got[2], 0x3333);

    // The data register keeps the address.
    io_SetDspSelAddr(h, sel, 0x2000, pB);
    HpiWriteData(h, 0xABCD);
    HpiWriteData(h, 0xABCE);
    EXPECT_EQ(HpiReadData(h), 0xABCE);
    EXPECT_EQ(d.word(0x2000), 0xABCE);
    EXPECT_EQ(d.word(0x2001), 0);
    Trace();

    // 32 bits wide: from 0x2FFF two pairs land at 0x3000-0x3003, low half
    // first; read from 0x3000 they come back as written.
    io_SetDspSelAddr(h, sel, 0x2FFF, pB);
    HpiWriteDataInc32(h, 0xBBBBAAAA);
    HpiWriteDataInc32(h, 0xDDDDCCCC);
    EXPECT_EQ(d.words(0x3000, 4), (std::vector<uint16_t>{0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD}));
    io_SetDspSelAddr(h, sel, 0x3001, pB);
    EXPECT_EQ(HpiReadDataInc32(h), 0xCCCCBBBBu);
    EXPECT_EQ(HpiReadDataInc(h), 0xDDDD);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(2, c.addr, 2, 0x2FFF), W(2, c.inc, 4, 0xBBBBAAAA),
                                            W(2, c.inc, 4, 0xDDDDCCCC), W(2, c.addr, 2, 0x3001),
                                            R(2, c.inc, 4, 0xCCCCBBBB), R(2, c.inc, 2, 0xDDDD)}));

    // A block that starts at the last word continues at word 0.
    io_SetDspSelAddr(h, sel, 0xFFFE, pB);
    HpiWriteWords(h, block, 3);
    EXPECT_EQ(d.word(0xFFFF), 0x1111);
    EXPECT_EQ(d.words(0, 2), (std::vector<uint16_t>{0x2222, 0x3333}));
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, HostPortLayoutTest,
                         ::testing::Values(LayoutCase{16, nullptr, 1, 24, 48, 56, 40},
                                           LayoutCase{16, "window=256", 1, 0, 80, 88, 72},
                                           LayoutCase{282, nullptr, 5, 24, 48, 56, 40},
                                           LayoutCase{283, nullptr, 1, 16, 64, 80, 88},
                                           LayoutCase{284, nullptr, 8, 16, 80, 88, 72},
                                           LayoutCase{293, nullptr, 1, 16, 48, 56, 40},
                                           LayoutCase{400, nullptr, 0, 16, 48, 56, 40},
                                           LayoutCase{320, nullptr, 1, 9, 48, 56, 40}));

TEST_F(HostPortTest, AbsentDspTakesNoWordAndReadsAllOnes)
{
    Boot(16);
    HostDsp(2).set_present(false);
    for (unsigned s = 0; s < 10; ++s)
        HostDsp(s).mark();
    io_SetDspSlotAddr(&pB->pHpiReg, 2, 0x0040, pB);
    HpiWriteData(&pB->pHpiReg, 0x5555);
    EXPECT_EQ(HpiReadData(&pB->pHpiReg), 0xFFFF);
    for (unsigned s = 0; s < 10; ++s)
        EXPECT_EQ(HostDsp(s).write_count(), 0u) << s;
}

// Every primitive on a board without a host port (a DSP5502 board), and on a
// channel with no host port: no bus access, the one text, reads give 0.
TEST_F(HostPortTest, RefusesWithoutAHostPort)
{
    Boot(321);
    const char* kText = "DSP host port access on a board without a host port, nothing done\n";
    ch.pHpiReg = nullptr;
    pcm.pHpiReg = nullptr;
    USHORT buf[2] = {7, 7};
    const std::pair<const char*, std::function<ULONG()>> calls[] = {
        {"io_SetChDspAddr", [&] { return io_SetChDspAddr(&ch, 1, pB), 0UL; }},
        {"io_SetDspAddr", [&] { return io_SetDspAddr(pB, 1, 0), 0UL; }},
        {"io_SetDspSlotAddr", [&] { return io_SetDspSlotAddr(&pB->pHpiReg, 1, 1, pB), 0UL; }},
        {"io_SetDspSelAddr", [&] { return io_SetDspSelAddr(&pB->pHpiReg, 1, 1, pB), 0UL; }},
        {"io_SetChBlockAddr", [&] { return io_SetChBlockAddr(&ch, 1, 1, 1, pB), 0UL; }},
        {"io_SetPcmBlockAddr", [&] { return io_SetPcmBlockAddr(&pcm, 1, 1, -1, pB), 0UL; }},
        {"io_SetOneHotDspAddr", [&] { return io_SetOneHotDspAddr(&pB->pHpiReg, 1, 1, pB), 0UL; }},
        {"HpiReadData", [&] { return ULONG(HpiReadData(&pB->pHpiReg)); }},
        {"HpiWriteData", [&] { return HpiWriteData(&pB->pHpiReg, 1), 0UL; }},
        {"HpiReadDataInc", [&] { return ULONG(HpiReadDataInc(&pB->pHpiReg)); }},
        {"HpiWriteDataInc", [&] { return HpiWriteDataInc(&pB->pHpiReg, 1), 0UL; }},
        {"HpiReadDataInc32", [&] { return HpiReadDataInc32(&pB->pHpiReg); }},
        {"HpiWriteDataInc32", [&] { return HpiWriteDataInc32(&pB->pHpiReg, 1), 0UL; }},
        {"HpiReadWords", [&] { return HpiReadWords(&pB->pHpiReg, buf, 2), ULONG(buf[0] | buf[1]); }},
        {"HpiWriteWords", [&] { return HpiWriteWords(&pB->pHpiReg, buf, 2), 0UL; }},
    };
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        kernel::clear_debug_log();
        EXPECT_EQ(call(), 0u);
        EXPECT_EQ(Trace(), std::vector<Access>{});
        EXPECT_EQ(Logged(kText), 1u);
        EXPECT_EQ(kernel::debug_log().size(), 1u);
    }
    EXPECT_EQ(pB->ucCurDspSel, 255);
}

} // namespace
