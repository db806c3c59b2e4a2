// The board library's HDLC capture over the driver and the default machine in
// this process, judged by the driver's records of the channels after the
// library's commands have reached it (the test drives the machine's time),
// and by the frames the driver posts coming out of KvdHdlc_GetMsu.
#include "boards_machine_fixture.h"
#include "kvsysmsg.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;

class Hdlc : public BoardLibraryOnTheMachine
{
  protected:
    void SetUp() override
    {
        BoardLibraryOnTheMachine::SetUp();
        ASSERT_EQ(Enable(), 0);
    }
    // The driver takes the library's commands at its next ticks.
    void Deliver() { machine.run_ticks(2); }

    // The next frame of KvdHdlc_GetMsu; the library's thread serves the
    // driver's messages in its own time (generous, for a loaded machine).
    std::vector<uint8_t> NextFrame()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const uint8_t* p = nullptr;
        int n = 0;
        while ((n = KvdHdlc_GetMsu(&p)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
    }
};

// On a host-port board (board 1, code 16; channel 123 is its channel 3) the
// mode is the control word, written with its start bit 0x100 to word
// 11968 + 3 of DSP 2; mode 0 ends the record, which the driver answers.
TEST_F(Hdlc, HostPortBoardTakesTheModeAsItsControlWord)
{
    ASSERT_EQ(KvdHdlc_StartRcv(123, 0x21, 5), 0);
    Deliver();
    const CHANNEL& c = DriverBoard(1)->pBCh[3];
    EXPECT_EQ(c.bHdlcRec, 1);
    EXPECT_EQ(c.wHdlcCtrlWord, 0x121);
    EXPECT_EQ(boards.at(1)->host_port_dsps.at(2)->word(11968 + 3), 0x121);
    ASSERT_EQ(KvdHdlc_StartRcv(123, 0, 0), 0);
    Deliver();
    EXPECT_EQ(c.bHdlcRec, 0);
}

// On a DSP5502 board (board 0, code 290) the mode is the capture's parameter
// word and the slot the mask of joined timeslots: bits 2 and 3 join
// timeslots 2 and 3 to timeslot 1's frames, timeslot 4 starts the next.
// Mode 0 clears both.
TEST_F(Hdlc, Dsp5502BoardTakesTheModeAndTheTimeslotMask)
{
    ASSERT_EQ(KvdHdlc_StartRcv(2, 0x101, 0xC), 0);
    Deliver();
    const CHANNEL& c = DriverBoard(0)->pBCh[2];
    EXPECT_EQ(c.wHdlcParam, 0x101);
    EXPECT_EQ(std::vector<USHORT>(c.wHdlcSlotMap, c.wHdlcSlotMap + 5), (std::vector<USHORT>{0, 0, 0, 1, 2}));
    ASSERT_EQ(KvdHdlc_StartRcv(2, 0, 0), 0);
    Deliver();
    EXPECT_EQ(c.wHdlcParam, 0);
    for (USHORT e : c.wHdlcSlotMap)
        EXPECT_EQ(e, 0xFFFF);
    EXPECT_EQ(KvdHdlc_StartRcv(2, 0x10000, 0), -1);
}

// Frames the driver posts to spans without an MTP2 link come out oldest
// first, as posted; KvdHdlc_ClrRcvBuf drops those of the channel's span.
TEST_F(Hdlc, CapturedFramesComeOutInOrderAndAreCleared)
{
    const std::vector<uint8_t> a = {1, 4, 0x02, 0x03, 0x00, 0x7F}, b = {2, 0, 0xAA}, c = {3, 7, 0x55};
    PostFromDriver(0, SYS_SS7RcvMsu, 1, a);
    PostFromDriver(0, SYS_SS7RcvMsu, 2, b);
    EXPECT_EQ(NextFrame(), a);
    EXPECT_EQ(NextFrame(), b);
    PostFromDriver(0, SYS_SS7RcvMsu, 3, c);
    PostFromDriver(0, SYS_SS7RcvMsu, 1, a);
    // Served, by the library's thread or by this drain, when it returns.
    kvkern::BoardMessages m;
    ASSERT_TRUE(kvkern::DrainBoardMessages(0, &m));
    ASSERT_EQ(KvdHdlc_ClrRcvBuf(3), 0) << "channel 3 of board 0: span 3's frames";
    EXPECT_EQ(NextFrame(), a);
    const uint8_t* p = nullptr;
    EXPECT_EQ(KvdHdlc_GetMsu(&p), 0);
}

// The byte stream into memory runs as the channel's record: on the DSP5502
// board the timeslot mask and the record start reach the driver, which
// starts the channel's record; a second start is refused while it runs,
// and the stop ends it.
TEST_F(Hdlc, StreamToMemoryRunsAsTheChannelsRecord)
{
    static uint8_t buffer[256];
    ASSERT_EQ(KvdHdlc_GetToMem(2, buffer, sizeof buffer, 0, 0x101, 0x4), 0);
    Deliver();
    const CHANNEL& c = DriverBoard(0)->pBCh[2];
    EXPECT_NE(c.ucRecState, 0) << "the record runs";
    EXPECT_EQ(std::vector<USHORT>(c.wHdlcSlotMap, c.wHdlcSlotMap + 4), (std::vector<USHORT>{0, 0, 1, 2}));
    EXPECT_EQ(KvdHdlc_GetToMem(2, buffer, sizeof buffer, 0, 0x101, 0), -1);
    EXPECT_EQ(KvdHdlc_StopGetToMem(2), 0);
    Deliver();
    EXPECT_EQ(c.ucRecState, 0);

    ASSERT_EQ(KvdHdlc_GetToFile(123, (dir / "hdlc.bin").c_str(), 0x21, 9), 0);
    Deliver();
    EXPECT_EQ(DriverBoard(1)->pBCh[3].bHdlcRec, 1) << "the host-port record";
    EXPECT_EQ(KvdHdlc_StopGetToFile(123), 0);
    Deliver();
    EXPECT_EQ(DriverBoard(1)->pBCh[3].bHdlcRec, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "hdlc.bin"));
}

} // namespace
