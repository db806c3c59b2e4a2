// The board library's bus links and conferences over the driver and the
// default machine in this process, running live with the DSPs' firmware: a
// link sets the connections of the boards' switches (the CT-interface switch
// of board 0, the "812" of board 1) and carries what the other channel
// sends; conferences keep their members.
#include "boards_machine_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using sim::switches::bus_port;
using sim::switches::Endpoint;
using sim::switches::local_port;

class BusLinks : public BoardLibraryOnTheMachine
{
  protected:
    void SetUp() override
    {
        fabric = MakeFabric();
        BoardLibraryOnTheMachine::SetUp();
        machine.start_live();
        ASSERT_EQ(Enable(), 0);
    }
    void TearDown() override
    {
        KvdSys_DisableBoard();
        machine.stop_live();
        BoardLibraryOnTheMachine::TearDown();
        fabric.reset();
    }
    // The source of an output of the switch of the board in slot, under the
    // bus's lock.
    std::optional<Endpoint> SourceOf(unsigned slot, Endpoint output)
    {
        auto lock = machine.bus().lock();
        return boards.at(slot)->switch_map()->source_of(output);
    }
    // Waits until the condition holds; generous, for a loaded machine.
    static bool Eventually(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Records on channel recorder while channel player plays 1600 bytes of
    // A-law that are neither idle (0xFF) nor silence (0xD5); true when the
    // record holds a stretch from the middle of the play, whole and in
    // order.
    bool Hears(int recorder, int player)
    {
        static uint8_t voice[1600];
        for (size_t i = 0; i < sizeof voice; ++i)
            voice[i] = uint8_t(0x10 + i % 0x60);
        static uint8_t heard[24000];
        if (KvdVox_StartMemRec(recorder, heard, 6, sizeof heard, 0) != 0 ||
            KvdVox_MemPlayStart(player, 6, voice, sizeof voice, 0, -1) != 0)
            return false;
        if (!Eventually([&] { return KvdVox_GetMemRecOffset(recorder, 1) >= int(sizeof heard); }))
            return false;
        return std::search(heard, heard + sizeof heard, voice + 400, voice + 1200) != heard + sizeof heard;
    }
    std::unique_ptr<sim::tdm::Fabric> fabric;
};

// A listen puts the other channel on its own bus timeslot and gives the
// listener's position that timeslot; stopping it clears both. Channel 0 is
// span 0, timeslot 1 of board 0 (CT interface: port 4), channel 31 span 1,
// timeslot 2 (port 9); channel 120 is span 0, timeslot 1 of board 1 ("812":
// local timeslot 1), channel 151 span 1, timeslot 2 (local timeslot 130).
TEST_F(BusLinks, ListenSetsBothSwitchesConnections)
{
    struct Row
    {
        int listener, talker;
        unsigned listenerSlot, talkerSlot; // machine slots of their boards
        uint32_t listenerPos, talkerPos;
    };
    const Row rows[] = {
        {0, 31, 0, 0, 4, 9},      // on the CT-interface board
        {120, 151, 1, 1, 1, 130}, // on the "812" board
        {0, 151, 0, 1, 4, 130},   // across the boards, over the CT bus
        {151, 15, 1, 0, 130, 68}, // channel 15: span 0, timeslot 17 (slot 1 + 4 x 17 - 1)
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.listener) + " listens to " + std::to_string(r.talker));
        ASSERT_EQ(KvdLnk_LinkFromCh(r.listener, r.talker, 0), 0);
        const uint32_t bus = uint32_t(r.talker);
        EXPECT_TRUE(Eventually(
            [&]
            {
                return SourceOf(r.listenerSlot, local_port(r.listenerPos)) == bus_port(bus) &&
                       SourceOf(r.talkerSlot, bus_port(bus)) == local_port(r.talkerPos);
            }));
        const KVD_BUS_INFO* info = nullptr;
        ASSERT_EQ(KvdLnk_GetChBusInfo(r.talker, &info), 0);
        EXPECT_EQ(info->nToBus, r.talker);
        ASSERT_EQ(info->nListeners, 1);
        EXPECT_EQ(info->pListeners[0], r.listener);
        ASSERT_EQ(KvdLnk_GetChBusInfo(r.listener, &info), 0);
        EXPECT_EQ(info->nListenFrom, r.talker);
        EXPECT_EQ(info->nToBus, -1);

