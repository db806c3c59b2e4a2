// The FPGA stream switches of the 120e and 32e boards: the bring-up
// layouts as port maps of the simulated switches, against maps the test
// builds from the port numbering, and the single links of the mixing
// command.
#include "switch_fixture.h"

#include "hw/StreamSwitch.h"

#include <map>

namespace switch_test
{
namespace
{

namespace sw = sim::switches;
using Kind = sw::StreamSwitch::Event::Kind;
using PortMap = std::map<uint16_t, uint16_t>; // destination -> source

struct SpanCfg
{
    UCHAR ssx;
    ULONG T;
    UCHAR dspSel, dspSelTs, vox;
    ULONG ts16Circuit = 0;
};

class StreamTest : public SwitchFixture
{
  protected:
    void Board(uint16_t code, ULONG workMode, const std::vector<SpanCfg>& s)
    {
        Boot(code);
        pB->dwWorkMode = workMode;
        Spans(s.size());
        for (size_t p = 0; p < s.size(); ++p)
        {
            spans[p].ucSsx = s[p].ssx;
            spans[p].nSs7SignalingTS = s[p].T;
            spans[p].ucDspSel = s[p].dspSel;
            spans[p].ucDspSelTs = s[p].dspSelTs;
            spans[p].ucVoxDspSel = s[p].vox;
            spans[p].nTs16AsCircuit = s[p].ts16Circuit;
        }
        // The bridge shows a DSP page: the switch needs the board view.
        PlxRegWrite(&pdx->Kit, 0x04, 0x50001);
        Texts();
    }
    sw::StreamSwitch& Switch() { return *board->stream_switch; }
    PortMap Ports()
    {
        PortMap m;
        for (const auto& c : Switch().connections())
            m[uint16_t(c.output.port)] = uint16_t(c.source.port);
        return m;
    }
    bool AllConnectsEnabled()
    {
        for (const auto& e : Switch().log())
            if (e.kind == Kind::Ignored)
                return false;
        return true;
    }
};

TEST_F(StreamTest, The120eLayoutConnectsEachSpanToItsVoiceDspAndSignallingDsp)
{
    const std::vector<SpanCfg> s = {{2, 16, 0, 3, 7}, {7, 16, 0, 1, 5}, {2, 16, 0, 0, 6}, {1, 16, 0, 2, 2}};
    Board(325, 0, s);
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(init_120e_stream(pB), 1);
    PortMap want;
    for (unsigned n = 0; n < 1280; ++n)
        want[uint16_t(n)] = uint16_t(n);
    for (unsigned k = 0; k < 128; ++k)
        want[uint16_t(1280 + (k + 122) % 128)] = uint16_t(1280 + k);
    auto send = [](unsigned q, unsigned t) { return uint16_t(1280 + (q + 4 * t + 122) % 128); };
    for (unsigned q = 0; q < 4; ++q)
        for (unsigned t = 1; t <= 31; ++t)
        {
            const uint16_t dsp = uint16_t(128 * s[q].vox + t);
            want[dsp] = uint16_t(1280 + q + 4 * t);
            want[send(q, t)] = dsp;
        }
    for (unsigned q = 0; q < 4; ++q)
        if (s[q].ssx != 1)
        {
            const uint16_t sig = uint16_t(1025 + 2 * s[q].dspSelTs);
            want[sig] = uint16_t(1280 + q + 4 * s[q].T);
            want[send(q, s[q].T)] = sig;
        }
    EXPECT_EQ(Ports(), want);
    EXPECT_EQ(Switch().source_port(643), 1293) << "span 1, DSP 5, timeslot 3";
    EXPECT_EQ(Switch().source_port(1287), 643);
    EXPECT_EQ(Switch().source_port(1025), 1346) << "span 2 signalling on timeslot 16";
    EXPECT_EQ(Switch().source_port(1340), 1025);
    for (unsigned q = 0; q < 4; ++q)
    {
        EXPECT_EQ(Switch().source_port(uint16_t(1408 + q)), -1) << "no timeslot 32";
        EXPECT_EQ(Switch().source_port(send(q, 0)), 1280 + int(q)) << "timeslot 0 keeps its loop-back";
    }
    const auto& log = Switch().log();
    EXPECT_EQ(log.front(), (sw::StreamSwitch::Event{Kind::Read, 128, 0, 0}));
    EXPECT_EQ(log.back(), (sw::StreamSwitch::Event{Kind::Read, 130, 0, 0}));
    EXPECT_EQ(machine.clock().now_us() - before, 50u * 4 + 10u * (1280 + 128 + 4 * 31 * 2 + 3 * 2));
    const auto texts = Texts();
    EXPECT_EQ(texts.front(), "[0:1] 0504----->0381\n");
    EXPECT_EQ(texts.back(), "[2]Signal switch ：0401----->053c\n");
}

struct VgsCase
{
    const char* name;
    ULONG workMode;
    std::vector<std::pair<uint16_t, int32_t>> examples; // destination -> source (-1: none)
};

void PrintTo(const VgsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Vgsxtw : public StreamTest, public ::testing::WithParamInterface<VgsCase>
{
};

TEST_P(Vgsxtw, The32eLayoutByWorkMode)
{
    const VgsCase& c = GetParam();
    const std::vector<SpanCfg> s = {{7, 16, 2, 1, 0}, {1, 16, 0, 0, 0},    {2, 5, 5, 3, 0},
                                    {2, 16, 0, 0, 0}, {7, 16, 1, 2, 0, 1}, {2, 9, 0, 4, 0}};
    Board(384, c.workMode, s);
    EXPECT_EQ(init_vgsxtw_stream(pB), 1);
    PortMap want;
    for (unsigned n = 0; n < 4095; ++n)
        want[uint16_t(n)] = uint16_t(n);
    auto S = [](unsigned p, unsigned t) { return uint16_t(128 * (p & 1) + (p >> 1) + 4 * t); };
    for (unsigned p = 0; p < s.size(); ++p)
    {
        for (unsigned t = 1; t < 32; ++t)
        {
            const uint16_t D = uint16_t(2304 + 128 * p + t);
            const uint16_t I = uint16_t(3584 + 256 * (p >> 2) + 32 * (p & 3) + t);
            switch (c.workMode)
            {
            case 0:
            case 3:
                want[D] = S(p, t);
                want[S(p, t)] = D;
                break;
            case 1:
                want[D] = S(p, t);
                break;
            case 7:
                want[uint16_t(p < 4 ? I : I - 1)] = S(p, t);
                want[uint16_t(p < 4 ? I + 128 : I + 127)] = S(p, t);
                want[S(p, t)] = I;
                break;
            }
        }
        const bool sig = s[p].ssx != 1 && !(s[p].ssx == 7 && s[p].ts16Circuit);
        if (!sig || (c.workMode != 0 && c.workMode != 1 && c.workMode != 7))
            continue;
        if (c.workMode == 1)
            want[uint16_t(2049 + p)] = S(p, s[p].T);
        else
        {
            const uint16_t G = uint16_t(2048 + 128 * (s[p].dspSel >> 1) + 2 * s[p].dspSelTs + 1);
            want[G] = S(p, s[p].T);
            want[S(p, s[p].T)] = G;
        }
    }
    EXPECT_EQ(Ports(), want);
    for (const auto& [d, src] : c.examples)
        EXPECT_EQ(Switch().source_port(d), src) << d;
    EXPECT_EQ(Switch().source_port(4095), -1) << "port 4095 is not set up";
    EXPECT_TRUE(AllConnectsEnabled());
    EXPECT_EQ(Switch().log().back(), (sw::StreamSwitch::Event{Kind::Enable, 64, 0, 0}));
    EXPECT_EQ(Texts().front(), "init_vgsxtw_stream........\n");
}

INSTANTIATE_TEST_SUITE_P(
    WorkModes, Vgsxtw,
    ::testing::Values(VgsCase{"Mode0", 0, {{2690, 137}, {137, 2690}, {2179, 64}, {64, 2179}}},
                      VgsCase{"Mode1", 1, {{2690, 137}, {137, 137}, {2051, 21}}},
                      VgsCase{"Mode3", 3, {{2690, 137}, {137, 2690}, {2179, 2179}}},
                      VgsCase{"Mode7", 7, {{3872, 134}, {4000, 134}, {134, 3873}}},
                      VgsCase{"Mode2", 2, {{2690, 2690}}}),
    [](const ::testing::TestParamInfo<VgsCase>& i) { return std::string(i.param.name); });

TEST_F(StreamTest, TheMixingLinkOfThe120eCountsItsPortsFrom512)
{
    Board(325, 0, {});
    Trace();
    EXPECT_EQ(io_LinkFromLocalStream(pB, 10, 20), 0);
    EXPECT_EQ(Trace(), (std::vector<dsp_test::Access>{dsp_test::W(0, 0x04, 4, 1), dsp_test::R(2, 128, 2, 0),
                                                      dsp_test::W(2, 144, 2, 532), dsp_test::W(2, 96, 2, 522),
                                                      dsp_test::R(2, 130, 2, 0)}));
    EXPECT_EQ(io_LinkFromLocalStream(pB, 7, 7), 0);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(StreamTest, TheMixingLinkOfThe32eCountsItsPortsFrom2304)
{
    Board(384, 0, {});
    Trace();
    EXPECT_EQ(io_LinkFromLocalStreamEx(pB, 10, 20), 0);
    EXPECT_EQ(Trace(), (std::vector<dsp_test::Access>{
                           dsp_test::W(0, 0x04, 4, 1), dsp_test::W(2, 64, 2, 1), dsp_test::W(2, 74, 2, 2324),
                           dsp_test::W(2, 76, 2, 2314), dsp_test::W(2, 64, 2, 0)}));
    EXPECT_EQ(Switch().source_port(2324), 2314);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"io_LinkFromLocalStreamEx nFrom=10, nTo=20\n"}));
    EXPECT_EQ(io_LinkFromLocalStreamEx(pB, 7, 7), 0);
    EXPECT_TRUE(Trace().empty());
}

} // namespace
} // namespace switch_test
