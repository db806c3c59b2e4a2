// The SS7 link commands and the host-port MTP2 link service over a simulated
// host-port board: MSUs from the command into the DSP's transmit rings, MSUs,
// changeover MSUs, MTP2 status and error codes from the DSP's rings to the
// library, with the credits, and the refusal of indexes, offsets and lengths
// out of range.
#include "dsp_fixture.h"

#include "bringup/SpanSetup.h"
#include "core/Fifo.h"
#include "services/ChannelServices.h"
#include "services/Ss7Link.h"
#include "ss7_messages.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Link index 1 on the DSP: every area moves by its stride.
constexpr uint32_t kLinkBlock = 0x1180 + 32;
constexpr uint32_t kRxDesc = 0x580 + 64, kRxData = 0x180 + 512;
constexpr uint32_t kTxDesc = 0xA00 + 64, kTxData = 0x600 + 512;
constexpr uint32_t kChoDesc = 0x1140 + 32, kChoData = 0xF40 + 256;
constexpr uint32_t kErr = 0x18F0 + 64;

using ss7_test::Le;
using ss7_test::Msg;

class Ss7LinkTest : public dsp_test::DspFixture
{
  protected:
    void SetUp() override
    {
        Boot(273);
        std::memset(static_cast<void*>(pcms), 0, sizeof pcms);
        pcm.ucPcmId = 3;
        pcm.ucSsx = 7;
        pcm.ucDspSel = 9; // slot 6
        pcm.wDspBlockId = 1;
        pcm.pHpiReg = &pB->pHpiReg;
        pcm.pBoard = pB;
        pcm.pdwSs7Module = &pB->bSs7Daughter;
        q = FIFO_Create(u"pQ_SysToDll", 16384);
        ASSERT_NE(q, nullptr);
        pcm.pQ_SysToDll = q;
        ASSERT_EQ(InitSS7LinkHandler(&pcm), 1u);
        pB->pPcm = pcms;
        pB->ucMaxPcm = 4;
        // An idle link: its descriptor 62 names no data yet.
        kernel::clear_debug_log();
    }

    void TearDown() override
    {
        for (ULONG k = 1; k < PCM_LINK_RECORDS; ++k)
            if (pcm.Ss7Link[k].pSendMsu != nullptr)
                FIFO_Free(pcm.Ss7Link[k].pSendMsu);
        if (pB != nullptr)
        {
            FreeSS7LinkHandler(&pcm);
            pB->pPcm = nullptr;
            pB->ucMaxPcm = 0;
        }
        if (q != nullptr)
            FIFO_Free(q);
        DspFixture::TearDown();
    }

    sim::dsp::Dsp& Dsp() { return *board->host_port_dsps.at(6); }
    SS7_LINK_CTRL& Link() { return pcm.Ss7Link[0]; }

    void Command(UCHAR code, USHORT para, const std::vector<uint8_t>& bytes)
    {
        ss7_test::Ss7Command(pB, code, para, bytes);
    }
    // An MSU command for the span's single link: u16 L, then the bytes.
    void SendMsu(const std::vector<uint8_t>& msu, USHORT para = 3)
    {
        std::vector<uint8_t> p{uint8_t(msu.size()), uint8_t(msu.size() >> 8)};
        p.insert(p.end(), msu.begin(), msu.end());
        Command(E_DLLCMD_SS7SendMsu, para, p);
    }

    std::vector<Msg> Messages() { return ss7_test::TakeMessages(q); }

    unsigned Queued(const SS7_LINK_CTRL& l) { return l.pSendMsu ? FIFO_QueryBytes(l.pSendMsu) : 0; }

    // A link whose status and error rings have nothing new: only the rings
    // under test speak.
    void Tick() { ISR_SS7LinkHandler(&pcm); }

    // The board's spans; span 3 is the SS7 span under test.
    PCM pcms[4];
    PCM& pcm = pcms[3];
    PFIFO_CTRL q = nullptr;
};

// ---------------------------------------------------------------------------
// Commands.

