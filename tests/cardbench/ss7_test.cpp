// The SS7 page's logic: MSU text to bytes, the send batches with their SLTM
// pattern byte, the timed send, and the MTP2 and HDLC results.
#include "cardbench/ss7.h"

#include "page_fixture.h"

#include <cstring>

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

const char kDefault[] = "8111010102020200111000";

class Ss7 : public PageTest
{
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        std::memset(g_abMsu, 0, sizeof g_abMsu);
        g_wMsuLen = 0;
        g_nMsuSendCount = 0;
    }
    Ss7Core core_;
};

} // namespace

TEST(Ss7ParseHex, TextToBytes)
{
    struct Case
    {
        std::string text;
        std::vector<uint8_t> bytes; // empty with ok false: refused
        bool ok;
    };
    const Case cases[] = {
        {kDefault, {0x81, 0x11, 0x01, 0x01, 0x02, 0x02, 0x02, 0x00, 0x11, 0x10, 0x00}, true},
        {"123", {0x12, 0x03}, true},
        {"aBfF", {0xab, 0xff}, true},
        {"", {}, true},
        {"8 1", {}, false},
        {"zz", {}, false},
        {"81 11", {}, false},
        {"8g", {}, false},
        {std::string(546, 'f') + "e",
         []
         {
             std::vector<uint8_t> v(273, 0xff);
             v.push_back(0x0e);
             return v;
         }(),
         true},
        {std::string(548, 'f'), {}, false},
    };
    for (const Case& c : cases)
    {
        uint8_t buffer[kMsuBufferSize];
        std::memset(buffer, 0x5a, sizeof buffer);
        const auto n = ParseHex(c.text, buffer);
        ASSERT_EQ(n.has_value(), c.ok) << c.text;
        if (c.ok)
        {
            ASSERT_EQ(*n, c.bytes.size()) << c.text;
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + *n), c.bytes) << c.text;
        }
        else
        {
            EXPECT_EQ(buffer[0], 0x5a) << "a refused text leaves the buffer: " << c.text;
        }
    }
}

TEST_F(Ss7, EachSuccessfulSendRaisesTheSltmPatternByte)
{
    fake::script("KvdSs7_SendMsu").then({}).then({}).then({.result = -1, .error = "link down"});
    EXPECT_EQ(core_.SendPressed(kDefault, "5"), "link down");
    EXPECT_EQ(texts("KvdSs7_SendMsu"), (std::vector<std::string>{
                                           "KvdSs7_SendMsu(11, [81 11 01 01 02 02 02 00 11 10 00])",
                                           "KvdSs7_SendMsu(11, [81 11 01 01 02 02 02 00 11 10 01])",
                                           "KvdSs7_SendMsu(11, [81 11 01 01 02 02 02 00 11 10 02])",
                                       }))
        << "the failed third send ends the batch and leaves byte 10";
    EXPECT_EQ(g_abMsu[10], 0x02);
}

TEST_F(Ss7, PatternByteWrapsAndOnlyAnSltmOfElevenBytesChanges)
{
    EXPECT_EQ(core_.SendPressed("81110101020202001110ff", "1"), std::nullopt);
    EXPECT_EQ(g_abMsu[10], 0x00);
    // Bytes 0 and 8 of an SLTM but only ten bytes: byte 10 is not the MSU's.
    g_abMsu[10] = 0x33;
    EXPECT_EQ(core_.SendPressed("81110101020202001110", "2"), std::nullopt);
    EXPECT_EQ(g_abMsu[10], 0x33);
    EXPECT_EQ(core_.SendPressed("8211010102020200111000", "2"), std::nullopt);
    EXPECT_EQ(g_abMsu[10], 0x00);
}

TEST_F(Ss7, RefusedInputSendsNothing)
{
    struct Case
    {
        std::string msu, count, shown;
    };
    const Case cases[] = {
        {"zz", "1", kMsuNotHex},
        {std::string(548, '0'), "1", kMsuTooLong},
        {kDefault, "10001", kMsuCountTooLarge},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(core_.SendPressed(c.msu, c.count), c.shown) << c.msu << " x " << c.count;
        EXPECT_EQ(core_.ToggleTimedSend(c.msu, c.count).error, c.shown);
        EXPECT_FALSE(core_.timed_send());
    }
    EXPECT_TRUE(fake::calls("KvdSs7_SendMsu").empty());
    EXPECT_EQ(core_.SendPressed(kDefault, "10000"), std::nullopt);
    EXPECT_EQ(fake::calls("KvdSs7_SendMsu").size(), 10000u);
}

