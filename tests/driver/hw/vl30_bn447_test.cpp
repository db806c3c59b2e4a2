// The XRT86VL30 framers of the 120e board and the BN447 interface part of
// codes 322 and 338, against the simulated chips.
#include "framer_fixture.h"

#include "hw/Bn447.h"
#include "hw/Vl30.h"

namespace framer_test
{
namespace
{

using Log = std::vector<std::pair<uint16_t, uint8_t>>;

class Vl30 : public FramerFixture
{
  protected:
    void SetUp() override
    {
        Boot(325);
        Spans(4);
    }
    sim::framer::Xrt86vl30& Chips() { return *board->vl30; }
};

TEST_F(Vl30, ACasIsWrittenToTheTimeslotsRegisterOfTheSpansChip)
{
    CHANNEL ch{};
    ch.ucTs = 5;
    io_Ss1TxCAStoVL30(Span(2), &ch, nullptr, 0x9);
    EXPECT_EQ(ch.Ss1.ucSs1TxCas, 0x9);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(0, 4, 4, 1), W(2, 40, 2, 0x345), W(2, 64, 1, 0x91)}));
    EXPECT_EQ(Chips().reg(2, 0x345), 0x91);
    EXPECT_EQ(Chips().span(2).transmit(1).cas[5], 0x9);
    EXPECT_EQ(Logged("io_Ss1TxCAStoVL30 VL30_NO=2, pCh1->ucTs=5, CAS=9\n"), 1u);
    EXPECT_EQ(Logged("Write vl30 : ChipSelect=2,RegAddr=0345,Data=91)\n"), 1u);
}

TEST_F(Vl30, AChipAboveThreeUsesChipZerosDataRegisters)
{
    Chips().set_reg(3, 0x123, 0x33);
    Chips().set_reg(0, 0x123, 0x44);
    EXPECT_EQ(io_ReadVL30(pB, 3, 0x123), 0x33);
    EXPECT_EQ(io_ReadVL30(pB, 7, 0x123), 0x44);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(0, 4, 4, 1), W(2, 40, 2, 0x123), R(2, 72, 1, 0x33),
                                            W(0, 4, 4, 1), W(2, 40, 2, 0x123), R(2, 50, 1, 0x44)}));
}

TEST_F(Vl30, EveryChipGetsItsRegistersAndTheSs1SpansTheirCas)
{
    pB->ucMaxPcm = 2;
    Span(0)->ucSsx = 1;
    Span(1)->ucSsx = 7;
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(init86VL30(pB), 1u);
    const Log general = {{0x100, 0x11}, {0x102, 0xF1}, {0x101, 0x40}, {0xFE0, 0x80}, {0x122, 0x10},
                         {0xFE9, 0},    {0xF00, 0x3D}, {0xF01, 0xFC}, {0xF02, 8}};
    Log cas = general;
    cas.insert(cas.end(), {{0x107, 0x2E}, {0x10A, 1}, {0x10B, 0x43}, {0x10C, 1}, {0x340, 1}, {0x350, 0xB3}});
    for (uint16_t r = 0x3A0; r <= 0x3BF; ++r)
        cas.push_back({r, 1});
    EXPECT_EQ(Chips().write_log(0), cas);
    for (unsigned n = 1; n < 4; ++n)
        EXPECT_EQ(Chips().write_log(n), general) << "chip " << n;
    EXPECT_EQ(Chips().end_writes(), 1u);
    EXPECT_EQ(Chips().end_value(), 0);
    EXPECT_EQ(Logged("init86VL30 init CAS for 0-VL30\n"), 1u);
    EXPECT_EQ(LoggedWith("init86VL30 init CAS for 1-VL30"), 0u);
    const unsigned writes = 9 * 4 + 6 + 32;
    EXPECT_GE(machine.clock().now_us() - before, uint64_t(writes + 4 + 1) * 250);
}

