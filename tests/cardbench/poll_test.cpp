// The channel list's poll against the board library's stand-in: what each
// getter's value shows in its column, the caches that keep unchanged cells
// from being written, the release reason, the type column and the clamp of
// the channel count.
#include "poll_fixture.h"

#include "cardbench/texts.h"

using namespace cardbench;
namespace fake = kvkern::fake;
using L = ChannelList;

namespace
{

struct CellCase
{
    const char* fn;
    fake::Reply reply;
    int column;
    const char* text;
};

const CellCase kCells[] = {
    {"KvdChl_GetState", {.result = 2}, L::kState, "通话"},
    {"KvdChl_GetState", {.result = 10}, L::kState, "等待状态"},
    {"KvdChl_GetState", {.result = -1}, L::kState, "-1"},
    {"KvdVox_GetDtmfStr", {.result = 3, .text = "123"}, L::kDtmf, "123"},
    {"KvdVox_GetDtmfStr", {.result = -1}, L::kDtmf, "-1"},
    {"KvdVox_GetToneAnalyzeResult", {.result = 2}, L::kTone, "BsTn"},
    {"KvdVox_GetToneAnalyzeResult", {.result = 9}, L::kTone, "9"},
    {"KvdVox_GetTmEnergy", {.result = 0x1234}, L::kEnergy, "00001234"},
    {"KvdVox_GetPeakFreq", {.result = 450}, L::kPeakFreq, "450Hz"},
    {"KvdVox_GetPeakFreq", {.result = -1}, L::kPeakFreq, "-1"},
    {"KvdVox_QueryBargeInState", {.result = 1}, L::kBargeIn, "1"},
    {"KvdVox_QueryIsSound", {.result = 1}, L::kSound, "无声"},
    {"KvdVox_QueryIsSound", {.result = -1}, L::kSound, "-1"},
    {"KvdVox_QueryPlayInfo", {.result = 1, .values = {0, 4, 0, 0, 0, 1500, 0, 60}}, L::kPlayTime, "1500"},
    {"KvdVox_QueryPlayInfo", {.result = 1, .values = {0, 4, 0, 0, 0, 1500, 0, 60}}, L::kPlayPercent, "60"},
    {"KvdVox_QueryPlayInfo",
     {.result = 1, .values = {0, 4, 0, 0, 0, 1500, 0, 60}},
     L::kPlayInfo,
     "REMOTE HANGUP"},
    {"KvdVox_QueryPlayInfo", {.result = -1, .values = {0, 4, 0, 0, 0, 1500, 0, 60}}, L::kPlayTime, ""},
    {"KvdVox_QueryRecInfo", {.result = 1, .values = {0, 0, 0, 0, 2500}}, L::kRecTime, "2500"},
    {"KvdChl_GetEchoTrapStat", {.result = 1}, L::kEchoTrap, "1"},
    {"KvdChl_CallerNumberGet", {.result = 1, .text = "8501234679"}, L::kCaller, "8501234679"},
    {"KvdChl_CallerNumberGet", {.result = -1}, L::kCaller, "-1"},
    {"KvdChl_CalleeNumberGet", {.result = 1, .text = "15533330000"}, L::kCallee, "15533330000"},
    {"KvdSs1_GetRxCas", {.result = 0xd}, L::kRxCas, "0xd"},
    {"KvdSs1_GetRxCas", {.result = -1}, L::kRxCas, "-1"},
    {"KvdSs1_GetRxR2", {.result = 5}, L::kRxR2, "5"},
    {"KvdChl_GetStateDuration", {.result = 1234}, L::kDuration, "1234ms"},
    {"KvdVox_GetLineVoltage", {.result = 48}, L::kVoltage, "48"},
    {"KvdVox_GetLineVoltage", {.result = -5}, L::kVoltage, ""},
    // A value equal to the caches' start value leaves the cell empty.
    {"KvdVox_GetPeakFreq", {.result = -100}, L::kPeakFreq, ""},
};

} // namespace

TEST_F(PollFixture, EachGetterShowsItsValueInItsColumn)
{
    for (const CellCase& c : kCells)
    {
        Start(4);
        Script(c.fn, 1, c.reply);
        Tick();
        EXPECT_EQ(Cell(1, c.column), c.text) << c.fn << " -> " << c.reply.result;
    }
}

