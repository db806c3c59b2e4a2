// The DMA-fed play of a DSP5502 board behind its 9054, whole: commands
// through the command ring, the board's tick with its play DMA assembly and
// the bridge's DMA into the simulated voice DSP, and the transfer completion
// that tells the DSP where the DMA has written to.
#include "tick_dma_fixture.h"

#include "services/Play.h"

#include "kvsysmsg.h"

namespace
{

using Bytes = std::vector<uint8_t>;
using MsgList = std::vector<std::vector<unsigned>>;

const UCHAR kStart = 3, kDataEnd = 5;

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 3 * i);
    return b;
}

class PlayDma : public tick_test::TickDma
{
  protected:
    void SetUp() override
    {
        TickDma::SetUp();
        static const DMA_COMPLETION_ROUTINES done = {HDCPlay_TransferOK, tick_test::DoneRecord,
                                                     tick_test::DoneHdlc, nullptr, nullptr};
        DmaCompletionsInstall(&done);
    }

    // Code 32, one span; channel 0 (timeslot 1) with its play FIFO and its
    // command word where the DSP5502 layout puts timeslot 1's.
    PCHANNEL Board()
    {
        Start(32, 1);
        PCHANNEL ch = &pB->pBCh[0];
        ch->wHdcCtrlAddr = 0x96C8 + 4;
        ch->Play.pQ = FIFO_Create(u"VQDllToSys", 8192);
        fifos.push_back(ch->Play.pQ);
        Status(0, USHORT(0xC0B8 / 2), 0xFFFF, 0, 0);
        return ch;
    }

    void Command(UCHAR code, USHORT ch, Bytes data = {})
    {
        Bytes item(FIFO_ITEM_HEAD_SIZE + data.size());
        auto* p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = code;
        p->Head.wPara = ch;
        p->Head.wLen = USHORT(data.size());
        std::copy(data.begin(), data.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(pB->pQ_DllToSys, ULONG(item.size()), p), 0u);
    }

    // The play messages of channel 0 waiting in the board queue.
    MsgList Plays()
    {
        MsgList out;
        while (PFIFO_ITEM it = FIFO_PeekMsg(pB->pQ_SysToDll))
        {
            const UCHAR c = it->Head.ucCmd;
            if (c == SYS_PLAY_DATALEN || c == SYS_PLAY_END)
            {
                std::vector<unsigned> m = {c, it->Head.wPara};
                const UCHAR* d = reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE;
                for (ULONG i = 0; i < it->Head.wLen; ++i)
                    m.push_back(d[i]);
                out.push_back(m);
            }
            FIFO_RemoveMsg(pB->pQ_SysToDll);
        }
        return out;
    }
};

// A started A-law play: the command word goes to the voice DSP at once, the
// tick's play pass carries the FIFO in blocks of one 32-byte chunk each (the
// span has no other player), and the completion of the transfer writes the
// ring position in words and the block count to the DSP.
TEST_F(PlayDma, StartedPlayGoesDownInBlocksAndTheCompletionTellsTheDsp)
{
    PCHANNEL ch = Board();
    const Bytes data = Pattern(64, 1);
    ASSERT_EQ(FIFO_Append(ch->Play.pQ, ULONG(data.size()), data.data()), 1u);
    Command(kStart, 0, {6});
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(Vox(0).word(0x96C8 + 4), 1) << "play on, A-law";
    EXPECT_EQ(pB->pPcm[0].dwPlayTsMask, 1u);
    for (unsigned n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        const Bytes block = board->local->bytes(4, 0xC0B8 + 64 * n, 64);
        EXPECT_EQ(block[0], 0x84) << "four 16-byte units, timeslot 1's data at unit 2";
        EXPECT_EQ(block[1], n);
        EXPECT_EQ(Bytes(block.begin() + 32, block.end()),
                  Bytes(data.begin() + 32 * n, data.begin() + 32 * n + 32));
    }
    EXPECT_EQ(Vox(0).words(0xDCE0 + 10, 2), (std::vector<uint16_t>{64, 2}));
    EXPECT_EQ(Plays(), (MsgList{{SYS_PLAY_DATALEN, 0, 64, 0}}));
    EXPECT_EQ(ch->ucPlayState, 1);
}

// The end of data pads 64 bytes of A-law silence at once; the blocks carry
// the rest and the pad, the block that finds the FIFO short starts the
// two-tick countdown, and the countdown's end switches the play off.
TEST_F(PlayDma, EndOfDataPadsDrainsAndEnds)
{
    PCHANNEL ch = Board();
    const Bytes data = Pattern(32, 7);
    ASSERT_EQ(FIFO_Append(ch->Play.pQ, ULONG(data.size()), data.data()), 1u);
    Command(kStart, 0, {6});
    Command(kDataEnd, 0);
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(board->local->bytes(4, 0xC0B8 + 32, 32), data);
    EXPECT_EQ(board->local->bytes(4, 0xC0B8 + 64 + 32, 32), Bytes(32, 0xD5));
    EXPECT_EQ(board->local->bytes(4, 0xC0B8 + 128 + 32, 32), Bytes(32, 0xD5));
    EXPECT_EQ(Vox(0).words(0xDCE0 + 10, 2), (std::vector<uint16_t>{96, 3}));
    EXPECT_EQ(Plays(), (MsgList{{SYS_PLAY_DATALEN, 0, 96, 0}}));
    EXPECT_EQ(ch->ucPlayState, 4);
    EXPECT_EQ(ch->Play.ucDrainTicks, 1) << "the countdown took its first step in the same tick";
    machine.run_ticks(1);
    EXPECT_EQ(ch->ucPlayState, 0);
    EXPECT_EQ(Plays(), (MsgList{{SYS_PLAY_END, 0}}));
    EXPECT_EQ(Vox(0).word(0x96C8 + 4), 0) << "play off";
    EXPECT_EQ(pB->pPcm[0].dwPlayTsMask, 0u);
}

} // namespace
