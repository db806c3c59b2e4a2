// The bus-link and mixer commands through the command ring: which switch a
// board's command reaches and what it connects there, the refusals of
// timeslots and ports outside a switch and of boards without one, the
// mixer word, and the play interlock with the states a test sets.
#include "ch_fixture.h"
#include "ring_fixture.h"

#include "hw/CtInterface.h"
#include "hw/Switch812.h"
#include "kvring.h"
#include "services/BusLinkCmds.h"
#include "services/DllCmdTable.h"

#include <gtest/gtest.h>

namespace
{

namespace sw = sim::switches;
using sw::bus;
using sw::bus_port;
using sw::local;
using sw::local_port;

class BusCmd : public ch_test::ChFixture
{
  protected:
    void Board(uint16_t code, unsigned channels = 2)
    {
        ChFixture::Boot(code, channels);
        Init812Regs(pB);
        InitCTInterfaceRegs(pB);
        ring = std::make_unique<ringtest::TestRing>(4096);
        pB->pQ_DllToSys = ring->ctl();
        Trace();
        kernel::clear_debug_log();
    }
    void TearDown() override
    {
        if (pB != nullptr)
            pB->pQ_DllToSys = nullptr;
        ChFixture::TearDown();
    }

    // A library-side command of words.
    void Send(uint8_t code, uint16_t para, const std::vector<uint16_t>& words)
    {
        std::vector<uint8_t> payload;
        for (uint16_t w : words)
        {
            payload.push_back(uint8_t(w));
            payload.push_back(uint8_t(w >> 8));
        }
        SendBytes(code, para, payload);
    }
    void SendBytes(uint8_t code, uint16_t para, const std::vector<uint8_t>& payload)
    {
        const auto it = ringtest::Item(code, para, payload);
        ASSERT_EQ(KVRING_OK, KvRing_AppendMsg(ring->header(), ring->size(), uint32_t(it.size()), it.data()));
    }
    // One pass of the board's command pump.
    void Pump()
    {
        DLLCMD_PUMP pump{pB, pB->pQ_DllToSys, pB->wMaxBCh, pB->ucMaxPcm, DLLCMD_TABLE};
        DllCmd_Pump(&pump);
        EXPECT_EQ(ring->r(), ring->w()) << "every command is consumed";
    }
    std::vector<std::string> Texts()
    {
        auto t = kernel::debug_log();
        kernel::clear_debug_log();
        return t;
    }
    // The texts but the mixer writes' own.
    std::vector<std::string> LinkTexts()
    {
        std::vector<std::string> out;
        for (const std::string& t : Texts())
            if (t.rfind("io_SetMixer:", 0) != 0 && t.rfind("[MIX] io_SetMixer:", 0) != 0)
                out.push_back(t);
        return out;
    }
    // The mixer word of channel n at mixer index i.
    uint16_t Mixer(unsigned n, unsigned i) { return DspAtSel(Ch(n)->ucDspSel).word(Ch(n)->wMixerAddr + i); }

    std::unique_ptr<ringtest::TestRing> ring;
};

// ---------------------------------------------------------------------------
// The plain link commands.

TEST_F(BusCmd, The812TakesTheBusLinksOfABoardWithoutACtInterface)
{
    Board(273);
    ASSERT_EQ(pB->bCTInterface.bPresent, 0);
    auto& chip = *board->switch812;
    Send(E_DLLCMD_LinkToBus, 0, {5, 130});
    Send(E_DLLCMD_LinkFromBus, 0, {4095, 77});
    Pump();
    EXPECT_EQ(chip.connections(), (std::vector<sw::Connection>{{local_port(77), bus_port(4095)},
                                                               {bus_port(5), local_port(130)}}));
    EXPECT_EQ(chip.to_bus_word(5), (sw::Switch812::Word{0x02, 0x81, 0x00}));
    Send(E_DLLCMD_UnLinkToBus, 0, {5, 130});
    Send(E_DLLCMD_UnLinkFromBus, 0, {77});
    Pump();
    EXPECT_TRUE(chip.connections().empty());
    EXPECT_EQ(chip.from_bus_word(77), (sw::Switch812::Word{0x00, 0x00, 0x00}));
}

TEST_F(BusCmd, TheCtInterfaceTakesTheBusLinksByPort)
{
    Board(32);
    auto& chip = *board->ct_interface;
    Send(E_DLLCMD_LinkToBus, 0, {130, 1029});
    Send(E_DLLCMD_LinkFromBus, 0, {131, 1030});
    Pump();
    EXPECT_EQ(chip.connections(),
              (std::vector<sw::Connection>{{local(8, 6), bus(1, 3)}, {bus(8, 5), local(1, 2)}}));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"io_LinkToCTInterface form =130 to =1029 [1,2] [8,5] \n",
                                                 "io_LinkFromCTInterface [1,3] [8,6]\n"}));
    Send(E_DLLCMD_UnLinkToBus, 0, {77, 1029});
    Send(E_DLLCMD_UnLinkFromBus, 0, {1030});
    Pump();
    EXPECT_TRUE(chip.connections().empty());
}