        ASSERT_EQ(KvdLnk_StopLinkFromCh(r.listener, r.talker), 0);
        EXPECT_TRUE(Eventually(
            [&] {
                return !SourceOf(r.talkerSlot, bus_port(bus)) &&
                       !SourceOf(r.listenerSlot, local_port(r.listenerPos));
            }));
        ASSERT_EQ(KvdLnk_GetChBusInfo(r.talker, &info), 0);
        EXPECT_EQ(info->nToBus, -1);
        EXPECT_EQ(info->nListeners, 0);
    }
}

// A channel listening to another on the "812" board hears what the other
// sends: channel 120, listening to channel 151, records what channel 151
// plays; stopped, the link leaves channel 120 to its span again, whose
// cable brings it what channel 180 (span 2, timeslot 1) plays.
TEST_F(BusLinks, ListenerRecordsWhatTheOtherPlays)
{
    ASSERT_EQ(KvdLnk_LinkFromCh(120, 151, 0), 0);
    ASSERT_TRUE(Eventually([&] { return SourceOf(1, local_port(1)) == bus_port(151); }));
    EXPECT_TRUE(Hears(120, 151));
    ASSERT_EQ(KvdLnk_StopLinkFromCh(120, 151), 0);
    EXPECT_TRUE(Eventually([&] { return !SourceOf(1, local_port(1)) && !SourceOf(1, bus_port(151)); }));
    EXPECT_TRUE(Hears(120, 180));
}

// Across the boards over the CT bus: channel 0 of the CT-interface board
// listens to channel 151 of the "812" board, so that its line sends what
// channel 151 plays; a cable from that line (span 0 of board 0) to span 1
// brings it to channel 30, which records it.
TEST_F(BusLinks, OtherBoardsLineCarriesWhatTheChannelPlays)
{
    {
        auto lock = machine.bus().lock();
        fabric->join_cable(*boards.at(0), 0, *boards.at(0), 1);
    }
    ASSERT_EQ(KvdLnk_LinkFromCh(0, 151, 0), 0);
    ASSERT_TRUE(Eventually(
        [&] {
            return SourceOf(0, local_port(4)) == bus_port(151) &&
                   SourceOf(1, bus_port(151)) == local_port(130);
        }));
    EXPECT_TRUE(Hears(30, 151));
}

// Both ways, a CT-bus timeslot of the caller's, and every link of a channel
// ended at once.
TEST_F(BusLinks, InterLinkCtBusAndStopAll)
{
    ASSERT_EQ(KvdLnk_InterLinkSet(0, -3, 31, 2), 0);
    const KVD_BUS_INFO* info = nullptr;
    ASSERT_EQ(KvdLnk_GetChBusInfo(0, &info), 0);
    EXPECT_EQ(info->nListenFrom, 31);
    EXPECT_EQ(info->nVolume, 2);
    EXPECT_EQ(info->nToBus, 0);
    ASSERT_EQ(KvdLnk_GetChBusInfo(31, &info), 0);
    EXPECT_EQ(info->nListenFrom, 0);
    EXPECT_EQ(info->nVolume, -3);
    EXPECT_TRUE(Eventually([&] { return SourceOf(0, local_port(9)) == bus_port(0); }));
    EXPECT_EQ(SourceOf(0, local_port(4)), bus_port(31));

    // Channel 120 sent to CT-bus timeslot 2000; channel 31 listens to it in
    // place of channel 0.
    ASSERT_EQ(KvdLnk_LinkToCTBus(120, 2000), 0);
    ASSERT_EQ(KvdLnk_LinkFromCTBus(2000, 31, 0), 0);
    EXPECT_TRUE(Eventually(
        [&] {
            return SourceOf(0, local_port(9)) == bus_port(2000) &&
                   SourceOf(1, bus_port(2000)) == local_port(1);
        }));
    ASSERT_EQ(KvdLnk_GetChBusInfo(0, &info), 0);
    EXPECT_EQ(info->nToBus, -1);              // nobody listens to channel 0 any more
    EXPECT_EQ(KvdLnk_InterLinkClr(0, 31), 0); // channel 0 still listened to 31

    ASSERT_EQ(KvdLnk_StopChBusLink(120), 0);
    ASSERT_EQ(KvdLnk_StopChBusLink(31), 0);
    EXPECT_TRUE(Eventually([&] { return !SourceOf(1, bus_port(2000)); }));
    EXPECT_TRUE(Eventually([&] { return !SourceOf(0, local_port(9)); }));
    ASSERT_EQ(KvdLnk_GetChBusInfo(120, &info), 0);
    EXPECT_EQ(info->nToBus, -1);
}

