// The 812 CT-bus switch: the port handshake, the connection words and their
// read-back, and the two start-ups with their clock reference, register
// values, poll and texts, over the simulated chip.
#include "switch_fixture.h"

namespace switch_test
{
namespace
{

using dsp_test::R;
using dsp_test::W;
using sim::switches::bus_port;
using sim::switches::local_port;
using Word = sim::switches::Switch812::Word;

class Switch812Test : public SwitchFixture
{
  protected:
    void SetUp() override { Boot(273); }
    SW812_REGS* Regs() { return &pB->b812Present; }
    sim::switches::Switch812& Chip() { return *board->switch812; }
};

TEST_F(Switch812Test, ALinkWritesTheConnectionWordAndReadsItBack)
{
    EXPECT_EQ(io_LinkToBus(Regs(), 5, 130), 1);
    EXPECT_EQ(Chip().to_bus_word(5), (Word{0x02, 0x81, 0x00}));
    EXPECT_EQ(Chip().source_of(bus_port(5)), local_port(130));
    EXPECT_EQ(io_LinkFromBus(Regs(), 4095, 77), 1);
    EXPECT_EQ(Chip().source_of(local_port(77)), bus_port(4095));
    EXPECT_EQ(io_UnLinkFromBus(Regs(), 0, 77), 1);
    EXPECT_EQ(Chip().from_bus_word(77), (Word{0x00, 0x00, 0x00}));
    EXPECT_EQ(io_UnLinkToBus(Regs(), 5, 130), 1);
    EXPECT_EQ(Chip().to_bus_word(5), (Word{0x02, 0x01, 0x00}));
    EXPECT_TRUE(Chip().connections().empty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"[BUS] Local 77 <- Public 4095 \n",
                                                 "[BUS] Local 77 <|- (Public 0) \n"}));
    EXPECT_EQ(Chip().dropped_writes(), 0u) << "every access waited for the chip";
}

TEST_F(Switch812Test, ATimeslotBeyondTheBusIsRefusedWithoutAnAccess)
{
    const USHORT bad[][2] = {{4096, 1}, {1, 4096}, {0xD005, 0}, {0, 0xFFFF}};
    for (const auto& b : bad)
    {
        EXPECT_EQ(io_LinkToBus(Regs(), b[0], b[1]), -1);
        EXPECT_EQ(io_UnLinkToBus(Regs(), b[0], b[1]), -1);
        EXPECT_EQ(io_LinkFromBus(Regs(), b[0], b[1]), -1);
        EXPECT_EQ(io_UnLinkFromBus(Regs(), b[0], b[1]), -1);
    }
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(Chip().commits(), 0u);
}

TEST_F(Switch812Test, AWordThatReadsBackOtherwiseFailsTheBusLinkWithItsText)
{
    struct Case
    {
        bool link;
        unsigned byte;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {true, 0, {"fata error: io_Read_812_Reg() Failed with invalid Write/Read result at ar=2005!\n"}},
        {true, 1, {"fata error: io_Read_812_Reg() Failed with invalid Write/Read result at ar=2005!\n"}},
        {true, 2, {"fata error: io_Read_812_Reg() Failed with invalid Write/Read result at ar=2005!\n"}},
        {false, 0, {"fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=2005...) on Step3!\n"}},
        {false, 1, {"fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=2005...) on Step5!\n"}},
        {false, 2, {"fata error: io_UnLinkToBus() failed upon io_Read_812_Reg(...ar=2005...) on Step5!\n"}},
    };
    for (const Case& c : cases)
    {
        Chip().set_word_readback_fault(c.byte, 0x01);
        Texts();
        EXPECT_EQ(c.link ? io_LinkToBus(Regs(), 5, 130) : io_UnLinkToBus(Regs(), 5, 130), -2) << c.byte;
        EXPECT_EQ(Texts(), c.texts) << c.byte;
        Chip().set_word_readback_fault(c.byte, 0);
    }
}