TEST_F(BusCmd, ABoardWithBothSwitchesUsesOnlyTheCtInterface)
{
    Board(290);
    // An 812 at registers no chip of this board decodes: any access to it
    // would be reported at teardown.
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->b812Present = SW812_REGS{1, base + 0x700, base + 0x702, base + 0x704};
    Send(E_DLLCMD_LinkToBus, 0, {130, 1029});
    Pump();
    EXPECT_EQ(board->ct_interface->source_of(bus(8, 5)), local(1, 2));
}

struct NoLinkCase
{
    uint16_t code;
    std::vector<std::string> texts;
};

class BusCmdNoLink : public BusCmd, public ::testing::WithParamInterface<NoLinkCase>
{
};

TEST_P(BusCmdNoLink, ThePlainLinksTouchNoRegister)
{
    const NoLinkCase& c = GetParam();
    Board(c.code);
    for (uint8_t code :
         {E_DLLCMD_LinkToBus, E_DLLCMD_UnLinkToBus, E_DLLCMD_LinkFromBus, E_DLLCMD_UnLinkFromBus})
        Send(code, 0, {130, 1029});
    Pump();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(Texts(), c.texts);
}

std::vector<std::string> NoSwitchTexts(unsigned code)
{
    std::vector<std::string> out;
    for (unsigned cmd : {43, 44, 74, 75})
        out.push_back("bus link command " + std::to_string(cmd) + " on board " + std::to_string(code) +
                      ", which has no switch for it: nothing linked\n");
    return out;
}

INSTANTIATE_TEST_SUITE_P(Boards, BusCmdNoLink,
                         ::testing::Values(NoLinkCase{295, {}}, NoLinkCase{323, {}}, NoLinkCase{339, {}},
                                           NoLinkCase{352, {}}, NoLinkCase{325, {}}, NoLinkCase{384, {}},
                                           NoLinkCase{293, NoSwitchTexts(293)}));

TEST_F(BusCmd, TimeslotsAndPortsPastTheSwitchAreRefused)
{
    Board(273);
    Send(E_DLLCMD_LinkToBus, 0, {4096, 1});
    Send(E_DLLCMD_LinkFromBus, 0, {0, 0xD005}); // would reach control register 5
    Send(E_DLLCMD_UnLinkFromBus, 0, {0xFFFF});
    Pump();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(board->switch812->commits(), 0u);
}

TEST_F(BusCmd, PortsPastTheCtInterfaceAreRefused)
{
    Board(321);
    Send(E_DLLCMD_LinkToBus, 0, {4096, 5});
    Send(E_DLLCMD_LinkFromBus, 0, {5, 4096 + 5});
    Send(E_DLLCMD_UnLinkFromBus, 0, {8192});
    Pump();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "bus link command 43: port 4096 or 5 out of range (below 4096): nothing linked\n",
                           "bus link command 74: port 5 or 4101 out of range (below 4096): nothing linked\n",
                           "bus link command 75: port 8192 or 0 out of range (below 4096): nothing linked\n",
                       }));
}

// ---------------------------------------------------------------------------
// The mixing commands.