// Links the library refuses, each with its text; a channel on the analog
// board has no bus record.
TEST_F(BusLinks, RefusedLinksFailWithAText)
{
    const int list[] = {5, 6};
    struct Row
    {
        std::function<int()> call;
        const char* text;
    };
    const Row rows[] = {
        {[] { return KvdLnk_LinkFromCh(3, 3, 0); }, "channel 3 cannot listen to itself"},
        {[] { return KvdLnk_LinkFromCh(3, 4, 7); }, "volume 7 is not a step of -6 to +6"},
        {[] { return KvdLnk_LinkFromCh(240, 4, 0); },
         "channel 240 is on a board (code 293) without a bus switch"},
        {[] { return KvdLnk_StopLinkFromCh(3, 4); }, "channel 3 does not listen to channel 4"},
        {[] { return KvdLnk_InterLinkClr(3, 4); }, "channels 3 and 4 are not linked"},
        {[&] { return KvdLnk_LinkFromChList(3, 0, list, 2); },
         "channel 3 listens to one channel at a time: the boards mix no bus timeslots for it"},
        {[] { return KvdLnk_LinkToCTBus(3, 1503); }, "CT-bus timeslot 1503 is not one of 1504 to 4095"},
        {[] { return KvdLnk_LinkFromCTBus(4096, 3, 0); }, "CT-bus timeslot 4096 is not one of 1504 to 4095"},
        {[] { return KvdLnk_StopLinkToCTBus(3, 1504); }, "channel 3 is not sent to CT-bus timeslot 1504"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.call(), -1) << r.text;
        char text[KVD_LASTERR_SIZE];
        ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
        EXPECT_STREQ(text, r.text);
    }
    const KVD_BUS_INFO* info = nullptr;
    EXPECT_EQ(KvdLnk_GetChBusInfo(240, &info), -2);
    EXPECT_EQ(KvdLnk_GetChBusInfo(752, &info), -1);
    // A list of one channel is a listen.
    ASSERT_EQ(KvdLnk_LinkFromChList(3, 0, list, 1), 0);
    ASSERT_EQ(KvdLnk_GetChBusInfo(3, &info), 0);
    EXPECT_EQ(info->nListenFrom, 5);
    EXPECT_EQ(KvdLnk_StopLinkFromChList(3, list, 2), 0);
    EXPECT_EQ(KvdLnk_StopLinkFromChList(3, list, 2), -1);
}

