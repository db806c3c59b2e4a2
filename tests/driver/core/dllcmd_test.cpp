// The command table and the command pump.
#include "services/DllCmdTable.h"
#include "services/LineCmd.h"
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <type_traits>

using namespace ringtest;

namespace
{

struct Call
{
    PBOARD board;
    UCHAR code;
    USHORT para;
    USHORT len;
};
std::vector<Call> g_calls;

VOID Record(PBOARD pBoard, const DLLCMD_ITEM* pCmd)
{
    g_calls.push_back({pBoard, pCmd->Head.ucCmd, pCmd->Head.wPara, pCmd->Head.wLen});
}

const std::set<int> kEmpty = {6, 47, 48, 49, 51, 54, 64, 65, 83, 87, 100, 101, 117};
// The codes whose handlers are written.
const std::set<int> kHandled = {0,   1,   2,   3,   4,   5,   7,   8,   9,   10,  11,  12,  13, 14, 15,  16,
                                17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29, 30, 31,  32,
                                33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45, 46, 50,  52,
                                53,  55,  66,  67,  68,  69,  74,  75,  76,  77,  78,  79,  80, 81, 82,  84,
                                85,  86,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98, 99, 102, 103,
                                104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116};
// The analog line commands, all served by the module procedure.
const std::set<int> kLineCommands = {56, 57, 58, 59, 60, 61, 62, 63, 70, 71, 72, 73};

class DllCmd : public KernelTest
{
  protected:
    // The pump dispatches through a copy of the driver's table, in which the
    // test installs its handlers.
    DllCmd() : ring_(4096), table_(DLLCMD_TABLE, DLLCMD_TABLE + DLLCMD_TABLE_SIZE)
    {
        g_calls.clear();
        pump_.pBoard = reinterpret_cast<PBOARD>(&boardStandIn_);
        pump_.pQueue = ring_.ctl();
        pump_.wMaxBCh = 30;
        pump_.ucMaxPcm = 1;
        pump_.pTable = table_.data();
    }

    void InstallEverywhere()
    {
        for (auto& slot : table_)
            if (slot.ucTarget != DLLCMD_TARGET_NONE)
                slot.pfnHandler = Record;
    }

    // A library-side append of one command.
    void Send(uint8_t code, uint16_t para, size_t len = 0)
    {
        const auto it = Item(code, para, Bytes(len));
        ASSERT_EQ(KVRING_OK, KvRing_AppendMsg(ring_.header(), ring_.size(), uint32_t(it.size()), it.data()));
    }

    // A target and a length that the slot accepts.
    void SendAcceptable(uint8_t code)
    {
        const DLLCMD_SLOT& s = table_[code];
        const uint16_t para = s.ucTarget == DLLCMD_TARGET_LINK   ? 0x1F00
                              : s.ucTarget == DLLCMD_TARGET_SPAN ? 0
                                                                 : 29;
        Send(code, para, s.wMinLen);
    }