TEST_F(Switch812Test, ANeverReadyChipFailsAfterTwentyOneStatusReadsWithNothingWritten)
{
    Chip().set_never_ready(true);
    std::vector<dsp_test::Access> reads;
    for (int i = 0; i < 21; ++i)
    {
        reads.push_back(W(2, 18, 1, 0));
        reads.push_back(R(2, 2, 1, 1));
    }
    EXPECT_EQ(io_Write_812_Reg(Regs(), 0x2005, 3, 2, 129, 0), -1);
    EXPECT_EQ(Trace(), reads);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Write 812 Reg failed! ar=8197, dr_num=3, dr0=2, dr1=129, dr2=0"}));
    UCHAR v = 0x5A;
    EXPECT_EQ(io_Read_812_Reg(Regs(), 9, 1, &v), -1);
    EXPECT_EQ(Trace(), reads);
    EXPECT_EQ(v, 0x5A);
    EXPECT_EQ(io_LinkToBus(Regs(), 5, 130), -1);
    EXPECT_EQ(io_LinkFromBus(Regs(), 5, 130), -1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Read 812 Reg failed! ar=9, dr_no=1",
                           "Write 812 Reg failed! ar=8197, dr_num=3, dr0=2, dr1=129, dr2=0",
                           "fata error: io_Write_812_Reg() Failed at ar=2005!\n",
                           "[BUS] Local 130 <- Public 5 \n",
                           "Write 812 Reg failed! ar=12418, dr_num=3, dr0=5, dr1=128, dr2=0",
                           "fatal error: @io_LinkFromBus() failed io_Write_812_Reg() at 3082!\n",
                       }));
    EXPECT_EQ(Chip().commits(), 0u);
}

TEST_F(Switch812Test, AWriteOfMoreThanThreeBytesWritesTheThreeFromTheLastDown)
{
    EXPECT_EQ(io_Write_812_Reg(Regs(), 0x0102, 5, 0x11, 0x22, 0x33), 1);
    std::vector<dsp_test::Access> writes;
    for (const auto& a : Trace())
        if (a.dir == 'W' && a.offset == 2)
            writes.push_back(a);
    EXPECT_EQ(writes, (std::vector<dsp_test::Access>{W(2, 2, 1, 0x01), W(2, 2, 1, 0x02), W(2, 2, 1, 0x33),
                                                     W(2, 2, 1, 0x22), W(2, 2, 1, 0x11), W(2, 2, 1, 0x04)}));
}

TEST_F(Switch812Test, ARegisterCheckReportsItsFailureInTheLastErrorString)
{
    BSetLastError(pdx, u"older text ");
    EXPECT_EQ(io_Check_812_Reg(pB, 9, 0x74, 0xFF), 1);
    EXPECT_EQ(io_Check_812_Reg(pB, 1, 0x40, 0xFF), -3) << "register 1 holds bits 0-5";
    EXPECT_EQ(LastError(), "Init 812 Fail!Write/Read Check Fail at ar = 0x0");
    Chip().set_never_ready(true);
    EXPECT_EQ(io_Check_812_Reg(pB, 9, 0x74, 0xFF), -1);
    EXPECT_EQ(LastError(), "Init 812 Fail!Write/Read Check Fail at ar = 0x0Init 812 Fail!");
}

// ---------------------------------------------------------------------------
// Start-ups.

struct MasterCase
{
    uint16_t code;
    std::vector<ULONG> modes; // clock mode of each span
    UCHAR clockRef;
    uint8_t reg4, reg5;
    unsigned lockReads; // read commands of register 15 before it shows the lock
    bool neverLocks;
    LONG result;
};

const std::vector<std::string> kMasterTexts = {
    "AftersoftReset812\n",      "Afterwirtear 0x4!\n", "AfterwriteucAr= 0x0005\n", "AfterwriteucAr= 0x0006\n",
    "AfterwriteucAr= 0x0008\n", "Afterwirtear 0xf!\n", "Afterreadar 0x4!\n",
};