// Conferences: identifiers, members with their modes, leaving, and the
// deletion of an empty conference that asked for it.
TEST_F(BusLinks, ConferencesKeepTheirMembers)
{
    const int a = KvdLnk_EstablishConf(3, 2, 1, 5, 1);
    const int b = KvdLnk_EstablishConf(10, 10, 10, 5, 0);
    ASSERT_GE(a, 1);
    ASSERT_GE(b, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(KvdLnk_GetTotalConfInSys(), 2);
    int32_t ids[KVD_MAX_CONF];
    ASSERT_EQ(KvdLnk_GetConfIdInSys(ids), 2);
    EXPECT_EQ(ids[0], a);
    EXPECT_EQ(ids[1], b);

    EXPECT_EQ(KvdLnk_AddToConf(a, 7, 1, 0, 0, 0, 0), 0);   // chairman
    EXPECT_EQ(KvdLnk_AddToConf(a, 8, 0, 0, 0, 0, 0), 0);   // normal
    EXPECT_EQ(KvdLnk_AddToConf(a, 9, 0, 0, 0, 0, 0), -1);  // a third speaker
    EXPECT_EQ(KvdLnk_AddToConf(a, 9, 2, 0, 0, 0, 0), 0);   // a listener
    EXPECT_EQ(KvdLnk_AddToConf(a, 10, 2, 0, 0, 0, 0), -1); // a fourth member
    EXPECT_EQ(KvdLnk_AddToConf(b, 8, 0, 0, 0, 0, 0), -1);  // still a member of a
    KVD_CONF_INFO info;
    ASSERT_EQ(KvdLnk_GetConfInfo(a, &info), 0);
    EXPECT_EQ(info.wMembers, 3);
    EXPECT_EQ(info.wSpeakers, 2);
    EXPECT_EQ(info.wSpeaking, 1);
    int32_t parties[KVD_MAX_CONF_PARTY];
    ASSERT_EQ(KvdLnk_GetConfPartyId(a, parties), 3);
    const struct
    {
        int ch;
        uint16_t mode;
        int speaking;
    } expected[] = {{7, 0, 1}, {8, 1, 0}, {9, 2, 0}};
    for (int k = 0; k < 3; ++k)
    {
        int ch = -1, speaking = -1, silence = -1;
        uint16_t mode = 99;
        ASSERT_EQ(KvdLnk_GetConfPartyInfo(a, parties[k], &ch, &mode, &speaking, &silence), 0) << k;
        EXPECT_EQ(ch, expected[k].ch);
        EXPECT_EQ(mode, expected[k].mode);
        EXPECT_EQ(speaking, expected[k].speaking);
    }

    // Channel 8 moves to b; the others leave a, which goes with its last.
    EXPECT_EQ(KvdLnk_AddToConf(b, 8, 0, 1, -6, 1, 2), 0);
    EXPECT_EQ(KvdLnk_LeaveConf(7), 0);
    EXPECT_EQ(KvdLnk_LeaveConf(7), -1);
    EXPECT_EQ(KvdLnk_GetTotalConfInSys(), 2);
    EXPECT_EQ(KvdLnk_LeaveConf(9), 0);
    EXPECT_EQ(KvdLnk_GetTotalConfInSys(), 1);
    EXPECT_EQ(KvdLnk_GetConfInfo(a, &info), -1);
    // b, asked to stay, stays empty; deleted, its member is free again.
    EXPECT_EQ(KvdLnk_LeaveConf(8), 0);
    EXPECT_EQ(KvdLnk_GetTotalConfInSys(), 1);
    ASSERT_EQ(KvdLnk_GetConfInfo(b, &info), 0);
    EXPECT_EQ(info.wMembers, 0);
    EXPECT_EQ(KvdLnk_AddToConf(b, 8, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(KvdLnk_DelConf(b), 0);
    EXPECT_EQ(KvdLnk_GetTotalConfInSys(), 0);
    EXPECT_EQ(KvdLnk_LeaveConf(8), -1);
    EXPECT_EQ(KvdLnk_DelConf(b), -1);
}

// The library holds 64 conferences at most.
TEST_F(BusLinks, SixtyFifthConferenceIsRefused)
{
    for (int i = 0; i < KVD_MAX_CONF; ++i)
        ASSERT_GE(KvdLnk_EstablishConf(12, 12, 10, 5, 1), 1) << i;
    EXPECT_EQ(KvdLnk_EstablishConf(12, 12, 10, 5, 1), -1);
    EXPECT_EQ(KvdLnk_EstablishConf(0, 0, 0, 0, 1), -1);
    uint16_t m = 0, s = 0, k = 0, q = 0;
    ASSERT_EQ(KvdLnk_GetConfCfgInfo(&m, &s, &k, &q), 0);
    EXPECT_EQ(m, 1200);
}

} // namespace
