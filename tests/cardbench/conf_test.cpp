// The conference page's logic: the list rows from the library's records,
// adding and removing members, and the release and random runs, which end
// also against a library that keeps failing.
#include "cardbench/conference.h"

#include "page_fixture.h"

#include <set>

using namespace cardbench;
namespace fake = kvkern::fake;
using fake::Reply;

namespace
{

class Conf : public PageTest
{
  protected:
    ConfCore core_{hooks_};
};

ConfCore::Row row(std::initializer_list<const char*> cells)
{
    ConfCore::Row r{};
    size_t i = 0;
    for (const char* c : cells)
        r[i++] = c;
    return r;
}

} // namespace

TEST_F(Conf, ListRowsPerConferenceAndMember)
{
    fake::script("KvdLnk_GetTotalConfInSys").always({.result = 2});
    fake::script("KvdLnk_GetConfIdInSys").always({.result = 2, .values = {7, 9}});
    fake::script("KvdLnk_GetConfInfo", 7).always({.values = {0, 4, 1}});
    fake::script("KvdLnk_GetConfInfo", 9).always({.values = {3, 2, 1}});
    fake::script("KvdLnk_GetConfPartyId", 9).always({.result = 3, .values = {100, 101, 102}});
    fake::script("KvdLnk_GetConfPartyInfo")
        .then({.values = {5, 0, 1, 20}})
        .then({.values = {6, 2, 0x10002, 0}})
        .then({.values = {8, 9, 0, 7}});
    const std::vector<ConfCore::Row> expected = {
        row({"1", "7", "0", "4", "1"}),
        row({"2", "9", "3", "2", "1", "100", "5", "SpeakerAlways", "1", "20"}),
        row({"", "", "", "", "", "101", "6", "Listener", "2", "0"}),
        row({"", "", "", "", "", "102", "8", "", "0", "7"}),
    };
    EXPECT_EQ(core_.UpdateConfList(), expected);
    EXPECT_EQ(texts("KvdLnk_GetConfPartyInfo"), (std::vector<std::string>{
                                                    "KvdLnk_GetConfPartyInfo(9, 100)",
                                                    "KvdLnk_GetConfPartyInfo(9, 101)",
                                                    "KvdLnk_GetConfPartyInfo(9, 102)",
                                                }));
}

TEST_F(Conf, CountsBeyondTheTablesAreCapped)
{
    // The library claims more conferences than it wrote identifiers, and
    // more members than it listed.
    fake::script("KvdLnk_GetTotalConfInSys").always({.result = 500});
    fake::script("KvdLnk_GetConfIdInSys").always({.result = 500, .values = {1}});
    fake::script("KvdLnk_GetConfInfo").always({.values = {1000, 0, 0}});
    fake::script("KvdLnk_GetConfPartyId").always({.result = 2, .values = {10, 11}});
    const auto rows = core_.UpdateConfList();
    EXPECT_EQ(rows.size(), 128u) << "64 conferences, two members each";
    EXPECT_EQ(fake::calls("KvdLnk_GetConfInfo").size(), 64u);
    fake::script("KvdLnk_GetConfPartyId").always({.result = 5000});
    EXPECT_EQ(core_.UpdateConfList().size(), 64u * 1000u);
    EXPECT_EQ(fake::calls("KvdLnk_GetConfPartyInfo").back().str(), "KvdLnk_GetConfPartyInfo(0, 0)");
}

TEST_F(Conf, AddAndRemoveSingleOrRange)
{
    ConfCore::Members m{.id = 3, .ch = 4, .attribute = 1, .priority = 2, .volume = -2, .mask_dtmf = 1};
    EXPECT_TRUE(core_.AddToConf(m));
    core_.LeaveConf(m);
    m.all = true;
    m.first = 5;
    m.last = 7;
    fake::script("KvdLnk_AddToConf").then({}).then({.result = -1});
    EXPECT_FALSE(core_.AddToConf(m));
    fake::script("KvdLnk_LeaveConf", 7).then({.result = -1});
    core_.LeaveConf(m);
    m.first = 8;
    m.last = 2;
    EXPECT_TRUE(core_.AddToConf(m)) << "an empty range still refreshes";
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdLnk_AddToConf(3, 4, 1, 1, -2, 0, 2)",
                                "KvdLnk_LeaveConf(4)",
                                "KvdLnk_AddToConf(3, 5, 1, 1, -2, 0, 2)",
                                "KvdLnk_AddToConf(3, 6, 1, 1, -2, 0, 2)",
                                "KvdLnk_LeaveConf(5)",
                                "KvdLnk_LeaveConf(6)",
                                "KvdLnk_LeaveConf(7)",
                            }));
    EXPECT_EQ(hooks_.boxes.size(), 2u);
}

