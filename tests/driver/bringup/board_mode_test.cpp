// Board identification: every board code and usage mode, the identity byte's
// offset, the capacity and class, the layout words and the operation table.
#include "bringup_fixture.h"

#include "hw/ChDspWords.h"
#include "hw/CmdSection.h"
#include "hw/HdcCtrlWords.h"
#include "hw/ParamBlocks.h"
#include "services/Ss1R2.h"

namespace
{

using bringup_test::BoardFixture;

// Distinct values at the identity offsets show which one was read.
constexpr uint8_t kAt18 = 0xA1, kAt20 = 0xA2, kAt40 = 0xA3, kAt56 = 0xA4;

struct IdCase
{
    USHORT code;
    UCHAR usage;
    ULONG window;
    USHORT boardMode;
    UCHAR caps;
    USHORT capacity;
    UCHAR adjustLen;
    UCHAR resDsp;
    UCHAR certificate; // 0: not read
    ULONG family;
    const DSP_LAYOUT* layout; // null: left zero
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << "code " << c.code << " usage " << int(c.usage) << " window " << c.window;
}

class IdentifyTest : public BoardFixture, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(IdentifyTest, SetsTheIdentityOfTheModel)
{
    const IdCase& c = GetParam();
    Open(c.code, c.usage, c.window);
    SetCpld(18, kAt18);
    SetCpld(20, kAt20);
    SetCpld(40, kAt40);
    SetCpld(56, kAt56);
    // Whatever the table held before is replaced by the family's.
    std::memset(static_cast<void*>(&pB->ops), 0xA5, sizeof(pB->ops));
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->wBoardMode, c.boardMode);
    EXPECT_EQ(pB->ucBoardCaps, c.caps);
    EXPECT_EQ(pB->usMaxChlOnBoard, c.capacity);
    EXPECT_EQ(pB->ucAdjustParamLenOfChl, c.adjustLen);
    EXPECT_EQ(pB->ucResDspNum, c.resDsp);
    EXPECT_EQ(pB->ucCertificate, c.certificate);
    EXPECT_EQ(pB->ucOpsFamily, c.family);
    EXPECT_EQ(std::memcmp(&pB->ops, BoardOpsTable(c.family), sizeof(BOARD_OPS)), 0);
    DSP_LAYOUT zero{};
    const DSP_LAYOUT& want = c.layout != nullptr ? *c.layout : zero;
    EXPECT_EQ(pB->DspLayout.wCmdSecBase, want.wCmdSecBase);
    EXPECT_EQ(pB->DspLayout.wStatusRingBase, want.wStatusRingBase);
    EXPECT_EQ(pB->DspLayout.wCmdSecWords, want.wCmdSecWords);
    EXPECT_EQ(pB->DspLayout.wVoxMailboxBase, want.wVoxMailboxBase);
}

// Command sections, status ring, section stride in words, status block.
const DSP_LAYOUT kLayout5502 = {0x96C8, 0xA760, 23, 0xDCE0};
const DSP_LAYOUT kLayout16E1 = {0xD0C8, 0xC400, 22, 0x7F10};
const DSP_LAYOUT* k5502 = &kLayout5502;
const DSP_LAYOUT* k16E1 = &kLayout16E1;
constexpr ULONG F5502 = BOARD_FAMILY_DSP5502, FVL30 = BOARD_FAMILY_DSP5502_VL30, FTS = BOARD_FAMILY_16E1_TS,
                FCH = BOARD_FAMILY_16E1_CH, FHPI = BOARD_FAMILY_HPI_DIGITAL, FR = BOARD_FAMILY_RSERIES,
                FV = BOARD_FAMILY_VESXTK, FU1 = BOARD_FAMILY_USAGE1;

