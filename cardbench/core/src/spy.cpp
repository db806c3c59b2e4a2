#include "cardbench/spy.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

#include "kvkern.h"

#include <algorithm>
#include <cstdio>

namespace cardbench
{

namespace
{

const SpyColumn kCircuitCols[SpyCore::kCircuitColumns] = {
    {"Cic", 30},         {"状态", 85},        {"主叫号码", 85},        {"被叫号码", 85}, {"主叫号码_OK", 80},
    {"被叫号码_OK", 80}, {"状    态_OK", 80}, {"<监控>接续次数", 100}, {"接续次数", 65},
};

const SpyColumn kChannelCols[SpyCore::kChannelColumns] = {
    {"Ch", 30}, {"类型", 60}, {"状态", 100}, {"DTMF接收缓冲区", 100}, {"主叫号码", 100}, {"被叫号码", 100},
};

std::string NumberText(int result, const char* text)
{
    if (result == -1)
        return "-1";
    return result == 0 ? std::string() : std::string(text);
}

} // namespace

std::string SpyStateText(int state)
{
    switch (state)
    {
    case -1:
        return "-1";
    case 0:
        return "空闲";
    case 1:
        return "不可用";
    case 2:
        return "通话";
    case 3:
        return "等待挂机";
    case 6:
        return "对端闭塞";
    case 7:
        return "本地闭塞";
    case 8:
        return "摘机";
    case 12:
        return "呼入";
    case 13:
        return "振铃";
    case 16:
        return "等待setacm";
    default:
        return "S=" + std::to_string(state);
    }
}

std::string SpyChannelTypeText(int type, int result, int dir)
{
    // Per type: dir 0 / 1 / 2 / other with the result set, dir 3 / other without.
    static const char* const kTexts[4][6] = {
        {"ISDNi", "ISDNo", "ISDNio", "ISDN", "ISDNSpy", "ISDN"},
        {"ISDNNeti", "ISDNNeto", "ISDNNetio", "ISDNNet", "ISDNNetSpy", "ISDNnet"},
        {"SS1i", "SS1o", "SS1io", "SS1io", "SS1Spy", "SS1"},
        {"TUPi", "TUPo", "TUPio", "TUP-x", "TupSpy", "SS7"},
    };
    if (type < 0 || type > 3)
        return "-1";
    const char* const* row = kTexts[type];
    if (result != 0)
        return row[dir >= 0 && dir <= 2 ? dir : 3];
    return row[dir == 3 ? 4 : 5];
}

const SpyColumn& SpyCore::circuit_column(int c)
{
    return kCircuitCols[c];
}

const SpyColumn& SpyCore::channel_column(int c)
{
    return kChannelCols[c];
}

SpyCore::SpyCore(Hooks& hooks) : hooks_(hooks) {}

void SpyCore::Build(int max_ch, const std::string& dir)
{
    dir_ = dir;
    types_.clear();
    for (int ch = 0; ch < max_ch; ++ch)
    {
        const int type = KvdChl_GetType(ch);
        int dir_of = -1;
        int result = 0;
        if (type >= 0 && type <= 3)
            result = KvdChl_GetCallDir(ch, &dir_of);
        types_.push_back(SpyChannelTypeText(type, result, dir_of));
    }
    // The circuit table follows the library's count, whatever it is.
    const int count = std::max(KvdSpy_GetMaxCic(), 0);
    cells_.assign(static_cast<size_t>(count), std::vector<std::string>(kCircuitColumns));
    states_.assign(static_cast<size_t>(count), -1);
    for (int cic = 0; cic < count; ++cic)
        cells_[static_cast<size_t>(cic)][0] = std::to_string(cic);
}

const std::string& SpyCore::cell(int cic, int col) const
{
    return cells_.at(static_cast<size_t>(cic)).at(static_cast<size_t>(col));
}

void SpyCore::Write(int cic, int col, const std::string& text, std::vector<std::pair<int, int>>& out)
{
    std::string& cell = cells_[static_cast<size_t>(cic)][static_cast<size_t>(col)];
    if (cell == text)
        return;
    cell = text;
    ++writes_;
    out.emplace_back(cic, col);
}

std::vector<std::pair<int, int>> SpyCore::OnTimer()
{
    std::vector<std::pair<int, int>> written;
    for (int cic = 0; cic < circuits(); ++cic)
    {
        const int reason = KvdSpy_GetReleaseCause(cic);
        const int s = KvdSpy_GetState(cic);
        int& cached = states_[static_cast<size_t>(cic)];
        if (s != cached)
        {
            cells_[static_cast<size_t>(cic)][1] = SpyStateText(s);
            ++writes_;
            written.emplace_back(cic, 1);
            cached = s;
        }
        char number[KVD_NUMBER_SIZE] = {};
        int r = KvdSpy_GetCallerId(cic, number);
        Write(cic, 2, NumberText(r, number), written);
        char callee[KVD_NUMBER_SIZE] = {};
        r = KvdSpy_GetCalleeId(cic, callee);
        Write(cic, 3, NumberText(r, callee), written);
        Write(cic, 4, std::to_string(reason), written);
        for (int col = 5; col <= 7; ++col)
            Write(cic, col, "0", written);
    }
    return written;
}

std::string SpyCore::RecToFile(int cic, int mode, const std::string& name)
{
    std::string file = name.substr(0, 99);
    if (file.empty())
    {
        char text[16];
        std::snprintf(text, sizeof text, "%03d.wav", cic);
        file = text;
    }
    // A relative name goes to the folder of the program's start, not to
    // wherever the current directory is at the moment.
    const std::string path = JoinPath(dir_, file);
    if (KvdSpy_StartRecToFile(cic, static_cast<uint16_t>(mode & 0xFFFF), path.c_str(), 17, 0, -1, -1, 0) ==
        -1)
        ShowApiError(hooks_, cic);
    return path;
}

void SpyCore::StopRecToFile(int cic)
{
    KvdSpy_StopRecToFile(cic);
}

std::optional<int> SpyCore::GetCallInCh(int cic)
{
    const int ch = KvdSpy_GetCallInCh(cic);
    return ch >= 0 ? std::optional<int>(ch) : std::nullopt;
}

std::optional<int> SpyCore::GetCallOutCh(int cic)
{
    const int ch = KvdSpy_GetCallOutCh(cic);
    return ch >= 0 ? std::optional<int>(ch) : std::nullopt;
}

int SpyCore::GetLinkStatus(int link, int dir)
{
    return KvdSpy_GetLinkStatus(link, static_cast<uint8_t>(dir & 0xFF));
}

} // namespace cardbench
