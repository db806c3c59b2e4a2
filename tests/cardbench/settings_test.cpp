// The settings page's logic: a channel's DTMF timing and tone parameters
// shown and set, the parameter list and the page's own channel choice.
#include "cardbench/settings.h"

#include "page_fixture.h"

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class Settings : public PageTest
{
  protected:
    SettingsCore core_{hooks_};
};

} // namespace

TEST_F(Settings, ShowsTheLibrarysValuesOfTheChannel)
{
    fake::script("KvdVox_GetSendDtmfPara", 4).then({.result = 0, .values = {100, 50}});
    fake::script("KvdVox_GetSendTonePara", 4).then({.result = 0, .values = {450, -10, 0, 0}});
    const auto s = core_.ShowChannelParams(4);
    EXPECT_EQ(s.on, "100");
    EXPECT_EQ(s.off, "50");
    EXPECT_EQ((std::vector<std::string>{s.f1, s.v1, s.f2, s.v2}),
              (std::vector<std::string>{"450", "-10", "0", "0"}));
    EXPECT_EQ(page_calls(),
              (std::vector<std::string>{"KvdVox_GetSendDtmfPara(4)", "KvdVox_GetSendTonePara(4)"}));

    fake::script("KvdVox_GetSendDtmfPara").then({.values = {0x10064, -1}});
    EXPECT_EQ(core_.ShowChannelParams(5).on, "100") << "the low 16 bits";
    fake::script("KvdVox_GetSendDtmfPara").then({.result = -1});
    fake::script("KvdVox_GetSendTonePara").then({.result = -1});
    const auto failed = core_.ShowChannelParams(5);
    EXPECT_EQ((std::vector<std::string>{failed.on, failed.off, failed.f1, failed.v1, failed.f2, failed.v2}),
              (std::vector<std::string>{"-1", "-1", "", "", "", ""}));
}

TEST_F(Settings, SetCallsPassTheEditsInOrder)
{
    EXPECT_TRUE(core_.SetSendDtmfPara(3, "100", "50"));
    core_.SetSendTonePara(3, "450", "-10", "0", "0");
    EXPECT_TRUE(core_.SetMinVocEnergy(3, "12"));
    fake::script("KvdVox_SetMinVocEnergy").then({.result = -1, .error = "range"});
    EXPECT_FALSE(core_.SetMinVocEnergy(3, "x"));
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdVox_SetSendDtmfPara(3, 100, 50)",
                                "KvdVox_SetSendTonePara(3, 450, -10, 0, 0)",
                                "KvdVox_SetMinVocEnergy(3, 12)",
                                "KvdVox_SetMinVocEnergy(3, 0)",
                            }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"range"});
}

TEST_F(Settings, ChannelComboTextIsChecked)
{
    const std::pair<const char*, int> cases[] = {{"0", 0},   {"29", 29},  {" 7", 7}, {"30", -1},
                                                 {"-1", -1}, {"abc", -1}, {"", -1}};
    for (const auto& [typed, ch] : cases)
    {
        hooks_.boxes.clear();
        const auto got = core_.Channel(typed);
        EXPECT_EQ(got.value_or(-1), ch) << typed;
        EXPECT_EQ(box_texts(), ch < 0 ? std::vector<std::string>{kBadChannel} : std::vector<std::string>{});
    }
}

TEST_F(Settings, ParameterListHoldsPlaceholders)
{
    const auto rows = core_.UpdateParamList();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[29], (SettingsCore::Row{"29", "", "X", "X", "X", "X", "X", "X", "X", "X", ">= 0ms", "-1",
                                           "-1", "-1"}));
    EXPECT_TRUE(fake::calls().empty());
}