INSTANTIATE_TEST_SUITE_P(EveryCode, IdentifyTest,
                         ::testing::Values(
                             // DSP5502 boards of the 9054 bridge with a fixed layout.
                             IdCase{321, 0, 4096, 321, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{322, 0, 4096, 322, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{323, 0, 4096, 323, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{326, 0, 4096, 326, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{337, 0, 4096, 337, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{338, 0, 4096, 338, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{339, 0, 4096, 339, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{341, 0, 4096, 341, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{352, 0, 4096, 352, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             IdCase{384, 0, 4096, 384, 0x41, 0, 63, 4, kAt18, F5502, k5502},
                             // 325: CAS through the XRT86VL30, capacity raised to 120.
                             IdCase{325, 0, 4096, 325, 0x41, 120, 63, 2, kAt20, FVL30, k5502},
                             // Host-port digital boards in usage mode 0, and the codes served in every
                             // usage mode.
                             IdCase{15, 0, 4096, 15, 0x41, 60, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{16, 0, 4096, 16, 0x41, 120, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{16, 0, 256, 16, 0x41, 120, 48, 0, kAt56, FHPI, nullptr},
                             IdCase{273, 0, 256, 273, 0x41, 60, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{274, 0, 4096, 274, 0x41, 30, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{275, 0, 4096, 275, 0x41, 120, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{275, 1, 4096, 275, 0x41, 120, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{276, 0, 256, 276, 0x41, 120, 48, 0, kAt56, FHPI, nullptr},
                             IdCase{277, 0, 256, 277, 0x41, 60, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{303, 0, 4096, 303, 0x41, 120, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{304, 0, 4096, 304, 0x41, 60, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{282, 0, 256, 282, 170, 240, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{283, 0, 4096, 283, 170, 240, 48, 0, kAt18, FHPI, nullptr},
                             IdCase{284, 0, 256, 284, 171, 32, 48, 0, kAt40, FHPI, nullptr},
                             IdCase{284, 0, 4096, 284, 171, 32, 48, 0, kAt40, FHPI, nullptr},
                             // 16E1.
                             IdCase{279, 0, 4096, 279, 0x41, 480, 127, 4, kAt20, FTS, k16E1},
                             IdCase{278, 0, 4096, 278, 0x41, 240, 127, 2, kAt20, FCH, k16E1},
                             // R-series and VESXTK: no identity byte.
                             IdCase{293, 0, 4096, 293, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{294, 0, 4096, 294, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{297, 0, 4096, 297, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{400, 0, 4096, 400, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{401, 0, 4096, 401, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{402, 0, 4096, 402, 2, 32, 0, 0, 0, FR, nullptr},
                             IdCase{320, 0, 4096, 320, 8, 16, 64, 0, 0, FV, nullptr},
                             IdCase{368, 0, 4096, 368, 8, 8, 64, 0, 0, FV, nullptr},
                             // DSP5502 boards whose capacity follows the channel count (wMaxBCh 0
                             // before the configuration is read), and those with a fixed capacity.
                             IdCase{32, 0, 4096, 32, 0x41, 240, 63, 0, kAt18, F5502, k5502},
                             IdCase{295, 0, 4096, 295, 0x41, 0, 63, 0, kAt18, F5502, k5502},
                             IdCase{300, 0, 4096, 300, 0x41, 0, 63, 0, kAt18, F5502, k5502},
                             IdCase{306, 0, 4096, 306, 0x41, 0, 63, 0, kAt18, F5502, k5502},
                             IdCase{307, 0, 4096, 307, 0x41, 0, 63, 0, kAt18, F5502, k5502},
                             IdCase{310, 0, 4096, 310, 0x41, 60, 63, 0, kAt18, F5502, k5502},
                             IdCase{289, 0, 4096, 289, 0x41, 8, 127, 4, kAt18, F5502, k5502},
                             IdCase{280, 0, 4096, 280, 0x41, 480, 127, 4, kAt18, F5502, k5502},
                             IdCase{290, 0, 4096, 290, 0x41, 120, 63, 0, kAt18, F5502, k5502},
                             // Usage mode 1: 303 and 304 take the codes 16 and 15.
                             IdCase{15, 1, 4096, 15, 4, 60, 48, 0, kAt18, FU1, nullptr},
                             IdCase{16, 1, 256, 16, 4, 120, 48, 0, kAt56, FU1, nullptr},
                             IdCase{273, 1, 4096, 273, 4, 60, 48, 0, kAt18, FU1, nullptr},
                             IdCase{274, 1, 4096, 274, 4, 30, 48, 0, kAt18, FU1, nullptr},
                             IdCase{276, 1, 4096, 276, 4, 120, 48, 0, kAt18, FU1, nullptr},
                             IdCase{277, 1, 256, 277, 4, 60, 48, 0, kAt18, FU1, nullptr},
                             IdCase{303, 1, 4096, 16, 4, 120, 48, 0, kAt18, FU1, nullptr},
                             IdCase{304, 1, 4096, 15, 4, 60, 48, 0, kAt18, FU1, nullptr}));

struct RefusedCase
{
    USHORT code;
    UCHAR usage;
};

class RefuseTest : public BoardFixture, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefuseTest, UnsupportedCodeOrModeIsRefused)
{
    Open(GetParam().code, GetParam().usage);
    EXPECT_EQ(InitBoardMode(pB), 0);
}

INSTANTIATE_TEST_SUITE_P(Unsupported, RefuseTest,
                         ::testing::Values(RefusedCase{281, 0}, RefusedCase{0, 0}, RefusedCase{999, 0},
                                           RefusedCase{16, 2}, RefusedCase{303, 2}, RefusedCase{276, 3},
                                           RefusedCase{32, 1}, RefusedCase{289, 1}, RefusedCase{290, 1},
                                           RefusedCase{281, 1}));

using Identify = BoardFixture;

TEST_F(Identify, Board325KeepsALargerCapacity)
{
    Open(325);
    pB->usMaxChlOnBoard = 180;
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->usMaxChlOnBoard, 180);
}

TEST_F(Identify, CapacityFollowsTheChannelCount)
{
    Open(32);
    pB->wMaxBCh = 300;
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->usMaxChlOnBoard, 300);
    EXPECT_TRUE(Logged("-----usMaxChlOnBoard=300-----"));
}

TEST_F(Identify, UsageMode1MapsEveryChannelIdle)
{
    Open(303, 1);
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->dwChTypeMap, 0xFFFFFFFFu);
    for (ULONG w : pB->dwChModule)
        EXPECT_EQ(w, 0x33333333u);
}

TEST_F(Identify, Vesxtk320ReadsItsModuleMapAndLineRegisters)
{
    Open(320);
    SetCpld(8, 0x34);
    SetCpld(9, 0x12);
    SetCpld(10, 0x78);
    SetCpld(11, 0x56);
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->dwChTypeMap, 0x56781234u);
    EXPECT_TRUE(Logged("pB->dwModuleID=56781234"));
    EXPECT_EQ(pB->ucScanSelMask, 0xF8);
    EXPECT_EQ(pB->pScanSelReg, bar2 + 8);
    EXPECT_EQ(pB->pScanDataReg, bar2 + 1);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(pB->pHookReg), bar2 + 2);
    EXPECT_EQ(pB->ucRingBit, 2);
    EXPECT_EQ(pB->pCtrlShadow, &pB->ucCtrlShadow);
    EXPECT_EQ(pB->pCtrlReg, bar2 + 0);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(pB->pLineRelayReg), bar2 + 2);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(pB->pAuxRelayReg), bar2 + 16);
}

TEST_F(Identify, Vesxtk368HasNoModuleMap)
{
    Open(368);
    SetCpld(8, 0x34);
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->dwChTypeMap, 0u);
}

TEST_F(Identify, RSeriesLineRegisters)
{
    Open(400);
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->ucScanSelMask, 0xE0);
    EXPECT_EQ(pB->pScanSelReg, bar2 + 0);
    EXPECT_EQ(pB->pScanDataReg, bar2 + 2);
    EXPECT_EQ(pB->pHookReg, nullptr);
    EXPECT_EQ(pB->pCtrlReg, nullptr);
}

TEST_F(Identify, Boards16E1SetTheBridgeRegionBeforeReadingTheIdentity)
{
    Open(279);
    ASSERT_EQ(InitBoardMode(pB), 1);
    ASSERT_FALSE(bus.writes.empty());
    EXPECT_EQ(bus.writes.front().phys, bringup_test::kBar0Phys + 0x28);
    EXPECT_EQ(bus.writes.front().width, 4u);
    EXPECT_EQ(bus.writes.front().value, 0x40000060u);
}

TEST_F(Identify, CpldRevisionIsOnlyLogged)
{
    Open(280);
    SetCpld(18, 0x11);
    SetCpld(20, 0x07);
    ASSERT_EQ(InitBoardMode(pB), 1);
    EXPECT_EQ(pB->ucCertificate, 0x11);
    EXPECT_TRUE(Logged("cpld_ver = 07"));
    EXPECT_TRUE(Logged("wBoardMode=118,ucCertificate=11,cpld_ver=07"));
}

TEST_F(Identify, LayoutIsKeptPerBoard)
{
    // A second board of the other DSP5502 group leaves this board's words.
    Open(279);
    ASSERT_EQ(InitBoardMode(pB), 1);
    BOARD other{};
    other.pDevExt = dev.get();
    other.pRegBase = pB->pRegBase;
    dev->Device.DeviceId = 321;
    ASSERT_EQ(InitBoardMode(&other), 1);
    EXPECT_EQ(pB->DspLayout.wCmdSecBase, 0xD0C8);
    EXPECT_EQ(other.DspLayout.wCmdSecBase, 0x96C8);
}

// ---------------------------------------------------------------------------
// Operation tables.

using BoardOps = BoardFixture;

TEST_F(BoardOps, EveryFamilyHasATableAndUnknownFamiliesNone)
{
    for (ULONG f = BOARD_FAMILY_DSP5502; f < BOARD_FAMILY_COUNT; ++f)
        EXPECT_NE(BoardOpsTable(f), nullptr) << f;
    EXPECT_EQ(BoardOpsTable(BOARD_FAMILY_NONE), nullptr);
    EXPECT_EQ(BoardOpsTable(BOARD_FAMILY_COUNT), nullptr);
}

// The slots in the order of the operation table.
TEST(BoardOpsTable, SlotsLieInTheirOrder)
{
    const size_t p = sizeof(void*);
    EXPECT_EQ(offsetof(BOARD_OPS, InitDsp), 0 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, WriteDsp32), 1 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, WriteDsp16), 2 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, WriteDspBlock), 3 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, ReadDsp16), 4 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, ReadDspBurstEx), 5 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, ReadDspBurst), 6 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, PlayHandler), 7 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, InitCmdSection), 8 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, SetChMode), 9 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, RecStopOnDtmf), 10 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkSetParam), 11 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkSendFrame), 12 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkRecvFrame), 13 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkGetStatus), 14 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkSetCrcMode), 15 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, LinkSetTimers), 16 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, SendCas), 17 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, SendR2), 18 * p);
    EXPECT_EQ(offsetof(BOARD_OPS, SetRxR2Mode), 19 * p);
    EXPECT_EQ(sizeof(BOARD_OPS), 20 * p);
}

