// The board record as created, and its tone tables.
#include "bringup_fixture.h"

namespace
{

using BoardRecord = bringup_test::BoardFixture;

TEST_F(BoardRecord, CreatedZeroedAndLinkedToItsDevice)
{
    Open(16);
    EXPECT_EQ(dev->pBoard, pB);
    EXPECT_EQ(pB->pDevExt, dev.get());
    EXPECT_EQ(pB->pRegBase, dev->pRegBase);
    EXPECT_EQ(pB->pdwRegSize, &dev->dwRegSize);
    EXPECT_EQ(pB->ucCurDspSel, 255);
    EXPECT_EQ(pB->pHpiReg.ucOneHotSel, 255);
    EXPECT_EQ(pB->DspWin.ucCurSel, 255);
    EXPECT_EQ(pB->DspWin.ucCurPage, 255);
    EXPECT_EQ(pB->dwHpiDspVariant, 1u);
    EXPECT_EQ(pB->wMaxBCh, 0);
    EXPECT_EQ(pB->pBCh, nullptr);
    EXPECT_EQ(pB->ops.PlayHandler, nullptr);
}

TEST_F(BoardRecord, UsageModeComesFromTheDevice)
{
    Open(16, 1);
    EXPECT_EQ(pB->ucUsageMode, 1);
}

TEST_F(BoardRecord, FreeClearsTheDevicePointer)
{
    Open(16);
    BoardFree(dev.get());
    pB = nullptr;
    EXPECT_EQ(dev->pBoard, nullptr);
    BoardFree(dev.get()); // nothing left to free
}

TEST_F(BoardRecord, NoPoolMeansNoBoard)
{
    Open(16);
    BoardFree(dev.get());
    kernel::pool_fail_nth(1);
    pB = BoardCreate(dev.get());
    kernel::pool_clear_failures();
    EXPECT_EQ(pB, nullptr);
    EXPECT_EQ(dev->pBoard, nullptr);
}

// The monitor pair entry: five 16-bit words, under both of its names.
TEST(StreamPair, HoldsFiveWordsInTheirOrder)
{
    EXPECT_EQ(sizeof(STREAM_PAIR), 10u);
    EXPECT_EQ(offsetof(STREAM_PAIR, wState), 0u);
    EXPECT_EQ(offsetof(STREAM_PAIR, wStreamEven), 2u);
    EXPECT_EQ(offsetof(STREAM_PAIR, wStreamOdd), 4u);
    EXPECT_EQ(offsetof(STREAM_PAIR, wTs), 6u);
    EXPECT_EQ(offsetof(STREAM_PAIR, wDspWord), 8u);
    EXPECT_EQ(offsetof(MON_PAIR_ENTRY, wDir), 0u);
    EXPECT_EQ(offsetof(MON_PAIR_ENTRY, wPcm1), 2u);
    EXPECT_EQ(offsetof(MON_PAIR_ENTRY, wPcm2), 4u);
    EXPECT_EQ(offsetof(MON_PAIR_ENTRY, wGain), 8u);
}

TEST_F(BoardRecord, ToneTablesHoldTheSignalFrequencies)
{
    Open(16);
    InitBoardToneTables(pB);
    // The channels' tone-table pointer is the board's start.
    EXPECT_EQ(static_cast<void*>(pB), static_cast<void*>(&pB->DtmfTone[0]));
    struct Tone
    {
        const TONE_DESC* t;
        USHORT f1, f2;
    };
    for (const Tone& c : {Tone{&pB->DtmfTone[0], 941, 1336}, Tone{&pB->DtmfTone[1], 697, 1209},
                          Tone{&pB->DtmfTone[13], 941, 1633}, Tone{&pB->DtmfTone[14], 941, 1209},
                          Tone{&pB->DtmfTone[15], 941, 1477}, Tone{&pB->R2FwdTone[0], 0, 0},
                          Tone{&pB->R2FwdTone[1], 1380, 1500}, Tone{&pB->R2FwdTone[15], 1860, 1980},
                          Tone{&pB->R2BwdTone[0], 0, 0}, Tone{&pB->R2BwdTone[1], 1140, 1020},
                          Tone{&pB->R2BwdTone[6], 900, 780}})
    {
        EXPECT_EQ(c.t->wLevel, 0x3F3F);
        EXPECT_EQ(c.t->wFreq1, c.f1);
        EXPECT_EQ(c.t->wFreq2, c.f2);
    }
    EXPECT_EQ(pB->DtmfPair[10][0], 697);
    EXPECT_EQ(pB->DtmfPair[10][1], 1633);
    EXPECT_EQ(pB->R2FwdPair[9][0], 1620);
    EXPECT_EQ(pB->R2BwdPair[3][1], 900);
    EXPECT_EQ(pB->wLevelTable[0], 13000);
    EXPECT_EQ(pB->wLevelTable[15], 10);
    EXPECT_EQ(pB->dwEnergyTable[0], 0xFDE80000u);
    EXPECT_EQ(pB->dwEnergyTable[5], 0x07EF4000u);
    EXPECT_EQ(pB->dwEnergyTable[6], 66560000u);
    EXPECT_EQ(pB->dwEnergyTable[16], 65000u);
    EXPECT_EQ(pB->dwEnergyTable[19], 8125u);
    EXPECT_EQ(pB->dwEnergyTable[20], 4063u);
    EXPECT_EQ(pB->dwEnergyTable[31], 2u);
    EXPECT_EQ(std::memcmp(pB->szDigitMap, "123a456b789c*0#d", 16), 0);
    const UCHAR r2[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 0, 14, 0, 0, 15};
    EXPECT_EQ(std::memcmp(pB->ucR2DigitMap, r2, 20), 0);
}

} // namespace