TEST_F(Ss7LinkTest, CreditCommandsAddTheirByteAndWrap)
{
    struct Case
    {
        UCHAR code;
        USHORT para;
        USHORT start;
        uint8_t n;
        USHORT want;
        USHORT SS7_LINK_CTRL::*field;
        unsigned record;
    } cases[] = {
        {E_DLLCMD_SS7RcvMsuCredit, 3, 320, 0, 320, &SS7_LINK_CTRL::wRcvMsuCredit, 0},
        {E_DLLCMD_SS7RcvMsuCredit, 3, 65500, 255, 219, &SS7_LINK_CTRL::wRcvMsuCredit, 0},
        {E_DLLCMD_SS7ChoMsuCredit, 3, 1, 7, 8, &SS7_LINK_CTRL::wChoMsuCredit, 0},
        {E_DLLCMD_SS7StatusCredit, 3, 0, 200, 200, &SS7_LINK_CTRL::wStatusCredit, 0},
        // The span's codes use record 0 whatever the link byte says.
        {E_DLLCMD_SS7StatusCredit, 0x1F03, 10, 1, 11, &SS7_LINK_CTRL::wStatusCredit, 0},
        // A link not enabled still takes its receive credit.
        {E_DLLCMD_SS7LinkRcvMsuCredit, 0x0503, 0, 9, 9, &SS7_LINK_CTRL::wRcvMsuCredit, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.code));
        pcm.Ss7Link[c.record].*c.field = c.start;
        Command(c.code, c.para, {c.n});
        EXPECT_EQ(pcm.Ss7Link[c.record].*c.field, c.want);
    }
}

TEST_F(Ss7LinkTest, CommandsForLinkAbove31OrAMissingSpanOrShortAreDropped)
{
    Command(E_DLLCMD_SS7RcvMsuCredit, 0x2003, {5});
    SendMsu({1, 2, 3}, 0x2003);
    EXPECT_EQ(Link().wRcvMsuCredit, 320);
    EXPECT_EQ(Queued(Link()), 0u);
    EXPECT_EQ(Logged("error, link id >31 param= 2003\n"), 2u);

    Command(E_DLLCMD_SS7RcvMsuCredit, 0x0004, {5}); // the board has spans 0-3
    EXPECT_EQ(Link().wRcvMsuCredit, 320);

    // Items shorter than what their code reads.
    Command(E_DLLCMD_SS7RcvMsuCredit, 3, {});
    Command(E_DLLCMD_SS7SendMsu, 3, {0});
    Dsp().mark();
    Command(E_DLLCMD_SS7SetLinkPara, 3, std::vector<uint8_t>(13, 1));
    EXPECT_EQ(Link().wRcvMsuCredit, 320);
    EXPECT_EQ(Queued(Link()), 0u);
    EXPECT_EQ(Dsp().write_count(), 0u);
}

TEST_F(Ss7LinkTest, MsuCommandQueuesTheWholeItemWhenItsLengthFits)
{
    SendMsu({0xA1, 0xA2, 0xA3});
    EXPECT_EQ(Queued(Link()), 5u + 5u);
    // A length word beyond the item's bytes.
    Command(E_DLLCMD_SS7SendMsu, 3, {9, 0, 1, 2});
    EXPECT_EQ(Queued(Link()), 10u);
    // A link not enabled takes nothing; an enabled one queues.
    Command(E_DLLCMD_SS7LinkSendMsu, 0x0703, {1, 0, 0x55});
    EXPECT_EQ(pcm.Ss7Link[8].pSendMsu, nullptr);
    pcm.Ss7Link[8].wEnabled = 1;
    ASSERT_EQ(InitSS7_31LinkHandler(&pcm), 1u);
    Command(E_DLLCMD_SS7LinkSendMsu, 0x0703, {1, 0, 0x55});
    EXPECT_EQ(Queued(pcm.Ss7Link[8]), 8u);
}

TEST_F(Ss7LinkTest, ParameterCommandWritesLinkBlockWords0To6)
{
    Dsp().set_word(kLinkBlock + 7, 0xBEEF);
    Command(E_DLLCMD_SS7SetLinkPara, 3, Le({1, 2, 3, 4, 5, 6, 0x7777}));
    EXPECT_EQ(Dsp().words(kLinkBlock - 1, 9), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 0x7777, 0xBEEF}));
}

// ---------------------------------------------------------------------------
// Transmit.

