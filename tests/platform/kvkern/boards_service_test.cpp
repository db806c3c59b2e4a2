// The board library's service over the driver and the default machine in
// this process, running live: plays of memory are taken by the driver and
// end, records bring bytes, the driver's messages reach the event target,
// and calls on channels that do not exist fail with a text.
#include "boards_machine_fixture.h"
#include "core/Board.h"
#include "core/DevExt.h"
#include "kvring.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using kvkern_machine_test::BoardService;
using kvkern_machine_test::Posted;

// A play short enough for the driver's first fill of the DSP ring of a
// host-port channel (board 1's channel 0 is channel 120): the driver takes
// every byte from the play ring, pads the end, lets the ring drain and ends
// the play; the end reaches the target as a play end with result 1.
TEST_F(BoardService, MemoryPlayIsTakenByTheDriverAndEnds)
{
    static uint8_t voice[100];
    KVD_PLAY_INFO info{};
    ASSERT_NO_FATAL_FAILURE(PlayOut(voice, sizeof voice, &info));
    EXPECT_EQ(info.nPlayed, 100);
    EXPECT_EQ(info.nRemaining, 0);
    EXPECT_EQ(info.nPercent, 100);
    // The play ring is empty: the driver took everything.
    const kvkern::EnabledBoard board = kvkern::EnabledBoards()[1];
    FIFO* ring = board.queues.play[0];
    EXPECT_EQ(ring->dwRead, ring->dwWrite);
    // The channel plays again.
    ASSERT_EQ(KvdVox_MemPlayStart(120, 7, voice, sizeof voice, 50, 20), 0);
    KVD_PLAY_INFO again;
    ASSERT_EQ(KvdVox_QueryPlayInfo(120, &again), 1);
    EXPECT_EQ(again.nResult, 0);
    EXPECT_EQ(again.nRemaining, 20);
}

// Every board keeps ticking while the service runs: each reaches 200 tick
// messages (1.6 s of ticks); generous for a loaded machine.
TEST_F(BoardService, EveryBoardKeepsTicking)
{
    const size_t n = kvkern::EnabledBoards().size();
    ASSERT_EQ(n, 4u);
    std::vector<uint64_t> ticks(n);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto all = [&]
    {
        bool done = true;
        for (size_t i = 0; i < n; ++i)
        {
            kvkern::BoardMessages m;
            EXPECT_TRUE(kvkern::DrainBoardMessages(i, &m)) << i;
            ticks[i] += m.ticks;
            done = done && ticks[i] >= 200;
        }
        return done;
    };
    while (!all() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < n; ++i)
        EXPECT_GE(ticks[i], 200u) << "board " << i << " stopped ticking";
}

// The same service with the DSPs running their firmware, as on the machine
// host.
using BoardServiceWithFirmware = kvkern_machine_test::WithFirmware<BoardService>;

// A play of several fills of the DSP ring on board 1's channel 0 (channel
// 120): the DSP plays the ring, the driver refills it from the play ring
// until every byte is played, and the play ends with result 1.
TEST_F(BoardServiceWithFirmware, LongMemoryPlayIsPlayedToTheEnd)
{
    static uint8_t voice[1600];
    KVD_PLAY_INFO info{};
    ASSERT_NO_FATAL_FAILURE(PlayOut(voice, sizeof voice, &info));
    EXPECT_EQ(info.nPlayed, 1600);
}

