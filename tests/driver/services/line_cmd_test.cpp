// The analog line commands through the command ring: on the module board
// what the line chips then show, on the host-port analog boards the shadows,
// ring groups, channel state and DSP words they leave.
#include "line_fixture.h"

namespace line_test
{
namespace
{

const UCHAR kStartRing = 56, kStopRing = 57, kPickup = 58, kHangup = 59, kFlash = 60, kAdCtrlBits = 61,
            kCidReset = 62, kCidClose = 63, kAuxRelay = 70, kLineRelay = 71, kBargeIn = 72, kAdScanOff = 73;
const UCHAR kBargeInMsg = 10;

using GroupTable = std::vector<std::vector<int>>;
const int F = 255;

class ModuleCommands : public LineFixture
{
};

TEST_F(ModuleCommands, RingStartJoinsTheNextGroupsAndTheCadenceRingsThem)
{
    BootModule(8);
    pB->ucRingGroupIdx = 4;
    Ch(1)->ucRingCount = 7;
    for (USHORT ch : {1, 0, 2, 3, 4, 1})
        Send(kStartRing, ch);
    EXPECT_EQ(Groups(), (GroupTable{{1, 0, 2, 3}, {4, F, F, F}, {F, F, F, F}, {F, F, F, F}, {F, F, F, F}}));
    EXPECT_EQ(pB->ucRingGroupCnt, 5);
    EXPECT_EQ(Ch(1)->ucRingCount, 0);
    EXPECT_EQ(cpld->subscriber(1)->linefeed(), 2) << "no ringing before the group comes up";
    EXPECT_EQ(Logged("DLLCMD_STARTRING:---ch=1\n"), 2u);
    Ch(1)->ucRingCount = 7;
    Send(kStartRing, 1);
    EXPECT_EQ(Ch(1)->ucRingCount, 7) << "already in a group: nothing changes";
    ISR_RingCadenceTick(pB);
    for (unsigned ch : {0, 1, 2, 3})
        EXPECT_EQ(cpld->subscriber(ch)->linefeed(), 4) << ch;
    EXPECT_EQ(cpld->subscriber(4)->linefeed(), 2);
}

TEST_F(ModuleCommands, RingStopLeavesTheGroupAndTheIdleFeed)
{
    BootModule(8);
    Send(kStartRing, 3);
    Send(kStartRing, 5);
    ISR_RingCadenceTick(pB);
    ASSERT_EQ(cpld->subscriber(3)->linefeed(), 4);
    Send(kStopRing, 3);
    EXPECT_EQ(cpld->subscriber(3)->linefeed(), 2);
    EXPECT_EQ(Groups()[1], (std::vector<int>{F, 5, F, F}));
    EXPECT_EQ(pB->ucRingGroupCnt, 1);
    Send(kStopRing, 6); // in no group
    EXPECT_EQ(pB->ucRingGroupCnt, 1);
    EXPECT_EQ(Logged("DLLCMD_STOPRING:---ch=6\n"), 1u);
    Send(kStopRing, 5);
    Send(kStopRing, 5);
    EXPECT_EQ(pB->ucRingGroupCnt, 0) << "never below 0";
}

TEST_F(ModuleCommands, ContinuousRingingStartsAndStopsAtOnce)
{
    BootModule(9);
    pB->ucRingCfg = 1;
    Send(kStartRing, 2);
    EXPECT_EQ(cpld->subscriber(2)->linefeed(), 4);
    EXPECT_EQ(pB->ucRingGroupCnt, 1);
    Send(kStartRing, 3); // a trunk channel
    EXPECT_EQ(pB->ucRingGroupCnt, 1);
    Send(kStopRing, 2);
    EXPECT_EQ(cpld->subscriber(2)->linefeed(), 2);
    EXPECT_EQ(pB->ucRingGroupCnt, 0);
    EXPECT_EQ(Groups()[0], (std::vector<int>{F, F, F, F}));
}

class TrunkHook : public LineFixture, public ::testing::WithParamInterface<TrunkCase>
{
};

TEST_P(TrunkHook, PickupAndHangUpDriveTheDaa)
{
    const TrunkCase c = GetParam();
    BootModule(c.kind);
    Send(kPickup, c.ch);
    EXPECT_EQ(cpld->trunk(c.ch)->peek(5), 1);
    EXPECT_EQ(Logged("DLLCMD_PICKUP:---ch=" + std::to_string(c.ch) + "\n"), 1u);
    Send(kHangup, c.ch);
    EXPECT_EQ(cpld->trunk(c.ch)->peek(5), 8);
    EXPECT_EQ(Logged("DLLCMD_HANGUP:---ch=" + std::to_string(c.ch) + "\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, TrunkHook,
                         ::testing::Values(TrunkCase{7, 0}, TrunkCase{7, 5}, TrunkCase{9, 3}));

TEST_F(ModuleCommands, EmPickupWritesTheHookMask)
{
    BootModule(5);
    Send(kPickup, 2);
    EXPECT_EQ(cpld->em_hook_mask(), 0x04);
    Send(kPickup, 0);
    EXPECT_EQ(cpld->em_hook_mask(), 0x05);
    Send(kHangup, 2);
    EXPECT_EQ(cpld->em_hook_mask(), 0x01);
    EXPECT_EQ(spans[0].ucEmHookMask, 0x01);
    EXPECT_EQ(Logged("DLLCMD_PICKUP:---dsp=0,ch=2  04\n"), 1u);
    EXPECT_EQ(Logged("DLLCMD_HANGUP:---dsp=0,ch=2  01\n"), 1u);
}

TEST_F(ModuleCommands, CallerIdReceiverSwitchesTheChannelMode)
{
    BootModule(8);
    Ch(1)->dwCidCount = 9;
    Send(kCidReset, 1);
    EXPECT_EQ(Ch(1)->ucFskState, 4);
    EXPECT_EQ(Ch(1)->dwCidCount, 0u);
    EXPECT_EQ(Ch(1)->wHdcCmdWord & 3, 0);
    EXPECT_EQ(Logged("DLLCMD_ResetCallerIdReceiver:---dsp=0,ch=1 \n"), 1u);
    Send(kCidClose, 1);
    EXPECT_EQ(Ch(1)->ucFskState, 0);
    EXPECT_EQ(Ch(1)->wHdcCmdWord & 3, 1);
    EXPECT_EQ(Logged("DLLCMD_CloseCallerIdReceiver:---dsp=0,ch=1 \n"), 1u);
}

TEST_F(ModuleCommands, OtherCommandsTypesAndChannelsChangeNothing)
{
    BootModule(8, 12, 12);
    const uint64_t writes = cpld->transactions();
    Send(kFlash, 1, {0x20, 0x03});
    Send(kAdCtrlBits, 1, {7});
    Send(kAuxRelay, 1, {1});
    Send(kLineRelay, 1, {1});
    Send(kAdScanOff, 1, {1});
    Send(kPickup, 1);    // a subscriber channel
    Send(kStartRing, 9); // beyond the line interfaces
    EXPECT_EQ(cpld->transactions(), writes);
    EXPECT_EQ(Ch(1)->ucFlashState, 0);
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(pB->wAuxRelayMask, 0);
    EXPECT_EQ(pB->ucScanSelShadow, 0);
    EXPECT_EQ(Groups()[1], (std::vector<int>{F, F, F, F}));
    EXPECT_EQ(Logged("KVdev: "), 7u);
    EXPECT_EQ(Logged("ISR_OnDllCmdModuleProc:---board=155,dsp=0,ch=9,cmd=56,chtype=7\n"), 1u);
}

// ---------------------------------------------------------------------------
// Boards that take no line commands, or only print them.

TEST_F(LineFixture, Code352IgnoresEveryLineCommand)
{
    BootBoard(352, 4);
    Send(kLineRelay, 1, {1});
    Send(kStartRing, 1);
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(Logged("KVdev: "), 0u);
}

TEST_F(LineFixture, Code368OnlyPrintsItsEmPickupAndHangUp)
{
    BootBoard(368, 4);
    Ch(1)->ucChType = 23;
    Ch(2)->ucChType = 19;
    Send(kPickup, 1);
    Send(kHangup, 1);
    Send(kPickup, 2);
    Send(kLineRelay, 1, {1});
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(pB->bLineRelayDirty, 0);
    EXPECT_EQ(Ch(1)->ucFlashState, 0);
    EXPECT_EQ(Logged("DLLCMD_PICKUP:---dsp=0,ch=1\n"), 1u);
    EXPECT_EQ(Logged("DLLCMD_HANGUP:---dsp=0,ch=1\n"), 1u);
    EXPECT_EQ(Logged("DLLCMD_PICKUP:---dsp=0,ch=2\n"), 0u);
}

// ---------------------------------------------------------------------------
// The host-port analog boards.

class OrdinaryCommands : public LineFixture
{
  protected:
    // Code 320: 16 channels, every one an analog trunk.
    void Boot320()
    {
        BootBoard(320, 16);
        for (unsigned n = 0; n < 16; ++n)
            Ch(n)->ucChType = 19;
        MarkAll();
    }
    // The words written at a DSP address of the channel's DSP since MarkAll.
    std::vector<uint16_t> WordsAt(unsigned ch, uint32_t address)
    {
        std::vector<uint16_t> out;
        for (const auto& w : DspAtSel(Ch(ch)->ucDspSel).writes())
            if (w.address == address)
                out.push_back(w.value);
        return out;
    }
    bool Generator() const { return (pB->ucCtrlShadow & 0x02) != 0; }
};

struct InsertCase
{
    const char* what;
    USHORT capacity; // channels on the board
    ULONG tick;
    UCHAR idx;
    GroupTable before;
    GroupTable after;
    bool generator;
};

inline void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.what;
}

class RingInsert : public OrdinaryCommands, public ::testing::WithParamInterface<InsertCase>
{
};

TEST_P(RingInsert, FindsAGroupEntry)
{
    const InsertCase& c = GetParam();
    BootBoard(320, 16);
    pB->usMaxChlOnBoard = c.capacity;
    pB->dwIntCount = c.tick;
    pB->ucRingGroupIdx = c.idx;
    for (unsigned g = 0; g < 5; ++g)
        for (unsigned e = 0; e < c.before[g].size(); ++e)
            pB->ucRingGroup[g][e] = UCHAR(c.before[g][e]);
    Ch(5)->ucRingCount = 3;
    Send(kStartRing, 5);
    EXPECT_EQ(Groups(), c.after);
    EXPECT_EQ(Generator(), c.generator);
    EXPECT_EQ((pB->wLineRelayMask & 0x20) != 0, c.generator) << "the relay joins at once with the generator";
    EXPECT_EQ(Ch(5)->ucRingCount, 0) << "always";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingInsert,
    ::testing::Values(InsertCase{"the current group, joining the ringing",
                                 16,
                                 10,
                                 2,
                                 {{}, {}, {}, {}, {}},
                                 {{F, F, F, F}, {F, F, F, F}, {5, F, F, F}, {F, F, F, F}, {F, F, F, F}},
                                 true},
                      InsertCase{"the second half of a step: the next group",
                                 16,
                                 64 + 128,
                                 2,
                                 {{}, {}, {}, {}, {}},
                                 {{F, F, F, F}, {F, F, F, F}, {F, F, F, F}, {5, F, F, F}, {F, F, F, F}},
                                 false},
                      InsertCase{"the current group full",
                                 16,
                                 10,
                                 2,
                                 {{}, {}, {1, 2, 3, 4}, {}, {}},
                                 {{F, F, F, F}, {F, F, F, F}, {1, 2, 3, 4}, {5, F, F, F}, {F, F, F, F}},
                                 false},
                      InsertCase{"already ringing",
                                 16,
                                 10,
                                 0,
                                 {{}, {9, 5}, {}, {}, {}},
                                 {{F, F, F, F}, {9, 5, F, F}, {F, F, F, F}, {F, F, F, F}, {F, F, F, F}},
                                 false},
                      InsertCase{"eight channels: two entries per group",
                                 8,
                                 10,
                                 0,
                                 {{1, 2}, {3, 4}, {}, {}, {}},
                                 {{1, 2, F, F}, {3, 4, F, F}, {5, F, F, F}, {F, F, F, F}, {F, F, F, F}},
                                 false},
                      InsertCase{"every entry busy",
                                 16,
                                 10,
                                 0,
                                 {{1, 2, 3, 4}, {6, 7, 8, 9}, {10, 11, 12, 13}, {14, 15, 0, 1}, {2, 3, 4, 6}},
                                 {{1, 2, 3, 4}, {6, 7, 8, 9}, {10, 11, 12, 13}, {14, 15, 0, 1}, {2, 3, 4, 6}},
                                 false}));

TEST_F(OrdinaryCommands, RingStopKeepsTheGeneratorWhileOthersUseIt)
{
    Boot320();
    pB->ucRingCfg = 1;
    Send(kStartRing, 1);
    Send(kStartRing, 2);
    EXPECT_TRUE(Generator());
    EXPECT_EQ(pB->wLineRelayMask, 0x0006);
    Send(kStopRing, 1);
    EXPECT_TRUE(Generator()) << "channel 2 still rings";
    EXPECT_EQ(pB->wLineRelayMask, 0x0004);
    Send(kStopRing, 2);
    EXPECT_FALSE(Generator());
    EXPECT_EQ(pB->ucRingGroupCnt, 0);

    pB->ucRingCfg = 0;
    pB->ucRingGroupIdx = 1;
    pB->dwIntCount = 0;
    Send(kStartRing, 3); // the current group: rings at once
    Send(kStartRing, 4);
    pB->ucRingGroup[3][0] = 7; // in a group that does not ring now
    Send(kStopRing, 7);
    EXPECT_TRUE(Generator()) << "the ringing group keeps its burst";
    Send(kStopRing, 3);
    EXPECT_TRUE(Generator());
    Send(kStopRing, 4);
    EXPECT_FALSE(Generator()) << "the ringing group is empty";
    EXPECT_EQ(Groups()[1], (std::vector<int>{F, F, F, F}));
}

TEST_F(OrdinaryCommands, PickupArmsEnergyDetectionAndHangUpEndsTheBargeInOnce)
{
    Boot320();
    Ch(3)->ucEnergyDetPara = 0x21;
    Send(kPickup, 3);
    EXPECT_EQ(pB->wLineRelayMask, 0x0008);
    EXPECT_EQ(pB->bLineRelayDirty, 1);
    EXPECT_EQ(Ch(3)->ucFlashState, 1);
    EXPECT_EQ(Ch(3)->BiCtrl.bEnergyArmed, 1);
    EXPECT_EQ(Ch(3)->bEnergyDetOn, 1);
    EXPECT_EQ(WordsAt(3, Ch(3)->wInitWordAddr), (std::vector<uint16_t>{0x21}));
    Ch(3)->BiCtrl.bIsBargeIn = 1;
    Send(kHangup, 3);
    Send(kHangup, 3);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kBargeInMsg, 3, {0}}}));
    EXPECT_EQ(Ch(3)->BiCtrl.bIsBargeIn, 0);
    EXPECT_EQ(Ch(3)->BiCtrl.bEnergyArmed, 0);
    EXPECT_EQ(Ch(3)->bEnergyDetOn, 0);
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(WordsAt(3, Ch(3)->wInitWordAddr), (std::vector<uint16_t>{0x21, 0, 0}));
}