TEST_F(BusCmd, TheMixingLinkLinksThenSetsTheMixer)
{
    Board(273);
    Ch(1)->wDeferCtrlAddr = 0; // no interlock
    Send(E_DLLCMD_LinkFromBusMix, 1, {300, 77, 1, 0x1234, 3});
    Send(E_DLLCMD_LinkFromBusMix, 1, {301, 78, 0, 0x5678, 4}); // link flag 0: the mixer only
    Pump();
    EXPECT_EQ(board->switch812->connections(),
              (std::vector<sw::Connection>{{local_port(77), bus_port(300)}}));
    EXPECT_EQ(Mixer(1, 3), 0x1234);
    EXPECT_EQ(Mixer(1, 4), 0x5678);
    Send(E_DLLCMD_UnLinkFromBusMix, 1, {77, 1, 0x0042, 5});
    Send(E_DLLCMD_UnLinkFromBusMix, 1, {78, 0, 0x0043, 6});
    Pump();
    EXPECT_TRUE(board->switch812->connections().empty());
    EXPECT_EQ(Mixer(1, 5), 0x0042);
    EXPECT_EQ(Mixer(1, 6), 0x0043);
}

TEST_F(BusCmd, TheMixerCommandTakesItsIndexFromItemByteSeven)
{
    Board(273);
    Ch(0)->wDeferCtrlAddr = 0;
    SendBytes(E_DLLCMD_SetMixer, 0, {0x21, 0x43, 0x05, 0x7F});
    Pump();
    EXPECT_EQ(Mixer(0, 5), 0x4321);
}

TEST_F(BusCmd, AFaxOrAnalogPortChannelLinksButKeepsItsMixer)
{
    Board(273);
    Ch(0)->ucChType = 11;
    Ch(1)->ucChType = 16;
    Ch(0)->wDeferCtrlAddr = Ch(1)->wDeferCtrlAddr = 0;
    MarkAll();
    Send(E_DLLCMD_LinkFromBusMix, 0, {300, 77, 1, 0x1234, 3});
    Send(E_DLLCMD_UnLinkFromBusMix, 1, {77, 1, 0x1234, 3});
    Send(E_DLLCMD_SetMixer, 0, {0x1234, 3});
    Pump();
    EXPECT_TRUE(WrittenBySlot().empty()) << "no mixer word";
    EXPECT_EQ(board->switch812->from_bus_word(77), (sw::Switch812::Word{0x00, 0x00, 0x00}))
        << "linked, then released";
    EXPECT_EQ(board->switch812->commits(), 2u);
}

TEST_F(BusCmd, TheRecordersSetOnlyTheMixer)
{
    Board(400);
    Ch(0)->ucPlayState = 1;
    Ch(0)->ucMixPlayCfg = 1;
    int plays = 0;
    static int* s_plays;
    s_plays = &plays;
    pB->ops.PlayHandler = [](PCHANNEL, USHORT, UCHAR) { ++*s_plays; };
    Send(E_DLLCMD_LinkFromBusMix, 0, {300, 77, 1, 0x1234, 3});
    Send(E_DLLCMD_UnLinkFromBusMix, 0, {77, 1, 0x4321, 4});
    Pump();
    EXPECT_EQ(Mixer(0, 3), 0x1234);
    EXPECT_EQ(Mixer(0, 4), 0x4321);
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(Ch(0)->dwDeferCount, 0u);
}

TEST_F(BusCmd, TheMonitoringBoardsIgnoreTheMixingCommands)
{
    for (uint16_t code : {295, 306, 307})
    {
        SCOPED_TRACE(code);
        ASSERT_NE(BoardCodeRow(code)->ucSwitchFlags & SW_F_NO_MIX_CMD, 0);
    }
    Board(352);
    Send(E_DLLCMD_LinkFromBusMix, 0, {130, 1029, 1, 0x1234, 3});
    Send(E_DLLCMD_UnLinkFromBusMix, 0, {1029, 1, 0x1234, 3});
    Send(E_DLLCMD_SetMixer, 0, {0x1234, 3});
    Pump();
    EXPECT_TRUE(Trace().empty());
    EXPECT_TRUE(board->ct_interface->connections().empty());
}

