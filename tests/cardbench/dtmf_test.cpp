// The DTMF page's logic: every channel's own digits and wait parameters,
// the buttons' calls on the current channel and the poll's texts.
#include "cardbench/dtmf.h"

#include "page_fixture.h"

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class Dtmf : public PageTest
{
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        core_.Init();
    }
    DtmfCore core_{hooks_};
};

} // namespace

TEST_F(Dtmf, EveryChannelKeepsItsOwnParameters)
{
    for (int ch : {0, 29})
    {
        const DTMF_CH_PARAM& d = core_.param(ch);
        EXPECT_STREQ(d.szEndChars, "#") << ch;
        EXPECT_EQ(d.nMaxLen, 3);
        EXPECT_EQ(d.nTimeout, 1000);
        EXPECT_EQ(d.nSens, 3);
        EXPECT_STREQ(d.szDigits, "13901234567");
    }
    core_.SetCurrentChannel(1);
    core_.DigitsChanged("555");
    core_.TimeoutChanged("2000");
    core_.EndCharsChanged("*#");
    core_.SetCurrentChannel(2);
    EXPECT_STREQ(core_.current_param().szDigits, "13901234567");
    core_.SendDtmf();
    core_.BeginWaitDtmf();
    core_.SetCurrentChannel(1);
    EXPECT_STREQ(core_.current_param().szDigits, "555");
    core_.SendDtmf();
    core_.BeginWaitDtmf();
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdVox_SendDtmf(2, \"13901234567\")",
                                "KvdVox_BeginWaitDtmf(2, \"#\", 3, 1000, 1)",
                                "KvdVox_SendDtmf(1, \"555\")",
                                "KvdVox_BeginWaitDtmf(1, \"*#\", 3, 2000, 1)",
                            }));
}

TEST_F(Dtmf, TextsAreCutToTheirFields)
{
    core_.DigitsChanged(std::string(120, '1'));
    core_.EndCharsChanged(std::string(30, '#'));
    EXPECT_EQ(std::string(core_.current_param().szDigits), std::string(98, '1'));
    EXPECT_EQ(std::string(core_.current_param().szEndChars), std::string(19, '#'));
}

TEST_F(Dtmf, WaitNumbersBeyondSixteenBitsAreRefused)
{
    struct Case
    {
        const char *max_len, *timeout;
        bool called;
    };
    const Case cases[] = {
        {"65535", "65535", true}, {"0", "0", true},      {"3", "70000", false},
        {"65536", "1000", false}, {"-1", "1000", false}, {"3", "-5", false},
    };
    for (const Case& c : cases)
    {
        fake::clear_calls();
        hooks_.boxes.clear();
        core_.MaxLenChanged(c.max_len);
        core_.TimeoutChanged(c.timeout);
        core_.BeginWaitDtmf();
        EXPECT_EQ(fake::calls("KvdVox_BeginWaitDtmf").size(), c.called ? 1u : 0u)
            << c.max_len << "/" << c.timeout;
        EXPECT_EQ(box_texts(),
                  c.called ? std::vector<std::string>{} : std::vector<std::string>{kWaitOutOfRange});
    }
}

TEST_F(Dtmf, ButtonsCallTheLibraryOnTheCurrentChannel)
{
    core_.SetCurrentChannel(4);
    fake::script("KvdVox_GetFirstDtmfCode").then({.result = 1, .text = "5"}).then({}).then({.result = -1});
    EXPECT_EQ(core_.GetFirstDtmfCode(true), "5");
    EXPECT_EQ(core_.GetFirstDtmfCode(false), "");
    EXPECT_EQ(core_.GetFirstDtmfCode(false), "");
    fake::script("KvdVox_GetLastDtmfCode").then({.result = 1, .text = "#"});
    EXPECT_EQ(core_.GetLastDtmfCode(), "#");
    fake::script("KvdVox_GetRcvDtmfLen").then({.result = 2});
    EXPECT_EQ(core_.GetRcvDtmfLen(), "2");
    core_.SetRcvDTMFSens("5");
    fake::script("KvdVox_GetRcvDTMFSens").then({.result = -1, .error = "sens", .error_code = 7});
    EXPECT_EQ(core_.GetRcvDTMFSens(), "-1");
    core_.SetRcvDtmfFlag(true);
    core_.StopSendDtmf();
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdVox_GetFirstDtmfCode(4, 1)",
                                "KvdVox_GetFirstDtmfCode(4, 0)",
                                "KvdVox_GetFirstDtmfCode(4, 0)",
                                "KvdVox_GetLastDtmfCode(4)",
                                "KvdVox_GetRcvDtmfLen(4)",
                                "KvdVox_SetRcvDTMFSens(4, 5)",
                                "KvdVox_GetRcvDTMFSens(4)",
                                "KvdVox_SetRcvDtmfFlag(4, 1)",
                                "KvdVox_StopSendDtmf(4)",
                            }));
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"KvdVox_GetFirstDtmfCode failed ErrorCode=6", "sens ErrorCode=7"}));
    EXPECT_EQ(core_.current_param().nSens, 5);
}

TEST_F(Dtmf, ClearingTheBufferRefreshesItsDisplays)
{
    fake::clear_calls();
    DtmfCore::Buffer shown{"3", "1", "9"};
    EXPECT_TRUE(core_.ClrRcvDtmfBuf(true, &shown));
    EXPECT_EQ(shown.length, "0");
    EXPECT_EQ(shown.first, "");
    EXPECT_EQ(shown.last, "");
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdVox_ClrRcvDtmfBuf(0)",
                                "KvdVox_GetRcvDtmfLen(0)",
                                "KvdVox_GetFirstDtmfCode(0, 1)",
                                "KvdVox_GetLastDtmfCode(0)",
                            }));
    fake::script("KvdVox_ClrRcvDtmfBuf").then({.result = -1});
    EXPECT_FALSE(core_.ClrRcvDtmfBuf(false, &shown));
    EXPECT_EQ(hooks_.boxes.size(), 1u);
}

TEST_F(Dtmf, PollShowsSendProgressAndWaitState)
{
    using kvkern::fake::Reply;
    const std::pair<Reply, const char*> cases[] = {
        {{.result = -1}, "-1"},
        {{.result = 1, .text = "12"}, "超时"},
        {{.result = 2, .text = "123#"}, "123#"},
        {{.result = 0}, ""},
    };
    core_.SetCurrentChannel(3);
    for (const auto& [reply, shown] : cases)
    {
        fake::script("KvdVox_QueryWaitDtmf").then(reply);
        fake::script("KvdVox_QuerySendDtmfProc").then({.result = 4});
        const auto p = core_.OnTimer();
        EXPECT_EQ(p.wait, shown);
        EXPECT_EQ(p.send, "4");
    }
    EXPECT_EQ(texts("KvdVox_QuerySendDtmfProc").front(), "KvdVox_QuerySendDtmfProc(3, 1)");
}
