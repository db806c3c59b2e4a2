#include "cardbench/texts.h"

#include <iterator>

namespace cardbench
{

namespace
{

struct CodeText
{
    int code;
    const char* text;
};

template <size_t N> const char* find(const CodeText (&table)[N], int code)
{
    for (const CodeText& e : table)
        if (e.code == code)
            return e.text;
    return nullptr;
}

const CodeText kStates[] = {
    {-1, "-1"},      {0, "空闲"},     {1, "不可用"},       {2, "通话"},  {3, "挂起"},   {4, "等待释放"},
    {5, "等待释放"}, {6, "对端闭塞"}, {7, "本地闭塞"},     {8, "摘机"},  {9, "呼出中"}, {11, "回铃"},
    {12, "呼入中"},  {13, "振铃"},    {16, "等待设置ACM"}, {17, "断线"},
};

const CodeText kTones[] = {
    {-1, "-1"}, {0, "?"}, {1, "DlTn"}, {2, "BsTn"}, {3, "EcTn"}, {4, "Voc"}, {5, "EcNoVoc"}, {6, "NoVoc"},
};

const CodeText kPlayResults[] = {
    {-1, "-1"},           {0, "Playing"},      {1, "NmlEnd"},     {2, "DtmfEnd"},      {3, "BIEnd"},
    {4, "REMOTE HANGUP"}, {5, "APP_STOPPLAY"}, {6, "APP_PAUSED"}, {7, "LINKFORM_END"}, {8, "NET_DISCONNECT"},
};

const CodeText kCallOutProcs[] = {
    {-1, "-1"},  {0, "空闲"},     {1, "拨号..."},  {2, "回铃..."}, {3, "NoDlTn"},
    {4, "忙音"}, {6, "无人接听"}, {7, "接续失败"}, {8, "空号"},
};

const CodeText kReasons[] = {
    {-1, "-1"},
    {10, "等待APP设置ACM"},
    {11, "SS1IN收到KB5"},
    {12, "呼入：通话时主叫先挂机"},
    {14, "通话时信令不可用"},
    {15, "电路复原"},
    {20, "呼出：被叫先挂机"},
    {21, "No1: 无人接听"},
    {22, "No1: 没有应答信号"},
    {23, "No1: 检测到被叫拆线"},
    {24, "No1: 收到后向A5"},
    {25, "No1: 收到后向KB5"},
    {26, "No1: 收到后向KB2"},
    {27, "No1: 收到后向KB3"},
    {28, "No1: 收到后向A4"},
    {29, "No1: 收到后向KB4"},
    {30, "No1: 等待后向A超时"},
    {31, "No1: 等待后向A停发超时"},
    {32, "No1: 等待KB超时"},
    {33, "No1: 等待KB停发超时"},
    {34, "No1: 发主叫等待A1超时"},
    {35, "No1: 发主叫等待A1停发超时"},
    {36, "No1: 发主叫收到未定义后向A"},
    {37, "No1: 收到未定义后向A"},
    {38, "No1: 收到未定义KB"},
    {41, "ISDN:呼叫正常结束,对方先挂机"},
    {42, "ISDN:等待释放"},
    {43, "ISDN:正在拆线"},
    {44, "ISDN:正在释放"},
    {45, "ISDN:未分配的号码"},
    {46, "ISDN:网络忙"},
    {47, "ISDN:指定的电路不可用"},
    {52, "ISDN:无应答"},
    {53, "ISDN:呼叫拒绝"},
};

// Dialling failures (reason 13), by the call-failure reason.
const CodeText kDialFailures[] = {
    {1, ""},
    {2, "拨号失败：取消"},
    {3, "拨号失败：等候应答超时"},
    {8, "拨号失败：等候被叫摘机超时"},
};

// Types with a direction: with the direction read (in, out, both, other),
// then without it (monitoring, other).
struct DirTexts
{
    const char* with[4];
    const char* without[2];
};
const DirTexts kDirTypes[] = {
    {{"ISDNi", "ISDNo", "ISDNio", "ISDN"}, {"ISDNSpy", "ISDN"}},
    {{"ISDNNeti", "ISDNNeto", "ISDNNetio", "ISDNNet"}, {"ISDNNetSpy", "ISDNNet"}},
    {{"SS1i", "SS1o", "SS1io", "SS1io"}, {"SS1Spy", "SS1"}},
    {{"TUPi", "TUPo", "TUPio", "TUP-x"}, {"KvrSpy", "SS7"}},
};

const CodeText kOtherTypes[] = {
    {4, "ISUPio"}, {5, "IP"}, {6, "FXO"}, {7, "FXS"}, {8, "REC"}, {9, "HDLC"}, {21, "EM"},
};

} // namespace

std::string StateText(int state)
{
    const char* t = find(kStates, state);
    return t ? t : "等待状态";
}

std::string ToneText(int tone)
{
    const char* t = find(kTones, tone);
    return t ? t : std::to_string(tone);
}

std::string PlayResultText(int result)
{
    const char* t = find(kPlayResults, result);
    return t ? t : std::to_string(result);
}

std::string CallOutProcText(int proc)
{
    const char* t = find(kCallOutProcs, proc);
    return t ? t : std::to_string(proc);
}

std::string TypeText(int type, int dir_result, int dir)
{
    if (type >= 0 && type < static_cast<int>(std::size(kDirTypes)))
    {
        const DirTexts& d = kDirTypes[type];
        if (dir_result != 0)
            return d.with[dir >= 0 && dir <= 2 ? dir : 3];
        return d.without[dir == 3 ? 0 : 1];
    }
    const char* t = find(kOtherTypes, type);
    return t ? t : "-1";
}

std::string ReleaseReasonText(int reason, int fail_reason)
{
    if (reason == 13)
    {
        const char* t = find(kDialFailures, fail_reason);
        return t ? t : "拨号失败: ???";
    }
    const char* t = find(kReasons, reason);
    return t ? t : std::to_string(reason);
}

} // namespace cardbench
