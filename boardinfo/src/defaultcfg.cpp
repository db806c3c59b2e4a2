// The writer of the default system configuration kvcfg.ini and of prompt.ini.
#include "pciinfo.h"

#include "win32/module.h"
#include "win32/profile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kvpci
{
namespace
{

// The keys written to one file. Once a write has failed the rest are not
// made, and ok() stays false.
class Keys
{
  public:
    explicit Keys(const char* file) : file_(file) {}

    void Text(const char* section, const char* key, const char* value)
    {
        ok_ = ok_ && WritePrivateProfileStringA(section, key, value, file_);
    }
    void Int(const char* section, const char* key, int value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        Text(section, key, text);
    }
    // Keys of the same file that a routine of its own writes.
    template <typename F> void WrittenBy(F write) { ok_ = ok_ && write(file_); }
    bool ok() const { return ok_; }

  private:
    const char* file_;
    bool ok_ = true;
};

// "Name[index]".
std::string Indexed(const char* name, int index)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s[%d]", name, index);
    return key;
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folder of the program that runs, without a trailing separator.
std::string ProgramFolder()
{
    char exe[4096];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n > 0 && n < sizeof exe)
    {
        std::string path(exe, n);
        for (size_t i = path.size(); i > 0; --i)
            if (IsPathSeparator(path[i - 1]))
                return path.substr(0, i - 1);
    }
    // The program's own path is unknown: its current directory stands in.
    char cwd[4096];
    DWORD c = GetCurrentDirectoryA(sizeof cwd, cwd);
    return c > 0 && c < sizeof cwd ? std::string(cwd, c) : std::string(".");
}

} // namespace

