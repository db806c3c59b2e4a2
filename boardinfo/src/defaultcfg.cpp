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

void WriteKey(const char* section, const char* key, const char* value, const char* file)
{
    WritePrivateProfileStringA(section, key, value, file);
}

void WriteInt(const char* section, const char* key, int value, const char* file)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WriteKey(section, key, text, file);
}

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

void WriteBoardPcmKeys(int board, int spans, int M, int G, int S, const char* file)
{
    char section[32];
    std::snprintf(section, sizeof section, "Board%d", board);
    for (int k = 0; k < spans; ++k)
    {
        WriteInt(section, Indexed("PcmSSx", k).c_str(), M, file);
        WriteInt(section, Indexed("CRC-4", k).c_str(), 0, file);
        WriteInt(section, Indexed("PcmRcvGain", k).c_str(), G, file);
        WriteInt(section, Indexed("SS_Slot", k).c_str(), 16, file);
        WriteInt(section, Indexed("PcmClkMode", k).c_str(), board == 0 && k == 0 ? 0 : 2, file);
        WriteInt(section, Indexed("PcmInterfImp", k).c_str(), 0, file);
        WriteKey(section, Indexed("AutoCallInTimeSlot", k).c_str(), "0,0", file);
        WriteInt(section, Indexed("SS_SlotMode", k).c_str(), 0, file);
    }
}

void WriteIsdnSection(int M, int P, const char* file)
{
    const char* section = "ISDN";
    WriteInt(section, "UseISDNMode", M, file);
    WriteInt(section, "MaxPhoNumRule", 10, file);
    for (int i = 0; i < 10; ++i)
    {
        char rule[32];
        std::snprintf(rule, sizeof rule, "\"%d\",1,0", i);
        WriteKey(section, Indexed("Rule", i).c_str(), rule, file);
    }
    if (M != 0 && M != 2)
        return;
    int user = M == 0 ? P : 0;
    int net = M == 2 ? P : 0;
    WriteInt(section, "TotalUserLinker", user, file);
    WriteInt(section, "TotalNetLinker", net, file);
    for (int i = 0; i < user; ++i)
        WriteKey(section, Indexed("UserPcmLink", i).c_str(), Indexed("LocalPCM", i).c_str(), file);
    for (int i = 0; i < net; ++i)
        WriteKey(section, Indexed("NetPcmLink", i).c_str(), Indexed("LocalPCM", i).c_str(), file);
}

void WriteSpySection(int M, int P, const char* file)
{
    const char* section = "KvrSpy";
    WriteInt(section, "TotalSpyPcm", P / 2, file);
    WriteInt(section, "TotalAppSpyCIC", 30 * P / 2, file);
    for (int i = 0; i < P / 2; ++i)
    {
        char value[64];
        std::snprintf(value, sizeof value, "Pcm[%d],Pcm[%d]", 2 * i, 2 * i + 1);
        WriteKey(section, Indexed("SpyPcm", i).c_str(), value, file);
        std::snprintf(value, sizeof value, "SpyPcm[%d],0..29", i);
        WriteKey(section, Indexed("AppSpyCIC", 30 * i).c_str(), value, file);
    }
}

int MakeDefaultCfgFile(int M, int S, int G)
{
    std::string path;
    ResolveIniPath("kvcfg.ini", "kvcfg.ini", &path);
    const char* file = path.c_str();

    WriteInt("BaseSet", "TotalCards", 0, file);
    WriteKey("BaseSet", "SysIntOnCard", "0", file);
    WriteKey("BaseSet", "SysClkOnCard", "0", file);
    WriteKey("BaseSet", "MultiProcess", "0", file);

    int channels[kMaxDevices] = {};
    int spans_of[kMaxDevices] = {};
    int n = 0;
    int P = 0;
    for (int i = 0; i < kMaxDevices; ++i)
    {
        char name[8] = {};
        int serial = 0;
        int spans = 0;
        int ch = QueryBoardModel(i, name, &serial, &spans);
        if (ch < 1)
            break;
        char section[32];
        std::snprintf(section, sizeof section, "Board%d", i);
        WriteKey(section, "CardType", name, file);
        WriteInt(section, "CardSN", serial, file);
        WriteInt(section, "MaxChOnBoard", ch, file);
        if (spans > 0)
        {
            WriteInt(section, "WorkWithKvr", S, file);
            WriteInt(section, "TotalPcmonCard", spans, file);
            P += spans;
            WriteBoardPcmKeys(i, spans, M, G, S, file);
        }
        channels[n] = ch;
        spans_of[n] = spans;
        ++n;
    }

    if (n > 0)
    {
        WriteInt("BaseSet", "TotalCards", n, file);
        WriteInt("UsableChOnSys", "TotalUsableCh", 32 * n, file);
        int first = 0;
        for (int j = 0; j < n; ++j)
        {
            char value[64];
            std::snprintf(value, sizeof value, "%d,%d..%d", j, 0, channels[j] - 1);
            WriteKey("UsableChOnSys", Indexed("UsableCh", first).c_str(), value, file);
            first += channels[j];
        }
        WriteInt("UsableChOnSys", "TotalUsableCh", first, file);
    }

    if (P > 0)
    {
        WriteInt("PcmSet", "TotalPcm", P, file);
        int g = 0;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < spans_of[j]; ++k)
            {
                char value[32];
                std::snprintf(value, sizeof value, "%d,%d", j, k);
                WriteKey("PcmSet", Indexed("Pcm", g++).c_str(), value, file);
            }
        WriteIsdnSection(M, P, file);
        if (S == 1)
            WriteSpySection(M, P, file);
    }

    ResolveIniPath("prompt.ini", "prompt.ini", &path);
    WriteKey("System", "MaxIndexSeg", "20", path.c_str());
    return n;
}

} // namespace kvpci
