// kvboards: enables the boards of the machine host through the board library
// from kvcfg.ini and prompt.ini, lists what came up (channel and span numbers
// across boards), what the driver does not bring up yet and which board
// devices kvcfg.ini does not name, shows the enabled boards ticking (the
// machine host's tick counter of each, and the tick messages the driver
// posts on the board's message queue, taken through the library's view of
// it), and disables the boards again.
#include "kvioctl.h"
#include "kvkern.h"
#include "kvkern/boards.h"
#include "win32/device.h"
#include "win32/host_transport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: kvboards [--rounds N] [kvcfg.ini prompt.ini]\n"
                      "  Enables the boards from kvcfg.ini and prompt.ini (default: those of the current\n"
                      "  folder), prints them and their tick counters N times a second apart (default 3),\n"
                      "  then disables them.\n");
}

// The tick counter of the board in the slot; false when the host does not
// answer or has no such board.
bool TicksOf(unsigned slot, unsigned long long* ticks)
{
    std::vector<win32::HostTickFigures> figures;
    DWORD error = 0;
    if (!win32::query_host_ticks(&figures, &error))
        return false;
    for (const auto& f : figures)
        if (f.slot == slot)
            return *ticks = f.ticks, true;
    return false;
}

// The board devices after the last one kvcfg.ini names.
void ListUnnamed(int named)
{
    for (int n = named; n < 64; ++n)
    {
        const std::string name = "\\\\.\\KVdev-" + std::to_string(n);
        HANDLE h = CreateFileA(name.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        unsigned short code = 0;
        DWORD got = 0;
        DeviceIoControl(h, IOCTL_HwGetBoardModel, nullptr, 0, &code, sizeof code, &got, nullptr);
        CloseHandle(h);
        std::printf("KVdev-%d: board code %u: not named in kvcfg.ini, left down\n", n, unsigned(code));
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    const char* cfg = "kvcfg.ini";
    const char* prompt = "prompt.ini";
    int a = 1;
    if (a + 1 < argc && !std::strcmp(argv[a], "--rounds"))
    {
        rounds = std::atoi(argv[a + 1]);
        a += 2;
    }
    if (a < argc && (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")))
        return usage(stdout), 0;
    if (a + 2 == argc)
    {
        cfg = argv[a];
        prompt = argv[a + 1];
    }
    else if (a != argc || rounds < 0)
        return usage(stderr), 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    if (KvdSys_EnableBoardEx(cfg, prompt) != 0)
    {
        char text[KVD_LASTERR_SIZE] = {};
        KvdSys_GetLastErrMsg(text);
        std::printf("kvboards: the boards cannot be enabled: %s\n", text);
        return 1;
    }
    const auto enabled = kvkern::EnabledBoards();
    const auto skipped = kvkern::SkippedBoards();
    std::printf("Enabled %d board(s): channels 0..%d, spans %d\n", KvdSys_GetMaxUsableBoard(),
                KvdSys_GetMaxCh() - 1, KvdSys_GetMaxPcm());
    for (const auto& b : enabled)
        std::printf(
            "KVdev-%d: board code %d, slot %u, serial number %u: channels %d..%d, %d span(s) from %d\n",
            b.device, b.code, b.slot, b.serial, b.firstChannel, b.firstChannel + b.channels - 1, b.spans,
            b.firstSpan);
    for (const auto& s : skipped)
        std::printf("KVdev-%d: board code %d: bring-up not built yet (%s)\n", s.device, s.code,
                    s.why.c_str());
    ListUnnamed(int(enabled.size() + skipped.size()));

    std::vector<kvkern::BoardMessages> taken(enabled.size());
    for (int r = 0; r < rounds; ++r)
    {
        if (r > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        for (size_t i = 0; i < enabled.size(); ++i)
        {
            const auto& b = enabled[i];
            unsigned long long ticks = 0;
            const std::string host = TicksOf(b.slot, &ticks) ? std::to_string(ticks) : "(no counter)";
            const bool ok = kvkern::DrainBoardMessages(i, &taken[i]);
            std::printf("KVdev-%d: host tick counter %s; tick messages taken %llu (interrupt count %u)%s\n",
                        b.device, host.c_str(), (unsigned long long)taken[i].ticks, taken[i].lastTickCount,
                        ok ? "" : ", the queue holds an impossible item");
        }
    }
    KvdSys_DisableBoard();
    std::printf("Disabled.\n");
    return 0;
}
