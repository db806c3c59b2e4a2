// The span link handlers: the send queues and start values of the SS7 and
// LAPD links, a queue that cannot be made, and release with nothing left.
#include "bringup/SpanSetup.h"

#include "kernel/kernel.h"
#include "kernel/pool.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct LinkHandlers : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    std::unique_ptr<PCM> pcm = std::make_unique<PCM>();
    size_t live = 0;

    LinkHandlers() { live = kernel::pool_live_blocks().size(); }
    ~LinkHandlers() override { k.shutdown(); }

    size_t Made() const { return kernel::pool_live_blocks().size() - live; }
};

void ExpectStartValues(const SS7_LINK_CTRL& l)
{
    EXPECT_EQ(l.wRcvMsuCredit, 320);
    EXPECT_EQ(l.wChoMsuCredit, 320);
    EXPECT_EQ(l.wStatusCredit, 320);
    EXPECT_EQ(l.wErrCodeCredit, 640);
    EXPECT_EQ(l.wErrRdOffset, 0);
    EXPECT_EQ(l.wSentMsuCount, 0);
    for (USHORT w : l.wMtp2Status)
        EXPECT_EQ(w, 0);
}

TEST_F(LinkHandlers, Ss7LinkGetsItsQueueAndCredits)
{
    SS7_LINK_CTRL& l = pcm->Ss7Link[0];
    l.wMtp2Status[3] = 5;
    l.wSentMsuCount = 9;
    l.wParaAddr = 0x6204;
    ASSERT_EQ(InitSS7LinkHandler(pcm.get()), 1u);
    ASSERT_NE(l.pSendMsu, nullptr);
    EXPECT_EQ(l.pSendMsu->dwSize, 87680u);
    ExpectStartValues(l);
    EXPECT_EQ(l.wParaAddr, 0x6204); // the DSP addresses are not the handler's
    EXPECT_EQ(Made(), 1u);
    EXPECT_EQ(FreeSS7LinkHandler(pcm.get()), 1u);
    EXPECT_EQ(l.pSendMsu, nullptr);
    EXPECT_EQ(Made(), 0u);
}

TEST_F(LinkHandlers, Ss7LinkWithoutQueueSetsNothing)
{
    SS7_LINK_CTRL& l = pcm->Ss7Link[0];
    kernel::pool_fail_all();
    EXPECT_EQ(InitSS7LinkHandler(pcm.get()), 0u);
    kernel::pool_clear_failures();
    EXPECT_EQ(l.pSendMsu, nullptr);
    EXPECT_EQ(l.wRcvMsuCredit, 0);
    EXPECT_EQ(l.wErrCodeCredit, 0);
}

// Only the enabled records get a queue; a queue that cannot be made stops
// the set-up and leaves the earlier ones for the release.
TEST_F(LinkHandlers, MultiLinkQueuesForTheEnabledLinks)
{
    pcm->Ss7Link[1 + 3].wEnabled = 1;
    pcm->Ss7Link[1 + 7].wEnabled = 1;
    pcm->Ss7Link[1 + 31].wEnabled = 1;
    ASSERT_EQ(InitSS7_31LinkHandler(pcm.get()), 1u);
    for (ULONG r = 0; r < PCM_LINK_RECORDS; ++r)
        EXPECT_EQ(pcm->Ss7Link[r].pSendMsu != nullptr, r == 4 || r == 8 || r == 32) << r;
    ExpectStartValues(pcm->Ss7Link[8]);
    EXPECT_EQ(Made(), 3u);
    EXPECT_EQ(FreeSS7_31LinkHandler(pcm.get()), 1u);
    EXPECT_EQ(Made(), 0u);

    kernel::pool_fail_nth(2);
    EXPECT_EQ(InitSS7_31LinkHandler(pcm.get()), 0u);
    kernel::pool_clear_failures();
    EXPECT_NE(pcm->Ss7Link[4].pSendMsu, nullptr);
    EXPECT_EQ(pcm->Ss7Link[8].pSendMsu, nullptr);
    EXPECT_EQ(pcm->Ss7Link[32].pSendMsu, nullptr);
    EXPECT_EQ(Made(), 1u);
    FreeSS7_31LinkHandler(pcm.get());
    EXPECT_EQ(Made(), 0u);
}

TEST_F(LinkHandlers, LapdLinkGetsItsQueueAndCredits)
{
    ISDN_LINK_CTRL& l = pcm->IsdnLink;
    l.wLapdAddr = 0x15EF;
    l.wLapdStatus[2] = 4;
    l.dwLinkUpPolls = 6;
    l.ucSysISDNSendIFrmCount = 3;
    ASSERT_EQ(InitISDNLinkHandler(pcm.get()), 1u);
    ASSERT_NE(l.pSendIFrm, nullptr);
    EXPECT_EQ(l.pSendIFrm->dwSize, 6240u);
    EXPECT_EQ(l.ucRcvIFrmCredit, 12);
    EXPECT_EQ(l.ucLapdStatusCredit, 50);
    EXPECT_EQ(l.wLapdStatus[0], 0);
    EXPECT_EQ(l.wLapdStatus[2], 0);
    EXPECT_EQ(l.dwLinkUpPolls, 0u);
    EXPECT_EQ(l.wLinkCtrl, 0xFFFF);
    EXPECT_EQ(l.ucSysISDNSendIFrmCount, 0);
    EXPECT_EQ(l.wLapdAddr, 0x15EF);
    EXPECT_EQ(FreeISDNLinkHandler(pcm.get()), 1u);
    EXPECT_EQ(l.pSendIFrm, nullptr);
    EXPECT_EQ(Made(), 0u);

    kernel::pool_fail_all();
    EXPECT_EQ(InitISDNLinkHandler(pcm.get()), 0u);
    kernel::pool_clear_failures();
    EXPECT_EQ(l.pSendIFrm, nullptr);
    EXPECT_EQ(Made(), 0u);
}

// Releasing what was never made, or twice, is harmless.
TEST_F(LinkHandlers, ReleaseOfNothing)
{
    EXPECT_EQ(FreeSS7LinkHandler(pcm.get()), 1u);
    EXPECT_EQ(FreeSS7_31LinkHandler(pcm.get()), 1u);
    EXPECT_EQ(FreeISDNLinkHandler(pcm.get()), 1u);
    ASSERT_EQ(InitSS7LinkHandler(pcm.get()), 1u);
    FreeSS7LinkHandler(pcm.get());
    EXPECT_EQ(FreeSS7LinkHandler(pcm.get()), 1u);
    EXPECT_EQ(Made(), 0u);
}

} // namespace
