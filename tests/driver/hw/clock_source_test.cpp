// The clock-source command and the span loopback command, taken from the
// board's command ring by the command pump, against the simulated switch and
// framers.
#include "framer_fixture.h"

#include "hw/Switch812.h"
#include "kvdllcmd.h"
#include "kvring.h"
#include "services/DllCmdTable.h"

namespace framer_test
{
namespace
{

class CommandRing : public FramerFixture
{
  protected:
    void Board(uint16_t code, unsigned spans)
    {
        Boot(code);
        Spans(spans);
        Init812Regs(pB);
        ring_ = FIFO_Create(u"QDllToSys", 4096);
        ASSERT_NE(ring_, nullptr);
        pB->pQ_DllToSys = ring_;
    }
    void TearDown() override
    {
        if (pB != nullptr)
            pB->pQ_DllToSys = nullptr;
        if (ring_ != nullptr)
            FIFO_Free(ring_);
        ring_ = nullptr;
        FramerFixture::TearDown();
    }
    // The library appends a command; the tick's pump takes it.
    void Command(uint8_t code, uint16_t para, std::vector<uint8_t> data)
    {
        std::vector<uint8_t> item = {code, uint8_t(para), uint8_t(para >> 8), uint8_t(data.size()), 0};
        item.insert(item.end(), data.begin(), data.end());
        ASSERT_EQ(KvRing_AppendMsg(ring_->pFifo, ring_->dwSize, uint32_t(item.size()), item.data()),
                  KVRING_OK);
        ISR_ProcessDllCmd(pdx);
        ASSERT_EQ(FIFO_PeekMsg(ring_), nullptr) << "the pump took the command";
    }
    uint8_t Register5() const { return board->switch812->control(5); }

    PFIFO_CTRL ring_ = nullptr;
};

struct ClockCase
{
    const char* name;
    uint16_t code;
    unsigned spans;
    UCHAR before;
    uint16_t para;
    uint8_t data;
    UCHAR after;
    int reg5; // -1: the switch is not written
};

class ClockSource : public CommandRing, public ::testing::WithParamInterface<ClockCase>
{
};

TEST_P(ClockSource, MakesTheSpanTheSwitchsClockReference)
{
    const ClockCase& c = GetParam();
    Board(c.code, c.spans);
    pB->ucClockRef = c.before;
    if (board->switch812)
        board->switch812->set_control(5, 0x55);
    Command(E_DLLCMD_SetClockSource, c.para, {c.data});
    EXPECT_EQ(pB->ucClockRef, c.after);
    if (board->switch812)
    {
        EXPECT_EQ(Register5(), c.reg5 < 0 ? 0x55 : c.reg5);
    }
    EXPECT_EQ(LastErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockSource,
                         ::testing::Values(ClockCase{"Span3", 16, 4, 2, 3, 0, 6, 0x6B},
                                           ClockCase{"Span2", 16, 4, 0, 2, 0, 4, 0x6A},
                                           ClockCase{"Span1", 16, 4, 0, 1, 0, 2, 0x69},
                                           ClockCase{"Span0", 16, 4, 6, 0, 0, 0, 0x68},
                                           ClockCase{"TheHighByteIsNoSpan", 16, 4, 0, 0x0102, 0, 4, 0x6A},
                                           ClockCase{"Span1OfCode15", 15, 2, 0, 1, 0, 4, 0x6A},
                                           ClockCase{"Span0OfCode15", 15, 2, 4, 0, 0, 0, 0x68},
                                           ClockCase{"DataByteNotZero", 16, 4, 2, 3, 1, 2, -1},
                                           ClockCase{"OwnClock", 16, 4, 1, 3, 0, 1, -1},
                                           ClockCase{"ASpanTheBoardDoesNotHave", 16, 4, 2, 4, 0, 2, -1},
                                           ClockCase{"ASpanPastTheByte", 16, 4, 2, 0x80, 0, 2, -1},
                                           ClockCase{"ABoardLeftOut", 290, 4, 2, 3, 0, 2, -1},
                                           ClockCase{"A9054BoardWithoutTheSwitch", 352, 32, 0, 3, 0, 0, -1},
                                           ClockCase{"TheModuleBoard", 341, 1, 0, 0, 0, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRing, AClockSourceOnABoardOfAnotherClassDoesNothing)
{
    Board(16, 4);
    pB->ucBoardCaps = 0x44;
    board->switch812->set_control(5, 0x55);
    Command(E_DLLCMD_SetClockSource, 2, {0});
    EXPECT_EQ(pB->ucClockRef, 0);
    EXPECT_EQ(Register5(), 0x55);
}

TEST_F(CommandRing, ASwitchThatStaysBusyLeavesItsTextAndTheReferenceTaken)
{
    Board(16, 4);
    board->switch812->set_never_ready(true);
    Command(E_DLLCMD_SetClockSource, 3, {0});
    EXPECT_EQ(pB->ucClockRef, 6);
    EXPECT_EQ(LastErrorText(), "Init 812 Fail!");
}

TEST_F(CommandRing, AClockSourceWithoutItsDataByteIsNotTaken)
{
    Board(16, 4);
    Command(E_DLLCMD_SetClockSource, 3, {});
    EXPECT_EQ(pB->ucClockRef, 0);
}

TEST_F(CommandRing, TheLoopbackCommandReachesTheSpansFramer)
{
    Board(32, 8);
    for (USHORT i = 0; i < 8; ++i)
        pB->wPcm2Span[i] = USHORT(7 - i);
    Command(DLLCMD_SETPCMLOOPBACK, 2, {1});
    EXPECT_EQ(board->idt.at(0)->reg(5 * 256 + 0x2B), 4);
    EXPECT_EQ(board->idt.at(0)->span(5).loopback(), sim::framer::Loopback::Line);
    Command(DLLCMD_SETPCMLOOPBACK, 2, {0});
    EXPECT_EQ(board->idt.at(0)->span(5).loopback(), sim::framer::Loopback::None);
    Command(DLLCMD_SETPCMLOOPBACK, 9, {1});
    Command(E_DLLCMD_Reserved105, 2, {1});
    EXPECT_EQ(board->idt.at(0)->writes_to(5 * 256 + 0x2B).size(), 2u);
}

} // namespace
} // namespace framer_test