TEST_F(OrdinaryCommands, FlashScanBitsAndRelays)
{
    Boot320();
    pB->dwIntCount = 777;
    pB->wLineRelayMask = 0xFFFF;
    Send(kFlash, 4, {0x20, 0x03}); // 800 ms
    EXPECT_EQ(Ch(4)->wFlashTicks, 100);
    EXPECT_EQ(Ch(4)->dwFlashStart, 777u);
    EXPECT_EQ(Ch(4)->ucFlashState, 2);
    EXPECT_EQ(pB->wLineRelayMask, 0xFFEF);
    pB->ucScanSelShadow = 0xA8;
    Send(kAdCtrlBits, 0, {0x0F});
    EXPECT_EQ(pB->ucScanSelShadow, 0xAF);
    Send(kAuxRelay, 15, {1});
    Send(kAuxRelay, 2, {9});
    Send(kAuxRelay, 15, {0});
    EXPECT_EQ(pB->wAuxRelayMask, 0x0004);
    EXPECT_EQ(pB->bAuxRelayDirty, 1);
    Send(kLineRelay, 0, {0});
    EXPECT_EQ(pB->wLineRelayMask, 0xFFEE);
}

TEST_F(OrdinaryCommands, RelayBitsExistForTheFirstSixteenChannelsOnly)
{
    BootBoard(320, 40);
    pB->bLineRelayDirty = 0;
    Send(kLineRelay, 16, {1});
    Send(kLineRelay, 39, {1});
    Send(kAuxRelay, 33, {1});
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(pB->wAuxRelayMask, 0);
    EXPECT_EQ(pB->bLineRelayDirty, 1);
}

