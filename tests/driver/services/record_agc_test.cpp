// The record gain control: one step per tick over the channel's energy,
// with the board's parameters (maximum 40, minimum 5, high energy 0x100000,
// low energy 0x1000, steps of 10 and 20 percent, a hold of 3 quiet ticks),
// from a gain of 20; each new gain byte is written to the DSP.
#include "record_fixture.h"

#include <cstring>
#include <tuple>

namespace rec_test
{
namespace
{

struct AgcCase
{
    const char* name;
    std::vector<ULONG> energies; // one per tick
    std::vector<unsigned> gains; // the gain bytes written, in order
    unsigned gain100;            // AGC gain x 100 after the last tick
};

void PrintTo(const AgcCase& k, std::ostream* os)
{
    *os << k.name;
}

class RecordAgc : public RecordFixture, public ::testing::WithParamInterface<std::tuple<uint16_t, AgcCase>>
{
  protected:
    void SetUp() override
    {
        const uint16_t code = std::get<0>(GetParam());
        BootRecord(code, 1);
        c = Ch(0);
        // max 4000, min 500, high 0x00100000, low 0x00001000, +10 %, -20 %, hold 3
        const uint8_t param[15] = {0xA0, 0x0F, 0xF4, 0x01, 0x00, 0x00, 0x10, 0x00,
                                   0x00, 0x10, 0x00, 0x00, 10,   20,   3};
        std::memcpy(pB->AgcParam, param, sizeof param);
        c->pAgcParam = reinterpret_cast<AGC_PARAM*>(pB->AgcParam);
        c->Rec.wAgcGain = 20;
        c->Rec.wAgcGain100 = 2000;
        c->Rec.wGainWord = 0x0714;
        c->wHdcAgc = 0x0714;
        if (code != 16)
            Place5502(0, 2);
    }
    // The gain bytes written since the start, with the second byte kept.
    std::vector<unsigned> Written()
    {
        std::vector<unsigned> out;
        const bool hpi = std::get<0>(GetParam()) == 16;
        const auto& log = hpi ? DspAtSel(c->ucDspSel).writes() : Dsp5502(3).writes();
        const uint32_t at = hpi ? c->wVoxWrAddr : c->wHdcAgcAddr;
        for (const auto& w : log)
            if (w.address == at)
            {
                EXPECT_EQ(w.value >> 8, 0x07);
                out.push_back(w.value & 0xFF);
            }
        return out;
    }
    PCHANNEL c = nullptr;
};

TEST_P(RecordAgc, StepsTheGainWithinItsBounds)
{
    const uint16_t code = std::get<0>(GetParam());
    const AgcCase& k = std::get<1>(GetParam());
    MarkAll();
    for (ULONG e : k.energies)
        (code == 16 ? ISR_RecordAgc : ISR_HDCRecordAgc)(c, e);
    EXPECT_EQ(Written(), k.gains);
    EXPECT_EQ(c->Rec.wAgcGain100, k.gain100);
}

const ULONG kLoud = 0x10000000, kVeryLoud = 0xFFFFFFFF, kMiddle = 0x00100000;

INSTANTIATE_TEST_SUITE_P(
    Record, RecordAgc,
    ::testing::Combine(
        ::testing::Values(16, 300),
        ::testing::Values(
            AgcCase{"QuietRisesByATenthAfterTheHold", {0, 0, 0, 0, 0, 0}, {22, 24, 26}, 2660},
            AgcCase{
                "QuietStopsAtTheMaximum", std::vector<ULONG>(14, 0), {22, 24, 26, 29, 32, 35, 38, 40}, 4000},
            AgcCase{
                "LoudFallsUntilItIsNoLongerLoud", {kLoud, kLoud, kLoud, kLoud, kLoud}, {16, 12, 10}, 1040},
            AgcCase{"VeryLoudStopsAtTheMinimum",
                    {kVeryLoud, kVeryLoud, kVeryLoud, kVeryLoud, kVeryLoud, kVeryLoud, kVeryLoud, kVeryLoud},
                    {16, 12, 10, 8, 6, 5},
                    500},
            AgcCase{"AMiddleTickRestartsTheHold", {0, 0, 0, kMiddle, 0, 0, 0, 0}, {22}, 2200})),
    [](const auto& i)
    { return std::string(std::get<0>(i.param) == 16 ? "HostPort" : "Dsp5502") + std::get<1>(i.param).name; });

} // namespace
} // namespace rec_test
