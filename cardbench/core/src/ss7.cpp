#include "cardbench/ss7.h"

#include "cardbench/dialog_values.h"

#include "kvkern.h"

#include <algorithm>
#include <cstdio>

namespace cardbench
{

uint8_t g_abMsu[kMsuBufferSize] = {};
uint16_t g_wMsuLen = 0;
int g_nMsuSendCount = 0;

const char kMsuNotHex[] = "消息内容必须是十六进制数字";
const char kMsuTooLong[] = "消息内容最多547个字符";
const char kMsuCountTooLarge[] = "发送次数最多10000";

namespace
{

const char kTimedStart[] = "启动定时发送MSU";
const char kTimedStop[] = "停止定时发送MSU";
const char kReceived[] = "收到消息:";
const char kNoMessage[] = "没有消息！";

// n bytes as "%02x" each, with sep before or after every byte.
std::string HexBytes(const uint8_t* p, int n, const char* before, const char* after)
{
    std::string s;
    for (int i = 0; i < n; ++i)
    {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", p[i]);
        s += before;
        s += hex;
        s += after;
    }
    return s;
}

// A signalling link test message after a 7-byte routing label with 24-bit
// point codes: service information 0x81, heading 0x11, then the length and
// the first byte of the test pattern at byte 10.
bool HoldsSltm()
{
    return g_wMsuLen >= 11 && g_abMsu[0] == 0x81 && g_abMsu[8] == 0x11;
}

// The text into g_abMsu and g_wMsuLen; the message that refuses it, or none.
std::optional<std::string> LoadMsu(const std::string& text)
{
    if (text.size() > static_cast<size_t>(kMsuTextChars))
        return kMsuTooLong;
    const auto n = ParseHex(text, g_abMsu);
    if (!n)
        return kMsuNotHex;
    g_wMsuLen = *n;
    return std::nullopt;
}

} // namespace

std::optional<uint16_t> ParseHex(const std::string& text, uint8_t (&buffer)[kMsuBufferSize])
{
    if (text.size() > static_cast<size_t>(kMsuTextChars))
        return std::nullopt;
    const auto bytes = ParseHexBytes(text, kMsuBufferSize);
    if (!bytes)
        return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), buffer);
    return static_cast<uint16_t>(bytes->size());
}

const char* Mtp2StateText(int state)
{
    switch (state)
    {
    case 0:
        return "未启动";
    case 2:
        return "初始定位";
    case 3:
        return "定位准备好";
    case 4:
        return "定位未准备好";
    case 5:
        return "开通";
    case 6:
        return "处理机故障";
    default:
        return "";
    }
}

std::optional<std::string> Ss7Core::Load(const std::string& msu_text, const std::string& count_text)
{
    const int count = ReadSigned(count_text);
    if (count > kMaxMsuSendCount)
        return kMsuCountTooLarge;
    if (auto refused = LoadMsu(msu_text))
        return refused;
    g_nMsuSendCount = count;
    return std::nullopt;
}

std::optional<std::string> Ss7Core::SendBatch()
{
    for (int i = 0; i < g_nMsuSendCount; ++i)
    {
        if (KvdSs7_SendMsu(g_wMsuLen, g_abMsu) == -1)
            return LastErrorText();
        if (HoldsSltm())
            ++g_abMsu[10];
    }
    return std::nullopt;
}

std::optional<std::string> Ss7Core::SendPressed(const std::string& msu_text, const std::string& count_text)
{
    if (auto refused = Load(msu_text, count_text))
        return refused;
    return SendBatch();
}

Ss7Core::Toggle Ss7Core::ToggleTimedSend(const std::string& msu_text, const std::string& count_text)
{
    if (timed_)
    {
        timed_ = false;
        return {kTimedStart, std::nullopt};
    }
    if (auto refused = Load(msu_text, count_text))
        return {kTimedStart, refused};
    timed_ = true;
    return {kTimedStop, std::nullopt};
}

std::optional<std::string> Ss7Core::Tick()
{
    if (!timed_)
        return std::nullopt;
    return SendBatch();
}

std::string Ss7Core::GetMsu()
{
    const uint8_t* p = nullptr;
    const int r = KvdSs7_GetMsu(&p);
    if (r <= 0 || p == nullptr)
        return "No Data";
    return HexBytes(p, r, " ", "");
}

std::optional<std::string> Ss7Core::SendMtp2Msu(const std::string& link_text, const std::string& msu_text)
{
    if (auto refused = LoadMsu(msu_text))
        return refused;
    if (KvdSs7_SendMtp2Msu(ReadSigned(link_text), g_abMsu, g_wMsuLen) == -1)
        return LastErrorText();
    return std::nullopt;
}

std::string Ss7Core::GetMtp2Msu(const std::string& link_text)
{
    // The whole buffer is the room for the message.
    const int r = KvdSs7_GetMtp2Msu(ReadSigned(link_text), g_abMsu, kMsuBufferSize);
    if (r == -1)
        return LastErrorText();
    if (r <= 0)
        return kNoMessage;
    return kReceived + HexBytes(g_abMsu, r < kMsuBufferSize ? r : kMsuBufferSize, "", "");
}

std::string Ss7Core::GetMtp2State(const std::string& link_text)
{
    const int r = KvdSs7_GetMtp2State(ReadSigned(link_text));
    if (r == -1)
        return LastErrorText();
    return std::string("MTP2层状态为:") + Mtp2StateText(r);
}

std::string Ss7Core::GetMaxMtp2Link()
{
    const int r = KvdSs7_GetMaxMtp2Link();
    if (r == -1)
        return LastErrorText();
    return "最大连接数为:" + std::to_string(r);
}

std::string Ss7Core::HdlcGetMsu()
{
    const uint8_t* p = nullptr;
    const int r = KvdHdlc_GetMsu(&p);
    if (r <= 0 || p == nullptr)
        return kNoMessage;
    return kReceived + HexBytes(p, r, "", " ");
}

void Ss7Core::HdlcStartRcv()
{
    for (int ch = 0; ch < 8; ++ch)
        KvdHdlc_StartRcv(ch, 0x101, 0);
}

} // namespace cardbench