TEST_F(OrdinaryCommands, CallerIdReceiverOfAHostPortChannel)
{
    Boot320();
    pB->dwIntCount = 4242;
    Ch(2)->wFskRcvCount = 7;
    Ch(2)->wDspCidLen = 5;
    Send(kCidReset, 2);
    EXPECT_EQ(Ch(2)->ucDspCidState, 3);
    EXPECT_EQ(Ch(2)->dwCidStartTick, 4242u);
    EXPECT_EQ(Ch(2)->wFskRcvCount, 0);
    EXPECT_EQ(Ch(2)->ucFskFftMode, 2);
    EXPECT_EQ(Ch(2)->wDspCidLen, 0);
    EXPECT_EQ(WordsAt(2, Ch(2)->wFFTModeAddr), (std::vector<uint16_t>{0}));
    EXPECT_EQ(Logged("CH[2] DLLCMD_ResetCallerIdReceiver\n"), 1u);
    Ch(2)->ucDspCidState = 1;
    Ch(2)->ucFskFftMode = 2;
    Send(kCidClose, 2);
    EXPECT_EQ(Ch(2)->ucDspCidState, 0);
    EXPECT_EQ(Ch(2)->ucFskFftMode, 0);
    EXPECT_EQ(Logged("CH[2] DLLCMD_CloseCallerIdReceiver\n"), 1u);
}

