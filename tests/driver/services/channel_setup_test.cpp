// The set-up halves of tone send, user tone, barge-in, E&M and SS1: the
// values each leaves, what each keeps, and the partner channels.
#include "services/ChannelSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

constexpr USHORT NONE = 0xFFFF;

struct Channels : ::testing::Test
{
    std::unique_ptr<BOARD> board = std::make_unique<BOARD>();
    std::unique_ptr<CHANNEL> ch = std::make_unique<CHANNEL>();

    PCHANNEL Channel(USHORT n)
    {
        *ch = CHANNEL{};
        ch->wChNo = n;
        ch->pBoard = board.get();
        return ch.get();
    }
};

TEST_F(Channels, ToneSendStartsWithItsParameterWord)
{
    PCHANNEL pCh = Channel(0);
    pCh->ToneSend.wToneOnTicks = 12;
    InitToneSend(pCh);
    EXPECT_EQ(pCh->ToneSend.wToneSendPara, 35190);
    EXPECT_EQ(pCh->ToneSend.wToneOnTicks, 12); // configured
}

TEST_F(Channels, UserToneClearsParameterSetB)
{
    PCHANNEL pCh = Channel(0);
    pCh->bTaParaB = 1;
    pCh->bTaParaA = 1;
    InitUserTone(pCh);
    EXPECT_EQ(pCh->bTaParaB, 0);
    EXPECT_EQ(pCh->bTaParaA, 1);
}

TEST_F(Channels, BargeInClearsItsStateAndKeepsItsThresholds)
{
    PCHANNEL pCh = Channel(0);
    pCh->BiCtrl = BI_CTRL{7, 1, 1, 3, 16, 5000, 1, 48, 64};
    InitBIHandler(pCh);
    const BI_CTRL& b = pCh->BiCtrl;
    EXPECT_EQ(b.wHits, 0);
    EXPECT_EQ(b.bIsBargeIn, 0);
    EXPECT_EQ(b.bHit, 0);
    EXPECT_EQ(b.bFloorSet, 0);
    EXPECT_EQ(b.dwQuietTicks, 0u);
    EXPECT_EQ(b.dwLoudTicks, 0u);
    EXPECT_EQ(b.wHitsNeeded, 3);
    EXPECT_EQ(b.wLevel, 16);
    EXPECT_EQ(b.dwMinLevel, 5000u);
}

TEST_F(Channels, CasStatesStartIdle)
{
    board->wMaxBCh = 60;
    PCHANNEL pCh = Channel(3);
    pCh->ucEmLastRxCas = 9;
    pCh->dwEmDebounceTick = 77;
    pCh->Ss1.ucRxCas = 5;
    pCh->Ss1.dwCasChgTick = 77;
    pCh->Ss1.ucSpyRxCas = 5;
    pCh->Ss1.dwSpyCasChgTick = 77;
    pCh->Ss1.dwCasDebounce = 3;
    InitEmChannel(pCh);
    InitSs1Channel(board.get(), pCh);
    InitSs1SpyChannel(pCh);
    EXPECT_EQ(pCh->ucEmTxCas, 3);
    EXPECT_EQ(pCh->ucEmLastRxCas, 255);
    EXPECT_EQ(pCh->dwEmDebounceTick, 0u);
    EXPECT_EQ(pCh->Ss1.ucRxCas, 0x88);
    EXPECT_EQ(pCh->Ss1.dwCasChgTick, 0u);
    EXPECT_EQ(pCh->Ss1.ucSpyRxCas, 0x88);
    EXPECT_EQ(pCh->Ss1.dwSpyCasChgTick, 0u);
    EXPECT_EQ(pCh->Ss1.dwCasDebounce, 3u); // configured
}

// The partners: 15 apart within 30, or on T1 12 apart within 24 for SS1; a
// partner past the board's channels is none.
struct PartnerCase
{
    ULONG cardType;
    USHORT channels;
    USHORT ch;
    USHORT ss1, spy, em;
};

class Partners : public Channels, public ::testing::WithParamInterface<PartnerCase>
{
};

TEST_P(Partners, ShareTheSignallingByte)
{
    const PartnerCase& c = GetParam();
    board->nCardType = c.cardType;
    board->wMaxBCh = c.channels;
    PCHANNEL pCh = Channel(c.ch);
    InitEmChannel(pCh);
    InitSs1Channel(board.get(), pCh);
    InitSs1SpyChannel(pCh);
    EXPECT_EQ(pCh->Ss1.wPartnerCh, c.ss1);
    EXPECT_EQ(pCh->Ss1.wSpyPartnerCh, c.spy);
    EXPECT_EQ(pCh->wCasPartnerCh, c.em);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, Partners,
    ::testing::Values(PartnerCase{0, 60, 3, 18, 18, 18}, PartnerCase{0, 60, 18, 3, 3, 3},
                      PartnerCase{0, 60, 20, 5, 5, 5}, PartnerCase{0, 60, 14, 29, 29, 29},
                      PartnerCase{0, 60, 33, 48, 48, 48}, PartnerCase{0, 60, 45, 30, 30, 30},
                      PartnerCase{1, 48, 13, 1, 28, 28}, PartnerCase{1, 48, 30, 42, 45, 45},
                      // Partners the board does not have.
                      PartnerCase{0, 20, 10, NONE, NONE, NONE}, PartnerCase{0, 20, 19, 4, 4, 4},
                      PartnerCase{1, 30, 24, NONE, 9, 9}, PartnerCase{1, 30, 13, 1, 28, 28}));

} // namespace
