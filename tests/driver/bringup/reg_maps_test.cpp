// Host-port and "812" register maps by EEPROM board code and window size.
#include "bringup_fixture.h"
#include "hw/HostPort.h"
#include "hw/Switch812.h"

namespace
{

using bringup_test::BoardFixture;

struct MapCase
{
    USHORT code;
    ULONG window;
    UCHAR usage;
    int hpi[7]; // -1: not set
    int sw[3];  // -1: switch absent
};

void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << "code " << c.code << " window " << c.window;
}

class RegMapTest : public BoardFixture, public ::testing::WithParamInterface<MapCase>
{
};

TEST_P(RegMapTest, PlacesTheRegistersOfTheModel)
{
    const MapCase& c = GetParam();
    Open(c.code, c.usage, c.window);
    ASSERT_EQ(InitBoardMode(pB), 1);
    // A stale switch entry must not survive Init812Regs.
    pB->b812Present.bPresent = 1;
    InitHpiRegs(pB);
    Init812Regs(pB);
    const HPI_REGS& h = pB->pHpiReg;
    const void* got[7] = {h.pSel, h.pCtrl, h.pAddr, h.pData, h.pDataInc, h.pData2, h.pDataInc32};
    for (int i = 0; i < 7; ++i)
    {
        if (c.hpi[i] < 0)
            EXPECT_EQ(got[i], nullptr) << i;
        else
            EXPECT_EQ(got[i], bar2 + c.hpi[i]) << i;
    }
    if (c.sw[0] < 0)
    {
        EXPECT_EQ(pB->b812Present.bPresent, 0);
    }
    else
    {
        EXPECT_EQ(pB->b812Present.bPresent, 1);
        EXPECT_EQ(pB->b812Present.pIndexReg, bar2 + c.sw[0]);
        EXPECT_EQ(pB->b812Present.pDataReg, bar2 + c.sw[1]);
        EXPECT_EQ(pB->b812Present.pAuxReg, bar2 + c.sw[2]);
    }
    // Neither routine touches the board.
    for (const auto& w : bus.writes)
        EXPECT_NE(w.phys & ~0xFFFULL, bringup_test::kBar2Phys);
}

#define STD                                                                                                  \
    {                                                                                                        \
        24, 32, 48, 56, 40, 56, 40                                                                           \
    }
#define SMALL                                                                                                \
    {                                                                                                        \
        0, 64, 80, 88, 72, 88, 72                                                                            \
    }
#define NONE7                                                                                                \
    {                                                                                                        \
        -1, -1, -1, -1, -1, -1, -1                                                                           \
    }

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, RegMapTest,
    ::testing::Values(MapCase{273, 4096, 0, STD, {18, 2, 10}}, MapCase{274, 256, 0, STD, {18, 2, 10}},
                      MapCase{277, 256, 0, STD, {18, 2, 10}}, MapCase{15, 4096, 0, STD, {18, 2, 10}},
                      MapCase{16, 256, 0, SMALL, {32, 40, 48}}, MapCase{15, 256, 0, SMALL, {32, 40, 48}},
                      MapCase{275, 256, 0, SMALL, {32, 40, 48}}, MapCase{276, 256, 0, SMALL, {32, 40, 48}},
                      MapCase{304, 4096, 0, STD, {18, 2, 10}},
                      // Usage mode 1 keeps the real model's layout.
                      MapCase{303, 256, 1, SMALL, {32, 40, 48}}, MapCase{303, 4096, 1, STD, {18, 2, 10}},
                      MapCase{282, 256, 0, STD, {18, 2, 10}},
                      MapCase{283, 4096, 0, {16, 72, 64, 80, 88, 80, 88}, {18, 2, 10}},
                      MapCase{284, 4096, 0, {16, 64, 80, 88, 72, 88, 72}, {48, 56, 32}},
                      MapCase{293, 4096, 0, {16, 32, 48, 56, 40, 56, 40}, {-1, -1, -1}},
                      MapCase{400, 256, 0, {16, 32, 48, 56, 40, 56, 40}, {-1, -1, -1}},
                      MapCase{320, 4096, 0, {9, 32, 48, 56, 40, 56, 40}, {10, 19, 11}},
                      MapCase{368, 4096, 0, {9, 32, 48, 56, 40, 56, 40}, {10, 19, 11}},
                      MapCase{321, 4096, 0, NONE7, {-1, -1, -1}},
                      MapCase{279, 4096, 0, NONE7, {-1, -1, -1}}));

} // namespace