TEST_F(OrdinaryCommands, CallerIdReceiverOfADsp5502ChannelUsesItsChannelMode)
{
    BootBoard(290, 4);
    Send(kCidReset, 1);
    EXPECT_EQ(Ch(1)->ucFskState, 4);
    EXPECT_EQ(Ch(1)->wHdcCmdWord & 3, 0);
    Send(kCidClose, 1);
    EXPECT_EQ(Ch(1)->ucFskState, 0);
    EXPECT_EQ(Ch(1)->wHdcCmdWord & 3, 1);
}

TEST_F(OrdinaryCommands, BargeInDetectOnAndOff)
{
    Boot320();
    Ch(1)->ucChType = 8;
    Ch(1)->ucEnergyDetPara = 0x21;
    Ch(2)->ucEnergyDetPara = 0x21;
    Ch(2)->ucDspCidState = 3;
    Send(kBargeIn, 1, {1});
    Send(kBargeIn, 2, {1});
    EXPECT_EQ(Ch(1)->bEnergyDetOn, 1);
    EXPECT_EQ(Ch(1)->BiCtrl.bEnergyArmed, 1);
    EXPECT_TRUE(WordsAt(1, Ch(1)->wInitWordAddr).empty()) << "no init word on a recorder";
    EXPECT_EQ(WordsAt(2, Ch(2)->wInitWordAddr), (std::vector<uint16_t>{0x21}));
    EXPECT_EQ(WordsAt(2, Ch(2)->wFFTModeAddr), (std::vector<uint16_t>{0}));
    EXPECT_EQ(Ch(2)->ucDspCidState, 0);
    Send(kBargeIn, 1, {0});
    EXPECT_TRUE(Posted().empty()) << "a recorder posts nothing";
    EXPECT_EQ(Ch(1)->BiCtrl.bEnergyArmed, 1);
    Send(kBargeIn, 2, {0});
    EXPECT_EQ(Posted(), (std::vector<Message>{{kBargeInMsg, 2, {0}}}));
    EXPECT_EQ(Ch(2)->bEnergyDetOn, 0);
}

