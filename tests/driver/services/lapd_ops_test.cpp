// The LAPD link operations on the simulated signalling DSPs, for the
// host-port boards and the DSP5502 boards: the test plays the LAPD firmware
// by reading and writing the ring words at the addresses of the system's
// tables, transcribed here.
#include "dsp_fixture.h"

#include "services/Lapd.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// One link on one board family: the board, the span's link index on its
// signalling DSP (i on the host-port boards, the slot u on the DSP5502), and
// the addresses of the link's single words: control, CRC mode, where the two
// parameter words land (in the order written) and the three status words.
struct Link
{
    const char* name;
    uint16_t code;
    unsigned index;
    uint32_t ctrl, crc;
    std::vector<uint32_t> para;
    std::vector<uint32_t> status;
};

void PrintTo(const Link& l, std::ostream* os)
{
    *os << l.name;
}

enum Item
{
    TxWr,
    TxRd,
    RxWr,
    RxRd,
    TxDesc,
    TxData,
    RxDesc,
    RxData,
};

class LapdOps : public dsp_test::DspFixture, public ::testing::WithParamInterface<Link>
{
  protected:
    void SetUp() override
    {
        const Link& l = GetParam();
        Boot(l.code);
        hpi = pB->ops.LinkSendFrame == io_ISDNSendIFrm;
        Clear();
    }

    // The span record afresh and every ring word 0.
    void Clear()
    {
        const Link& l = GetParam();
        std::memset(static_cast<void*>(&pcm), 0, sizeof pcm);
        pcm.ucPcmId = 3;
        pcm.pBoard = pB;
        pcm.pDevExt = pdx;
        pcm.pDspWin = &pB->DspWin;
        pcm.pHpiReg = &pB->pHpiReg;
        pcm.ucDspSel = 4;
        pcm.wDspBlockId = USHORT(l.index);
        pcm.ucLinkDspSel[0] = 2;
        pcm.ucDspSelTs = UCHAR(4 + l.index); // the slot is in bits 0-1
        pcm.IsdnLink.wCrcModeAddr = USHORT(5614 + l.index);
        for (Item item : {TxWr, TxRd, RxWr, RxRd})
            Set(item, 0, 0);
        for (unsigned k = 0; k < 512; ++k)
        {
            Set(TxData, k, 0);
            Set(RxData, k, 0);
            if (k < 64)
            {
                Set(TxDesc, k, 0);
                Set(RxDesc, k, 0);
            }
        }
    }

    sim::dsp::Dsp& Dsp()
    {
        if (hpi)
            return *board->host_port_dsps.at(4);
        if (board->local && board->local->dsp(2) != nullptr)
            return *board->local->dsp(2);
        return *board->dsp5502s.at(2);
    }

    // The DSP address of word `at` of a ring item.
    uint32_t At(Item item, unsigned at = 0) const
    {
        const unsigned i = GetParam().index;
        if (hpi)
        {
            static const unsigned base[] = {940, 942, 952, 954, 1992, 968, 3144, 2120};
            static const unsigned stride[] = {1, 1, 1, 1, 64, 512, 64, 512};
            return base[item] + stride[item] * i + at;
        }
        static const unsigned base[] = {0x32B0, 0x32B8, 0x32E0, 0x32E8, 0x43A0, 0x33A0, 0x55A0, 0x45A0};
        static const unsigned stride[] = {2, 2, 2, 2, 128, 1024, 128, 1024};
        return base[item] + stride[item] * i + 2 * at;
    }
    uint16_t Get(Item item, unsigned at = 0) { return Dsp().word(At(item, at)); }
    void Set(Item item, unsigned at, uint16_t w) { Dsp().set_word(At(item, at), w); }
    Words GetRun(Item item, unsigned at, unsigned n)
    {
        Words w;
        for (unsigned k = 0; k < n; ++k)
            w.push_back(Get(item, (at + k) % 512));
        return w;
    }
    void SetRun(Item item, unsigned at, const Words& w)
    {
        for (unsigned k = 0; k < w.size(); ++k)
            Set(item, (at + k) % 512, w[k]);
    }