TEST_F(Ss7LinkTest, MsuGoesToTheTransmitRingAfterTheMsuQueuedLast)
{
    struct Case
    {
        const char* what;
        unsigned w;                // driver write index = DSP read index
        unsigned prevLen, prevOff; // the descriptor before W
        std::vector<uint8_t> msu;
        std::vector<std::pair<uint32_t, uint16_t>> data; // word offset in the data ring, value
        unsigned pos;
    } cases[] = {
        {"first MSU", 0, 0, 0, {0x11, 0x22, 0x33}, {{0, 0x2211}, {1, 0x0033}}, 0},
        {"after a 5-byte MSU at 20, W 0 looks at 62", 0, 5, 20, {0x44, 0x55}, {{23, 0x5544}}, 23},
        {"wraps at the data ring's end", 10, 2, 510, {1, 2, 3, 4}, {{511, 0x0201}, {0, 0x0403}}, 511},
        {"previous ends on the last word", 10, 4, 510, {9, 8}, {{0, 0x0809}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const unsigned prev = c.w == 0 ? 62 : c.w - 2;
        Dsp().set_words(kTxDesc + prev, {uint16_t(c.prevLen), uint16_t(c.prevOff)});
        Dsp().set_word(kLinkBlock + 28, uint16_t(c.w));
        Dsp().set_word(kLinkBlock + 29, uint16_t(c.w));
        SendMsu(c.msu);
        Tick();
        for (const auto& [off, v] : c.data)
            EXPECT_EQ(Dsp().word(kTxData + off), v) << "data word " << off;
        EXPECT_EQ(Dsp().words(kTxDesc + c.w, 2),
                  (std::vector<uint16_t>{uint16_t(c.msu.size()), uint16_t(c.pos)}));
        EXPECT_EQ(Dsp().word(kLinkBlock + 28), (c.w + 2) % 64);
        EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7SentMsu, 3, {1}}}));
        EXPECT_EQ(Queued(Link()), 0u);
    }
}

TEST_F(Ss7LinkTest, FullRingsKeepTheMsuQueuedForALaterTick)
{
    struct Case
    {
        const char* what;
        unsigned r, w;
        std::vector<std::pair<uint32_t, uint16_t>> desc; // descriptor words
        unsigned msuLen;
    } cases[] = {
        // 31 descriptors in use leave 2 descriptor words.
        {"descriptor ring", 0, 62, {}, 3},
        // Data from 500 on and the DSP reading at 0: 12 words free, 22 needed.
        {"data ring", 0, 2, {{0, 1000}, {1, 0}}, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& [off, v] : c.desc)
            Dsp().set_word(kTxDesc + off, v);
        Dsp().set_word(kLinkBlock + 28, uint16_t(c.w));
        Dsp().set_word(kLinkBlock + 29, uint16_t(c.r));
        SendMsu(std::vector<uint8_t>(c.msuLen, 0x5A));
        Tick();
        EXPECT_EQ(Dsp().word(kLinkBlock + 28), c.w);
        EXPECT_EQ(Queued(Link()), 5u + 2 + c.msuLen);
        EXPECT_EQ(Messages(), std::vector<Msg>{});
        // The DSP catches up: the MSU goes.
        Dsp().set_word(kLinkBlock + 29, uint16_t(c.w));
        Tick();
        EXPECT_EQ(Queued(Link()), 0u);
        EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7SentMsu, 3, {1}}}));
    }
}

TEST_F(Ss7LinkTest, TransmitIndexOrOffsetOutOfRangeWritesNothing)
{
    const struct
    {
        unsigned r, w, prevOff;
    } cases[] = {{64, 0, 0}, {0, 3, 0}, {0, 0, 1100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.r * 1000 + c.w);
        Dsp().set_word(kLinkBlock + 28, uint16_t(c.w));
        Dsp().set_word(kLinkBlock + 29, uint16_t(c.r));
        Dsp().set_words(kTxDesc + 62, {4, uint16_t(c.prevOff)});
        Dsp().mark();
        SendMsu({1, 2, 3, 4});
        Tick();
        EXPECT_EQ(Dsp().write_count(), 0u);
        EXPECT_EQ(Messages(), std::vector<Msg>{});
        FIFO_Reset(Link().pSendMsu);
    }
}

// ---------------------------------------------------------------------------
// Receive.