// Slots that a family has no operation for stay empty whatever the family's
// table comes to hold.
struct EmptySlotsCase
{
    ULONG family;
    bool dspAccess; // InitDsp and the six DSP memory slots
    bool links;     // the six link slots
    bool cas;       // SendCas, SendR2, SetRxR2Mode
};

class FamilySlots : public ::testing::TestWithParam<EmptySlotsCase>
{
};

TEST_P(FamilySlots, HaveNoOperationWhereTheFamilyHasNone)
{
    const EmptySlotsCase& c = GetParam();
    const BOARD_OPS* o = BoardOpsTable(c.family);
    ASSERT_NE(o, nullptr);
    auto none = [](std::initializer_list<const void*> slots)
    {
        for (const void* slot : slots)
            EXPECT_EQ(slot, nullptr);
    };
    auto p = [](auto fn) { return reinterpret_cast<const void*>(fn); };
    if (c.dspAccess)
        none({p(o->InitDsp), p(o->WriteDsp32), p(o->WriteDsp16), p(o->WriteDspBlock), p(o->ReadDsp16),
              p(o->ReadDspBurstEx), p(o->ReadDspBurst)});
    if (c.links)
        none({p(o->LinkSetParam), p(o->LinkSendFrame), p(o->LinkRecvFrame), p(o->LinkGetStatus),
              p(o->LinkSetCrcMode), p(o->LinkSetTimers)});
    if (c.cas)
        none({p(o->SendCas), p(o->SendR2), p(o->SetRxR2Mode)});
}