// A memory record on a host-port channel (board 1's channel 0, channel 120),
// the machine's time driven by the test: the test plays the DSP, writing
// coded bytes into the channel's record ring in DSP memory and moving its
// write pointer; the driver copies them into the record ring and the
// library into the caller's buffer, from the start given.
TEST_F(BoardLibraryOnTheMachine, MemoryRecordBringsTheDspBytes)
{
    ASSERT_EQ(Enable(), 0);
    static uint8_t buffer[200];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(KvdVox_StartMemRec(120, buffer, 6, sizeof buffer, 10), 0);
    auto* pdx = static_cast<PDEVICE_EXTENSION>(host.devices().at(1).pdo->AttachedDevice->DeviceExtension);
    const CHANNEL& c = pdx->pBoard->pBCh[0];
    // The start taken, the control word written, then recording.
    for (int t = 0; t < 50 && c.ucRecState != 1; ++t)
        machine.run_ticks(1);
    ASSERT_EQ(c.ucRecState, 1);
    sim::dsp::Dsp& dsp = *boards.at(1)->host_port_dsps.at(c.ucDspSel);
    std::vector<uint16_t> words;
    for (uint16_t i = 0; i < 32; ++i)
        words.push_back(uint16_t((2 * i + 1) | (2 * i + 2) << 8)); // bytes 1, 2, 3 ... 64
    dsp.set_words(c.Rec.wRingStart, words);
    dsp.set_word(c.wVoxRdAddr, uint16_t(c.Rec.wRingStart + 32));
    machine.run_ticks(1);
    // The library's thread takes the bytes in its own time; generous, for a
    // loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (KvdVox_GetMemRecOffset(120, 1) < 74 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(KvdVox_GetMemRecOffset(120, 1), 74);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], 0xEE) << i;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(buffer[10 + i], i + 1) << i;
    EXPECT_EQ(buffer[74], 0xEE);
    KVD_REC_INFO info;
    ASSERT_EQ(KvdVox_QueryRecInfo(120, &info), 1);
    EXPECT_EQ(info.nToRecord, 190 - 64);
    EXPECT_EQ(KvdVox_StopRec(120), 0);
    machine.run_ticks(1);
    EXPECT_EQ(c.ucRecState, 0);
}

// A digit that the driver is told to inject arrives as its DTMF message: the
// library keeps it in the channel's receive buffer and posts the event with
// the digit.
TEST_F(BoardService, InjectedDigitReachesTheTargetAndTheBuffer)
{
    // The board's command queue takes the injection as any command; nothing
    // else of the library sends meanwhile.
    const kvkern::EnabledBoard board = kvkern::EnabledBoards()[1];
    const uint8_t item[6] = {99, 3, 0, 1, 0, '7'}; // code, channel 3, one byte, the digit
    ASSERT_EQ(KvRing_AppendMsg(board.queues.dllToSys, board.queues.queueCapacity, sizeof item, item),
              KVRING_OK);
    const uint32_t ch = uint32_t(board.firstChannel + 3);
    Posted digit{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_DTMF_RCV, ch, &digit));
    EXPECT_EQ(digit.value, uint32_t('7'));
    char text[KVD_NUMBER_SIZE];
    EXPECT_EQ(KvdVox_GetDtmfStr(int(ch), text, 0), 1);
    EXPECT_STREQ(text, "7");
    EXPECT_EQ(KvdVox_GetRcvDtmfLen(int(ch)), 1);
    EXPECT_EQ(KvdVox_ClrRcvDtmfBuf(int(ch)), 0);
    EXPECT_EQ(KvdVox_GetDtmfStr(int(ch), text, 0), 0);
    EXPECT_STREQ(text, "");
}

// The filter withholds a code of one channel: the digit injected on channel
// 124 still fills its buffer, but only the digit of channel 125, injected
// after it on the same board, reaches the target.
TEST_F(BoardService, FilterWithholdsOneChannelsDigits)
{
    ASSERT_EQ(KvdEvt_FilterSet(KVD_EVT_DTMF_RCV, 124, 0), 0);
    const kvkern::EnabledBoard board = kvkern::EnabledBoards()[1];
    const uint8_t items[12] = {99, 4, 0, 1, 0, '1', 99, 5, 0, 1, 0, '2'}; // channels 4 and 5 of board 1
    ASSERT_EQ(KvRing_AppendMsg(board.queues.dllToSys, board.queues.queueCapacity, 6, items), KVRING_OK);
    ASSERT_EQ(KvRing_AppendMsg(board.queues.dllToSys, board.queues.queueCapacity, 6, items + 6), KVRING_OK);
    Posted digit{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_DTMF_RCV, 125, &digit));
    EXPECT_EQ(digit.value, uint32_t('2'));
    {
        std::lock_guard<std::mutex> lock(target.m);
        for (const Posted& p : target.events)
            EXPECT_FALSE(p.message == KVD_EVT_BASE + KVD_EVT_DTMF_RCV && p.channel == 124);
    }
    char text[KVD_NUMBER_SIZE];
    EXPECT_EQ(KvdVox_GetDtmfStr(124, text, 1), 1);
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(KvdEvt_FilterSet(KVD_EVT_CODES, 124, 0), -1);
}

