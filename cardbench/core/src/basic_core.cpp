#include "cardbench/basic_core.h"

#include "cardbench/dialog_values.h"
#include "cardbench/texts.h"

#include "kvkern.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cardbench
{

namespace
{

struct SpanColumn
{
    const char* title;
    int width;
};
const SpanColumn kSpanTable[BasicCore::kSpanTitled] = {
    {"Pcm", 30},      {"信令", 37}, {"PCM同步", 55}, {"自动接续", 60}, {"呼叫方向", 60},
    {"接收增益", 48}, {"BId", 30},  {"BPcm", 36},    {"SSlot", 36},    {"SlotMode", 36},
};

std::string Fmt(const char* format, int v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The first n bytes of a text, not cutting a character.
std::string Cut(const std::string& text, size_t n)
{
    if (text.size() <= n)
        return text;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

const char kNotHex[] = "数据必须是十六进制数字";

} // namespace

const char* BasicCore::SpanTitle(int c)
{
    return c < kSpanTitled ? kSpanTable[c].title : "";
}
int BasicCore::SpanWidth(int c)
{
    return c < kSpanTitled ? kSpanTable[c].width : 0;
}

BasicCore::BasicCore(Hooks& hooks) : hooks_(hooks), numbers_(static_cast<size_t>(kMaxChannels))
{
    range_ = ClampRange(false, 0, g_nMaxCh - 1, g_nMaxCh);
}

void BasicCore::InitChannelNumbers()
{
    for (Numbers& n : numbers_)
        n = {"13901234567", "71234680", ""};
}

bool BasicCore::SetCurrentChannel(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return false;
    current_ = ch;
    return KvdChl_GetEchoTrapStat(ch) == 1;
}

void BasicCore::SetChannelRange(int all, int first, int last)
{
    range_ = ClampRange(all != 0, first, last, g_nMaxCh);
}

void BasicCore::SetCalled(const std::string& text)
{
    numbers_[static_cast<size_t>(current_)].called = Cut(text, kNumberChars);
}
void BasicCore::SetCalling(const std::string& text)
{
    numbers_[static_cast<size_t>(current_)].calling = Cut(text, kNumberChars);
}
void BasicCore::SetOriginal(const std::string& text)
{
    numbers_[static_cast<size_t>(current_)].original = Cut(text, kNumberChars);
}

void BasicCore::Checked(int result)
{
    if (result == -1)
        ShowApiError(hooks_, 0xFFFF);
}

void BasicCore::OnChannels(int (*call)(int))
{
    if (range_.all)
    {
        for (int ch = range_.first; ch <= range_.last; ++ch)
            call(ch);
        return;
    }
    Checked(call(current_));
}

void BasicCore::Pickup()
{
    OnChannels(KvdChl_Pickup);
}
void BasicCore::AnswerCall()
{
    OnChannels(KvdChl_AnswerCall);
}
void BasicCore::ClearCall()
{
    OnChannels(KvdChl_ClearCall);
}

void BasicCore::CallOut()
{
    if (range_.all)
    {
        for (int ch = range_.first; ch <= range_.last; ++ch)
            KvdChl_CallOut(ch, called(ch).c_str(), calling(ch).c_str());
        return;
    }
    KvdChl_SetLocalNumber(current_, calling(current_).c_str());
    Checked(KvdChl_CallOut(current_, called(current_).c_str(), calling(current_).c_str()));
}

void BasicCore::SubsequentAddr()
{
    Checked(KvdChl_SubsequentAddr(current_, called(current_).c_str()));
}
void BasicCore::ClearCallerNumber()
{
    Checked(KvdChl_ClearCallerNumber(current_));
}

void BasicCore::SetOriginalNumber(const std::string& edit1033)
{
    const std::string text = Cut(edit1033, 29);
    if (text.empty())
    {
        hooks_.MessageBox("号码空", "警告");
        return;
    }
    KvdChl_SetOriginalNumber(current_, text.c_str());
}

void BasicCore::SetAcm()
{
    Checked(KvdChl_SetAcm(current_));
}
void BasicCore::SetAcmEx(const std::string& edit1036)
{
    Checked(KvdChl_SetAcmEx(current_, static_cast<int>(std::strtol(edit1036.c_str(), nullptr, 10))));
}

int BasicCore::GetAcm()
{
    const int v = KvdChl_GetAcm(current_);
    Checked(v);
    return v;
}

void BasicCore::SetAutoSendAcm(bool on)
{
    Checked(KvdChl_SetAutoSendAcm(current_, on));
}

int BasicCore::GetAutoSendAcm()
{
    const int v = KvdChl_GetAutoSendAcm(current_);
    Checked(v);
    return v;
}

void BasicCore::EnableEchoTrap(bool on)
{
    Checked(KvdChl_EnableEchoTrap(current_, on));
}
void BasicCore::SendTone(int type)
{
    Checked(KvdVox_StartSendTone(current_, type, 0, 0));
}
void BasicCore::StopSendTone()
{
    Checked(KvdVox_StopSendTone(current_));
}
void BasicCore::LocalBlock()
{
    KvdChl_LocalBlock(current_);
}
void BasicCore::BlockRemoteCh()
{
    KvdVox_BlockRemoteCh(current_);
}
void BasicCore::UnblockRemoteCh()
{
    KvdVox_UnblockRemoteCh(current_);
}
int BasicCore::GetHookState()
{
    return KvdVox_GetHookState(current_);
}
void BasicCore::SetIgnoreLineVoltage()
{
    KvdVox_SetIgnoreLineVoltage(current_, 1);
}

bool BasicCore::EnableBoard()
{
    if (KvdSys_EnableBoardEx("kvcfg.ini", "prompt.ini") != 0)
    {
        hooks_.MessageBox(LastErrorText());
        return false;
    }
    g_nMaxCh = ReadMaxCh();
    FillPcmList();
    if (on_enabled)
        on_enabled();
    return true;
}

void BasicCore::DisableBoard()
{
    KvdSys_DisableBoard();
}
int BasicCore::GetMaxUsableBoard()
{
    return KvdSys_GetMaxUsableBoard();
}
void BasicCore::EnableWatchDog(bool on)
{
    Checked(KvdSys_EnableJkWatchDog(current_, on));
}
void BasicCore::SetWatchDog()
{
    Checked(KvdSys_SetJkWatchDog(current_));
}

void BasicCore::WriteUserData(const std::string& edit1319)
{
    const auto bytes = ParseHexBytes(edit1319, KVD_USER_DATA_SIZE);
    if (!bytes)
    {
        hooks_.MessageBox(kNotHex);
        return;
    }
    KvdSys_WriteBoardUserData(0, bytes->data(), static_cast<int>(bytes->size()));
}

std::string BasicCore::ReadUserData()
{
    uint8_t data[KVD_USER_DATA_SIZE] = {};
    if (KvdSys_ReadBoardUserData(0, data, KVD_USER_DATA_SIZE) == -1)
        return "-1";
    std::string text;
    for (uint8_t b : data)
        text += Fmt("%02x ", b);
    return text;
}

int BasicCore::GetSerialNo()
{
    return KvdSys_GetBoardSerialNo(0);
}
void BasicCore::MakeDefaultCfg()
{
    KvdSys_MakeDefaultCfg();
}

std::string BasicCore::GainText(int index)
{
    static const int kGains[] = {0, 20, 26, 32};
    return index >= 0 && index <= 3 ? Fmt("%dDb", kGains[index]) : "?";
}

void BasicCore::ReadSpan(int span, SpanRow& row)
{
    KVD_PCM_INFO info{};
    KvdTrk_GetPcmInfo(span, &info);
    const int status = KvdTrk_GetPcmLinkStatus(span);
    static const char* const kSignalling[] = {"ISDN", "SS1", "ISDNNet"};
    row[0] = std::to_string(span);
    row[1] = info.nSignalling >= 0 && info.nSignalling <= 2 ? kSignalling[info.nSignalling]
             : info.nSignalling == 7                        ? "SS7"
                                                            : "?";
    row[2] = status == -1 ? "-1" : Fmt("0x%04x", status & 0xFFFF);
    row[3] = Fmt("%08x", info.nAutoConnect);
    row[4] = Fmt("%08x", info.nCallDir);
    row[5] = GainText(info.nRcvGain);
    row[6] = Fmt("%d", info.nBoard);
    row[7] = Fmt("%d", info.nBoardPcm);
    row[8] = Fmt("%d", info.nSignallingSlot);
    row[9] = info.nSlotMode == 0 ? "信令" : info.nSlotMode == 1 ? "保留" : "话路";
    span_status_[static_cast<size_t>(span)] = status == -1 ? -1 : (status & 0xFFFF);
    span_gain_[static_cast<size_t>(span)] = info.nRcvGain;
}

void BasicCore::FillPcmList()
{
    spans_.clear();
    span_status_.clear();
    span_gain_.clear();
    for (int span = 0; span < KvdSys_GetMaxPcm(); ++span)
    {
        spans_.emplace_back();
        span_status_.push_back(-1);
        span_gain_.push_back(0);
        ReadSpan(span, spans_.back());
    }
}

bool BasicCore::OnTimer()
{
    if (!poll_)
        return false;
    const int n = std::min(KvdSys_GetMaxPcm(), static_cast<int>(spans_.size()));
    for (int span = 0; span < n; ++span)
    {
        SpanRow& row = spans_[static_cast<size_t>(span)];
        const int status = KvdTrk_GetPcmLinkStatus(span);
        int& shown = span_status_[static_cast<size_t>(span)];
        if (status == -1)
        {
            row[2] = "-1";
            shown = -1; // the next good read is shown whatever it is
        }
        else if ((status & 0xFFFF) != shown)
        {
            shown = status & 0xFFFF;
            row[2] = Fmt("0x%04x", shown);
        }
        KVD_PCM_INFO info{};
        KvdTrk_GetPcmInfo(span, &info);
        if (info.nRcvGain != span_gain_[static_cast<size_t>(span)])
        {
            span_gain_[static_cast<size_t>(span)] = info.nRcvGain;
            row[5] = GainText(info.nRcvGain);
        }
    }
    progress_ = CallOutProcText(KvdChl_QueryCallOutProc(current_));
    return true;
}

} // namespace cardbench
