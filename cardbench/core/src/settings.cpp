#include "cardbench/settings.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

#include "kvkern.h"

namespace cardbench
{

const char kBadChannel[] = "通道号无效";
const char kNotSupported[] = "不支持此功能";

std::optional<int> SettingsCore::Channel(const std::string& combo1001)
{
    const auto ch = ReadIndex(combo1001, g_nMaxCh);
    if (!ch)
        hooks_.MessageBox(kBadChannel);
    return ch;
}

SettingsCore::Shown SettingsCore::ShowChannelParams(int ch)
{
    Shown s;
    int on = 0, off = 0;
    if (KvdVox_GetSendDtmfPara(ch, &on, &off) == -1)
    {
        s.on = s.off = "-1";
    }
    else
    {
        s.on = std::to_string(static_cast<uint16_t>(on));
        s.off = std::to_string(static_cast<uint16_t>(off));
    }
    int f1 = 0, v1 = 0, f2 = 0, v2 = 0;
    if (KvdVox_GetSendTonePara(ch, &f1, &v1, &f2, &v2) != -1)
    {
        s.f1 = std::to_string(f1);
        s.v1 = std::to_string(v1);
        s.f2 = std::to_string(f2);
        s.v2 = std::to_string(v2);
    }
    return s;
}

std::vector<SettingsCore::Row> SettingsCore::UpdateParamList()
{
    std::vector<Row> rows(static_cast<size_t>(g_nMaxCh));
    for (int ch = 0; ch < g_nMaxCh; ++ch)
    {
        Row& r = rows[static_cast<size_t>(ch)];
        r[0] = std::to_string(ch);
        for (int c = 2; c <= 9; ++c)
            r[static_cast<size_t>(c)] = "X";
        r[10] = ">= 0ms";
        for (int c = 11; c <= 13; ++c)
            r[static_cast<size_t>(c)] = "-1";
    }
    return rows;
}

bool SettingsCore::SetSendDtmfPara(int ch, const std::string& on, const std::string& off)
{
    if (KvdVox_SetSendDtmfPara(ch, ReadSigned(on), ReadSigned(off)) == -1)
    {
        ShowApiError(hooks_, ch);
        return false;
    }
    return true;
}

void SettingsCore::SetSendTonePara(int ch, const std::string& f1, const std::string& v1,
                                   const std::string& f2, const std::string& v2)
{
    if (KvdVox_SetSendTonePara(ch, ReadSigned(f1), ReadSigned(v1), ReadSigned(f2), ReadSigned(v2)) == -1)
        ShowApiError(hooks_, ch);
}

bool SettingsCore::SetMinVocEnergy(int ch, const std::string& energy)
{
    if (KvdVox_SetMinVocEnergy(ch, ReadSigned(energy)) == -1)
    {
        ShowApiError(hooks_, ch);
        return false;
    }
    return true;
}

void SettingsCore::NotSupported()
{
    hooks_.MessageBox(kNotSupported);
}

} // namespace cardbench