TEST_F(Ss7, TimedSendKeepsGoingAfterAnError)
{
    EXPECT_EQ(core_.Tick(), std::nullopt);
    const auto on = core_.ToggleTimedSend(kDefault, "2");
    EXPECT_EQ(on.caption, "停止定时发送MSU");
    EXPECT_TRUE(fake::calls("KvdSs7_SendMsu").empty());
    fake::script("KvdSs7_SendMsu").then({.result = -1, .error = "busy"});
    EXPECT_EQ(core_.Tick(), "busy");
    EXPECT_EQ(core_.Tick(), std::nullopt);
    EXPECT_EQ(fake::calls("KvdSs7_SendMsu").size(), 3u);
    EXPECT_EQ(g_abMsu[10], 0x02);
    EXPECT_EQ(core_.ToggleTimedSend(kDefault, "2").caption, "启动定时发送MSU");
    EXPECT_EQ(core_.Tick(), std::nullopt);
    EXPECT_EQ(fake::calls("KvdSs7_SendMsu").size(), 3u);
}

TEST_F(Ss7, ReceivedMsuOfAnyLengthIsShownWhole)
{
    std::vector<uint8_t> msu(200);
    for (size_t i = 0; i < msu.size(); ++i)
        msu[i] = static_cast<uint8_t>(i);
    fake::script("KvdSs7_GetMsu").then({.result = 200, .bytes = msu});
    const std::string shown = core_.GetMsu();
    ASSERT_EQ(shown.size(), 600u);
    EXPECT_EQ(shown.substr(0, 9), " 00 01 02");
    EXPECT_EQ(shown.substr(591), " c5 c6 c7");
    EXPECT_EQ(core_.GetMsu(), "No Data");
}

TEST_F(Ss7, Mtp2AndHdlcResults)
{
    fake::script("KvdSs7_GetMtp2Msu")
        .then({.result = 3, .bytes = {0x83, 0x0a, 0xff}})
        .then({})
        .then({.result = -1, .error = "no link"});
    EXPECT_EQ(core_.GetMtp2Msu("4"), "收到消息:830aff");
    EXPECT_EQ(core_.GetMtp2Msu("4"), "没有消息！");
    EXPECT_EQ(core_.GetMtp2Msu("4"), "no link");
    for (const auto& c : fake::calls("KvdSs7_GetMtp2Msu"))
        EXPECT_EQ(c.str(), "KvdSs7_GetMtp2Msu(4, 1180)") << "the whole buffer is the room";

    const std::pair<int, const char*> states[] = {
        {0, "MTP2层状态为:未启动"},         {1, "MTP2层状态为:"},
        {2, "MTP2层状态为:初始定位"},       {3, "MTP2层状态为:定位准备好"},
        {4, "MTP2层状态为:定位未准备好"},   {5, "MTP2层状态为:开通"},
        {6, "MTP2层状态为:处理机故障"},     {7, "MTP2层状态为:"},
        {-1, "KvdSs7_GetMtp2State failed"},
    };
    for (const auto& [state, text] : states)
    {
        fake::script("KvdSs7_GetMtp2State").then({.result = state});
        EXPECT_EQ(core_.GetMtp2State("1"), text) << state;
    }

    fake::script("KvdSs7_GetMaxMtp2Link").then({.result = 16});
    EXPECT_EQ(core_.GetMaxMtp2Link(), "最大连接数为:16");

    EXPECT_EQ(core_.SendMtp2Msu("2", "8 1"), kMsuNotHex);
    EXPECT_EQ(core_.SendMtp2Msu("2", "0102"), std::nullopt);
    EXPECT_EQ(texts("KvdSs7_SendMtp2Msu"), std::vector<std::string>{"KvdSs7_SendMtp2Msu(2, [01 02], 2)"});

    fake::script("KvdHdlc_GetMsu").then({.result = 2, .bytes = {0x7e, 0x01}});
    EXPECT_EQ(core_.HdlcGetMsu(), "收到消息:7e 01 ");
    EXPECT_EQ(core_.HdlcGetMsu(), "没有消息！");

    core_.HdlcStartRcv();
    const auto starts = texts("KvdHdlc_StartRcv");
    ASSERT_EQ(starts.size(), 8u);
    EXPECT_EQ(starts[0], "KvdHdlc_StartRcv(0, 257, 0)");
    EXPECT_EQ(starts[7], "KvdHdlc_StartRcv(7, 257, 0)");
}