TEST_F(BusCmd, The120eMixingLinkGoesToItsStreamSwitch)
{
    Board(325);
    Ch(0)->wDeferCtrlAddr = 0; // the DSP5502 channels have no deferred-control word
    Send(E_DLLCMD_LinkFromBusMix, 0, {10, 20, 1, 0, 0});
    Send(E_DLLCMD_LinkFromBusMix, 0, {896, 20, 1, 0, 0});
    Pump();
    EXPECT_EQ(board->stream_switch->connections(),
              (std::vector<sw::Connection>{{local_port(532), local_port(522)}}));
    EXPECT_EQ(LinkTexts(),
              (std::vector<std::string>{
                  "bus link command 45: port 896 or 20 out of range (below 896): nothing linked\n"}));
}

TEST_F(BusCmd, The32eMixingLinkGoesToItsStreamSwitch)
{
    Board(384);
    pB->bCTInterface.bPresent = 0; // as its bring-up leaves it
    Ch(1)->wDeferCtrlAddr = 0;
    Send(E_DLLCMD_LinkFromBusMix, 1, {10, 20, 1, 0, 0});
    Send(E_DLLCMD_LinkFromBusMix, 1, {10, 1792, 1, 0, 0});
    Pump();
    EXPECT_EQ(board->stream_switch->source_port(2324), 2314);
    EXPECT_EQ(board->stream_switch->source_port(4096), -1);
    EXPECT_EQ(LinkTexts(),
              (std::vector<std::string>{
                  "pItem->Head.wPara=1, pItem->Msg.wN[0]=10,pItem->Msg.wN[1]=20\n",
                  "io_LinkFromLocalStreamEx nFrom=10, nTo=20\n",
                  "pItem->Head.wPara=1, pItem->Msg.wN[0]=10,pItem->Msg.wN[1]=1792\n",
                  "bus link command 45: port 10 or 1792 out of range (below 1792): nothing linked\n",
              }));
}

TEST_F(BusCmd, AShortItemIsDroppedByThePump)
{
    Board(273);
    SendBytes(E_DLLCMD_LinkFromBusMix, 0, {0x2C, 0x01, 0x4D, 0x00, 0x01, 0x00, 0x34, 0x12}); // 8 of 10 bytes
    SendBytes(E_DLLCMD_LinkToBus, 0, {5, 0, 130});                                           // 3 of 4 bytes
    Pump();
    EXPECT_TRUE(board->switch812->connections().empty());
    EXPECT_TRUE(Trace().empty());
}

// ---------------------------------------------------------------------------
// The play interlock.

struct Calls
{
    std::vector<std::string> log;
};
Calls* g_calls = nullptr;

VOID PlayStub(PCHANNEL pCh, USHORT wEvent, UCHAR ucArg)
{
    g_calls->log.push_back("play " + std::to_string(wEvent) + " " + std::to_string(ucArg));
    pCh->ucPlayState = 0; // the play stops by the mixer
}
VOID UserToneStub(PCHANNEL, USHORT wEvent, USHORT ucArg)
{
    g_calls->log.push_back("user tone " + std::to_string(wEvent) + " " + std::to_string(ucArg));
}
VOID ToneSendStub(PCHANNEL, USHORT wEvent, USHORT ucArg)
{
    g_calls->log.push_back("tone send " + std::to_string(wEvent) + " " + std::to_string(ucArg));
}
const MIX_STOP_SERVICES kStubs = {UserToneStub, ToneSendStub};

struct InterlockCase
{
    const char* name;
    USHORT deferAddr;
    UCHAR play, ctrlBit0, mixPlayCfg, userTone, toneSend, deferCtrl;
    std::vector<std::string> calls;
    bool scheduled; // deferred value 2 pending
};