TEST_F(Ss7LinkTest, ReceivedAndChangeoverMsusReachTheLibrary)
{
    // Receive descriptor 4 at data 510: the MSU wraps to word 0.
    Dsp().set_words(kRxDesc + 4, {3, 511});
    Dsp().set_word(kRxData + 511, 0xBBAA);
    Dsp().set_word(kRxData + 0, 0x00CC);
    Dsp().set_word(kLinkBlock + 24, 6);
    Dsp().set_word(kLinkBlock + 25, 4);
    // Changeover descriptor 30, the last: the read index wraps to 0.
    Dsp().set_words(kChoDesc + 30, {2, 255});
    Dsp().set_word(kChoData + 255, 0x2211);
    Dsp().set_word(kLinkBlock + 26, 0);
    Dsp().set_word(kLinkBlock + 27, 30);
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMsu, 3, {3, 0, 0xAA, 0xBB, 0xCC}},
                                            {SYS_SS7ChoMsu, 3, {2, 0, 0x11, 0x22}}}));
    EXPECT_EQ(Dsp().word(kLinkBlock + 25), 6);
    EXPECT_EQ(Dsp().word(kLinkBlock + 27), 0);
    EXPECT_EQ(Link().wRcvMsuCredit, 319);
    EXPECT_EQ(Link().wChoMsuCredit, 319);
}

TEST_F(Ss7LinkTest, OverLongDescriptorIsCutTo274Bytes)
{
    Dsp().set_words(kRxDesc + 0, {300, 0});
    for (uint32_t i = 0; i < 150; ++i)
        Dsp().set_word(kRxData + i, uint16_t(0x0101 * (i + 1)));
    Dsp().set_word(kLinkBlock + 24, 2);
    Tick();
    const std::vector<Msg> m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data.size(), 276u);
    EXPECT_EQ(m[0].data[0], 274 % 256);
    EXPECT_EQ(m[0].data[1], 274 / 256);
    EXPECT_EQ(m[0].data[275], 137);
    EXPECT_EQ(Logged("fata error @io_SS7RcvMsu():  RcvMsuLen>274!"), 1u);
}

TEST_F(Ss7LinkTest, ReceiveStopsAtTheCreditAndAtIndexesOutOfRange)
{
    Dsp().set_words(kRxDesc + 0, {1, 0, 1, 1});
    Dsp().set_word(kLinkBlock + 24, 4);
    Link().wRcvMsuCredit = 1;
    Tick();
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Dsp().word(kLinkBlock + 25), 2);
    Tick(); // no credit: the second MSU stays
    EXPECT_EQ(Messages().size(), 0u);
    EXPECT_EQ(Dsp().word(kLinkBlock + 25), 2);

    Link().wRcvMsuCredit = 5;
    const struct
    {
        unsigned wr, rd, off;
        unsigned rdAfter;
    } cases[] = {
        {65, 0, 0, 0},  // write index past the area
        {4, 3, 0, 3},   // odd read index
        {2, 0, 512, 2}, // data offset past the ring: the descriptor is passed over
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wr * 1000 + c.rd);
        Dsp().set_words(kRxDesc + 0, {1, uint16_t(c.off)});
        Dsp().set_word(kLinkBlock + 24, uint16_t(c.wr));
        Dsp().set_word(kLinkBlock + 25, uint16_t(c.rd));
        Tick();
        EXPECT_EQ(Messages(), std::vector<Msg>{});
        EXPECT_EQ(Dsp().word(kLinkBlock + 25), c.rdAfter);
    }
}

// ---------------------------------------------------------------------------
// Status and error codes.

TEST_F(Ss7LinkTest, StatusChangeIsPostedOnceInMessageOrder)
{
    // Words 10-16: Link_Error, L2_Obstacle, Poc_Obstacle, Link_Status, CFSN,
    // Error_Type, Change_Move_Completed.
    Dsp().set_words(kLinkBlock + 10, {1, 2, 3, 4, 5, 6, 7});
    Tick();
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2Status, 3, Le({4, 2, 3, 1, 5, 6, 7})}}));
    EXPECT_EQ(Link().wStatusCredit, 319);

    Link().wStatusCredit = 0;
    Dsp().set_word(kLinkBlock + 13, 9);
    Tick();
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    Link().wStatusCredit = 1;
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2Status, 3, Le({9, 2, 3, 1, 5, 6, 7})}}));
}