INSTANTIATE_TEST_SUITE_P(Families, FamilySlots,
                         ::testing::Values(EmptySlotsCase{BOARD_FAMILY_HPI_DIGITAL, true, false, false},
                                           EmptySlotsCase{BOARD_FAMILY_RSERIES, true, true, true},
                                           EmptySlotsCase{BOARD_FAMILY_VESXTK, true, true, true},
                                           EmptySlotsCase{BOARD_FAMILY_USAGE1, true, true, false}));

// The channel DSP operations each family's table holds: the command-section
// initialiser, the channel mode, the R2 sender and the receive R2 mode.
struct ChannelSlotsCase
{
    ULONG family;
    ULONG (*initCmdSection)(PBOARD);
    VOID (*setChMode)(PCHANNEL, UCHAR);
    VOID (*setRxR2Mode)(PCHANNEL, UCHAR);
    VOID (*sendR2)(PCHANNEL, USHORT, const DLLCMD_ITEM*);
};

class FamilyChannelSlots : public ::testing::TestWithParam<ChannelSlotsCase>
{
};

TEST_P(FamilyChannelSlots, HoldTheFamilysChannelOperations)
{
    const ChannelSlotsCase& c = GetParam();
    const BOARD_OPS* o = BoardOpsTable(c.family);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->InitCmdSection, c.initCmdSection);
    EXPECT_EQ(o->SetChMode, c.setChMode);
    EXPECT_EQ(o->SetRxR2Mode, c.setRxR2Mode);
    EXPECT_EQ(o->SendR2, c.sendR2);
}

