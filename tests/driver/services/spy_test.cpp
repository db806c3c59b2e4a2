// The spy reader of a host-port board in work mode 1: the test plays the
// monitoring firmware of the span's signalling DSP (select 4, link 1), which
// leaves captured frames in its ring at the table's word addresses.
#include "line_fixture.h"

#include "core/Message.h"
#include "services/ChannelServices.h"
#include "services/Spy.h"

#include "kvsysmsg.h"

namespace
{

using line_test::Message;
using Bytes = std::vector<uint8_t>;
using MsgList = std::vector<Message>;

// Link 1 of the DSP.
constexpr uint32_t kWr = 0x1180 + 32 + 24, kRd = 0x1180 + 32 + 25;
constexpr uint32_t kDesc = 0x980 + 128, kData = 0x180 + 1024;

class SpyReader : public line_test::LineFixture
{
  protected:
    void SetUp() override
    {
        BootBoard(16, 30);
        PPCM p = Span();
        p->ucPcmId = 0;
        p->pBoard = pB;
        p->pHpiReg = &pB->pHpiReg;
        p->pQ_SysToDll = q;
        p->ucSsx = 7;
        p->ucDspSel = 4;
        p->wDspBlockId = 1;
        kernel::clear_debug_log();
    }
    PPCM Span() { return &spans[0]; }
    sim::dsp::Dsp& Sig() { return *board->host_port_dsps.at(4); }

    // A frame of n bytes counting from `first`, in descriptor `index` at data
    // offset `at` (continued at the ring start after word 1023).
    Bytes Put(unsigned index, unsigned length, unsigned at, uint8_t first)
    {
        Bytes b(length);
        for (unsigned k = 0; k < length; ++k)
            b[k] = uint8_t(first + k);
        Sig().set_words(kDesc + index, {uint16_t(length), uint16_t(at)});
        for (unsigned w = 0; 2 * w < length; ++w)
        {
            const uint16_t hi = 2 * w + 1 < length ? b[2 * w + 1] : 0;
            Sig().set_word(kData + (at + w) % 1024, uint16_t(b[2 * w] | hi << 8));
        }
        return b;
    }
    static Message Spy(Bytes frame)
    {
        frame.insert(frame.begin(), 0x10);
        return Message{SYS_SPY_MSG, 0, frame};
    }
};

struct Frame
{
    unsigned index, length, at;
};

struct SpyCase
{
    const char* what;
    uint16_t rd, wr;
    std::vector<Frame> frames;
    bool posted; // the frames are posted (else none is)
    uint16_t rdAfter;
};

TEST_F(SpyReader, EveryFrameOfTheRingIsPostedBehindItsTag)
{
    const SpyCase cases[] = {
        {"two frames", 0, 4, {{0, 5, 0}, {2, 6, 3}}, true, 4},
        {"descriptor 126, then 0", 126, 2, {{126, 3, 1000}, {0, 4, 1002}}, true, 2},
        {"data across the ring's end", 10, 12, {{10, 7, 1022}}, true, 12},
        {"a frame longer than 274 bytes is cut", 0, 2, {{0, 300, 10}}, true, 2},
        {"empty ring", 6, 6, {{6, 5, 0}}, false, 6},
        {"write index out of the ring", 0, 128, {{0, 5, 0}}, false, 0},
        {"odd read index", 1, 4, {{1, 5, 0}}, false, 1},
        {"frame offset out of the ring: passed over", 0, 2, {{0, 5, 1024}}, false, 2},
    };
    for (const SpyCase& c : cases)
    {
        MsgList want;
        uint8_t first = 1;
        for (const Frame& f : c.frames)
        {
            Bytes b = Put(f.index, f.length, f.at, first);
            first = uint8_t(first + 0x40);
            b.resize(b.size() < 274 ? b.size() : 274);
            if (c.posted)
                want.push_back(Spy(b));
        }
        Sig().set_word(kRd, c.rd);
        Sig().set_word(kWr, c.wr);
        kernel::clear_debug_log();
        ISR_SpyRcvMsg(Span());
        EXPECT_EQ(Posted(), want) << c.what;
        EXPECT_EQ(Sig().word(kRd), c.rdAfter) << c.what;
        EXPECT_EQ(Logged("fatal error @io_SpyRcvMsg():  RcvMsgLen>274!"), c.frames[0].length > 274 ? 1u : 0u)
            << c.what;
    }
}

TEST_F(SpyReader, FramesAreLostWhenTheLibraryQueueIsFull)
{
    Bytes big(200, 0);
    while (ISR_PostMsg(q, SYS_TICK, 0, USHORT(big.size()), big.data()))
        ;
    while (ISR_PostMsg(q, SYS_TICK, 0, 0, nullptr))
        ;
    Put(0, 5, 0, 1);
    Put(2, 5, 3, 1);
    Sig().set_word(kWr, 4);
    ISR_SpyRcvMsg(Span());
    EXPECT_EQ(Logged("SYS@ spy msg write buf fail"), 2u);
    EXPECT_EQ(Sig().word(kRd), 4);
}

} // namespace