TEST_F(PollFixture, SilenceTimeIsShownInWholeSeconds)
{
    Script("KvdVox_QueryIsSound", 0, {.result = 0});
    Script("KvdVox_GetNoSoundTime", 0, {.result = 2999});
    Tick();
    EXPECT_EQ(Cell(0, L::kSound), "0:2");
}

TEST_F(PollFixture, UnchangedValuesAreNotWrittenAgainButTheToneIs)
{
    Tick();
    const uint64_t first = list_.writes();
    list_.TakeChangedRows();
    Tick();
    EXPECT_EQ(list_.writes() - first, 4u); // column 12 of each of the four rows
    EXPECT_TRUE(list_.TakeChangedRows().empty());
    Script("KvdChl_GetState", 2, {.result = 9});
    Tick();
    EXPECT_EQ(list_.TakeChangedRows(), std::vector<int>{2});
    EXPECT_EQ(Cell(2, L::kState), "呼出中");
}

TEST_F(PollFixture, OriginalNumberStaysWhenNoneIsPresent)
{
    Script("KvdChl_GetRxOriginalNumLen", 0, {.result = 4});
    Script("KvdChl_GetRxOriginalNumber", 0, {.result = 4, .text = "6789"});
    Tick();
    EXPECT_EQ(Cell(0, L::kOriginal), "6789");
    Script("KvdChl_GetRxOriginalNumLen", 0, {.result = 0});
    Tick();
    EXPECT_EQ(Cell(0, L::kOriginal), "6789");
}

TEST_F(PollFixture, ReleaseReasonWhileReleasedAndEmptiedAfter)
{
    State(0, 3);
    fake::script("KvdChl_DisconnectReasonGet", 0)
        .then({.result = 12})
        .then({.result = 12})
        .then({.result = 13});
    Script("KvdChl_GetCallFailReason", 0, {.result = 3});
    Tick();
    EXPECT_EQ(Cell(0, L::kReason), "呼入：通话时主叫先挂机");
    list_.TakeChangedRows();
    Tick(); // the same reason: the cell is left
    EXPECT_TRUE(list_.TakeChangedRows().empty());
    Tick();
    EXPECT_EQ(Cell(0, L::kReason), "拨号失败：等候应答超时");
    State(0, 0);
    Tick();
    EXPECT_EQ(Cell(0, L::kReason), "");
}

TEST_F(PollFixture, TypeColumnFromTypeAndDirection)
{
    const struct
    {
        int type, dir_result, dir;
        const char* text;
    } cases[] = {
        {0, 1, 0, "ISDNi"},   {0, 1, 2, "ISDNio"}, {0, 0, 3, "ISDNSpy"}, {1, 1, 1, "ISDNNeto"},
        {1, 0, 0, "ISDNNet"}, {2, 1, 5, "SS1io"},  {2, 0, 3, "SS1Spy"},  {3, 1, 7, "TUP-x"},
        {3, 0, 3, "KvrSpy"},  {3, 0, 1, "SS7"},    {3, -1, 0, "TUPi"},   {4, 0, 0, "ISUPio"},
        {21, 0, 0, "EM"},     {-1, 0, 0, "-1"},    {10, 0, 0, "-1"},     {8, 0, 0, "REC"},
    };
    for (const auto& c : cases)
    {
        Start(2);
        Script("KvdChl_GetType", 1, {.result = c.type});
        Script("KvdChl_GetCallDir", 1, {.result = c.dir_result, .values = {c.dir}});
        poll_.InitChannelList();
        EXPECT_EQ(Cell(1, L::kType), c.text) << c.type << " " << c.dir_result << " " << c.dir;
    }
}

TEST_F(PollFixture, PollSwitchedOffCallsNothing)
{
    g_bPolling = 0;
    fake::clear_calls();
    Ticks(3);
    EXPECT_TRUE(fake::calls().empty());
}

TEST_F(PollFixture, ChannelCountIsKeptWithinTheTables)
{
    fake::script("KvdSys_GetMaxCh").then({.result = 6000}).then({.result = -1});
    EXPECT_EQ(ReadMaxCh(), 5000);
    EXPECT_EQ(ReadMaxCh(), 0);
}

TEST_F(PollFixture, MoreChannelsThanRowsPollOnlyTheRows)
{
    g_nMaxCh = 6; // a later enable reported more channels than the list has rows
    fake::clear_calls();
    Tick();
    EXPECT_EQ(fake::calls("KvdChl_GetState").size(), 4u);
}