INSTANTIATE_TEST_SUITE_P(
    Families, FamilyChannelSlots,
    ::testing::Values(
        ChannelSlotsCase{BOARD_FAMILY_HPI_DIGITAL, InitChDspParaAecFax, io_SetChMode, io_SetChMode,
                         ISR_Ss1SendR2Handler},
        ChannelSlotsCase{BOARD_FAMILY_USAGE1, InitChDspParaAec, io_SetChMode, io_SetChMode,
                         ISR_Ss1SendR2Handler},
        ChannelSlotsCase{BOARD_FAMILY_RSERIES, InitChDspParaAecFax, io_SetChMode, nullptr, nullptr},
        ChannelSlotsCase{BOARD_FAMILY_VESXTK, InitChDspParaVESXTK, io_SetChMode, nullptr, nullptr},
        ChannelSlotsCase{BOARD_FAMILY_16E1_CH, InitChDspParaAecFax, io_HDCSetChModeOp, io_SetChMode,
                         ISR_Ss1SendR2Handler},
        ChannelSlotsCase{BOARD_FAMILY_16E1_TS, InitDigitalCmdSection8et, io_HDCSetChModeOp, io_SetChMode,
                         ISR_Ss1SendR2Handler},
        ChannelSlotsCase{BOARD_FAMILY_DSP5502, InitDigitalCmdSection8et, io_HDCSetChModeOp,
                         io_HDCSetRcvR2Mode, ISR_HDCSs1SendR2Handler}));

VOID RecordingSetChMode(PCHANNEL pCh, UCHAR mode)
{
    pCh->ucDetectMode = UCHAR(mode + 1);
}
ULONG LoadedDsp(PBOARD pB)
{
    return pB->wBoardMode;
}

TEST_F(BoardOps, EmptySlotIsLoggedAndNotCalled)
{
    Open(400);
    ASSERT_EQ(InitBoardMode(pB), 1);
    PCM span{};
    USHORT status[3] = {};
    kernel::clear_debug_log();
    EXPECT_EQ(BOARD_OPS_CALL(pB, LinkGetStatus, &span, status), 0u);
    EXPECT_TRUE(Logged("BOARD_OPS.LinkGetStatus is empty on board 400"));
    CHANNEL ch{};
    BOARD_OPS_CALL_VOID(pB, SendR2, &ch, 6, nullptr);
    EXPECT_TRUE(Logged("BOARD_OPS.SendR2 is empty"));

    pB->ops.SetChMode = RecordingSetChMode;
    BOARD_OPS_CALL_VOID(pB, SetChMode, &ch, 1);
    EXPECT_EQ(ch.ucDetectMode, 2);
    EXPECT_EQ(dev->LastError.Length, 0) << "a service slot's absence is no bring-up failure";
}

TEST_F(BoardOps, BringUpFailsOnAnEmptySlotItNeeds)
{
    Open(321);
    ASSERT_EQ(InitBoardMode(pB), 1);
    pB->ops.InitDsp = nullptr;
    BSetLastError(dev.get(), u"older text");
    EXPECT_EQ(BOARD_OPS_NEED(pB, InitDsp, u"fatalerror@HwInitBoard()devicenotsupported! (8875)\n", pB), 0u);
    EXPECT_EQ(LastError(), "fatalerror@HwInitBoard()devicenotsupported! (8875)\n");
    EXPECT_TRUE(Logged("BOARD_OPS.InitDsp is empty on board 321"));

    pB->ops.InitDsp = LoadedDsp;
    kernel::clear_debug_log();
    BSetLastError(dev.get(), u"");
    EXPECT_EQ(BOARD_OPS_NEED(pB, InitDsp, u"unused", pB), 321u);
    EXPECT_EQ(dev->LastError.Length, 0);
    EXPECT_FALSE(Logged("BOARD_OPS"));
}

} // namespace
