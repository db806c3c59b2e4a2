#include "cardbench/program.h"

#include "cardbench/dialog_values.h"

#include "kvkern.h"

#include <algorithm>

namespace cardbench
{

int g_nEnableResult = -1;
int g_nMaxCh = 0;
int g_nCurCh = 0;
int g_bPolling = 1;

int ReadMaxCh()
{
    return std::clamp(KvdSys_GetMaxCh(), 0, kMaxChannels);
}

void ShowApiError(Hooks& hooks, int ch)
{
    hooks.MessageBox(LastErrorText());
}

namespace
{

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace

std::string EditConfigCommand(const std::string& cwd)
{
    return "notepad " + Quoted(cwd + "/kvcfg.ini");
}

std::string ConfigToolCommand(const std::string& cwd)
{
    return Quoted(cwd + "/kvconfig");
}

ChannelRange ClampRange(bool all, int first, int last, int max_ch)
{
    ChannelRange r;
    r.all = all;
    r.first = std::clamp(first, 0, std::max(max_ch - 1, 0));
    r.last = std::clamp(last, -1, max_ch - 1);
    return r;
}

} // namespace cardbench
