// The board library's system-level calls over the board devices: enable reads
// kvcfg.ini and prompt.ini, builds each board's configuration record, opens
// the board's device, brings it up and maps its queues; disable takes every
// board down again. An enable that fails on one board takes down the boards it
// had brought up: nothing stays half-enabled.
#include "kvboardcfg.h"
#include "kvboardmodels.h"
#include "kvioctl.h"
#include "kvkern.h"
#include "kvkern/board_settings.h"
#include "kvkern/boards.h"
#include "kvring.h"
#include "kvsysmsg.h"
#include "win32/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace kvkern
{
namespace
{

constexpr DWORD kReplySize = sizeof(HWINIT_OUT);
// Board 284 serves 32 channels whatever its record counts.
constexpr int k284Channels = 32;

enum ErrCode
{
    kErrNone = 0,
    kErrNotEnabled = 1,
    kErrConfig = 2,
    kErrDevice = 3,
    kErrBringUp = 4,
    kErrArgument = 5,
    kErrQueues = 6,
};

struct Board
{
    HANDLE h = INVALID_HANDLE_VALUE;
    EnabledBoard info;
};

std::mutex g_mutex;
bool g_enabled = false;
std::vector<Board> g_boards;
std::vector<SkippedBoard> g_skipped;
int g_channels = 0;
int g_spans = 0;
std::string g_error;
int g_code = kErrNone;

int fail(int code, const std::string& text)
{
    g_error = text;
    g_code = code;
    return -1;
}

bool FileExists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string DeviceName(int i)
{
    return "\\\\.\\KVdev-" + std::to_string(i);
}

std::string BoardName(int i, int code)
{
    return "board " + std::to_string(i) + " (code " + std::to_string(code) + ")";
}

// Takes a board down: the driver unmaps its blocks at the close, so the
// library's view of them goes first.
void CloseBoard(Board* b)
{
    b->info.queues = BoardQueues();
    DWORD n = 0;
    DeviceIoControl(b->h, IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0, &n, nullptr);
    CloseHandle(b->h);
    b->h = INVALID_HANDLE_VALUE;
}

void CloseAll()
{
    for (Board& b : g_boards)
        CloseBoard(&b);
    g_boards.clear();
    g_skipped.clear();
    g_channels = 0;
    g_spans = 0;
    g_enabled = false;
}

// The driver's last-error text: 400 bytes of UTF-16, cut at its NUL, without
// its line ends; characters outside ASCII become '?'.
std::string DriverText(HANDLE h)
{
    char16_t text[200] = {};
    DWORD n = 0;
    if (!DeviceIoControl(h, IOCTL_HwGetErrMsg, nullptr, 0, text, sizeof text, &n, nullptr))
        return "";
    std::string s;
    for (size_t i = 0; i < sizeof text / sizeof text[0] && i < n / 2 && text[i] != 0; ++i)
        s += text[i] < 0x80 ? char(text[i]) : '?';
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The layout the board's blocks have by the record the library built.
QueueLayout LayoutFor(RecordKind kind, const BoardSettings& s)
{
    const uint32_t channels =
        kind == RecordKind::C284 ? uint32_t(std::max(s.channels, k284Channels)) : uint32_t(s.channels);
    return LayoutOf(kQueueDepth, kQueueUnit, channels, 0, kPlayRing, kRecRing);
}

// Opens board i of kvcfg.ini and brings it up; false with the error text.
bool EnableOne(const std::string& file, const SystemSettings& sys, int i)
{
    BoardSettings s;
    std::string error;
    if (!ReadBoardSettings(file, i, &s, &error))
        return fail(kErrConfig, error), false;

    Board b;
    const std::string device = DeviceName(i);
    b.h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (b.h == INVALID_HANDLE_VALUE)
        return fail(kErrDevice, "kvcfg.ini names board " + std::to_string(i) + ", but the device " +
                                    device.substr(4) + " is not present"),
               false;
    g_boards.push_back(b);
    Board& on = g_boards.back();

    DWORD slot = 0, n = 0;
    if (!DeviceIoControl(on.h, IOCTL_HwGetBoardModel, nullptr, 0, &slot, sizeof slot, &n, nullptr))
        return fail(kErrDevice, "board " + std::to_string(i) + ": the board code cannot be read"), false;
    const int code = int(slot & 0xFFFFu);
    DWORD serial = 0;
    DeviceIoControl(on.h, IOCTL_HwGetSerialNum, nullptr, 0, &serial, sizeof serial, &n, nullptr);
    const std::string section = "kvcfg.ini: [Board" + std::to_string(i) + "] ";
    if (serial != s.serial)
        return fail(kErrConfig, section + "CardSN=" + std::to_string(int32_t(s.serial)) +
                                    ", but the board's serial number is " + std::to_string(int32_t(serial))),
               false;
    const KV_BOARD_MODEL* model = KvFindBoardModel(uint32_t(code));
    if (model && s.cardType != model->szName)
        return fail(kErrConfig, section + "CardType=" + s.cardType + ", but the board is a " + model->szName),
               false;

    const RecordKind kind = RecordKindOf(code);
    std::vector<uint8_t> rec = BuildRecord(kind, s, i == sys.clockBoard, &error);
    if (rec.empty())
        return fail(kErrConfig,
                    section.substr(0, section.size() - 1) + ": " + BoardName(i, code) + ": " + error),
               false;
    HWINIT_OUT reply = {};
    if (!DeviceIoControl(on.h, IOCTL_HwInitBoard, rec.data(), DWORD(rec.size()), &reply, kReplySize, &n,
                         nullptr))
    {
        const DWORD why = GetLastError();
        const std::string text = DriverText(on.h);
        if (why == ERROR_INVALID_FUNCTION)
        {
            // The driver does not bring this family up yet: the board is
            // reported and left down, the others go on.
            std::fprintf(stderr, "kvkern: %s: bring-up not built yet, skipped\n", BoardName(i, code).c_str());
            CloseHandle(on.h);
            g_boards.pop_back();
            g_skipped.push_back(SkippedBoard{i, code, text});
            return true;
        }
        return fail(kErrBringUp,
                    BoardName(i, code) + " does not come up" + (text.empty() ? std::string() : ": " + text)),
               false;
    }
    std::string bad;
    if (n != kReplySize || !MapQueues(reply, LayoutFor(kind, s), &on.info.queues, &bad))
        return fail(kErrQueues, BoardName(i, code) + ": the driver's reply does not hold: " +
                                    (n != kReplySize ? std::to_string(n) + " bytes" : bad)),
               false;

    on.info.device = i;
    on.info.code = code;
    on.info.slot = reply.dwSlot;
    on.info.serial = serial;
    on.info.channels = s.channels;
    on.info.spans = int(s.spans.size());
    on.info.firstChannel = g_channels;
    on.info.firstSpan = g_spans;
    g_channels += s.channels;
    g_spans += int(s.spans.size());
    if (g_channels > KVD_MAX_CH)
        return fail(kErrConfig, "kvcfg.ini gives the boards " + std::to_string(g_channels) +
                                    " channels, more than the " + std::to_string(int(KVD_MAX_CH)) +
                                    " the library serves"),
               false;
    return true;
}

int Enable(const char* cfg, const char* prompt)
{
    if (g_enabled)
        CloseAll();
    if (!cfg || !prompt)
        return fail(kErrArgument, "the configuration file names are missing");
    if (!FileExists(cfg))
        return fail(kErrConfig, std::string("the configuration file ") + cfg + " cannot be read");
    if (!FileExists(prompt))
        return fail(kErrConfig, std::string("the prompt file ") + prompt + " cannot be read");
    // A relative name is taken from the current folder (the profile calls
    // would look for it in the Windows folder).
    std::error_code ec;
    const std::string file = std::filesystem::absolute(cfg, ec).string();
    const std::string promptFile = std::filesystem::absolute(prompt, ec).string();
    SystemSettings sys;
    std::string error;
    if (!ReadSystemSettings(file, promptFile, &sys, &error))
        return fail(kErrConfig, error);
    // Every board the file names is present before any is brought up.
    for (int i = 0; i < sys.boards; ++i)
    {
        HANDLE h = CreateFileA(DeviceName(i).c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return fail(kErrDevice, "kvcfg.ini names " + std::to_string(sys.boards) + " boards, but " +
                                        std::to_string(i) + " are present");
        CloseHandle(h);
    }
    for (int i = 0; i < sys.boards; ++i)
        if (!EnableOne(file, sys, i))
        {
            std::string text = g_error;
            int code = g_code;
            CloseAll();
            return fail(code, text);
        }
    g_enabled = true;
    return 0;
}

} // namespace

std::vector<EnabledBoard> EnabledBoards()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<EnabledBoard> list;
    for (const Board& b : g_boards)
        list.push_back(b.info);
    return list;
}

std::vector<SkippedBoard> SkippedBoards()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_skipped;
}

bool DrainBoardMessages(size_t board, BoardMessages* m)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (board >= g_boards.size())
        return false;
    const BoardQueues& q = g_boards[board].info.queues;
    for (;;)
    {
        uint32_t len = 0;
        int status = KVRING_OK;
        FIFO_ITEM* item = KvRing_PeekMsg(q.sysToDll, q.queueCapacity, &len, &status);
        if (!item)
            return status == KVRING_EMPTY;
        const FIFO_ITEM_HEAD head = KvRing_CopyHead(reinterpret_cast<const uint8_t*>(item));
        ++m->messages;
        if (head.ucCmd == SYS_TICK && len == FIFO_ITEM_HEAD_SIZE + SYS_TICK_LEN)
        {
            ++m->ticks;
            std::memcpy(&m->lastTickCount, item->Msg.ucData, sizeof m->lastTickCount);
        }
        KvRing_RemoveMsg(q.sysToDll, q.queueCapacity, item, len);
    }
}

} // namespace kvkern