class Init812Master : public SwitchFixture, public ::testing::WithParamInterface<MasterCase>
{
};

TEST_P(Init812Master, TheSpansChooseTheClockAndTheChipGetsItsRegisters)
{
    const MasterCase& c = GetParam();
    Boot(c.code);
    Spans(c.modes.size());
    for (size_t k = 0; k < c.modes.size(); ++k)
        spans[k].dwLineFlags = 0x120 | c.modes[k];
    auto& chip = *board->switch812;
    chip.set_lock_reads(c.lockReads);
    chip.set_never_locks(c.neverLocks);
    EXPECT_EQ(Init_812(pB), c.result);
    EXPECT_EQ(pB->ucClockRef, c.clockRef);
    EXPECT_EQ(chip.soft_resets(), 1u);
    const uint8_t want[16] = {0x50, 0x00, 0x01, 0x00, c.reg4, c.reg5, 0x88, 0x00,
                              0x01, 0x74, 0x74, 0xAA, 0x00,   0x00,   0x00, 0x00};
    for (unsigned ar = 0; ar < 16; ++ar)
        EXPECT_EQ(chip.control(ar), want[ar]) << "register " << ar;
    std::vector<std::string> texts = kMasterTexts;
    if (c.result == -3)
        texts.push_back("Write/ReadCheckFailucAr=f,ucRdata=0!\n");
    EXPECT_EQ(Texts(), texts);
}

INSTANTIATE_TEST_SUITE_P(Cases, Init812Master,
                         ::testing::Values(MasterCase{273, {2, 3}, 0, 0x00, 0x68, 3, false, 1},
                                           MasterCase{273, {0, 1}, 1, 0x03, 0x60, 3, false, 1},
                                           MasterCase{15, {2, 0}, 4, 0x00, 0x6A, 3, false, 1},
                                           MasterCase{16, {2, 0}, 2, 0x00, 0x69, 3, false, 1},
                                           MasterCase{16, {3, 2, 2, 0}, 6, 0x00, 0x6B, 3, false, 1},
                                           MasterCase{16, {0, 2, 2, 2}, 0, 0x00, 0x68, 3, false, 1},
                                           MasterCase{273, {1, 2}, 1, 0x03, 0x60, 51, false, 1},
                                           MasterCase{273, {1, 2}, 1, 0x03, 0x60, 52, false, -3},
                                           MasterCase{273, {1, 1}, 1, 0x03, 0x60, 3, true, -3}));

TEST_F(Switch812Test, AFreshBoardWithoutSpansKeepsReferenceZero)
{
    EXPECT_EQ(Init_812(pB), 1);
    EXPECT_EQ(pB->ucClockRef, 0);
    EXPECT_EQ(Chip().control(5), 0x68);
}

TEST_F(Switch812Test, AFailingCheckEndsTheMasterStartUp)
{
    Chip().set_busy_reads(0);
    Chip().set_never_ready(true);
    EXPECT_EQ(Init_812(pB), -1);
    EXPECT_EQ(LastError(), "Init 812 Fail!");
    EXPECT_EQ(Texts().front(), "AftersoftReset812\n");
}

TEST_F(Switch812Test, TheSlaveStartUpWritesItsValuesWithoutRegisterFourPollOrText)
{
    Chip().set_control(4, 0x03);
    EXPECT_EQ(Init_812_Slaver(pB), 1);
    const uint8_t want[16] = {0x50, 0x00, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00,
                              0x01, 0x74, 0x74, 0xAA, 0x00, 0x00, 0x00, 0x00};
    for (unsigned ar = 0; ar < 16; ++ar)
        EXPECT_EQ(Chip().control(ar), want[ar]) << "register " << ar;
    EXPECT_EQ(Chip().soft_resets(), 1u);
    EXPECT_EQ(Chip().commits(), 11u);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(LastError().empty());
}

} // namespace
} // namespace switch_test
