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
#include "library.h"
#include "timers.h"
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

using namespace lib;

std::vector<Board> g_boards;
std::vector<Channel> g_channelTable;
std::vector<Span> g_spanTable;
std::vector<SkippedBoard> g_skipped;
bool g_enabled = false;
int g_channels = 0;
int g_spans = 0;
std::string g_error;
int g_code = kErrNone;

int fail(int code, const std::string& text)
{
    return Fail(code, text);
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
    ClearTimers();
    ClearVoiceLists();
    ForgetLinks();
    for (Channel& c : g_channelTable)
    {
        ForgetPlay(&c);
        ForgetRec(&c);
    }
    for (Board& b : g_boards)
        CloseBoard(&b);
    g_boards.clear();
    ForgetMonitoredCircuits();
    g_channelTable.clear();
    g_spanTable.clear();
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

// The channel type a span's signalling gives its channels.
int TypeOfSignalling(int ssx)
{
    switch (ssx)
    {
    case 0:
        return KVD_CHTYPE_ISDN_USER;
    case 1:
        return KVD_CHTYPE_SS1;
    case 2:
        return KVD_CHTYPE_ISDN_NET;
    default:
        return KVD_CHTYPE_SS7_TUP;
    }
}

// The library's records of a board's channels: a board without spans serves
// recording lines, a span board's channels take the type of their span's
// signalling, the channels split evenly over the spans.
void AddChannels(const BoardSettings& s, int board)
{
    const int spans = int(s.spans.size());
    const int perSpan = spans > 0 ? std::max(1, s.channels / spans) : 0;
    for (int c = 0; c < s.channels; ++c)
    {
        Channel ch;
        ch.board = board;
        ch.local = uint16_t(c);
        if (spans > 0)
        {
            ch.digital = true;
            ch.type = TypeOfSignalling(s.spans[size_t(std::min(c / perSpan, spans - 1))].ssx);
        }
        g_channelTable.push_back(std::move(ch));
    }
    for (int k = 0; k < spans; ++k)
        g_spanTable.push_back(Span{board, k, s.spans[size_t(k)], 0});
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
    AddChannels(s, int(g_boards.size() - 1));
    StartMtp2Links(int(g_boards.size() - 1), s.spy != 0);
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
    SetPromptSegments(sys.maxIndexSeg);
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
    if (!ReadMonitoredCircuits(file, &error) || !ReadSs7Settings(file, &error))
    {
        CloseAll();
        return fail(kErrConfig, error);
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
    ServeMessages(board);
    Board& b = g_boards[board];
    m->messages += b.counted.messages;
    m->ticks += b.counted.ticks;
    if (b.counted.ticks != 0)
        m->lastTickCount = b.counted.lastTickCount;
    b.counted = BoardMessages();
    return !b.broken;
}

namespace lib
{

std::mutex g_mutex;

bool Enabled()
{
    return g_enabled;
}

std::vector<Board>& Boards()
{
    return g_boards;
}

std::vector<Channel>& Channels()
{
    return g_channelTable;
}

std::vector<Span>& Spans()
{
    return g_spanTable;
}

int Fail(int code, const std::string& text)
{
    g_error = text;
    g_code = code;
    return -1;
}

Channel* ChannelOf(int nCh)
{
    if (!g_enabled)
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    if (nCh < 0 || nCh >= int(g_channelTable.size()))
        return Fail(kErrArgument, "channel " + std::to_string(nCh) +
                                      " is not a channel of the boards (0 to " +
                                      std::to_string(int(g_channelTable.size()) - 1) + ")"),
               nullptr;
    return &g_channelTable[size_t(nCh)];
}

bool SendBoardCommand(int board, uint8_t code, uint16_t para, const void* data, uint16_t len)
{
    Board& b = g_boards[size_t(board)];
    const BoardQueues& q = b.info.queues;
    uint8_t item[FIFO_ITEM_HEAD_SIZE + 512];
    if (len > sizeof item - FIFO_ITEM_HEAD_SIZE)
        return Fail(kErrArgument, "a command of " + std::to_string(len) + " bytes is too long"), false;
    const FIFO_ITEM_HEAD head = {code, para, len};
    std::memcpy(item, &head, sizeof head);
    if (len)
        std::memcpy(item + FIFO_ITEM_HEAD_SIZE, data, len);
    const int st = KvRing_AppendMsg(q.dllToSys, q.queueCapacity, FIFO_ITEM_HEAD_SIZE + len, item);
    if (st == KVRING_OK)
        return true;
    return Fail(kErrBusy, "board " + std::to_string(b.info.device) +
                              (st == KVRING_BAD_INDEX ? ": the command queue's header does not hold"
                                                      : ": the command queue is full")),
           false;
}

bool SendCommand(const Channel& c, uint8_t code, const void* data, uint16_t len)
{
    return SendBoardCommand(c.board, code, c.local, data, len);
}

} // namespace lib

} // namespace kvkern

using namespace kvkern;

extern "C"
{

    int KvdSys_EnableBoard(void)
    {
        return KvdSys_EnableBoardEx("kvcfg.ini", "prompt.ini");
    }

    int KvdSys_EnableBoardEx(const char* szCfgIni, const char* szPromptIni)
    {
        // Boards that run are taken down first: their service ends before
        // the lock is taken.
        StopService();
        std::lock_guard<std::mutex> lock(g_mutex);
        const int r = Enable(szCfgIni, szPromptIni);
        if (r == 0)
            StartService();
        return r;
    }

    int KvdSys_DisableBoard(void)
    {
        StopService();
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