using namespace kvkern;

extern "C"
{

    int KvdSys_EnableBoard(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Enable("kvcfg.ini", "prompt.ini");
    }

    int KvdSys_EnableBoardEx(const char* szCfgIni, const char* szPromptIni)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Enable(szCfgIni, szPromptIni);
    }

    int KvdSys_DisableBoard(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        CloseAll();
        return 0;
    }

    int KvdSys_GetLastErrMsg(char* szText)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!szText)
            return -1;
        std::snprintf(szText, KVD_LASTERR_SIZE, "%s", g_error.c_str());
        return 0;
    }

    int KvdSys_GetLastErrMsgCode(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_code;
    }

    int KvdSys_GetMaxCh(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_enabled ? g_channels : fail(kErrNotEnabled, "the boards are not enabled");
    }

    int KvdSys_GetMaxPcm(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_enabled ? g_spans : fail(kErrNotEnabled, "the boards are not enabled");
    }

    int KvdSys_GetMaxUsableBoard(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_enabled ? int(g_boards.size()) : fail(kErrNotEnabled, "the boards are not enabled");
    }

    int KvdSys_GetBoardSerialNo(int nBoard)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_enabled)
            return fail(kErrNotEnabled, "the boards are not enabled");
        if (nBoard < 0 || nBoard >= int(g_boards.size()))
            return fail(kErrArgument, "board " + std::to_string(nBoard) + " is not enabled");
        return int(g_boards[size_t(nBoard)].info.serial);
    }
}