TEST_F(Vl30, TheStatusIsTheSpansFrameAlignment)
{
    ISR_PcmStatusVL30(Span(1));
    Chips().span(1).set_line({.signal = false});
    ISR_PcmStatusVL30(Span(1));
    ISR_PcmStatusVL30(Span(1));
    Chips().span(1).set_line({.frame_aligned = false});
    ISR_PcmStatusVL30(Span(1));
    Chips().span(1).set_line({.ais = true});
    ISR_PcmStatusVL30(Span(1));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{1, 0x0002}, {1, 0}, {1, 0x0002}}));
    EXPECT_EQ(Logged("PcmStatus is Change pcm1: 0002--->0000\n"), 1u);
}

class Bn447 : public FramerFixture
{
  protected:
    void SetUp() override
    {
        Boot(338);
        Spans(6);
    }
    sim::framer::Bn447& Part() { return *board->bn447; }
};

TEST_F(Bn447, ARegisterIsAddressedThroughTheCpldSelect)
{
    io_WriteBN447(pB, 0x597, 2);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(2, 66, 1, 0x20), W(2, 68, 1, 0x05), W(2, 70, 1, 0x97),
                                            W(2, 72, 2, 2), W(2, 66, 1, 0x20), W(2, 68, 1, 0x05),
                                            W(2, 70, 1, 0x97), R(2, 72, 2, 0xA502)}));
    EXPECT_EQ(Part().reg(0x597), 2);
    io_WriteBN447(pB, 0x2B047, 0x11);
    EXPECT_EQ(Part().reg(0x2B047), 0x11);
    EXPECT_EQ(board->cpld->data_accesses(sim::cpld::Port::Port0), 4u);
    EXPECT_EQ(LoggedWith("Error io_WriteBN447"), 0u);
}

TEST_F(Bn447, SetUpResetsThePartAndSetsUpEverySpan)
{
    InitBN447(pB);
    Log want = {{3, 0x41},    {3, 0x40},     {0x1B, 0},     {0x1F, 0},     {0x36, 0x60},
                {0x37, 0x80}, {0x100, 1},    {0x100, 0},    {0x203, 8},    {0x597, 2},
                {0xA9B, 2},   {0xC1A, 0x2A}, {0xC1B, 0xAA}, {0xC1E, 0x2A}, {0xC1F, 0xAA}};
    for (uint32_t q : {1, 2, 3, 5, 6, 7})
        for (const auto& [r, v] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 0xA0},
                                                                            {1, 0xCB},
                                                                            {2, 8},
                                                                            {0x100, 1},
                                                                            {0x116, 1},
                                                                            {0xD42, 8},
                                                                            {0xD43, uint8_t(q)},
                                                                            {0xD47, uint8_t(q)}})
            want.push_back({uint16_t(q * 0x1000 + r), v});
    std::vector<std::pair<uint32_t, uint8_t>> wide(want.begin(), want.end());
    EXPECT_EQ(Part().write_log(), wide);
    EXPECT_EQ(Logged("BN447 interface ID 4b\n"), 1u);
    EXPECT_EQ(Logged("BN447 interface cpld 21\n"), 1u);
    EXPECT_EQ(Logged("BN447 ID 47\n"), 1u);
    EXPECT_EQ(Logged("BN447 version 12\n"), 1u);
    EXPECT_EQ(Logged("io_WriteBN447(007d47 : 07)\n"), 1u);
    EXPECT_EQ(LoggedWith("Error io_WriteBN447"), 0u);
}

TEST_F(Bn447, AWriteThatDoesNotReadBackIsReportedAndTheSetUpGoesOn)
{
    Part().set_stuck(0x36, 0x5A);
    InitBN447(pB);
    EXPECT_EQ(Logged("Error io_WriteBN447(000036 : 60) != 5a\n"), 1u);
    EXPECT_EQ(Part().write_log().back(), (std::pair<uint32_t, uint8_t>{0x7D47, 7}));
}

} // namespace
} // namespace framer_test
