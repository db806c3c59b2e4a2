// The LAPD link service of an ISDN span on a simulated DSP5502 board: the
// link commands through the command ring, the per-tick service and the
// link-up poll, with the test playing the LAPD firmware on the span's
// signalling DSP (slot 0: the ring words at the table's byte addresses).
#include "line_fixture.h"

#include "bringup/SpanSetup.h"
#include "core/Message.h"
#include "services/ChannelServices.h"
#include "services/Lapd.h"

#include "kvsysmsg.h"

namespace
{

using line_test::Message;
using Bytes = std::vector<uint8_t>;
using MsgList = std::vector<Message>;

constexpr uint32_t kTxWr = 0x32B0, kTxRd = 0x32B8, kRxWr = 0x32E0, kRxRd = 0x32E8;
constexpr uint32_t kTxDesc = 0x43A0, kTxData = 0x33A0, kRxDesc = 0x55A0, kRxData = 0x45A0;
constexpr uint32_t kCtrl = 0x6A00, kCrc = 0x23F0, kPara0 = 0x2A00, kPara1 = 0x2A08;
constexpr uint32_t kStatus[3] = {0x2A10, 0x2A18, 0x2A20};

class LapdService : public line_test::LineFixture
{
  protected:
    void SetUp() override
    {
        BootBoard(32, 30);
        // Span 0 ISDN on signalling DSP 2, span 1 SS1.
        spans.assign(2, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = 2;
        for (unsigned s = 0; s < 2; ++s)
        {
            PPCM p = &spans[s];
            p->ucPcmId = UCHAR(s);
            p->pBoard = pB;
            p->pDevExt = pdx;
            p->pDspWin = &pB->DspWin;
            p->pQ_SysToDll = q;
            p->ucSsx = s == 0 ? 2 : 1;
            p->ucLinkDspSel[0] = 2;
        }
        ASSERT_EQ(InitISDNLinkHandler(Span()), 1u);
        kernel::clear_debug_log();
    }
    void TearDown() override
    {
        if (!spans.empty())
            FreeISDNLinkHandler(Span());
        LineFixture::TearDown();
    }

    PPCM Span() { return &spans[0]; }
    sim::dsp::Dsp& Sig() { return *board->local->dsp(2); }
    void Tick() { ISR_ISDNLinkHandler(Span()); }
    Message Isdn(UCHAR code, Bytes data) { return Message{code, 0, std::move(data)}; }

    // The firmware leaves frames in the receive ring: frame k has k + 1
    // bytes of value k.
    void Receive(unsigned nFrames)
    {
        unsigned at = 0;
        for (unsigned k = 0; k < nFrames; ++k)
        {
            Sig().set_words(kRxDesc + 4 * k, {uint16_t(k + 1), uint16_t(at)});
            for (unsigned w = 0; w < (k + 2) / 2; ++w)
                Sig().set_word(kRxData + 2 * (at + w), uint16_t(k * 0x0101));
            at += (k + 2) / 2;
        }
        Sig().set_word(kRxWr, uint16_t(2 * nFrames));
    }
    static Bytes Frame(unsigned k) { return Bytes(k + 1, uint8_t(k)); }
};

TEST_F(LapdService, FramesFromTheLibraryReachTheTransmitRingAndAreCounted)
{
    Send(E_DLLCMD_ISDNSendIFrm, 0, {0x02, 0x01, 0x7F});
    Send(E_DLLCMD_ISDNSendIFrm, 0, {0xAA, 0xBB, 0xCC, 0xDD});
    EXPECT_EQ(Posted(), MsgList{});
    Tick();
    EXPECT_EQ(Sig().words(kTxDesc, 4), (std::vector<uint16_t>{3, 0, 4, 2}));
    EXPECT_EQ(Sig().words(kTxData, 4), (std::vector<uint16_t>{0x0102, 0x007F, 0xBBAA, 0xDDCC}));
    EXPECT_EQ(Sig().word(kTxWr), 4);
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNSentIFrm, {2})}));
    Tick();
    EXPECT_EQ(Posted(), MsgList{});
}

TEST_F(LapdService, FramesWaitWhileTheDspHasNoRoom)
{
    // Two descriptor words free: the ring is full.
    Sig().set_word(kTxRd, 2);
    Send(E_DLLCMD_ISDNSendIFrm, 0, {1});
    Send(E_DLLCMD_ISDNSendIFrm, 0, {2, 3});
    Tick();
    EXPECT_EQ(Posted(), MsgList{});
    EXPECT_EQ(Sig().word(kTxWr), 0);
    // The firmware has sent everything: both go, in order.
    Sig().set_word(kTxRd, 0);
    Tick();
    EXPECT_EQ(Sig().words(kTxDesc, 4), (std::vector<uint16_t>{1, 0, 2, 1}));
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNSentIFrm, {2})}));
}

