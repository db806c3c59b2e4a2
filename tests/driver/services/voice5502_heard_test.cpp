// Voice through the DSP5502 voice DSPs of a 290 brought up through its
// device, its first two spans joined by a span cable: what the driver plays
// on a channel of span 0 through the command queue is recorded by the
// channel of the same timeslot on span 1, and a digit sent as a tone on span
// 0 is reported by the driver as a DTMF digit of that channel on span 1. The
// voice DSPs (12 to 15, on DSP streams 8 to 11) run their firmware in the
// fabric.
#include "open_fixture.h"

#include "core/Fifo.h"
#include "sim/tdm_fabric.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

class Voice5502Heard : public open_test::Open
{
  protected:
    void SetUp() override
    {
        Boot(290);
        h = OpenHandle(app);
        kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
        rec.b()->dwWorkMode = 0;
        ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
        pB = Ext()->pBoard;
        kernel::Kernel::Scope scope(machine.kernel());
        fabric = std::make_unique<sim::tdm::Fabric>(machine, std::vector<sim::boards::Board*>{board.get()});
        fabric->join_cable(*board, 0, *board, 1);
        player = &pB->pBCh[pB->pPcm[0].wTsToCh[5]];
        hearer = &pB->pBCh[pB->pPcm[1].wTsToCh[5]];
    }
    void TearDown() override
    {
        if (pB != nullptr)
        {
            EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
        }
        fabric.reset();
        Open::TearDown();
    }

    void Command(UCHAR code, PCHANNEL c, const Bytes& payload)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        Bytes item(FIFO_ITEM_HEAD_SIZE + payload.size());
        PFIFO_ITEM p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = code;
        p->Head.wPara = c->wChNo;
        p->Head.wLen = USHORT(payload.size());
        std::copy(payload.begin(), payload.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(pB->pQ_DllToSys, ULONG(item.size()), p), 0u);
    }

    // One tick; the library then reads the hearer's record FIFO and the
    // messages (keeping the first data byte of those for the hearer).
    void Tick()
    {
        machine.run_ticks(1);
        kernel::Kernel::Scope scope(machine.kernel());
        Bytes got(FIFO_QueryBytes(hearer->Rec.pQ));
        got.resize(FIFO_Read(hearer->Rec.pQ, got.data(), ULONG(got.size())));
        recorded.insert(recorded.end(), got.begin(), got.end());
        while (PFIFO_ITEM it = FIFO_PeekMsg(pB->pQ_SysToDll))
        {
            if (it->Head.wPara == hearer->wChNo && it->Head.wLen >= 1)
                messages.push_back({it->Head.ucCmd, reinterpret_cast<const UCHAR*>(it)[FIFO_ITEM_HEAD_SIZE]});
            FIFO_RemoveMsg(pB->pQ_SysToDll);
        }
    }

    kernel::UserHandle h = 0;
    PBOARD pB = nullptr;
    PCHANNEL player = nullptr;
    PCHANNEL hearer = nullptr;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    Bytes recorded;
    std::vector<std::pair<UCHAR, UCHAR>> messages;
};

TEST_F(Voice5502Heard, WhatOneSpanPlaysTheOtherRecordsInOrderThenThePad)
{
    Bytes data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x11 + 7 * i);
    Command(23, hearer, {6}); // record A-law
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_EQ(FIFO_Append(player->Play.pQ, ULONG(data.size()), data.data()), 1u);
    }
    Command(3, player, {6});
    Command(5, player, {0});
    for (unsigned t = 0; t < 80 && !(t > 2 && player->ucPlayState == 0); ++t)
        Tick();
    ASSERT_EQ(player->ucPlayState, 0) << "the play ended";
    for (int t = 0; t < 6; ++t)
        Tick();
    const auto at = std::search(recorded.begin(), recorded.end(), data.begin(), data.end());
    ASSERT_NE(at, recorded.end()) << "the far end recorded the played bytes in order";
    EXPECT_TRUE(std::all_of(recorded.begin(), at, [](uint8_t b) { return b == 0xFF; })) << "idle before";
    const auto after = at + long(data.size());
    const auto pad = std::find_if(after, recorded.end(), [](uint8_t b) { return b != 0xD5; });
    EXPECT_EQ(pad - after, 64) << "then the A-law silence pad";
    EXPECT_TRUE(std::all_of(pad, recorded.end(), [](uint8_t b) { return b == 0xFF; })) << "then idle";
}

TEST_F(Voice5502Heard, ADigitSentOnOneSpanIsReportedOnTheOther)
{
    Command(19, player, {100, 0, 100, 0}); // 100 ms on, 100 ms off
    Command(18, player, {9});              // the tone of '9'
    for (int t = 0; t < 40; ++t)
        Tick();
    std::vector<std::pair<UCHAR, UCHAR>> digits;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(digits),
                 [](const auto& m) { return m.first >= 4 && m.first <= 6; });
    EXPECT_EQ(digits, (std::vector<std::pair<UCHAR, UCHAR>>{{5, '9'}, {6, '9'}, {4, '9'}}));
}

} // namespace
