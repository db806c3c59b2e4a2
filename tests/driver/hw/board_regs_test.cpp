// The register maps the bring-up sets for the CT-bus interface switch and the
// DS21Q50 framers, as addresses in the board register window.
#include "dsp_fixture.h"

#include "hw/CtInterface.h"
#include "hw/Ds21q50.h"

#include <vector>

namespace dsp_test
{
namespace
{

struct CtIfCase
{
    uint16_t code;
    UCHAR present;
    ptrdiff_t index; // offsets in the board window; -1: left as it was
    ptrdiff_t data;
};

class CtInterfaceRegs : public DspFixture, public ::testing::WithParamInterface<CtIfCase>
{
};

TEST_P(CtInterfaceRegs, FollowTheBoardsLayout)
{
    const CtIfCase& c = GetParam();
    Boot(c.code);
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    PUCHAR before = base + 0x77;
    pB->bCTInterface = CTIF_REGS{9, before, before};
    InitCTInterfaceRegs(pB);
    EXPECT_EQ(pB->bCTInterface.bPresent, c.present);
    EXPECT_EQ(pB->bCTInterface.pIndexReg, c.index < 0 ? before : base + c.index);
    EXPECT_EQ(pB->bCTInterface.pDataReg, c.data < 0 ? before : base + c.data);
    EXPECT_TRUE(Trace().empty()) << "the set-up touches no register";
}

INSTANTIATE_TEST_SUITE_P(Codes, CtInterfaceRegs,
                         ::testing::Values(CtIfCase{278, 1, 18, 24}, CtIfCase{279, 1, 18, 24},
                                           CtIfCase{32, 1, 2, 50}, CtIfCase{289, 1, 2, 50},
                                           CtIfCase{321, 1, 2, 50}, CtIfCase{341, 1, 2, 50},
                                           CtIfCase{384, 1, 2, 50}, CtIfCase{325, 0, -1, -1},
                                           CtIfCase{15, 0, -1, -1}, CtIfCase{284, 0, -1, -1}));

class Ds21q50Regs : public DspFixture
{
};

TEST_F(Ds21q50Regs, FourFramersToAChipAndTheLastChipForSpansFromSixteenOn)
{
    Boot(279);
    std::vector<PCM> spans(18);
    pB->pPcm = spans.data();
    pB->ucMaxPcm = 18;
    InitDs21q50Regs(pB);
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    const int data[18] = {2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6, 8, 8, 8, 8, 8, 8};
    const int framer[18] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int p = 0; p < 18; ++p)
    {
        EXPECT_EQ(spans[p].pDs21q50AddrReg, base) << p;
        EXPECT_EQ(spans[p].pDs21q50DataReg, base + data[p]) << p;
        EXPECT_EQ(spans[p].ucDs21q50Framer, framer[p]) << p;
    }
    pB->pPcm = nullptr;
}

TEST_F(Ds21q50Regs, OtherBoardsKeepTheirSpans)
{
    Boot(321);
    std::vector<PCM> spans(4);
    pB->pPcm = spans.data();
    pB->ucMaxPcm = 4;
    InitDs21q50Regs(pB);
    for (const PCM& s : spans)
    {
        EXPECT_EQ(s.pDs21q50AddrReg, nullptr);
        EXPECT_EQ(s.pDs21q50DataReg, nullptr);
    }
    pB->pPcm = nullptr;
}

} // namespace
} // namespace dsp_test