TEST_F(LapdService, ReceivedFramesArePostedWhileTheCreditLasts)
{
    Receive(14);
    Tick();
    MsgList want;
    for (unsigned k = 0; k < 12; ++k)
        want.push_back(Isdn(SYS_ISDNRcvIFrm, Frame(k)));
    EXPECT_EQ(Posted(), want);
    Tick();
    EXPECT_EQ(Posted(), MsgList{});
    Send(E_DLLCMD_ISDNRcvIFrmCredit, 0, {1});
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNRcvIFrm, Frame(12))}));
    Send(E_DLLCMD_ISDNRcvIFrmCredit, 0, {5});
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNRcvIFrm, Frame(13))}));
    EXPECT_EQ(Sig().word(kRxRd), 28);
}

struct CreditCase
{
    const char* what;
    UCHAR code;
    Bytes payload;
    UCHAR rcvBefore, statusBefore;
    UCHAR rcvAfter, statusAfter;
};

TEST_F(LapdService, CreditCommandsAddInEightBits)
{
    const CreditCase cases[] = {
        {"receive credit", E_DLLCMD_ISDNRcvIFrmCredit, {5}, 12, 50, 17, 50},
        {"receive credit wraps", E_DLLCMD_ISDNRcvIFrmCredit, {250}, 10, 50, 4, 50},
        {"status credit adds one", E_DLLCMD_ISDNLapdStatusCredit, {}, 12, 50, 12, 51},
        {"status credit ignores its parameters", E_DLLCMD_ISDNLapdStatusCredit, {9, 9}, 12, 0, 12, 1},
        {"status credit wraps", E_DLLCMD_ISDNLapdStatusCredit, {}, 12, 255, 12, 0},
    };
    for (const CreditCase& c : cases)
    {
        ISDN_LINK_CTRL& l = Span()->IsdnLink;
        l.ucRcvIFrmCredit = c.rcvBefore;
        l.ucLapdStatusCredit = c.statusBefore;
        Send(c.code, 0, c.payload);
        EXPECT_EQ(l.ucRcvIFrmCredit, c.rcvAfter) << c.what;
        EXPECT_EQ(l.ucLapdStatusCredit, c.statusAfter) << c.what;
    }
}

TEST_F(LapdService, StatusChangesArePostedOnceWhileTheCreditLasts)
{
    auto status = [&](uint16_t a, uint16_t b, uint16_t c)
    {
        Sig().set_word(kStatus[0], a);
        Sig().set_word(kStatus[1], b);
        Sig().set_word(kStatus[2], c);
    };
    status(1, 0x0203, 0x0405);
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNRcvLapdStatus, {1, 0, 3, 2, 5, 4})}));
    Tick();
    EXPECT_EQ(Posted(), MsgList{});
    Span()->IsdnLink.ucLapdStatusCredit = 1;
    status(7, 0x0203, 0x0405);
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNRcvLapdStatus, {7, 0, 3, 2, 5, 4})}));
    status(8, 0, 0);
    Tick();
    EXPECT_EQ(Posted(), MsgList{}) << "no credit left";
    Send(E_DLLCMD_ISDNLapdStatusCredit, 0);
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNRcvLapdStatus, {8, 0, 0, 0, 0, 0})}));
}

TEST_F(LapdService, CrcModeAndLinkParametersReachTheDsp)
{
    Send(E_DLLCMD_ISDNSetCrcMode, 0, {3});
    EXPECT_EQ(Sig().word(kCrc), 3);
    EXPECT_EQ(Logged("io_ISDNSetCrcMode: ucPcmId 0, ucCrcMode 3"), 1u);
    Send(E_DLLCMD_ISDNSetLinkPara, 0, {0x34, 0x12, 0x78, 0x56});
    EXPECT_EQ(Sig().word(kPara0), 0x1234);
    EXPECT_EQ(Sig().word(kPara1), 0x5678);
}