    ULONG Send(Bytes frame) { return pB->ops.LinkSendFrame(&pcm, USHORT(frame.size()), frame.data()); }
    // The frame received, or none.
    Bytes Recv()
    {
        Bytes b(400, 0xEE);
        const ULONG n = pB->ops.LinkRecvFrame(&pcm, b.data());
        b.resize(n);
        return b;
    }

    PCM pcm;
    bool hpi = false;
};

// The transmit ring's words as the test sets them, and where the next frame
// must land.
struct SendCase
{
    const char* what;
    uint16_t rd, wr;
    std::vector<std::pair<unsigned, Words>> desc; // descriptors already there
    Bytes frame;
    ULONG result;
    unsigned at; // data offset of the frame when queued
};

TEST_P(LapdOps, SendPlacesTheFrameBehindTheLastOne)
{
    const SendCase cases[] = {
        {"empty ring", 0, 0, {}, {1, 2, 3, 4, 5}, 1, 0},
        {"empty ring after earlier frames", 10, 10, {{8, {100, 300}}}, {0x11, 0x22}, 1, 0},
        {"behind the last frame", 0, 4, {{0, {10, 0}}, {2, {7, 5}}}, {7, 8, 9}, 1, 9},
        {"the last descriptor before index 0",
         4,
         0,
         {{4, {2, 40}}, {62, {9, 500}}},
         {1, 2, 3, 4, 5, 6, 7, 8},
         1,
         505},
        {"wraps the data ring", 4, 0, {{4, {2, 100}}, {62, {20, 500}}}, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 510},
        {"exactly the room left", 0, 4, {{0, {4, 100}}, {2, {8, 88}}}, Bytes(16, 0x5A), 1, 92},
        {"one byte more than the room left", 0, 4, {{0, {4, 100}}, {2, {8, 88}}}, Bytes(17, 0x5A), 0, 0},
        {"data ring full up to the oldest frame", 0, 4, {{0, {512, 0}}, {2, {512, 256}}}, {1}, 0, 0},
        {"two descriptor words free", 2, 0, {{2, {2, 0}}, {62, {2, 1}}}, {1}, 0, 0},
        {"transmit read index out of the ring", 66, 0, {}, {1}, 0, 0},
        {"odd transmit read index", 3, 0, {}, {1}, 0, 0},
        {"transmit write index out of the ring", 0, 64, {}, {1}, 0, 0},
        {"oldest frame's offset out of the ring", 0, 2, {{0, {2, 512}}}, {1}, 0, 0},
    };
    for (const SendCase& c : cases)
    {
        Clear();
        Set(TxRd, 0, c.rd);
        Set(TxWr, 0, c.wr);
        for (const auto& [at, words] : c.desc)
            SetRun(TxDesc, at, words);
        ASSERT_EQ(Send(c.frame), c.result) << c.what;
        if (c.result == 0)
        {
            EXPECT_EQ(Get(TxWr), c.wr) << c.what;
            continue;
        }
        const unsigned n = unsigned(c.frame.size() + 1) / 2;
        Bytes frame = c.frame;
        frame.resize(2 * n, 0);
        Words want(n);
        std::memcpy(want.data(), frame.data(), 2 * n);
        EXPECT_EQ(GetRun(TxData, c.at, n), want) << c.what;
        EXPECT_EQ(GetRun(TxDesc, c.wr, 2), (Words{uint16_t(c.frame.size()), uint16_t(c.at)})) << c.what;
        EXPECT_EQ(Get(TxWr), (c.wr + 2) % 64) << c.what;
    }
}

TEST_P(LapdOps, ThirtyOneFramesFillTheDescriptorRing)
{
    for (unsigned k = 0; k < 31; ++k)
        ASSERT_EQ(Send({1, 2, 3}), 1u) << "frame " << k;
    EXPECT_EQ(Send({1, 2, 3}), 0u);
    EXPECT_EQ(Get(TxWr), 62);
    // Each took two data words.
    EXPECT_EQ(GetRun(TxDesc, 60, 2), (Words{3, 60}));
    // The firmware sends them all: the next frame starts the data ring again.
    Set(TxRd, 0, 62);
    ASSERT_EQ(Send({9}), 1u);
    EXPECT_EQ(GetRun(TxDesc, 62, 2), (Words{1, 0}));
    EXPECT_EQ(Get(TxWr), 0);
}

