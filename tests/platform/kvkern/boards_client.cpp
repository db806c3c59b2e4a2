// A program of the board library's tests: enables the boards from each
// configuration file named on its command line in turn, prints what the
// library reports, and disables them at the end. With --ticks first, it
// enables the boards from the one file, waits until each enabled board named
// by its index after the files has ticked a few times, by the machine host's
// tick counter of its slot and by the tick messages taken from its message
// queue, and prints which did. With --voice first, it plays a buffer on the
// channel named after the file, then records into another, and prints how
// each ended. With --call first, it places a call from the channel named
// after the file to the other one named, answers it there, clears it from
// the caller and prints what each end showed.
#include "kvkern.h"
#include "kvkern/boards.h"
#include "win32/host_transport.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// The host's tick counter of the slot; 0 when there is none.
uint64_t HostTicks(unsigned slot)
{
    std::vector<win32::HostTickFigures> figures;
    DWORD error = 0;
    if (win32::query_host_ticks(&figures, &error))
        for (const auto& f : figures)
            if (f.slot == slot)
                return f.ticks;
    return 0;
}

int WaitForTicks(const char* prompt, const char* cfg, const std::vector<size_t>& watched)
{
    if (KvdSys_EnableBoardEx(cfg, prompt) != 0)
    {
        char text[KVD_LASTERR_SIZE] = {};
        KvdSys_GetLastErrMsg(text);
        std::printf("enable failed: %s\n", text);
        return 1;
    }
    const auto enabled = kvkern::EnabledBoards();
    std::vector<kvkern::EnabledBoard> boards;
    for (size_t i : watched)
        if (i < enabled.size())
            boards.push_back(enabled[i]);
    std::vector<uint64_t> first(boards.size());
    for (size_t i = 0; i < boards.size(); ++i)
        first[i] = HostTicks(boards[i].slot);
    std::vector<kvkern::BoardMessages> taken(boards.size());
    // Generous: a loaded machine may run the host's clock late, never for
    // minutes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto ticking = [&]
    {
        bool ok = true;
        for (size_t i = 0; i < boards.size(); ++i)
        {
            kvkern::DrainBoardMessages(watched[i], &taken[i]);
            ok = ok && taken[i].ticks >= 3 && HostTicks(boards[i].slot) >= first[i] + 3;
        }
        return ok;
    };
    while (!ticking() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t i = 0; i < boards.size(); ++i)
        std::printf("board %zu (code %d): %s\n", watched[i], boards[i].code,
                    taken[i].ticks >= 3 && HostTicks(boards[i].slot) >= first[i] + 3 ? "ticking"
                                                                                     : "not ticking");
    KvdSys_DisableBoard();
    return 0;
}

// The ends of plays and records that the library posted.
struct Ends
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> play, rec;

    static void Post(void* context, uint32_t message, uint32_t, uint32_t value)
    {
        Ends* e = static_cast<Ends*>(context);
        std::lock_guard<std::mutex> lock(e->m);
        if (message == KVD_EVT_BASE + KVD_EVT_PROC_PLAYEND)
            e->play.push_back(value);
        if (message == KVD_EVT_BASE + KVD_EVT_RECORD_END)
            e->rec.push_back(value);
        e->cv.notify_all();
    }

    // Waits for the first end of the list; generous, for a loaded machine.
    bool Wait(std::vector<uint32_t>& list)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::minutes(2), [&] { return !list.empty(); });
    }
};

