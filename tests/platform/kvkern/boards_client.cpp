// A program of the board library's tests: enables the boards from each
// configuration file named on its command line in turn, prints what the
// library reports, and disables them at the end. With --ticks first, it
// enables the boards from the one file, waits until every enabled board has
// ticked a few times, by the machine host's tick counter of its slot and by
// the tick messages taken from its message queue, and prints which did.
#include "kvkern.h"
#include "kvkern/boards.h"
#include "win32/host_transport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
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

int WaitForTicks(const char* prompt, const char* cfg)
{
    if (KvdSys_EnableBoardEx(cfg, prompt) != 0)
    {
        char text[KVD_LASTERR_SIZE] = {};
        KvdSys_GetLastErrMsg(text);
        std::printf("enable failed: %s\n", text);
        return 1;
    }
    const auto boards = kvkern::EnabledBoards();
    std::vector<uint64_t> first(boards.size());
    for (size_t i = 0; i < boards.size(); ++i)
        first[i] = HostTicks(boards[i].slot);
    std::vector<kvkern::BoardMessages> taken(boards.size());
    // Generous: a loaded machine may run the host's clock late, never for
    // minutes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto all = [&]
    {
        bool ok = true;
        for (size_t i = 0; i < boards.size(); ++i)
        {
            kvkern::DrainBoardMessages(i, &taken[i]);
            ok = ok && taken[i].ticks >= 3 && HostTicks(boards[i].slot) >= first[i] + 3;
        }
        return ok;
    };
    while (!all() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t i = 0; i < boards.size(); ++i)
        std::printf("board %zu (code %d): %s\n", i, boards[i].code,
                    taken[i].ticks >= 3 && HostTicks(boards[i].slot) >= first[i] + 3 ? "ticking"
                                                                                     : "not ticking");
    KvdSys_DisableBoard();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 4 && !std::strcmp(argv[1], "--ticks"))
        return WaitForTicks(argv[2], argv[3]);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: kvkern_boards_client [--ticks] prompt.ini kvcfg.ini...\n");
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