int ResolveIniPath(const char* name, const char* default_name, std::string* path)
{
    if (!name || !*name)
    {
        char dir[4096];
        UINT n = GetWindowsDirectoryA(dir, sizeof dir);
        std::string folder = n > 0 && n < sizeof dir ? std::string(dir, n) : std::string(".");
        *path = folder + "/" + (default_name ? default_name : "");
    }
    else if (std::strchr(name, ':') || IsPathSeparator(name[0]))
    {
        *path = name;
    }
    else
    {
        *path = ProgramFolder() + "/" + name;
    }
    std::FILE* f = std::fopen(path->c_str(), "rb");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

bool WriteBoardPcmKeys(int board, int spans, int M, int G, int S, const char* file)
{
    Keys keys(file);
    char section[32];
    std::snprintf(section, sizeof section, "Board%d", board);
    for (int k = 0; k < spans; ++k)
    {
        keys.Int(section, Indexed("PcmSSx", k).c_str(), M);
        keys.Int(section, Indexed("CRC-4", k).c_str(), 0);
        keys.Int(section, Indexed("PcmRcvGain", k).c_str(), G);
        keys.Int(section, Indexed("SS_Slot", k).c_str(), 16);
        keys.Int(section, Indexed("PcmClkMode", k).c_str(), board == 0 && k == 0 ? 0 : 2);
        keys.Int(section, Indexed("PcmInterfImp", k).c_str(), 0);
        keys.Text(section, Indexed("AutoCallInTimeSlot", k).c_str(), "0,0");
        keys.Int(section, Indexed("SS_SlotMode", k).c_str(), 0);
    }
    return keys.ok();
}

bool WriteIsdnSection(int M, int P, const char* file)
{
    Keys keys(file);
    const char* section = "ISDN";
    keys.Int(section, "UseISDNMode", M);
    keys.Int(section, "MaxPhoNumRule", 10);
    for (int i = 0; i < 10; ++i)
    {
        char rule[32];
        std::snprintf(rule, sizeof rule, "\"%d\",1,0", i);
        keys.Text(section, Indexed("Rule", i).c_str(), rule);
    }
    if (M != 0 && M != 2)
        return keys.ok();
    int user = M == 0 ? P : 0;
    int net = M == 2 ? P : 0;
    keys.Int(section, "TotalUserLinker", user);
    keys.Int(section, "TotalNetLinker", net);
    for (int i = 0; i < user; ++i)
        keys.Text(section, Indexed("UserPcmLink", i).c_str(), Indexed("LocalPCM", i).c_str());
    for (int i = 0; i < net; ++i)
        keys.Text(section, Indexed("NetPcmLink", i).c_str(), Indexed("LocalPCM", i).c_str());
    return keys.ok();
}

bool WriteSpySection(int M, int P, const char* file)
{
    Keys keys(file);
    const char* section = "KvrSpy";
    keys.Int(section, "TotalSpyPcm", P / 2);
    keys.Int(section, "TotalAppSpyCIC", 30 * P / 2);
    for (int i = 0; i < P / 2; ++i)
    {
        char value[64];
        std::snprintf(value, sizeof value, "Pcm[%d],Pcm[%d]", 2 * i, 2 * i + 1);
        keys.Text(section, Indexed("SpyPcm", i).c_str(), value);
        std::snprintf(value, sizeof value, "SpyPcm[%d],0..29", i);
        keys.Text(section, Indexed("AppSpyCIC", 30 * i).c_str(), value);
    }
    return keys.ok();
}

int MakeDefaultCfgFile(int M, int S, int G)
{
    std::string path;
    ResolveIniPath("kvcfg.ini", "kvcfg.ini", &path);
    Keys cfg(path.c_str());

    cfg.Int("BaseSet", "TotalCards", 0);
    cfg.Text("BaseSet", "SysIntOnCard", "0");
    cfg.Text("BaseSet", "SysClkOnCard", "0");
    cfg.Text("BaseSet", "MultiProcess", "0");

    int channels[kMaxDevices] = {};
    int spans_of[kMaxDevices] = {};
    int n = 0;
    int P = 0;
    for (int i = 0; i < kMaxDevices && cfg.ok(); ++i)
    {
        char name[8] = {};
        int serial = 0;
        int spans = 0;
        int ch = QueryBoardModel(i, name, &serial, &spans);
        if (ch < 1)
            break;
        char section[32];
        std::snprintf(section, sizeof section, "Board%d", i);
        cfg.Text(section, "CardType", name);
        cfg.Int(section, "CardSN", serial);
        cfg.Int(section, "MaxChOnBoard", ch);
        if (spans > 0)
        {
            cfg.Int(section, "WorkWithKvr", S);
            cfg.Int(section, "TotalPcmonCard", spans);
            P += spans;
            cfg.WrittenBy([&](const char* file) { return WriteBoardPcmKeys(i, spans, M, G, S, file); });
        }
        channels[n] = ch;
        spans_of[n] = spans;
        ++n;
    }

    if (n > 0)
    {
        cfg.Int("BaseSet", "TotalCards", n);
        cfg.Int("UsableChOnSys", "TotalUsableCh", 32 * n);
        int first = 0;
        for (int j = 0; j < n; ++j)
        {
            char value[64];
            std::snprintf(value, sizeof value, "%d,%d..%d", j, 0, channels[j] - 1);
            cfg.Text("UsableChOnSys", Indexed("UsableCh", first).c_str(), value);
            first += channels[j];
        }
        cfg.Int("UsableChOnSys", "TotalUsableCh", first);
    }

    if (P > 0)
    {
        cfg.Int("PcmSet", "TotalPcm", P);
        int g = 0;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < spans_of[j]; ++k)
            {
                char value[32];
                std::snprintf(value, sizeof value, "%d,%d", j, k);
                cfg.Text("PcmSet", Indexed("Pcm", g++).c_str(), value);
            }
        cfg.WrittenBy([&](const char* file) { return WriteIsdnSection(M, P, file); });
        if (S == 1)
            cfg.WrittenBy([&](const char* file) { return WriteSpySection(M, P, file); });
    }
    if (!cfg.ok())
        return -1;

    ResolveIniPath("prompt.ini", "prompt.ini", &path);
    Keys prompt(path.c_str());
    prompt.Text("System", "MaxIndexSeg", "20");
    return prompt.ok() ? n : -1;
}

} // namespace kvpci