TEST(Texts, CodesAsTheListShowsThem)
{
    const struct
    {
        std::string (*text)(int);
        int code;
        const char* expected;
    } cases[] = {
        {StateText, 0, "空闲"},
        {StateText, 1, "不可用"},
        {StateText, 3, "挂起"},
        {StateText, 4, "等待释放"},
        {StateText, 5, "等待释放"},
        {StateText, 6, "对端闭塞"},
        {StateText, 7, "本地闭塞"},
        {StateText, 8, "摘机"},
        {StateText, 11, "回铃"},
        {StateText, 12, "呼入中"},
        {StateText, 13, "振铃"},
        {StateText, 14, "等待状态"},
        {StateText, 16, "等待设置ACM"},
        {StateText, 17, "断线"},
        {ToneText, -1, "-1"},
        {ToneText, 0, "?"},
        {ToneText, 1, "DlTn"},
        {ToneText, 3, "EcTn"},
        {ToneText, 4, "Voc"},
        {ToneText, 5, "EcNoVoc"},
        {ToneText, 6, "NoVoc"},
        {PlayResultText, -1, "-1"},
        {PlayResultText, 0, "Playing"},
        {PlayResultText, 1, "NmlEnd"},
        {PlayResultText, 2, "DtmfEnd"},
        {PlayResultText, 3, "BIEnd"},
        {PlayResultText, 5, "APP_STOPPLAY"},
        {PlayResultText, 6, "APP_PAUSED"},
        {PlayResultText, 7, "LINKFORM_END"},
        {PlayResultText, 8, "NET_DISCONNECT"},
        {CallOutProcText, -1, "-1"},
        {CallOutProcText, 0, "空闲"},
        {CallOutProcText, 1, "拨号..."},
        {CallOutProcText, 2, "回铃..."},
        {CallOutProcText, 3, "NoDlTn"},
        {CallOutProcText, 4, "忙音"},
        {CallOutProcText, 6, "无人接听"},
        {CallOutProcText, 7, "接续失败"},
        {CallOutProcText, 8, "空号"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(c.code), c.expected) << c.code;
}

TEST(Texts, ReleaseReasons)
{
    const struct
    {
        int reason, fail;
        const char* text;
    } cases[] = {
        {-1, 0, "-1"},
        {10, 0, "等待APP设置ACM"},
        {11, 0, "SS1IN收到KB5"},
        {13, 1, ""},
        {13, 2, "拨号失败：取消"},
        {13, 8, "拨号失败：等候被叫摘机超时"},
        {13, 4, "拨号失败: ???"},
        {14, 0, "通话时信令不可用"},
        {15, 0, "电路复原"},
        {20, 0, "呼出：被叫先挂机"},
        {21, 0, "No1: 无人接听"},
        {22, 0, "No1: 没有应答信号"},
        {23, 0, "No1: 检测到被叫拆线"},
        {24, 0, "No1: 收到后向A5"},
        {25, 0, "No1: 收到后向KB5"},
        {26, 0, "No1: 收到后向KB2"},
        {27, 0, "No1: 收到后向KB3"},
        {28, 0, "No1: 收到后向A4"},
        {29, 0, "No1: 收到后向KB4"},
        {30, 0, "No1: 等待后向A超时"},
        {31, 0, "No1: 等待后向A停发超时"},
        {32, 0, "No1: 等待KB超时"},
        {33, 0, "No1: 等待KB停发超时"},
        {34, 0, "No1: 发主叫等待A1超时"},
        {35, 0, "No1: 发主叫等待A1停发超时"},
        {36, 0, "No1: 发主叫收到未定义后向A"},
        {37, 0, "No1: 收到未定义后向A"},
        {38, 0, "No1: 收到未定义KB"},
        {41, 0, "ISDN:呼叫正常结束,对方先挂机"},
        {42, 0, "ISDN:等待释放"},
        {43, 0, "ISDN:正在拆线"},
        {44, 0, "ISDN:正在释放"},
        {45, 0, "ISDN:未分配的号码"},
        {46, 0, "ISDN:网络忙"},
        {47, 0, "ISDN:指定的电路不可用"},
        {52, 0, "ISDN:无应答"},
        {53, 0, "ISDN:呼叫拒绝"},
        {39, 0, "39"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReleaseReasonText(c.reason, c.fail), c.text) << c.reason << "/" << c.fail;
}
