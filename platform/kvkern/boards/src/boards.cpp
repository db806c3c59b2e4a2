// The board library's system-level calls over the board devices: enable reads
// kvcfg.ini and prompt.ini, builds each board's configuration record, opens
// the board's device and brings it up; disable takes every board down again.
#include "kvioctl.h"
#include "kvkern.h"
#include "kvtest/cfg_builder.h"
#include "win32/device.h"
#include "win32/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{

constexpr int kMaxBoards = 64;
constexpr DWORD kReplySize = 59;

enum ErrCode
{
    kErrNone = 0,
    kErrNotEnabled = 1,
    kErrConfig = 2,
    kErrDevice = 3,
    kErrBringUp = 4,
    kErrArgument = 5,
};

struct OpenBoard
{
    HANDLE h = INVALID_HANDLE_VALUE;
    int serial = 0;
    int channels = 0;
    int spans = 0;
};

std::mutex g_mutex;
bool g_enabled = false;
std::vector<OpenBoard> g_boards;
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

// The record kind of a board code whose bring-up the driver runs, or None when
// the family's bring-up is not built yet (None).
enum class Record
{
    None,
    B,
    Tb,
    C284
};

Record RecordOf(int code)
{
    switch (code)
    {
    case 15:
    case 16:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 278:
    case 279:
    case 282:
    case 283:
    case 303:
    case 304:
    // The 8et family and code 280 behind their 9054.
    case 32:
    case 280:
    case 289:
    case 290:
    case 295:
    case 300:
    case 306:
    case 307:
    case 310:
    case 321:
    case 322:
    case 323:
    case 326:
    case 337:
    case 338:
    case 339:
    case 352:
        return Record::B;
    case 293:
    case 294:
    case 297:
    case 320:
    case 368:
    case 400:
    case 401:
    case 402:
        return Record::Tb;
    case 284:
        return Record::C284;
    default:
        return Record::None;
    }
}

bool FileExists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A whole number from kvcfg.ini; false with the error text when the key is
// missing or its value is not a number from lo to hi.
bool ReadInt(const std::string& file, const char* section, const char* key, int lo, int hi, int* value)
{
    char text[64] = {};
    GetPrivateProfileStringA(section, key, "\x01", text, sizeof text, file.c_str());
    if (std::strcmp(text, "\x01") == 0)
    {
        fail(kErrConfig, "kvcfg.ini: [" + std::string(section) + "] " + key + " is missing");
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno || v < lo || v > hi)
    {
        fail(kErrConfig, "kvcfg.ini: [" + std::string(section) + "] " + key + "=" + text +
                             " is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
    }
    *value = int(v);
    return true;
}

void CloseAll()
{
    for (OpenBoard& b : g_boards)
    {
        if (b.h == INVALID_HANDLE_VALUE)
            continue;
        DWORD n = 0;
        DeviceIoControl(b.h, IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0, &n, nullptr);
        CloseHandle(b.h);
    }
    g_boards.clear();
    g_channels = 0;
    g_spans = 0;
    g_enabled = false;
}

std::string DriverText(HANDLE h)
{
    char text[300] = {};
    DWORD n = 0;
    if (!DeviceIoControl(h, IOCTL_HwGetErrMsg, nullptr, 0, text, sizeof text - 1, &n, nullptr))
        return "";
    text[sizeof text - 1] = 0;
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Opens board i of kvcfg.ini and brings it up; false with the error text.
bool EnableOne(const std::string& file, int i)
{
    char section[32];
    std::snprintf(section, sizeof section, "Board%d", i);
    OpenBoard b;
    if (!ReadInt(file, section, "CardSN", 0, 0x7FFFFFFF, &b.serial) ||
        !ReadInt(file, section, "MaxChOnBoard", 1, 1024, &b.channels))
        return false;
    char type[64] = {};
    GetPrivateProfileStringA(section, "TotalPcmonCard", "", type, sizeof type, file.c_str());
    if (type[0] && !ReadInt(file, section, "TotalPcmonCard", 0, 16, &b.spans))
        return false;

    const std::string device = "\\\\.\\KVdev-" + std::to_string(i);
    b.h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (b.h == INVALID_HANDLE_VALUE)
        return fail(kErrDevice, "kvcfg.ini names board " + std::to_string(i) + ", but the device " +
                                    device.substr(4) + " is not present"),
               false;
    g_boards.push_back(b);

    DWORD slot = 0, n = 0;
    if (!DeviceIoControl(b.h, IOCTL_HwGetBoardModel, nullptr, 0, &slot, sizeof slot, &n, nullptr))
        return fail(kErrDevice, "board " + std::to_string(i) + ": the board code cannot be read"), false;
    const int code = int(slot & 0xFFFFu);
    DWORD serial = 0;
    DeviceIoControl(b.h, IOCTL_HwGetSerialNum, nullptr, 0, &serial, sizeof serial, &n, nullptr);
    if (int(serial) != b.serial)
        return fail(kErrConfig, "kvcfg.ini: [" + std::string(section) +
                                    "] CardSN=" + std::to_string(b.serial) +
                                    ", but the board's serial number is " + std::to_string(serial)),
               false;

    kvtest::CfgRecord rec;
    switch (RecordOf(code))
    {
    case Record::B:
        rec = kvtest::MakeBCfg(uint16_t(b.channels), uint8_t(b.spans));
        break;
    case Record::Tb:
        rec = kvtest::MakeTbCfg(uint16_t(b.channels));
        break;
    case Record::C284:
        rec = kvtest::Make284Cfg(uint16_t(b.channels));
        break;
    case Record::None:
        std::fprintf(stderr, "kvkern: board %d (code %d): bring-up not built yet, skipped\n", i, code);
        g_boards.pop_back();
        CloseHandle(b.h);
        return true;
    }
    uint8_t reply[kReplySize] = {};
    if (!DeviceIoControl(b.h, IOCTL_HwInitBoard, rec.data(), rec.size(), reply, sizeof reply, &n, nullptr))
    {
        std::string why = DriverText(b.h);
        return fail(kErrBringUp, "board " + std::to_string(i) + " (code " + std::to_string(code) +
                                     ") does not come up" + (why.empty() ? std::string() : ": " + why)),
               false;
    }
    g_channels += b.channels;
    g_spans += b.spans;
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
    const std::string file(cfg);
    int total = 0;
    if (!ReadInt(file, "BaseSet", "TotalCards", 1, kMaxBoards, &total))
        return -1;
    // Every board the file names is present before any is brought up.
    for (int i = 0; i < total; ++i)
    {
        const std::string device = "\\\\.\\KVdev-" + std::to_string(i);
        HANDLE h = CreateFileA(device.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return fail(kErrDevice, "kvcfg.ini names " + std::to_string(total) + " boards, but " +
                                        std::to_string(i) + " are present");
        CloseHandle(h);
    }
    for (int i = 0; i < total; ++i)
        if (!EnableOne(file, i))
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
        return int(std::strlen(szText));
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
        return g_boards[size_t(nBoard)].serial;
    }
}