TEST_F(LapdService, CommandsWithoutALinkOrTooLongAreRefused)
{
    Sig().mark();
    // Span 1 carries SS1: no link, nothing queued or written.
    Send(E_DLLCMD_ISDNSendIFrm, 1, {1, 2});
    Send(E_DLLCMD_ISDNSetCrcMode, 1, {3});
    Send(E_DLLCMD_ISDNSetLinkPara, 1, {1, 0, 2, 0});
    // Shorter than their parameters: consumed by the pump.
    Send(E_DLLCMD_ISDNSetLinkPara, 0, {1, 0, 2});
    Send(E_DLLCMD_ISDNRcvIFrmCredit, 0, {});
    EXPECT_EQ(Span()->IsdnLink.ucRcvIFrmCredit, 12);
    // A frame that the transmit ring could never take.
    Send(E_DLLCMD_ISDNSendIFrm, 0, Bytes(1025, 0x11));
    EXPECT_EQ(FIFO_PeekMsg(Span()->IsdnLink.pSendIFrm), nullptr);
    EXPECT_TRUE(Sig().writes().empty());
    // The longest one it can.
    Send(E_DLLCMD_ISDNSendIFrm, 0, Bytes(1024, 0x22));
    Tick();
    EXPECT_EQ(Sig().words(kTxDesc, 2), (std::vector<uint16_t>{1024, 0}));
    EXPECT_EQ(Sig().word(kTxData + 2 * 511), 0x2222);
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNSentIFrm, {1})}));
}

TEST_F(LapdService, FramesAreLostWhenTheLibraryQueueIsFull)
{
    // Fill the queue to the library.
    Bytes big(200, 0);
    while (ISR_PostMsg(q, SYS_TICK, 0, USHORT(big.size()), big.data()))
        ;
    while (ISR_PostMsg(q, SYS_TICK, 0, 0, nullptr))
        ;
    Receive(2);
    Send(E_DLLCMD_ISDNSendIFrm, 0, {1});
    Sig().set_word(kStatus[1], 9);
    Tick();
    EXPECT_EQ(Sig().word(kRxRd), 4) << "both frames taken";
    EXPECT_EQ(Logged("#0 pcm @ISR_SendPcmMsgToDll SYS_ISDNRcvIFrm error!!\n"), 2u);
    EXPECT_EQ(Logged("#0 pcm @ISR_SendPcmMsgToDll SYS_ISDNRcvLapdStatus error!!\n"), 1u);
    EXPECT_EQ(Span()->IsdnLink.ucRcvIFrmCredit, 12);
    EXPECT_EQ(Span()->IsdnLink.ucLapdStatusCredit, 50);
    EXPECT_EQ(Span()->IsdnLink.ucSysISDNSendIFrmCount, 1) << "the send count carries over";
    // Room again: the send count goes, the status change is not offered again.
    Posted();
    Tick();
    EXPECT_EQ(Posted(), (MsgList{Isdn(SYS_ISDNSentIFrm, {1})}));
}

// The span status bit 1 at each poll, and the link control values written.
struct PollCase
{
    const char* what;
    std::vector<int> up;                           // 1: the bit is set at that poll
    std::vector<std::pair<unsigned, uint16_t>> wr; // poll number (from 1), value
};

TEST_F(LapdService, LinkGoesUpAfterEightPollsAndDownAtOnce)
{
    auto ups = [](unsigned n, int v) { return std::vector<int>(n, v); };
    auto join = [](std::vector<std::vector<int>> parts)
    {
        std::vector<int> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const PollCase cases[] = {
        {"down at start", ups(3, 0), {{1, 0}}},
        {"up from the start", ups(20, 1), {{8, 0x2ED0}}},
        {"up seven polls, then down", join({ups(7, 1), ups(2, 0)}), {{8, 0}}},
        {"down and up again restarts the count",
         join({ups(9, 1), ups(1, 0), ups(3, 1), ups(1, 0), ups(10, 1)}),
         {{8, 0x2ED0}, {10, 0}, {22, 0x2ED0}}},
    };
    for (const PollCase& c : cases)
    {
        ISDN_LINK_CTRL& l = Span()->IsdnLink;
        l.wLinkCtrl = 0xFFFF;
        l.dwLinkUpPolls = 0;
        std::vector<std::pair<unsigned, uint16_t>> got;
        for (unsigned n = 0; n < c.up.size(); ++n)
        {
            Span()->wLineStatus = c.up[n] ? 0x0002 : 0xFFFD;
            Sig().mark();
            ISR_ISDNPollLinkUp(Span());
            for (const auto& w : Sig().writes())
            {
                EXPECT_EQ(w.address, kCtrl) << c.what;
                got.emplace_back(n + 1, w.value);
            }
        }
        EXPECT_EQ(got, c.wr) << c.what;
    }
}

} // namespace
