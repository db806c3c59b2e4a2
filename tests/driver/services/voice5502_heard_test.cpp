// Voice through the DSP5502 voice DSPs of a 290 brought up through its
// device, its first two spans joined by a span cable: what the driver plays
// on a channel of span 0 through the command queue is recorded by the
// channel of the same timeslot on span 1, and a digit sent as a tone on span
// 0 is reported by the driver as a DTMF digit of that channel on span 1; a
// digit played or recorded as ADPCM is the digit, a user tone is what the
// far channel's tone analysis reports, and a caller-ID burst is posted as
// the caller ID. The voice DSPs (12 to 15, on DSP streams 8 to 11) run their
// firmware in the fabric.
#include "open_fixture.h"

#include "core/Fifo.h"
#include "heard_keys.h"
#include "sim/tdm_fabric.h"
#include "sim/voice_signal.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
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
            const UCHAR* data = reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE;
            if (it->Head.wPara == hearer->wChNo && it->Head.wLen >= 1)
                messages.push_back({it->Head.ucCmd, data[0]});
            if (it->Head.wPara == hearer->wChNo && it->Head.ucCmd != 0)
                payloads.push_back({it->Head.ucCmd, Bytes(data, data + it->Head.wLen)});
            FIFO_RemoveMsg(pB->pQ_SysToDll);
        }
    }

    // A play of all of data on the player in the format: as much as fits
    // into its play FIFO, then the rest as the FIFO drains, then the end of
    // the data; false when it did not all fit in 80 ticks.
    bool PlayAll(const Bytes& data, UCHAR format)
    {
        size_t queued = 0;
        const auto feed = [&]
        {
            kernel::Kernel::Scope scope(machine.kernel());
            const size_t n = std::min<size_t>(FIFO_QueryFreeBytes(player->Play.pQ), data.size() - queued);
            if (n > 0 && FIFO_Append(player->Play.pQ, ULONG(n), data.data() + queued) == 1)
                queued += n;
        };
        feed();
        Command(3, player, {format});
        for (unsigned t = 0; t < 80 && queued < data.size(); ++t)
        {
            Tick();
            feed();
        }
        Command(5, player, {0});
        return queued == data.size();
    }

    kernel::UserHandle h = 0;
    PBOARD pB = nullptr;
    PCHANNEL player = nullptr;
    PCHANNEL hearer = nullptr;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    Bytes recorded;
    std::vector<std::pair<UCHAR, UCHAR>> messages;
    std::vector<std::pair<UCHAR, Bytes>> payloads; // the hearer's, whole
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

TEST_F(Voice5502Heard, ADigitPlayedAsAdpcmIsReportedOnTheOtherSpan)
{
    Bytes tone(1200); // 150 ms of the key 7, then silence
    sim::dsp::DualTone(852, 1209, -10).generate(tone);
    tone.resize(2400, 0xD5);
    Bytes adpcm(tone.size() / 2);
    sim::dsp::Adpcm().encode(tone, adpcm);
    ASSERT_TRUE(PlayAll(adpcm, 17));
    for (int t = 0; t < 40; ++t)
        Tick();
    std::vector<std::pair<UCHAR, UCHAR>> digits;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(digits),
                 [](const auto& m) { return m.first == 4; });
    EXPECT_EQ(digits, (std::vector<std::pair<UCHAR, UCHAR>>{{4, '7'}}));
}

TEST_F(Voice5502Heard, ADigitRecordedAsAdpcmDecodesToTheDigit)
{
    Command(23, hearer, {17}); // record ADPCM
    Tick();
    Command(19, player, {100, 0, 100, 0});
    Command(18, player, {3}); // 697 and 1477 Hz
    for (int t = 0; t < 40; ++t)
        Tick();
    ASSERT_GE(recorded.size(), 512u) << "whole units of 256 bytes";
    EXPECT_EQ(recorded.size() % 256, 0u);
    EXPECT_EQ(heard::AdpcmKeys(recorded), "3");
}

// A user tone of 450 Hz (index 1) at -8 dBm0, steady, on the player; the
// hearer's tone analysis measures 450 and 950 Hz and the peak and reports
// them every other tick: 450 Hz at about 631 (a mean square of 41.4 million
// in units of 65536) as the peak, 950 Hz at nothing.
TEST_F(Voice5502Heard, AUserToneIsWhatTheOtherSpansToneAnalysisReports)
{
    Command(10, hearer, {0xC2, 0x01, 0xB6, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}); // parameter B: 450 and 950 Hz
    Command(9, hearer, {0x10, 0});                                         // parameter A: the peak
    Command(11, hearer, {});                                               // the report on
    // The user tone: index 1 at level 8, index 0 at level 8, 200 ticks on.
    Command(7, player, {1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 200, 0, 0, 0, 1, 0, 0, 0});
    for (int t = 0; t < 30; ++t)
        Tick();
    unsigned reports = 0, toned = 0;
    for (const auto& [code, data] : payloads)
    {
        if (code != 9)
            continue;
        ++reports;
        ASSERT_EQ(data.size(), 16u);
        uint16_t w[8];
        std::memcpy(w, data.data(), sizeof w);
        EXPECT_EQ(w[0], 16) << "the level's shift";
        if (w[6] == 450 && w[7] >= 580 && w[7] <= 680 && w[2] >= 580 && w[2] <= 680 && w[3] < 10)
            ++toned;
    }
    EXPECT_GE(reports, 14u) << "a report every other tick";
    EXPECT_GE(toned, 8u);
}

TEST_F(Voice5502Heard, ACallerIdBurstPlayedOnOneSpanIsPostedAsTheCallerIdOnTheOther)
{
    const Bytes cid = {0x80, 0x13, 0x01, 0x08, '1', '2', '1', '9', '1', '0', '3',
                       '0',  0x02, 0x07, '5',  '5', '5', '1', '2', '3', '4', 0x61};
    Bytes burst = sim::dsp::fsk_burst(cid, 120);
    burst.resize((burst.size() + 31) / 32 * 32, 0xD5);
    Command(111, hearer, {}); // the caller-ID receive
    Tick();
    ASSERT_TRUE(PlayAll(burst, 6));
    for (int t = 0; t < 120; ++t)
        Tick();
    std::vector<Bytes> ids;
    for (const auto& [code, data] : payloads)
        if (code == 31)
            ids.push_back(data);
    EXPECT_EQ(ids, std::vector<Bytes>{cid});
}

} // namespace
