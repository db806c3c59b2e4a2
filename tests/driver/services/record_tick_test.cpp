// Recording on boards brought up through their devices and ticking through
// the driver's own cores: the record command through the command queue, the
// firmware's record words in the voice DSP (written here as the DSP writes
// them), the tick's record pass or record DMA and its completion, and what
// the library then finds in the channel's record FIFO and its message queue.
#include "open_fixture.h"

#include "core/Fifo.h"

namespace
{

const UCHAR kStartRecord = 23;
const UCHAR kDataLen = 7;

class RecordTick : public open_test::Open
{
  protected:
    // The library's record start for channel ch in the format.
    void StartRecord(PBOARD pB, USHORT ch, uint8_t format)
    {
        std::vector<uint8_t> item(FIFO_ITEM_HEAD_SIZE + 1);
        PFIFO_ITEM p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = kStartRecord;
        p->Head.wPara = ch;
        p->Head.wLen = 1;
        item[FIFO_ITEM_HEAD_SIZE] = format;
        ASSERT_NE(FIFO_AppendMsg(pB->pQ_DllToSys, ULONG(item.size()), p), 0u);
    }
    // What the library reads from the channel's record FIFO, and the bytes
    // the SYS_REC_DATALEN messages for it report (the other messages read
    // and passed over).
    std::vector<uint8_t> Recorded(PBOARD pB, PCHANNEL c, std::vector<unsigned>* pReports)
    {
        std::vector<uint8_t> got(FIFO_QueryBytes(c->Rec.pQ));
        got.resize(FIFO_Read(c->Rec.pQ, got.data(), ULONG(got.size())));
        PFIFO_CTRL q = pB->pQ_SysToDll;
        while (PFIFO_ITEM it = FIFO_PeekMsg(q))
        {
            if (it->Head.ucCmd == kDataLen && it->Head.wPara == c->wChNo && it->Head.wLen == 2)
            {
                const UCHAR* d = reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE;
                pReports->push_back(d[0] | d[1] << 8);
            }
            FIFO_RemoveMsg(q);
        }
        return got;
    }
};

// A host-port board: the start waits two ticks, the DSP's control word then
// has the A-law nibble, and the third tick's pass takes the ring's new words.
TEST_F(RecordTick, HostPortRecordStartsOnTheThirdTick)
{
    Boot(16);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(kvtest::CfgFamily::HpiDigital);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    PCHANNEL c = nullptr;
    std::vector<uint8_t> voice;
    sim::dsp::Dsp* d = nullptr;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        c = &pB->pBCh[7];
        StartRecord(pB, 7, 6);
        d = board->host_port_dsps.at(c->ucDspSel < 5 ? c->ucDspSel : c->ucDspSel - 3).get();
        ASSERT_NE(d, nullptr);
        for (unsigned i = 0; i < 24; ++i)
        {
            d->set_word(c->Rec.wRingStart + i, uint16_t(0x5100 + i));
            voice.insert(voice.end(), {uint8_t(i), 0x51});
        }
        d->set_word(c->wVoxRdAddr, uint16_t(c->Rec.wRingStart + 24));
    }
    machine.run_ticks(2);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<unsigned> reports;
        EXPECT_EQ(c->ucRecState, 1);
        EXPECT_EQ(d->word(c->wCtrlWordAddr) & 0xF0, 0x80);
        EXPECT_TRUE(Recorded(pB, c, &reports).empty()) << "not before the third tick";
    }
    machine.run_ticks(2);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<unsigned> reports;
        EXPECT_EQ(Recorded(pB, c, &reports), voice);
        EXPECT_EQ(reports, (std::vector<unsigned>{48}));
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

// A DSP5502 board: the records of the span ring that the tick's record DMA
// fetched go to the channels of their timeslots.
TEST_F(RecordTick, SpanRecordsReachTheRecordingChannelsFifo)
{
    Boot(290);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeBCfg(120, 4);
    rec.b()->dwWorkMode = 0;
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    PPCM pPcm = &pB->pPcm[1];
    std::vector<uint8_t> voice;
    PCHANNEL c = nullptr;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_LT(pPcm->wTsToCh[3], pB->wMaxBCh);
        c = &pB->pBCh[pPcm->wTsToCh[3]];
        StartRecord(pB, c->wChNo, 6);
        // The firmware's span ring: four records of timeslot 3 (index 2),
        // frame counters 0 to 3, and one of timeslot 4, another channel's.
        sim::dsp::Dsp& vox = *board->local->dsp(pPcm->ucVoxDspSel);
        for (unsigned k = 0; k < 5; ++k)
        {
            const uint16_t header = k == 4 ? 0x0003 : uint16_t(0x0002 | k << 13);
            vox.set_word(0xB040 + 34 * k, header);
            for (unsigned i = 0; i < 16; ++i)
            {
                const uint8_t lo = uint8_t(0x20 * k + 2 * i), hi = uint8_t(lo + 1);
                vox.set_word(0xB040 + 34 * k + 2 + 2 * i, uint16_t(lo | hi << 8));
                if (k < 4)
                    voice.insert(voice.end(), {lo, hi});
            }
        }
        vox.set_word(pPcm->wStsBlockAddr + 2, uint16_t((0xB040 + 5 * 34) / 2));
    }
    machine.run_ticks(3);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_EQ(c->ucRecState, 1);
        EXPECT_EQ(board->local->dsp(pPcm->ucVoxDspSel)->word(c->wHdcCtrlAddr) & 0xF0, 0x10);
        std::vector<unsigned> reports;
        EXPECT_EQ(Recorded(pB, c, &reports), voice);
        EXPECT_EQ(reports, (std::vector<unsigned>{32, 32, 32, 32}));
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

// A 16E1 board: the tick takes the DSP's record block of the timeslot from
// the span's status block and copies the ring's blocks up to it.
TEST_F(RecordTick, SixteenE1BlocksReachTheChannelsFifo)
{
    Boot(279);
    kernel::UserHandle h = OpenHandle(app);
    kvtest::CfgRecord rec = kvtest::MakeCfg(kvtest::CfgFamily::E1x16);
    ASSERT_EQ(InitBoard(h, rec), STATUS_SUCCESS) << LastError();
    PBOARD pB = Ext()->pBoard;
    PPCM pPcm = &pB->pPcm[0];
    PCHANNEL c = nullptr;
    std::vector<uint8_t> voice;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_LT(pPcm->wTsToCh[3], pB->wMaxBCh);
        c = &pB->pBCh[pPcm->wTsToCh[3]];
        StartRecord(pB, c->wChNo, 7);
        sim::dsp::Dsp& vox = *board->dsp5502s.at(pPcm->ucVoxDspSel);
        for (unsigned i = 0; i < 24; ++i)
        {
            vox.set_word(c->wHdcRecRingAddr + 2 * i, uint16_t(0x6000 + i));
            voice.insert(voice.end(), {uint8_t(i), 0x60});
        }
        // Timeslot 3's record block, 3: the low nibble of the status block's
        // record byte 1.
        vox.set_word(pPcm->wStsBlockAddr + 18, 0x0300);
    }
    machine.run_ticks(2);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<unsigned> reports;
        EXPECT_EQ(c->ucRecState, 1);
        EXPECT_EQ(Recorded(pB, c, &reports), voice);
        EXPECT_EQ(reports, (std::vector<unsigned>{48}));
    }
    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
}

} // namespace