// A one-shot timer expires once as an event of the library itself with its
// identifier; an identifier that names no running timer is refused.
TEST_F(BoardService, TimerExpiresAsTheLibrarysEvent)
{
    const int id = KvdSys_StartTimer(10, 0);
    ASSERT_GE(id, 1);
    Posted expiry{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_TIMEOUT, KVD_EVT_NO_CHANNEL, &expiry));
    EXPECT_EQ(expiry.value, uint32_t(id));
    EXPECT_EQ(KvdSys_StopTimer(id), -1); // a one-shot timer that expired runs no more
    EXPECT_EQ(KvdSys_StopTimer(0), -1);
    const int periodic = KvdSys_StartTimer(5, 1);
    ASSERT_GE(periodic, 1);
    EXPECT_NE(periodic, id);
    EXPECT_EQ(KvdSys_StopTimer(periodic), 0);
    EXPECT_EQ(KvdSys_StartTimer(0, 0), -1);
}

// Digits sent on a channel go out one tone after the other; the end of the
// last reaches the target.
TEST_F(BoardService, SentDigitsEnd)
{
    ASSERT_EQ(KvdVox_SendDtmf(122, "1#"), 0);
    Posted end{};
    ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_SENDDTMF_END, 122, &end));
    EXPECT_EQ(KvdVox_QuerySendDtmfProc(122, 1), 0);
    EXPECT_EQ(KvdVox_SendDtmf(122, "1x"), -1);
}

// Channels that are not channels of the boards, hostile arguments and calls
// the library does not serve fail with -1 and a text.
TEST_F(BoardService, HostileCallsFailWithAText)
{
    static uint8_t voice[16];
    struct Row
    {
        std::function<int()> call;
        const char* text;
    };
    const Row rows[] = {
        {[] { return KvdChl_GetState(752); }, "channel 752 is not a channel of the boards (0 to 751)"},
        {[] { return KvdChl_GetType(-1); }, "channel -1 is not a channel of the boards (0 to 751)"},
        {[] { return KvdVox_MemPlayStart(5000, 6, voice, 16, 0, -1); },
         "channel 5000 is not a channel of the boards (0 to 751)"},
        {[] { return KvdVox_MemPlayStart(0, 6, voice, 16, 17, -1); },
         "the play buffer, its size or its start is not one"},
        {[] { return KvdVox_MemPlayStart(0, 5, voice, 16, 0, -1); },
         "format 5 is not a format the library plays or records"},
        {[] { return KvdVox_StartMemRec(0, nullptr, 6, 16, 0); },
         "the record buffer, its size or its start is not one"},
        {[] { return KvdChl_CallOut(240, "123", "456"); },
         "KvdChl_CallOut is not available: channel 240 carries no signalling this board library serves"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.call(), -1) << r.text;
        char text[KVD_LASTERR_SIZE];
        ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
        EXPECT_STREQ(text, r.text);
    }
    // The channels' types come from kvcfg.ini: the recording lines of the
    // analog board, the ISDN network side of the spans (PcmSSx 2).
    EXPECT_EQ(KvdChl_GetType(240), KVD_CHTYPE_RECORD);
    EXPECT_EQ(KvdChl_GetType(0), KVD_CHTYPE_ISDN_NET);
    EXPECT_EQ(KvdChl_GetState(240), KVD_CH_IDLE);
}

// The spans as kvcfg.ini sets them up, numbered across the boards.
TEST_F(BoardService, SpansShowTheirSettings)
{
    KVD_PCM_INFO info;
    ASSERT_EQ(KvdTrk_GetPcmInfo(5, &info), 0);
    EXPECT_EQ(info.nSignalling, 2);
    EXPECT_EQ(info.nBoard, 1);
    EXPECT_EQ(info.nBoardPcm, 1);
    EXPECT_EQ(info.nSignallingSlot, 16);
    EXPECT_EQ(info.nSlotMode, 0);
    EXPECT_EQ(KvdTrk_GetPcmInfo(24, &info), -1);
    EXPECT_GE(KvdTrk_GetPcmLinkStatus(23), 0);
    EXPECT_EQ(KvdTrk_GetPcmLinkStatus(-1), -1);
}

} // namespace