TEST_F(OrdinaryCommands, ScanListIsRebuiltOnlyOnAChange)
{
    BootBoard(320, 6);
    const UCHAR types[6] = {8, 8, 19, 20, 8, 19};
    for (unsigned n = 0; n < 6; ++n)
        Ch(n)->ucChType = types[n];
    Ch(4)->bAdScanOff = 1; // left out by the configuration
    std::memset(pB->ucScanList, 0x77, sizeof pB->ucScanList);
    Send(kAdScanOff, 1, {0});
    EXPECT_EQ(pB->ucScanList[0], 0x77) << "the same value: no rebuild";
    Send(kAdScanOff, 1, {1});
    const UCHAR want[] = {0, 2, 5, 255, 255};
    EXPECT_EQ(std::vector<UCHAR>(pB->ucScanList, pB->ucScanList + 5), std::vector<UCHAR>(want, want + 5));
    EXPECT_EQ(pB->ucScanList[121], 255);
}

TEST_F(OrdinaryCommands, ScanListHoldsAtMost121Channels)
{
    BootBoard(290, 200);
    for (unsigned n = 0; n < 200; ++n)
        Ch(n)->ucChType = 8;
    Send(kAdScanOff, 0, {1});
    EXPECT_EQ(pB->ucScanList[0], 1);
    EXPECT_EQ(pB->ucScanList[120], 121);
    EXPECT_EQ(pB->ucScanList[121], 255);
}

TEST_F(OrdinaryCommands, CasBoardsOnlyResetTheRingCount)
{
    Boot320();
    pB->ucBoardCaps = 4;
    Ch(1)->ucRingCount = 9;
    Send(kStartRing, 1);
    Send(kStopRing, 1);
    EXPECT_EQ(Ch(1)->ucRingCount, 0);
    EXPECT_EQ(Groups()[0], (std::vector<int>{F, F, F, F}));
    EXPECT_EQ(pB->wLineRelayMask, 0);
}

} // namespace
} // namespace line_test