struct RecvCase
{
    const char* what;
    uint16_t wr, rd;
    Words desc;
    unsigned fill; // data words the firmware wrote at the frame's offset
    Bytes got;
    uint16_t rdAfter;
};

Bytes Counting(unsigned n)
{
    Bytes b(n);
    for (unsigned k = 0; k < n; ++k)
        b[k] = uint8_t(k + 1);
    return b;
}

TEST_P(LapdOps, ReceiveTakesTheOldestFrame)
{
    const RecvCase cases[] = {
        {"one frame", 2, 0, {5, 3}, 3, Counting(5), 2},
        {"an even frame", 8, 6, {4, 0}, 2, Counting(4), 8},
        {"data across the ring's end", 2, 0, {6, 510}, 3, Counting(6), 2},
        {"the last descriptor", 0, 62, {3, 7}, 2, Counting(3), 0},
        {"longer than a frame can be", 4, 2, {300, 20}, 150, Counting(260), 4},
        {"nothing received", 6, 6, {5, 3}, 3, {}, 6},
        {"receive write index out of the ring", 64, 0, {5, 3}, 3, {}, 0},
        {"odd receive read index", 4, 1, {5, 3}, 3, {}, 1},
        {"frame offset out of the ring: passed over", 2, 0, {5, 512}, 0, {}, 2},
    };
    for (const RecvCase& c : cases)
    {
        Clear();
        Set(RxWr, 0, c.wr);
        Set(RxRd, 0, c.rd);
        SetRun(RxDesc, c.rd, c.desc);
        Bytes data = Counting(2 * c.fill);
        Words w(c.fill);
        if (c.fill != 0)
            std::memcpy(w.data(), data.data(), 2 * c.fill);
        if (c.desc[1] < 512)
            SetRun(RxData, c.desc[1], w);
        EXPECT_EQ(Recv(), c.got) << c.what;
        EXPECT_EQ(Get(RxRd), c.rdAfter) << c.what;
    }
}

// The link's single words land where the firmware reads them, and only
// there.
TEST_P(LapdOps, LinkWordsAtTheirAddresses)
{
    const Link& l = GetParam();
    using Log = std::vector<sim::dsp::Dsp::Write>;
    Dsp().mark();
    pB->ops.LinkSetParam(&pcm, 0x2ED0);
    EXPECT_EQ(Dsp().writes(), (Log{{l.ctrl, 0x2ED0}}));
    Dsp().mark();
    pB->ops.LinkSetCrcMode(&pcm, 5);
    EXPECT_EQ(Dsp().writes(), (Log{{l.crc, 5}}));
    Dsp().mark();
    USHORT para[2] = {0x1234, 0x5678};
    pB->ops.LinkSetTimers(&pcm, para);
    Log want;
    for (unsigned k = 0; k < l.para.size(); ++k)
        want.push_back({l.para[k], k < l.para.size() / 2 ? uint16_t(0x1234) : uint16_t(0x5678)});
    EXPECT_EQ(Dsp().writes(), want);
    for (unsigned k = 0; k < 3; ++k)
        Dsp().set_word(l.status[k], uint16_t(0x1111 * (k + 1)));
    USHORT status[3] = {};
    EXPECT_EQ(pB->ops.LinkGetStatus(&pcm, status), 6u);
    EXPECT_EQ((Words{status[0], status[1], status[2]}), (Words{0x1111, 0x2222, 0x3333}));
}

INSTANTIATE_TEST_SUITE_P(
    Families, LapdOps,
    ::testing::Values(
        Link{"HostPortFirstLink", 16, 0, 4444, 5614, {384, 385, 386, 387}, {388, 390, 392}},
        Link{"HostPortSecondLink", 16, 1, 4445, 5615, {385, 386, 387, 388}, {389, 391, 393}},
        Link{"Dsp5502Slot0", 32, 0, 0x6A00, 0x23F0, {0x2A00, 0x2A08}, {0x2A10, 0x2A18, 0x2A20}},
        Link{"Dsp5502Slot2", 32, 2, 0x6A04, 0x23F4, {0x2A04, 0x2A0C}, {0x2A14, 0x2A1C, 0x2A24}},
        Link{"Board16E1Slot3", 279, 3, 0x6A06, 0x23F6, {0x2A06, 0x2A0E}, {0x2A16, 0x2A1E, 0x2A26}}),
    [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });

} // namespace
