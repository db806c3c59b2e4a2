// The channel parameter commands through the command ring: the value kept in
// the channel record and the DSP word written, by board family.
#include "line_fixture.h"

#include "services/ChParam.h"

#include <cctype>
#include <string>

namespace line_test
{
namespace
{

using ch_test::Writes;

const UCHAR kCtrlBit0 = 52, kMixer = 55, kR2MinTime = 66, kEnergy = 67, kField5 = 68, kMode = 69, kFlagA = 77,
            kFlagB = 78, kCtrlBit1 = 80, k450Hz = 89, kFskMinGate = 90;

struct HpiCase
{
    const char* name;
    UCHAR cmd;
    std::vector<uint8_t> payload;
    USHORT auxBefore; // the auxiliary control word before the command
    Writes written;   // on the channel's DSP
};

void PrintTo(const HpiCase& k, std::ostream* os)
{
    *os << k.name;
}

struct BoardParam
{
    uint16_t code;
    std::vector<HpiCase> cases;
};

// Channel 1 of each board, on DSP 0:
//   code 16 (class 1), function block 2: auxiliary control 219, mode 218,
//     field 221, energy control 220, flags 222 and 223, mixer 204;
//   code 284 (class 11), function block 1: auxiliary control and flags 290;
//   code 320 (class 8), function block 1: energy control 199, 450 Hz clear
//     206, FSK minimum gate 207.
class HpiParam : public LineFixture, public ::testing::WithParamInterface<std::pair<uint16_t, HpiCase>>
{
};

TEST_P(HpiParam, WritesTheWordOfTheBoardFamily)
{
    const auto& [code, k] = GetParam();
    BootBoard(code, 4);
    // The flag, mode and field words of channel 1 (function block 2 of code
    // 16, 1 of code 284).
    if (code == 16)
    {
        Ch(1)->wFlagAAddr = 222;
        Ch(1)->wFlagBAddr = 223;
        Ch(1)->wCtrlModeAddr = 218;
        Ch(1)->wCtrlField5Addr = 221;
    }
    else if (code == 284)
    {
        Ch(1)->wFlagAAddr = 290;
        Ch(1)->wFlagBAddr = 290;
    }
    Ch(1)->wCtrlBitWord = k.auxBefore;
    Ch(1)->bBargeInAllowed = 1;
    Ch(1)->ucChType = 7;
    MarkAll();
    Send(k.cmd, 1, k.payload);
    EXPECT_EQ(DspAtSel(0).writes(), k.written);
}

std::vector<std::pair<uint16_t, HpiCase>> HpiCases()
{
    const std::vector<BoardParam> boards = {
        {16,
         {
             {"bit 0", kCtrlBit0, {1}, 0x0002, {{219, 0x0003}}},
             {"flag A as given", kFlagA, {5}, 0, {{222, 5}}},
             {"flag B inverted in bit 0", kFlagB, {2}, 0, {{223, 3}}},
             {"bit 1", kCtrlBit1, {1}, 0x0001, {{219, 0x0003}}},
             {"mode 0", kMode, {0}, 0, {{218, 3}}},
             {"mode 3", kMode, {3}, 0, {{218, 2}}},
             {"mode 4 is none", kMode, {4}, 0, {{218, 0}}},
             {"field", kField5, {0x34, 0x12}, 0, {{221, 0x1234}}},
             {"energy control on", kEnergy, {1}, 0, {{220, 1}}},
             {"energy control 2", kEnergy, {2}, 0, {{220, 2}}},
             {"mixer 3", kMixer, {0x02, 0x01, 3}, 0, {{207, 0x0102}}},
             {"no FSK minimum gate word", kFskMinGate, {0x2C, 0x01}, 0, {}},
             {"no 450 Hz clear word", k450Hz, {1}, 0, {}},
         }},
        {284,
         {
             {"flag A on sets bit 3", kFlagA, {1}, 0x0001, {{290, 0x0009}}},
             {"flag A off keeps bits 0-2", kFlagA, {0}, 0x000F, {{290, 0x0007}}},
             {"flag B on clears bit 2", kFlagB, {1}, 0x000F, {{290, 0x000B}}},
             {"flag B off sets bit 2", kFlagB, {0}, 0x0000, {{290, 0x0004}}},
             {"bit 1", kCtrlBit1, {1}, 0x0008, {{290, 0x000A}}},
             {"no mode word", kMode, {1}, 0, {}},
             {"no field word", kField5, {1, 0}, 0, {}},
             {"no energy control word", kEnergy, {0}, 0, {}},
         }},
        {320,
         {
             {"FSK minimum gate", kFskMinGate, {0x2C, 0x01}, 0, {{207, 300}}},
             {"450 Hz clear", k450Hz, {1}, 0, {{206, 1}}},
             {"no flag word on class 8", kFlagA, {1}, 0, {}},
             {"no bit 1 on class 8", kCtrlBit1, {1}, 0, {}},
             {"energy control on with barge-in allowed", kEnergy, {1}, 0, {{199, 1}}},
             {"energy control off", kEnergy, {0}, 0, {{199, 0}}},
             {"energy control 2 is not written", kEnergy, {2}, 0, {}},
             {"no mode word on the VESXTK boards", kMode, {1}, 0, {}},
         }},
    };
    std::vector<std::pair<uint16_t, HpiCase>> out;
    for (const BoardParam& b : boards)
        for (const HpiCase& k : b.cases)
            out.push_back({b.code, k});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Boards, HpiParam, ::testing::ValuesIn(HpiCases()),
                         [](const auto& info)
                         {
                             std::string n = std::to_string(info.param.first) + "_" + info.param.second.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class VesxtkParam : public LineFixture
{
};

TEST_F(VesxtkParam, TheDetectorCommandsKeepTheValueAndLogIt)
{
    BootBoard(320, 4);
    Send(kFskMinGate, 1, {0x2C, 0x01});
    Send(k450Hz, 1, {1});
    EXPECT_EQ(Ch(1)->wFskMinGate, 300);
    EXPECT_EQ(Ch(1)->uc450HzClear, 1);
    EXPECT_EQ(Logged("sys#1 SetFSKMinGate 300"), 1u);
    EXPECT_EQ(Logged("sys#1 set 450HZClear 1"), 1u);
}

TEST_F(VesxtkParam, EnergyControlOnIsNotWrittenForARecordChannelOrWithoutBargeIn)
{
    BootBoard(320, 4);
    Ch(1)->ucChType = 8;
    Ch(1)->bBargeInAllowed = 1;
    Ch(2)->ucChType = 7;
    MarkAll();
    Send(kEnergy, 1, {1});
    Send(kEnergy, 2, {1});
    EXPECT_EQ(DspAtSel(0).writes(), Writes{});
    EXPECT_EQ(Ch(1)->ucEnergyCmd, 1);
    EXPECT_EQ(Ch(2)->ucEnergyDetPara, 1);
}

// Channel 0 of a DSP5502 board (code 321) on voice DSP 3: its channel control
// word at 0x96C8, its channel parameter word at 0x96CA.
struct HdcCase
{
    const char* name;
    UCHAR cmd;
    std::vector<uint8_t> payload;
    Writes written; // on the voice DSP
};

void PrintTo(const HdcCase& k, std::ostream* os)
{
    *os << k.name;
}

class HdcParam : public LineFixture, public ::testing::WithParamInterface<HdcCase>
{
  protected:
    void SetUp() override
    {
        BootBoard(321, 2);
        PCHANNEL c = Ch(0);
        c->ucVoxDspSel = 3;
        c->wHdcCmdAddr = 0x96C8;
        c->wHdcCmd1Addr = 0x96CA;
        c->wHdcCmdWord = 0x3001;
        c->wHdcCmd1 = 0xF003;
        board->dsp5502s[3]->mark();
    }
};

TEST_P(HdcParam, ChangesItsBitsAndWritesTheWordWhole)
{
    Send(GetParam().cmd, 0, GetParam().payload);
    EXPECT_EQ(board->dsp5502s[3]->writes(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Bits, HdcParam,
                         ::testing::Values(HdcCase{"bit 9", kCtrlBit0, {1}, {{0x96C8, 0x3201}}},
                                           HdcCase{"bit 10", kCtrlBit1, {3}, {{0x96C8, 0x3401}}},
                                           HdcCase{"bit 11", kEnergy, {1}, {{0x96C8, 0x3801}}},
                                           HdcCase{"bits 8 and 11", kFlagA, {1}, {{0x96CA, 0xF903}}},
                                           HdcCase{"bit 7 is 1 - (b & 1)", kFlagB, {2}, {{0x96CA, 0xF083}}},
                                           HdcCase{"bit 7 cleared", kFlagB, {1}, {{0x96CA, 0xF003}}},
                                           HdcCase{"mode 0", kMode, {0}, {{0x96CA, 0xF603}}},
                                           HdcCase{"mode 3", kMode, {3}, {{0x96CA, 0xF403}}},
                                           HdcCase{"mode 4 clears bits 9-10", kMode, {4}, {{0x96CA, 0xF003}}},
                                           HdcCase{"field", kField5, {0x25, 0x00}, {{0x96CA, 0xF017}}}));

TEST_F(HdcParam, IgnoredBoardsWriteNothingButKeepFlagB)
{
    pB->wBoardMode = 352;
    for (UCHAR cmd : {kCtrlBit0, kFlagA, kCtrlBit1, kMode, kField5, kEnergy})
        Send(cmd, 0, {1, 0});
    Send(kFlagB, 0, {1});
    EXPECT_EQ(board->dsp5502s[3]->writes(), Writes{});
    EXPECT_EQ(Ch(0)->ucFlagB, 1);
    EXPECT_EQ(Ch(0)->ucFlagA, 0);
}

struct R2Case
{
    uint16_t code;
    ULONG ms, ticks;
};

class R2MinTime : public LineFixture, public ::testing::WithParamInterface<R2Case>
{
};

TEST_P(R2MinTime, IsKeptInTicks)
{
    BootBoard(16, 2);
    pB->wBoardMode = GetParam().code;
    Ch(1)->Ss1.dwR2MinTicks = 99;
    const ULONG ms = GetParam().ms;
    Send(kR2MinTime, 1, {uint8_t(ms), uint8_t(ms >> 8), uint8_t(ms >> 16), uint8_t(ms >> 24)});
    EXPECT_EQ(Ch(1)->Ss1.dwR2MinTicks, GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Values, R2MinTime,
                         ::testing::Values(R2Case{16, 100, 12}, R2Case{16, 7, 0}, R2Case{16, 80000, 10000},
                                           R2Case{306, 100, 99}));

TEST_F(HdcParam, EnergyControlOffClearsTheBargeInRunFirst)
{
    Ch(0)->BiCtrl.wHits = 5;
    Ch(0)->BiCtrl.bHit = 1;
    Send(kEnergy, 0, {0});
    EXPECT_EQ(Ch(0)->BiCtrl.wHits, 0);
    EXPECT_EQ(Ch(0)->BiCtrl.bHit, 0);
    EXPECT_EQ(board->dsp5502s[3]->writes(), (Writes{{0x96C8, 0x3001}}));
}

TEST_F(HdcParam, TheFskMinimumGateIsOnlyKeptOffTheVesxtkBoards)
{
    Send(kFskMinGate, 0, {0x2C, 0x01});
    EXPECT_EQ(Ch(0)->wFskMinGate, 300);
    EXPECT_EQ(board->dsp5502s[3]->writes(), Writes{});
}

} // namespace
} // namespace line_test