void PrintTo(const InterlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class Interlock : public BusCmd, public ::testing::WithParamInterface<InterlockCase>
{
};

TEST_P(Interlock, StopsWhatTheChannelPlaysAndSchedulesTheDeferredValue)
{
    const InterlockCase& c = GetParam();
    Board(273);
    Calls calls;
    g_calls = &calls;
    pB->ops.PlayHandler = PlayStub;
    PCHANNEL ch = Ch(0);
    ch->wDeferCtrlAddr = c.deferAddr;
    ch->ucPlayState = c.play;
    ch->ucCtrlBit0 = c.ctrlBit0;
    ch->ucMixPlayCfg = c.mixPlayCfg;
    ch->UserTone.ucUserToneState = c.userTone;
    ch->ucToneSendState = c.toneSend;
    ch->ucDeferCtrl = c.deferCtrl;
    MixPlayInterlock(ch, &kStubs);
    EXPECT_EQ(calls.log, c.calls);
    EXPECT_EQ(ch->dwDeferCount, c.scheduled ? 1u : 0u);
    EXPECT_EQ(ch->ucDeferCtrlPending, c.scheduled ? 2 : 0);
    g_calls = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    States, Interlock,
    ::testing::Values(
        InterlockCase{"NoDeferredWord", 0, 1, 0, 1, 0, 0, 0, {}, false},
        InterlockCase{"PlayWithControlBit0", 183, 1, 1, 1, 0, 0, 0, {}, false},
        InterlockCase{"PlayStoppedWhenTheConfigurationLetsIt", 183, 1, 0, 1, 0, 0, 0, {"play 17 0"}, true},
        InterlockCase{"PlayKeptWithoutTheConfiguration", 183, 1, 0, 0, 0, 0, 0, {}, false},
        InterlockCase{"IdleChannelStillGetsTheEvent", 183, 0, 0, 0, 0, 0, 0, {"play 17 0"}, true},
        InterlockCase{"IdleWithControlBit0", 183, 0, 1, 0, 0, 0, 0, {"play 17 0"}, true},
        InterlockCase{"ToneKeptWithoutTheConfiguration", 183, 0, 0, 0, 1, 0, 1, {}, false},
        InterlockCase{"UserToneAndToneSendStopped",
                      183,
                      0,
                      0,
                      1,
                      1,
                      1,
                      1,
                      {"user tone 17 0", "tone send 17 255"},
                      true},
        InterlockCase{"ToneSendOnly", 183, 0, 0, 1, 0, 2, 1, {"tone send 17 255"}, true},
        InterlockCase{"DeferredValue2SendsNothing", 183, 1, 0, 1, 1, 1, 2, {}, true}),
    [](const ::testing::TestParamInfo<InterlockCase>& i) { return std::string(i.param.name); });

TEST_F(BusCmd, TheMixerCommandStopsARunningPlayBeforeTheMixer)
{
    Board(273);
    Calls calls;
    g_calls = &calls;
    pB->ops.PlayHandler = PlayStub;
    PCHANNEL ch = Ch(1);
    ASSERT_NE(ch->wDeferCtrlAddr, 0);
    ch->ucPlayState = 3;
    ch->ucMixPlayCfg = 1;
    Send(E_DLLCMD_SetMixer, 1, {0x0101, 2});
    Send(E_DLLCMD_LinkFromBusMix, 1, {300, 77, 1, 0x0202, 3});
    Pump();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"play 17 0", "play 17 0"}));
    EXPECT_EQ(ch->ucPlayState, 0);
    EXPECT_EQ(ch->ucDeferCtrlPending, 2);
    EXPECT_EQ(Mixer(1, 2), 0x0101);
    EXPECT_EQ(Mixer(1, 3), 0x0202);
    g_calls = nullptr;
}

TEST_F(BusCmd, TheInterlockEndsTheToneServicesAndSchedulesTheValue)
{
    Board(273);
    PCHANNEL ch = Ch(0);
    ch->ucMixPlayCfg = 1;
    ch->UserTone.ucUserToneState = 2; // both in their silent periods
    ch->ucToneSendState = 2;
    ch->ucDeferCtrl = 1;
    Send(E_DLLCMD_SetMixer, 0, {0x0101, 2});
    Pump();
    EXPECT_EQ(ch->UserTone.ucUserToneState, 0);
    EXPECT_EQ(ch->ucToneSendState, 0);
    std::vector<std::pair<int, int>> msgs;
    for (const auto& m : Messages())
        msgs.emplace_back(m.code, m.para);
    EXPECT_EQ(msgs, (std::vector<std::pair<int, int>>{{38, 0}, {39, 0}}))
        << "user tone ended, tone send stopped";
    EXPECT_EQ(ch->ucDeferCtrlPending, 2);
    EXPECT_EQ(Mixer(0, 2), 0x0101);
}

} // namespace