    int boardStandIn_ = 0;
    TestRing ring_;
    std::vector<DLLCMD_SLOT> table_;
    DLLCMD_PUMP pump_{};
};

TEST_F(DllCmd, TableHasThirteenEmptySlotsAndTheWrittenHandlers)
{
    for (ULONG c = 0; c < DLLCMD_TABLE_SIZE; ++c)
    {
        EXPECT_EQ(kEmpty.count(int(c)) != 0, DLLCMD_TABLE[c].ucTarget == DLLCMD_TARGET_NONE) << "code " << c;
        if (kLineCommands.count(int(c)))
            EXPECT_EQ(&ISR_OnDllCmdModuleProc, DLLCMD_TABLE[c].pfnHandler) << "code " << c;
        else
            EXPECT_EQ(kHandled.count(int(c)) != 0, DLLCMD_TABLE[c].pfnHandler != nullptr) << "code " << c;
    }
    EXPECT_EQ(DLLCMD_TARGET_LINK, DLLCMD_TABLE[E_DLLCMD_SS7SendMsu].ucTarget);
    EXPECT_EQ(DLLCMD_TARGET_SPAN, DLLCMD_TABLE[E_DLLCMD_ISDNSendIFrm].ucTarget);
    EXPECT_EQ(DLLCMD_TARGET_LINK, DLLCMD_TABLE[E_DLLCMD_SS7LinkSetPara].ucTarget);
    EXPECT_EQ(DLLCMD_TARGET_CHANNEL, DLLCMD_TABLE[DLLCMD_STARTPLAY].ucTarget);
    EXPECT_EQ(4, DLLCMD_TABLE[E_DLLCMD_SetSendToneTime].wMinLen);
}

// Every HwInitBoard fills the table while the pumps of other boards run: no
// slot that a pump reads may change under it, so the table is never written.
static_assert(std::is_same_v<decltype(DLLCMD_TABLE), const DLLCMD_SLOT* const>,
              "the command table is constant");

TEST_F(DllCmd, BringUpOfAnotherBoardLeavesRunningPumpsAlone)
{
    const std::vector<DLLCMD_SLOT> before(DLLCMD_TABLE, DLLCMD_TABLE + DLLCMD_TABLE_SIZE);
    // The driver's slots with handlers that touch no board (the boards here
    // are stand-ins).
    std::vector<DLLCMD_SLOT> inert(before);
    for (auto& slot : inert)
        if (slot.pfnHandler != nullptr)
            slot.pfnHandler = [](PBOARD, const DLLCMD_ITEM*) {};
    TestRing second(4096, 12);
    struct
    {
        PFIFO_CTRL pQ_DllToSys;
        USHORT wMaxBCh;
        UCHAR ucMaxPcm;
    } boards[2] = {{ring_.ctl(), 30, 1}, {second.ctl(), 30, 1}};
    struct
    {
        decltype(&boards[0]) pBoard;
    } devices[2] = {{&boards[0]}, {&boards[1]}};
    std::atomic<bool> done{false};
    kernel::Kernel& k = kernel_;
    std::thread bringUps(
        [&]
        {
            kernel::Kernel::Scope s(k);
            while (!done)
                InitDllCmdTable();
        });
    const Deadline deadline;
    uint32_t rounds = 0;
    for (; rounds < 200 && !deadline.passed(); ++rounds)
    {
        for (auto* r : {&ring_, &second})
            for (int c = 0; c < int(DLLCMD_TABLE_SIZE); ++c)
            {
                if (DLLCMD_TABLE[c].pfnHandler)
                    continue; // its handler needs a whole board
                const auto it = Item(uint8_t(c), 0, Bytes(12));
                ASSERT_EQ(KVRING_OK,
                          KvRing_AppendMsg(r->header(), r->size(), uint32_t(it.size()), it.data()));
            }
        for (auto& d : devices)
            ISR_ProcessDllCmd(&d, inert.data());
        ASSERT_EQ(ring_.w(), ring_.r());
        ASSERT_EQ(second.w(), second.r());
    }
    done = true;
    bringUps.join();
    EXPECT_EQ(200u, rounds) << "no end before the deadline";
    for (ULONG c = 0; c < DLLCMD_TABLE_SIZE; ++c)
    {
        EXPECT_EQ(before[c].pfnHandler, DLLCMD_TABLE[c].pfnHandler) << "code " << c;
        EXPECT_EQ(before[c].ucTarget, DLLCMD_TABLE[c].ucTarget) << "code " << c;
        EXPECT_EQ(before[c].wMinLen, DLLCMD_TABLE[c].wMinLen) << "code " << c;
    }
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

// User mode rewrites an item's head while its handler runs: the handler works
// from the head that the pump checked, and the pump moves on by the checked
// length.
VOID RecordAfterRewrite(PBOARD pBoard, const DLLCMD_ITEM* pCmd)
{
    uint8_t* head = const_cast<uint8_t*>(pCmd->pMsg) - FIFO_ITEM_HEAD_SIZE;
    const uint8_t hostile[FIFO_ITEM_HEAD_SIZE] = {E_DLLCMD_SetSendToneTime, 0xFF, 0xFF, 0xF0, 0xFF};
    std::memcpy(head, hostile, sizeof hostile);
    Record(pBoard, pCmd);
    for (uint16_t i = 0; i < pCmd->Head.wLen; ++i)
        EXPECT_EQ(1 + i, pCmd->pMsg[i]) << "parameter byte " << i;
}

TEST_F(DllCmd, HandlerSeesTheCheckedHeadWhileTheRingChanges)
{
    table_[E_DLLCMD_SetSendToneTime].pfnHandler = RecordAfterRewrite;
    Send(E_DLLCMD_SetSendToneTime, 7, 4);
    Send(E_DLLCMD_SetSendToneTime, 8, 4);
    EXPECT_EQ(2u, DllCmd_Pump(&pump_));
    ASSERT_EQ(2u, g_calls.size());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(E_DLLCMD_SetSendToneTime, g_calls[i].code);
        EXPECT_EQ(7 + i, g_calls[i].para);
        EXPECT_EQ(4, g_calls[i].len);
    }
    EXPECT_EQ(2u * 9u, ring_.r()) << "two items of 5 + 4 bytes";
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

TEST_F(DllCmd, PumpReachesEverySlotInOrderAndConsumesUnknownCodes)
{
    InstallEverywhere();
    for (int c = 0; c < 254; ++c)
        if (c < int(DLLCMD_TABLE_SIZE))
            SendAcceptable(uint8_t(c));
        else
            Send(uint8_t(c), 0);
    EXPECT_EQ(254u, DllCmd_Pump(&pump_));
    std::vector<int> handled;
    for (const auto& call : g_calls)
    {
        handled.push_back(call.code);
        EXPECT_EQ(pump_.pBoard, call.board);
    }
    std::vector<int> expected;
    for (int c = 0; c < int(DLLCMD_TABLE_SIZE); ++c)
        if (!kEmpty.count(c))
            expected.push_back(c);
    EXPECT_EQ(expected, handled);
    EXPECT_EQ(ring_.w(), ring_.r());
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

TEST_F(DllCmd, EmptyAndUnknownCodesGoWithoutEffectInTheSamePass)
{
    InstallEverywhere();
    Send(6, 0);
    Send(118, 0);
    Send(DLLCMD_STARTPLAY, 4, 1);
    EXPECT_EQ(3u, DllCmd_Pump(&pump_));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(DLLCMD_STARTPLAY, g_calls[0].code);
    EXPECT_EQ(4, g_calls[0].para);
    EXPECT_EQ(ring_.w(), ring_.r());
    EXPECT_TRUE(log().empty());
}

TEST_F(DllCmd, EmptyQueueReturnsAtOnce)
{
    EXPECT_EQ(0u, DllCmd_Pump(&pump_));
    EXPECT_EQ(0u, ring_.r());
}

struct TargetCase
{
    const char* name;
    uint8_t code;
    uint16_t para;
    size_t len;
    bool handled;
};

// Board of 30 channels and 2 spans.
const TargetCase kTargets[] = {
    {"LastChannel", DLLCMD_STARTPLAY, 29, 0, true},
    {"ChannelCount", DLLCMD_STARTPLAY, 30, 0, false},
    {"ChannelHuge", DLLCMD_ENABLE_RCVDTMF, 0xFFFF, 0, false},
    {"LastSpan", E_DLLCMD_SS7SendMsu, 1, 0, true},
    {"SpanCount", E_DLLCMD_ISDNSendIFrm, 2, 0, false},
    {"LastLink", E_DLLCMD_SS7LinkSendMsu, 0x1F01, 0, true},
    {"LinkCount", E_DLLCMD_SS7LinkSendMsu, 0x2001, 0, false},
    {"LinkOnMissingSpan", E_DLLCMD_SS7LinkSetPara, 0x0002, 0, false},
    {"BoardTargetIsNoIndex", E_DLLCMD_LinkToBus, 0xFFFF, 4, true},
    {"ExactLength", E_DLLCMD_SetSendToneTime, 3, 4, true},
    {"ShortByOne", E_DLLCMD_SetSendToneTime, 3, 3, false},
    {"NoParameters", E_DLLCMD_LinkFromBusMix, 3, 0, false},
    {"LongerIsFine", E_DLLCMD_SendTone, 3, 40, true},
};

class DllCmdTarget : public DllCmd, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P(DllCmdTarget, IsCheckedByThePump)
{
    const TargetCase& c = GetParam();
    pump_.ucMaxPcm = 2;
    InstallEverywhere();
    Send(c.code, c.para, c.len);
    EXPECT_EQ(1u, DllCmd_Pump(&pump_));
    EXPECT_EQ(c.handled ? 1u : 0u, g_calls.size());
    EXPECT_EQ(ring_.w(), ring_.r()) << "consumed either way";
    EXPECT_EQ(c.handled ? 0u : 1u, log_count("dropped")) << kernel::debug_log_text();
}

INSTANTIATE_TEST_SUITE_P(Table, DllCmdTarget, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& i)
                         { return std::string(i.param.name); });

TEST_F(DllCmd, ManyBadCommandsGiveOneTextAndOneCount)
{
    InstallEverywhere();
    for (int i = 0; i < 50; ++i)
        Send(DLLCMD_STARTPLAY, 500);
    EXPECT_EQ(50u, DllCmd_Pump(&pump_));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(2u, log().size()) << kernel::debug_log_text();
    EXPECT_EQ(1u, log_count("49 more commands dropped"));
}

// The library keeps appending while the pump runs: the pass ends with what was
// there when it began.
TestRing* g_feedRing;
VOID Refill(PBOARD, const DLLCMD_ITEM* pCmd)
{
    g_calls.push_back({nullptr, pCmd->Head.ucCmd, pCmd->Head.wPara, 0});
    const auto it = Item(DLLCMD_STARTPLAY, 1);
    KvRing_AppendMsg(g_feedRing->header(), g_feedRing->size(), uint32_t(it.size()), it.data());
}

TEST_F(DllCmd, PassIsBoundedByWhatWasQueuedWhenItBegan)
{
    g_feedRing = &ring_;
    table_[DLLCMD_STARTPLAY].pfnHandler = Refill;
    Send(DLLCMD_STARTPLAY, 1);
    Send(DLLCMD_STARTPLAY, 1);
    EXPECT_EQ(2u, DllCmd_Pump(&pump_));
    EXPECT_EQ(2u, g_calls.size());
    EXPECT_EQ(2u, DllCmd_Pump(&pump_));
    EXPECT_EQ(4u, g_calls.size());
}

TEST_F(DllCmd, ItemThatWouldNotMoveTheReadIndexEndsThePass)
{
    // At r = 0 an item of 5 + wLen = S would leave the read index at 0.
    InstallEverywhere();
    const uint16_t len = uint16_t(ring_.size() - FIFO_ITEM_HEAD_SIZE);
    ring_.data()[0] = DLLCMD_STARTPLAY;
    std::memcpy(ring_.data() + 3, &len, 2);
    ring_.set(100, 0);
    EXPECT_EQ(0u, DllCmd_Pump(&pump_));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(100u, ring_.r());
    EXPECT_EQ(1u, log_count("impossible head item"));
}

TEST_F(DllCmd, CommandBehindTheWrapMarkerIsTaken)
{
    InstallEverywhere();
    ring_.set(4090, 4090);
    Send(DLLCMD_STARTPLAY, 7, 4);
    EXPECT_EQ(FIFO_WRAP_MARK, ring_.data()[4090]);
    EXPECT_EQ(1u, DllCmd_Pump(&pump_));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(7, g_calls[0].para);
    EXPECT_EQ(9u, ring_.r());
}

// The record form takes the pump's needs from the device's board.
struct TestBoard
{
    PFIFO_CTRL pQ_DllToSys;
    USHORT wMaxBCh;
    UCHAR ucMaxPcm;
};
struct TestDevExt
{
    TestBoard* pBoard;
};

TEST_F(DllCmd, ProcessDllCmdUsesTheBoardOfTheDevice)
{
    InstallEverywhere();
    TestBoard board{ring_.ctl(), 8, 1};
    TestDevExt dev{&board};
    Send(DLLCMD_STARTPLAY, 7);
    Send(DLLCMD_STARTPLAY, 8);
    ISR_ProcessDllCmd(&dev, table_.data());
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(reinterpret_cast<PBOARD>(&board), g_calls[0].board);
    EXPECT_EQ(7, g_calls[0].para);
}

} // namespace