int PlayAndRecord(const char* prompt, const char* cfg, int ch)
{
    if (KvdSys_EnableBoardEx(cfg, prompt) != 0)
        return std::printf("enable failed\n"), 1;
    static Ends ends;
    KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &Ends::Post, &ends};
    KvdEvt_ModeSet(&mode);
    // A hundred bytes of A-law: the driver's first fill of the DSP ring
    // takes them all.
    static std::vector<uint8_t> voice(100, 0xD5);
    if (KvdVox_MemPlayStart(ch, 6, voice.data(), int(voice.size()), 0, -1) == 0 && ends.Wait(ends.play))
    {
        KVD_PLAY_INFO info;
        KvdVox_QueryPlayInfo(ch, &info);
        std::printf("play end %u, %d bytes played\n", ends.play[0], info.nPlayed);
    }
    else
    {
        KVD_PLAY_INFO info;
        KvdVox_QueryPlayInfo(ch, &info);
        std::printf("the play did not end: %d bytes played\n", info.nPlayed);
    }
    static std::vector<uint8_t> rec(1600);
    if (KvdVox_StartMemRec(ch, rec.data(), 6, int(rec.size()), 0) == 0 && ends.Wait(ends.rec))
        std::printf("record end, %d bytes recorded\n", KvdVox_GetMemRecOffset(ch, 1));
    else
        std::printf("the record did not end\n");
    KvdSys_DisableBoard();
    return 0;
}

// Waits for the channel's state; generous, for a loaded machine.
bool WaitState(int ch, int state)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (KvdChl_GetState(ch) != state && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return KvdChl_GetState(ch) == state;
}

int CallAcross(const char* prompt, const char* cfg, int caller, int callee)
{
    if (KvdSys_EnableBoardEx(cfg, prompt) != 0)
        return std::printf("enable failed\n"), 1;
    // The call out is refused until the caller's D channel is established.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int placed = -1;
    while ((placed = KvdChl_CallOut(caller, "15533330000", "8501234679")) != 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (placed != 0 || !WaitState(callee, KVD_CH_RINGING))
        return std::printf("no call arrived\n"), KvdSys_DisableBoard(), 1;
    char called[KVD_NUMBER_SIZE] = {}, calling[KVD_NUMBER_SIZE] = {};
    KvdChl_CalleeNumberGet(callee, called);
    KvdChl_CallerNumberGet(callee, calling);
    std::printf("ringing: %s from %s\n", called, calling);
    KvdChl_Pickup(callee);
    std::printf(WaitState(caller, KVD_CH_TALKING) ? "talking\n" : "the caller does not talk\n");
    KvdChl_ClearCall(caller);
    if (WaitState(callee, KVD_CH_REMOTE_RELEASED))
        std::printf("cleared by the caller: reason %d\n", KvdChl_DisconnectReasonGet(callee));
    KvdChl_ClearCall(callee);
    std::printf(WaitState(caller, KVD_CH_IDLE) && WaitState(callee, KVD_CH_IDLE) ? "both idle\n"
                                                                                 : "not idle\n");
    KvdSys_DisableBoard();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 4 && !std::strcmp(argv[1], "--ticks"))
    {
        std::vector<size_t> watched;
        for (int a = 4; a < argc; ++a)
            watched.push_back(size_t(std::atoi(argv[a])));
        return WaitForTicks(argv[2], argv[3], watched);
    }
    if (argc == 5 && !std::strcmp(argv[1], "--voice"))
        return PlayAndRecord(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 6 && !std::strcmp(argv[1], "--call"))
        return CallAcross(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: kvkern_boards_client prompt.ini kvcfg.ini...\n"
                             "       kvkern_boards_client --ticks prompt.ini kvcfg.ini board...\n"
                             "       kvkern_boards_client --voice prompt.ini kvcfg.ini channel\n"
                             "       kvkern_boards_client --call prompt.ini kvcfg.ini caller callee\n");
        return 2;
    }
    for (int a = 2; a < argc; ++a)
    {
        char text[KVD_LASTERR_SIZE] = {};
        if (KvdSys_EnableBoardEx(argv[a], argv[1]) != 0)
        {
            KvdSys_GetLastErrMsg(text);
            std::printf("enable failed (%d): %s\n", KvdSys_GetLastErrMsgCode(), text);
            continue;
        }
        const int boards = KvdSys_GetMaxUsableBoard();
        std::printf("boards %d channels %d spans %d\n", boards, KvdSys_GetMaxCh(), KvdSys_GetMaxPcm());
        for (int i = 0; i < boards; ++i)
            std::printf("board %d serial %d\n", i, KvdSys_GetBoardSerialNo(i));
    }
    KvdSys_DisableBoard();
    std::printf("disabled: boards %d\n", KvdSys_GetMaxUsableBoard());
    return 0;
}