TEST_F(Ss7LinkTest, ErrorWordsAreReadWhileTheLinkIsDownAndCreditLasts)
{
    Dsp().set_words(kErr + 0, {0xE0, 0xE1, 0xE2, 0xE3, 0xE4});
    Dsp().set_word(kLinkBlock + 23, 5);
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2ErrCode, 3, Le({0xE0, 0xE1, 0xE2, 0xE3, 0xE4})}}));
    EXPECT_EQ(Link().wErrCodeCredit, 639);

    // The ring wraps at 64.
    Dsp().set_words(kErr + 62, {0xF2, 0xF3});
    Dsp().set_word(kErr + 0, 0xF0);
    Link().wErrRdOffset = 62;
    Dsp().set_word(kLinkBlock + 23, 1);
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2ErrCode, 3, Le({0xF2, 0xF3, 0xF0})}}));

    // Not while Link_Status is not 0, nor without credit, nor past the ring.
    const struct
    {
        const char* what;
        uint16_t linkStatus, credit, offset;
    } held[] = {{"link status", 3, 10, 4}, {"credit spent", 0, 0, 4}, {"offset past the ring", 0, 10, 64}};
    for (const auto& h : held)
    {
        SCOPED_TRACE(h.what);
        Link().wMtp2Status[0] = h.linkStatus;
        Dsp().set_word(kLinkBlock + 13, h.linkStatus);
        Link().wStatusCredit = 0;
        Link().wErrCodeCredit = h.credit;
        Dsp().set_word(kLinkBlock + 23, h.offset);
        Tick();
        EXPECT_EQ(Messages(), std::vector<Msg>{});
        EXPECT_EQ(Link().wErrRdOffset, 1u);
    }
    EXPECT_EQ(Logged("fata error @io_SS7ReadMtp2ErrorCode():  wDspWriteOffset >= ERRMSGSPC!"), 1u);
}

// A library queue without room: the received MSU is lost, the status change
// is not offered again, the sent count waits for the next tick.
TEST_F(Ss7LinkTest, FullLibraryQueueLosesMsusAndKeepsTheSentCount)
{
    PFIFO_CTRL full = FIFO_Create(u"full", 4);
    ASSERT_NE(full, nullptr);
    pcm.pQ_SysToDll = full;
    Dsp().set_words(kLinkBlock + 10, {0, 0, 0, 2, 0, 0, 0});
    Dsp().set_words(kRxDesc + 0, {1, 0});
    Dsp().set_word(kLinkBlock + 24, 2);
    SendMsu({7});
    Tick();
    EXPECT_EQ(Link().wSentMsuCount, 1);
    EXPECT_EQ(Link().wStatusCredit, 320);
    EXPECT_EQ(Link().wRcvMsuCredit, 320);
    EXPECT_EQ(Dsp().word(kLinkBlock + 25), 2);
    EXPECT_EQ(Logged("#3 pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMtp2Status error!!\n"), 1u);
    EXPECT_EQ(Logged("#3 pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n"), 1u);
    pcm.pQ_SysToDll = q;
    Tick();
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7SentMsu, 3, {1}}}));
    FIFO_Free(full);
}

TEST_F(Ss7LinkTest, ClearLinkCtrlZeroesWords23To29OfAnSs7Span)
{
    for (uint32_t w = 22; w <= 30; ++w)
        Dsp().set_word(kLinkBlock + w, 0x1111);
    io_SS7ClearLinkCtrl(&pcm);
    EXPECT_EQ(Dsp().words(kLinkBlock + 22, 9), (std::vector<uint16_t>{0x1111, 0, 0, 0, 0, 0, 0, 0, 0x1111}));

    for (uint32_t w = 23; w <= 29; ++w)
        Dsp().set_word(kLinkBlock + w, 0x2222);
    pB->bSs7Daughter = 1;
    io_SS7ClearLinkCtrl(&pcm);
    pB->bSs7Daughter = 0;
    pcm.ucSsx = 1;
    io_SS7ClearLinkCtrl(&pcm);
    EXPECT_EQ(Dsp().word(kLinkBlock + 23), 0x2222);
    EXPECT_EQ(Dsp().word(kLinkBlock + 29), 0x2222);
}

} // namespace
