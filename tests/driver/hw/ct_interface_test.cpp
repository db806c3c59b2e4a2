// The CT-interface switch: the bridge preparation of every access, the reset
// time of the start-ups in machine time, their register values and texts,
// and the single connections by port, over the simulated chip.
#include "switch_fixture.h"

namespace switch_test
{
namespace
{

using dsp_test::Access;
using dsp_test::R;
using dsp_test::W;
using Memory = sim::switches::CtInterface::Memory;

class CtIfTest : public SwitchFixture
{
  protected:
    sim::switches::CtInterface& Chip() { return *board->ct_interface; }
    uint64_t Now() { return machine.clock().now_us(); }
};

struct BridgeCase
{
    uint16_t code;
    std::vector<Access> write; // io_WriteCTInterfaceReg(44, 0x0CD0)
};

class CtIfBridge : public CtIfTest, public ::testing::WithParamInterface<BridgeCase>
{
};

TEST_P(CtIfBridge, EveryAccessPreparesTheBridgeFirst)
{
    const BridgeCase& c = GetParam();
    Boot(c.code);
    ASSERT_EQ(pB->bCTInterface.bPresent, 1);
    PlxRegWrite(&pdx->Kit, 0x28, 0x4003E5E0); // another chip's bus setting
    PlxRegWrite(&pdx->Kit, 0x04, 0x50001);    // a DSP page
    Trace();
    io_WriteCTInterfaceReg(pdx, &pB->bCTInterface, 44, 0x0CD0);
    EXPECT_EQ(Trace(), c.write);
    EXPECT_EQ(io_ReadCTInterfaceReg(pdx, &pB->bCTInterface, 44), 0x0CD0);
    EXPECT_EQ(Chip().garbled(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, CtIfBridge,
    ::testing::Values(BridgeCase{278, {W(0, 0x28, 4, 0xF0480420), W(2, 18, 2, 44), W(2, 24, 2, 0x0CD0)}},
                      BridgeCase{32, {W(0, 0x04, 4, 1), W(2, 2, 2, 44), W(2, 50, 2, 0x0CD0)}}));

struct ResetCase
{
    uint64_t resetUs;
    bool stuck;
    ULONG result;
};

class CtIfReset : public CtIfTest, public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P(CtIfReset, TheStartUpWaitsOutTheResetInMachineTime)
{
    const ResetCase& c = GetParam();
    Boot(278);
    Chip().set_reset_us(c.resetUs);
    Chip().set_reset_stuck(c.stuck);
    const uint64_t before = Now();
    EXPECT_EQ(InitCTInterface16E1(pB), c.result);
    EXPECT_EQ(Now() - before, 500u) << "one stall of 500 us";
    if (c.result == 0)
    {
        EXPECT_EQ(Chip().reg(43), 0) << "nothing written after the reset";
    }
}

INSTANTIATE_TEST_SUITE_P(Resets, CtIfReset,
                         ::testing::Values(ResetCase{500, false, 1}, ResetCase{501, false, 0},
                                           ResetCase{10, true, 0}));

TEST_F(CtIfTest, The16E1StartUpSetsTheClockByMasterAndReference)
{
    struct Case
    {
        ULONG master;
        UCHAR lref;
        uint16_t reg43, reg44;
    };
    const Case cases[] = {{1, 9, 0x2AF9, 0x00D0}, {1, 15, 0x2AFF, 0x08D0}, {0, 3, 0x0F32, 0x00D0}};
    Boot(279);
    for (const Case& c : cases)
    {
        pB->bClockMaster = c.master;
        pB->ucLref = c.lref;
        EXPECT_EQ(InitCTInterface16E1(pB), 1u);
        EXPECT_EQ(Chip().reg(0), 0x1408);
        EXPECT_EQ(Chip().reg(43), c.reg43);
        EXPECT_EQ(Chip().reg(44), c.reg44);
        Chip().set_register_fault(44, 0x0001);
        EXPECT_EQ(InitCTInterface16E1(pB), 0u) << "register 44 does not read back";
        Chip().set_register_fault(44, 0);
    }
    EXPECT_TRUE(Texts().empty());
}

struct StartCase
{
    uint16_t code;
    UCHAR mode, lref, kind;
    ULONG cardType;
    uint16_t reg1, reg43, reg44First, reg44;
};

class CtIfStartUp : public CtIfTest, public ::testing::WithParamInterface<StartCase>
{
};

std::string Hex(const char* format, unsigned a, unsigned b, unsigned c)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

TEST_P(CtIfStartUp, ClearsItsRegistersAndSetsTheClockWords)
{
    const StartCase& c = GetParam();
    Boot(c.code);
    pB->ucCTInterfaceMode = c.mode;
    pB->ucLref = c.lref;
    pB->nCardType = c.cardType;
    pB->ucModuleKind = c.kind;
    for (unsigned r = 3; r < 40; ++r)
        Chip().set_reg(r, 0x1111);
    EXPECT_EQ(InitCTInterface(pB), 1);
    for (unsigned r = 3; r < 40; ++r)
    {
        const bool cleared = (r >= 4 && r <= 13) || (r >= 28 && r <= 35);
        EXPECT_EQ(Chip().reg(r), cleared   ? 0
                                 : r == 43 ? c.reg43
                                 : r == 44 ? c.reg44
                                           : 0x1111)
            << "register " << r;
    }
    EXPECT_EQ(Chip().reg(1), c.reg1);
    EXPECT_EQ(Chip().reg(2), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           Hex("CTInterface ucCTInterfaceMode=%02x,ucLref=%x,nCardType=%x", c.mode, c.lref,
                               c.cardType),
                           Hex("CTInterface ar=%02x, W=%04x,R=%04x", 43, c.reg43, c.reg43),
                           Hex("CTInterface ar=%02x, W=%04x,R=%04x", 44, c.reg44First, c.reg44First),
                           Hex("CTInterface ar=%02x, W=%04x,R=%04x", 44, c.reg44, c.reg44),
                           "CTInterface init  ookk",
                       }));
}

INSTANTIATE_TEST_SUITE_P(Cases, CtIfStartUp,
                         ::testing::Values(StartCase{32, 0, 0, 0, 0, 0x0000, 0x2AF8, 0x0C50, 0x0850},
                                           StartCase{32, 0, 2, 0, 1, 0x0000, 0x29F9, 0x0C48, 0x0848},
                                           StartCase{32, 0, 15, 0, 0, 0x0000, 0x2AFF, 0x0C50, 0x0050},
                                           StartCase{321, 1, 2, 0, 0, 0x0000, 0x4BA2, 0x0C90, 0x0890},
                                           StartCase{321, 1, 15, 0, 0, 0x0000, 0x4B82, 0x0C90, 0x0090},
                                           StartCase{321, 1, 0, 0, 1, 0x0000, 0x4782, 0x0C88, 0x0888},
                                           StartCase{337, 2, 3, 0, 1, 0x0000, 0x0F33, 0x0C48, 0x0C48},
                                           StartCase{337, 3, 15, 0, 0, 0x0000, 0x0F33, 0x0CD0, 0x04D0},
                                           StartCase{341, 0, 15, 5, 0, 0x2000, 0x2AFF, 0x0C50, 0x0050},
                                           StartCase{341, 0, 15, 6, 0, 0x2000, 0x2AFF, 0x0C50, 0x0050},
                                           StartCase{341, 0, 15, 4, 0, 0x0000, 0x2AFF, 0x0C50, 0x0050},
                                           StartCase{32, 0, 15, 5, 0, 0x0000, 0x2AFF, 0x0C50, 0x0050}));

struct FailCase
{
    bool stuck;
    unsigned reg; // the register whose read-back is off
    std::vector<std::string> texts;
};

class CtIfFailure : public CtIfTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(CtIfFailure, TheStartUpStopsAtTheFirstRegisterThatFailsWithItsText)
{
    const FailCase& c = GetParam();
    Boot(32);
    Chip().set_reg(1, 0x3333);
    Chip().set_reg(12, 0x3333);
    if (c.stuck)
        Chip().set_reset_stuck(true);
    else
        Chip().set_register_fault(c.reg, 0x0100);
    EXPECT_EQ(InitCTInterface(pB), -3);
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_EQ(Chip().reg(1), c.stuck ? 0x3333 : 0) << "register 1 after the reset only";
    EXPECT_EQ(Chip().reg(12), c.reg == 43 ? 0 : 0x3333) << "the registers after the failure stay";
}

INSTANTIATE_TEST_SUITE_P(Failures, CtIfFailure,
                         ::testing::Values(FailCase{true, 0, {"CTInterface ar=02, W=0000,R=01b4"}},
                                           FailCase{false, 9, {"CTInterface ar=09, W=0000,R=0100"}},
                                           FailCase{false,
                                                    43,
                                                    {"CTInterface ucCTInterfaceMode=00,ucLref=0,nCardType=0",
                                                     "CTInterface ar=2b, W=2af8,R=2bf8"}}));

TEST_F(CtIfTest, ASingleConnectionTakesItsMemoryAndWord)
{
    Boot(290);
    struct Case
    {
        LONG (*op)(PBOARD, USHORT, USHORT);
        USHORT from, to;
        uint16_t ctrl;
        Memory memory;
        unsigned stream, slot;
        uint16_t word;
    };
    const Case cases[] = {
        {io_LinkToCTInterface, 130, 1029, 0x1402, Memory::CtBus, 8, 5, 0x0102},
        {io_LinkFromCTInterface, 130, 1029, 0x1400, Memory::Local, 8, 5, 0x4102},
        {io_UnlinkToCTInterface, 77, 1029, 0x1402, Memory::CtBus, 8, 5, 0xC000},
        {io_UnlinkFromCTInterface, 0, 1029, 0x1400, Memory::Local, 8, 5, 0xC000},
        {LinkLoc2Loc, 0x0F81, 4096 + 261, 0x1400, Memory::Local, 2, 5, 0x1F01},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.op(pB, c.from, c.to), 1);
        EXPECT_EQ(Chip().reg(0), c.ctrl);
        EXPECT_EQ(Chip().word(c.memory, c.stream, c.slot), c.word);
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "io_LinkToCTInterface form =130 to =1029 [1,2] [8,5] \n",
                           "io_LinkFromCTInterface [1,2] [8,5]\n",
                           "LinkLoc2Loc [31:1] [34:5]",
                       }));
    Chip().corrupt_connection_write(1);
    EXPECT_EQ(io_LinkToCTInterface(pB, 130, 1029), -1);
    EXPECT_EQ(Chip().word(Memory::CtBus, 8, 5), 0x0103) << "the word stays as the chip took it";
}

} // namespace
} // namespace switch_test