TEST_F(Conf, ReleaseAllDeletesUntilNoneOrTheFirstFailure)
{
    fake::script("KvdLnk_GetTotalConfInSys").then({.result = 2}).then({.result = 1}).then({.result = 0});
    fake::script("KvdLnk_GetConfIdInSys")
        .then({.result = 2, .values = {4, 5}})
        .then({.result = 1, .values = {5}});
    core_.ReleaseAll();
    EXPECT_EQ(texts("KvdLnk_DelConf"), (std::vector<std::string>{"KvdLnk_DelConf(4)", "KvdLnk_DelConf(5)"}));
    EXPECT_TRUE(hooks_.boxes.empty());

    fake::reset({.enabled = true, .max_ch = 30});
    fake::script("KvdLnk_GetTotalConfInSys").always({.result = 1});
    fake::script("KvdLnk_GetConfIdInSys").always({.result = 1, .values = {4}});
    fake::script("KvdLnk_DelConf").always({.result = -1, .error = "in use"});
    core_.ReleaseAll();
    EXPECT_EQ(fake::calls("KvdLnk_DelConf").size(), 1u);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"in use"});

    // A library whose deletes succeed but whose count never falls.
    fake::script("KvdLnk_DelConf").clear();
    core_.ReleaseAll();
    EXPECT_EQ(fake::calls("KvdLnk_DelConf").size(), 1u + 64u);
}

TEST_F(Conf, RandomConferencesDrawEveryChannelAtMostOnce)
{
    struct Case
    {
        int max_ch, members;
        size_t conferences, adds;
    };
    const Case cases[] = {{30, 12, 2, 24}, {11, 12, 0, 0}, {24, 12, 2, 24}, {5, 1, 5, 5}};
    for (const Case& c : cases)
    {
        fake::reset({.enabled = true, .max_ch = c.max_ch});
        g_nMaxCh = c.max_ch;
        unsigned seed = 1;
        auto rand = [&seed] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) & 0x7fff; };
        EXPECT_TRUE(core_.RandomConfs({.members = c.members}, 0, rand)) << c.max_ch;
        EXPECT_EQ(fake::calls("KvdLnk_EstablishConf").size(), c.conferences) << c.max_ch;
        std::set<int64_t> channels;
        for (const auto& call : fake::calls("KvdLnk_AddToConf"))
            channels.insert(call.num(1));
        EXPECT_EQ(fake::calls("KvdLnk_AddToConf").size(), c.adds);
        EXPECT_EQ(channels.size(), c.adds) << "no channel drawn twice";
    }
    EXPECT_EQ(texts("KvdLnk_EstablishConf")[0], "KvdLnk_EstablishConf(480, 480, 10, 5, 1)");
}

TEST_F(Conf, RandomConferencesEndAgainstAFailingLibrary)
{
    unsigned n = 0;
    auto rand = [&n] { return static_cast<int>(n++ * 7919u % 32768u); };
    fake::script("KvdLnk_AddToConf").always({.result = -1});
    EXPECT_TRUE(core_.RandomConfs({.members = 12}, 0, rand));
    EXPECT_EQ(fake::calls("KvdLnk_AddToConf").size(), 30u) << "every channel tried once, then the run ends";
    for (const auto& call : fake::calls("KvdLnk_AddToConf"))
    {
        // Normal, DTMF masked, volume 0, the previous group kept.
        const std::vector<int64_t> rest = {call.num(2), call.num(3), call.num(4), call.num(5), call.num(6)};
        EXPECT_EQ(rest, (std::vector<int64_t>{0, 1, 0, 0, 0}));
    }

    fake::script("KvdLnk_EstablishConf").always({.result = -1, .error = "full"});
    EXPECT_FALSE(core_.RandomConfs({.members = 12}, 0, rand)) << "a failed establish ends without refresh";
    EXPECT_EQ(box_texts(), std::vector<std::string>{"full"});
    EXPECT_FALSE(core_.RandomConfs({.members = 12, .max_silence = 0}, 0, rand));
    EXPECT_EQ(fake::calls("KvdLnk_EstablishConf").size(), 3u);
}
