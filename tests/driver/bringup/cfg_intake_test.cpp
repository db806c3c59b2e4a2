// Configuration intake: every family's record taken in, every refused field,
// and the conversion rules of the readers.
#include "bringup_fixture.h"

#include "kvtest/cfg_builder.h"

#include <functional>

namespace {

using bringup_test::BoardFixture;
using kvtest::CfgFamily;
using kvtest::CfgRecord;

struct Intake : BoardFixture
{
    CfgRecord rec;

    void OpenFamily(CfgFamily f)
    {
        const auto& info = kvtest::CfgFamilyOf(f);
        Open(info.code, info.usageMode);
        ASSERT_EQ(InitBoardMode(pB), 1);
        rec = kvtest::MakeCfg(f);
    }

    // The readers in bring-up order, for a record already checked.
    void ReadAll()
    {
        BReadConfig(pB, rec.data());
        if (pB->wBoardMode == 284)
            pB->wMaxBCh = 32;
        AllocArrays();
        const ULONG cls = pB->ucBoardCaps & 0x0F;
        if (pB->wBoardMode == 341)
            TBChReadConfigModule(pB, rec.data());
        else if (pB->ucBoardCaps == 171)
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadConfig284(&pB->pBCh[i], &rec.c284()->ChCfg);
        else if (pB->ucBoardCaps == 170)
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadConfigShv(&pB->pBCh[i], &rec.b()->ChCfg);
        else if (cls == 2 || cls == 4 || cls == 8)
            TBChReadConfig(pB, rec.data());
        else
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadDigitalConfig(&pB->pBCh[i], &rec.b()->ChCfg);
        for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
            PcmReadConfig(&pB->pPcm[s], &rec.b()->PcmCfg[s], s);
    }
};

// ---------------------------------------------------------------------------
// Every family.

struct FamilyCase
{
    CfgFamily family;
    ULONG layout;
    USHORT channels;
    UCHAR spans;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << kvtest::CfgFamilyOf(c.family).name; }

class FamilyIntake : public Intake, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P(FamilyIntake, ValidRecordIsTakenIn)
{
    const FamilyCase& c = GetParam();
    OpenFamily(c.family);
    EXPECT_EQ(BConfigLayout(pB), c.layout);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
    ReadAll();
    EXPECT_EQ(pB->wMaxBCh, c.channels);
    EXPECT_EQ(pB->ucMaxPcm, c.spans);
    EXPECT_EQ(pB->ucQueueDepth, 4);
    EXPECT_EQ(pB->wQueueUnit, 64);
    EXPECT_EQ(pB->wPlayBufSize, 800);
    EXPECT_EQ(pB->pPcm == nullptr, c.spans == 0);
    for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
    {
        EXPECT_EQ(pB->pPcm[s].ucSsx, 1);
        EXPECT_EQ(pB->pPcm[s].nSs7SignalingTS, 16u);
        EXPECT_EQ(pB->pPcm[s].dwCrcMode, 1u);
    }
    EXPECT_TRUE(dev->LastError.Length == 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, FamilyIntake,
    ::testing::Values(FamilyCase{CfgFamily::HpiDigital, CFG_LAYOUT_B, 120, 4},
                      FamilyCase{CfgFamily::Dsp5502Trunk, CFG_LAYOUT_B, 120, 4},
                      FamilyCase{CfgFamily::E1x16, CFG_LAYOUT_B, 480, 16},
                      FamilyCase{CfgFamily::Recorder, CFG_LAYOUT_TB, 32, 0},
                      FamilyCase{CfgFamily::Vesxtk, CFG_LAYOUT_TB, 16, 0},
                      FamilyCase{CfgFamily::Board120e, CFG_LAYOUT_B, 120, 4},
                      FamilyCase{CfgFamily::Board32e, CFG_LAYOUT_B, 240, 8},
                      FamilyCase{CfgFamily::Module, CFG_LAYOUT_TB, 8, 0},
                      FamilyCase{CfgFamily::UsageMode1, CFG_LAYOUT_USAGE1, 120, 4},
                      FamilyCase{CfgFamily::Shv, CFG_LAYOUT_B, 32, 0},
                      FamilyCase{CfgFamily::Board284, CFG_LAYOUT_284, 32, 0}));

// ---------------------------------------------------------------------------
// Refused records.

// The refusal texts, written out: the short-record text of the bring-up and
// the intake's own texts for its range checks.
const char16_t kTooSmall[] = u"fatalerror@HwInitBoard()inputparameteristoosmall!\n";
const char16_t kSpans[] = u"fatalerror@BReadConfig()spancountoutofrange!\n";
const char16_t kSpanMap[] = u"fatalerror@BReadConfig()span2pcmoutofrange!\n";
const char16_t kChannels[] = u"fatalerror@BReadConfig()channelcountoutofrange!\n";
const char16_t kEntries[] = u"fatalerror@BReadConfig()entrycountoutofrange!\n";
const char16_t kQueues[] = u"fatalerror@BReadConfig()queuesizeoutofrange!\n";
const char16_t kVoice[] = u"fatalerror@BReadConfig()voicebuffersizeoutofrange!\n";
const char16_t kIp[] = u"fatalerror@BReadConfig()ipbuffersizeoutofrange!\n";

struct BadCase
{
    const char* name;
    CfgFamily family;
    std::function<void(CfgRecord&)> spoil;
    const char16_t* text;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadRecord : public Intake, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadRecord, IsRefusedWithItsText)
{
    const BadCase& c = GetParam();
    OpenFamily(c.family);
    c.spoil(rec);
    EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), kernel::utf8_from_utf16(c.text));
    // Nothing was taken over.
    EXPECT_EQ(pB->wMaxBCh, 0);
    EXPECT_EQ(pB->wQueueUnit, 0);
}

void SetEntries(CfgRecord& r, uint16_t n)
{
    r.tb()->wChNum = n;
    r.bytes.resize(sizeof(TB_CFG) + size_t(KV_CH_CFG_TB_BYTES) * n, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCheck, BadRecord,
    ::testing::Values(
        BadCase{"BCfgOneByteShort", CfgFamily::HpiDigital, [](CfgRecord& r) { r.bytes.pop_back(); }, kTooSmall},
        BadCase{"TbMissingLastEntry", CfgFamily::Recorder, [](CfgRecord& r) { r.bytes.resize(r.size() - 1); },
                kTooSmall},
        BadCase{"TbEntryCountBeyondRecord", CfgFamily::Vesxtk, [](CfgRecord& r) { r.tb()->wChNum = 17; },
                kTooSmall},
        BadCase{"ModuleWithoutEntry", CfgFamily::Module, [](CfgRecord& r) { SetEntries(r, 0); },
                kTooSmall},
        BadCase{"Usage1EntriesBeyondRecord", CfgFamily::UsageMode1,
                [](CfgRecord& r) { r.bytes.resize(KV_UM1_ENTRY_BASE + KV_CH_CFG_TB_BYTES * 119); }, kTooSmall},
        BadCase{"Record284Short", CfgFamily::Board284, [](CfgRecord& r) { r.bytes.resize(153); }, kTooSmall},
        BadCase{"SpansBeyondTheSpanTable", CfgFamily::E1x16, [](CfgRecord& r) { r.b()->ucMaxPcm = 33; },
                kSpans},
        BadCase{"SpanMapAllOnes", CfgFamily::Dsp5502Trunk, [](CfgRecord& r) { r.b()->dwSpan2Pcm = 0xFFFFFFFF; },
                kSpanMap},
        BadCase{"SpanMapNibbleEight", CfgFamily::Board32e, [](CfgRecord& r) { r.b()->dwSpan2Pcm = 0x86543210; },
                kSpanMap},
        BadCase{"ChannelsAboveCapacity", CfgFamily::HpiDigital, [](CfgRecord& r) { r.b()->wMaxBCh = 121; },
                kChannels},
        BadCase{"NoChannels", CfgFamily::Board32e, [](CfgRecord& r) { r.b()->wMaxBCh = 0; }, kChannels},
        BadCase{"Usage1EntriesAboveChannels", CfgFamily::UsageMode1, [](CfgRecord& r) { r.b()->wMaxBCh = 100; },
                kEntries},
        BadCase{"TbEntriesAboveCapacity", CfgFamily::Recorder, [](CfgRecord& r) { SetEntries(r, 33); },
                kEntries},
        BadCase{"TbChannelSumAbove16Bits", CfgFamily::Vesxtk, [](CfgRecord& r) { r.tb()->wMaxIpChNum = 65535; },
                kChannels},
        BadCase{"QueueSmallerThanItsHeader", CfgFamily::HpiDigital,
                [](CfgRecord& r) {
                    r.b()->wMaxBCh = 30;
                    r.b()->wQueueUnit = 1;
                    r.b()->ucQueueDepth = 1;
                },
                kQueues},
        BadCase{"QueueUnitZero", CfgFamily::Recorder, [](CfgRecord& r) { r.tb()->wQueueUnit = 0; }, kQueues},
        BadCase{"QueueProductWraps32Bits", CfgFamily::HpiDigital,
                [](CfgRecord& r) {
                    r.b()->wQueueUnit = 0xFFFF;
                    r.b()->ucQueueDepth = 0xFF;
                    r.b()->dwWorkMode = 3;
                },
                kQueues},
        BadCase{"VoiceBlockTooLarge", CfgFamily::Module,
                [](CfgRecord& r) {
                    r.tb()->wMaxIpChNum = 3000;
                    r.tb()->wPlayBufSize = 0xFFFF;
                    r.tb()->wRecBufSize = 0xFFFF;
                },
                kVoice},
        BadCase{"IpEnabledWithoutChannels", CfgFamily::Dsp5502Trunk, [](CfgRecord& r) { r.b()->ucIpEnable = 1; },
                kIp},
        BadCase{"IpBlockTooLarge", CfgFamily::Board32e,
                [](CfgRecord& r) {
                    r.b()->ucIpEnable = 1;
                    r.b()->wIpChNum = 0xFFFF;
                    r.b()->wIpPlayBufSize = 0xFFFF;
                    r.b()->wIpRecBufSize = 0xFFFF;
                },
                kIp},
        BadCase{"NullRecord", CfgFamily::HpiDigital, [](CfgRecord& r) { r.bytes.clear(); }, kTooSmall}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Intake, CheckReplacesAnEarlierErrorText)
{
    OpenFamily(CfgFamily::HpiDigital);
    BSetLastError(dev.get(), u"older text");
    rec.b()->ucMaxPcm = 40;
    EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), "fatalerror@BReadConfig()spancountoutofrange!\n");
}

TEST_F(Intake, ShvReadsOnlyItsSubset)
{
    OpenFamily(CfgFamily::Shv);
    // Spans and a bad span map are not read on 282 and 283.
    rec.b()->ucMaxPcm = 200;
    rec.b()->dwSpan2Pcm = 0xFFFFFFFF;
    rec.b()->nMaxFaxChNum = 3;
    rec.put16(46 + CCH_SHV_INIT_WORD, 0x1234);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->ucMaxPcm, 0);
    EXPECT_EQ(pB->nMaxFaxChNum, 0u);
    EXPECT_EQ(pB->pBCh[5].wHdcTaCache[5], 0x1234);
}

// ---------------------------------------------------------------------------
// Reader rules.

struct DtmfCase
{
    UCHAR counts, on, off;
};

class DtmfCounts : public Intake, public ::testing::WithParamInterface<DtmfCase>
{
};

TEST_P(DtmfCounts, AreBoundedFromTheBoardByte)
{
    OpenFamily(CfgFamily::Recorder);
    rec.tb()->ucDtmfCounts = GetParam().counts;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    for (ULONG i : {0u, 29u})
    {
        EXPECT_EQ(pB->pBCh[i].DtmfRcv.ucDtmfMinHits, GetParam().on);
        EXPECT_EQ(pB->pBCh[i].DtmfRcv.ucDtmfOffCount, GetParam().off);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, DtmfCounts,
                         ::testing::Values(DtmfCase{0x00, 1, 1}, DtmfCase{0x70, 1, 6}, DtmfCase{0x05, 5, 2},
                                           DtmfCase{0x02, 2, 1}, DtmfCase{0x99, 6, 6}, DtmfCase{0x43, 3, 4},
                                           DtmfCase{0x0F, 6, 2}));

TEST_F(Intake, CallerIdEndTimeIsLimitedThenTicked)
{
    OpenFamily(CfgFamily::Recorder);
    const USHORT ms[3] = {50, 600, 200};
    for (unsigned i = 0; i < 3; ++i)
        rec.put16(KV_UM1_ENTRY_BASE + KV_CH_CFG_TB_BYTES * i + TBCH_CID_END_MS, ms[i]);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pBCh[0].CidRcv.wEndTicks, 12);
    EXPECT_EQ(pB->pBCh[1].CidRcv.wEndTicks, 62);
    EXPECT_EQ(pB->pBCh[2].CidRcv.wEndTicks, 25);
}

struct SpanMapCase
{
    CfgFamily family;
    ULONG map;
    USHORT span2pcm[8];
    USHORT pcm2span[8];
};

class SpanMaps : public Intake, public ::testing::WithParamInterface<SpanMapCase>
{
};

TEST_P(SpanMaps, FollowTheNibbles)
{
    OpenFamily(GetParam().family);
    rec.b()->dwSpan2Pcm = GetParam().map;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    BReadConfig(pB, rec.data());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pB->wSpan2Pcm[i], GetParam().span2pcm[i]) << i;
        EXPECT_EQ(pB->wPcm2Span[i], GetParam().pcm2span[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, SpanMaps,
    ::testing::Values(SpanMapCase{CfgFamily::Board32e, 0x76543210, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
                      SpanMapCase{CfgFamily::Dsp5502Trunk, 0x01234567, {7, 6, 5, 4, 3, 2, 1, 0}, {7, 6, 5, 4, 3, 2, 1, 0}},
                      // Code 16 keeps no span map.
                      SpanMapCase{CfgFamily::HpiDigital, 0x01234567, {}, {}}));

TEST_F(Intake, SpanTypeAndClockModeAreDerived)
{
    OpenFamily(CfgFamily::Dsp5502Trunk);
    rec.b()->dwSpanType = 2;
    rec.b()->bClockMaster = 0;
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->nCardType, 1u);
    EXPECT_EQ(pB->bT1Alt, 1u);
    EXPECT_EQ(pB->ucCTInterfaceMode, 2);
    rec.b()->dwSpanType = 1;
    rec.b()->bClockMaster = 1;
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->nCardType, 1u);
    EXPECT_EQ(pB->bT1Alt, 0u);
    EXPECT_EQ(pB->ucCTInterfaceMode, 0);
}

TEST_F(Intake, VesxtkScansEveryTrunkInOrder)
{
    OpenFamily(CfgFamily::Vesxtk);
    pB->dwChTypeMap = 0;
    rec.tbEntry(3)[TBCH_AUX_RELAY] = 1;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    for (UCHAR i = 0; i < 16; ++i)
    {
        EXPECT_EQ(pB->ucScanList[i], i);
        EXPECT_EQ(pB->pBCh[i].ucChType, 19);
    }
    EXPECT_EQ(pB->ucScanList[16], 255);
    EXPECT_EQ(pB->wAuxRelayMask, 1u << 3);
    EXPECT_EQ(pB->bAuxRelayDirty, 1);
    EXPECT_TRUE(Logged("--debug--TBChReadConfig,ch=3,type=AFXO"));
}

TEST_F(Intake, RecorderLeavesUnscannedChannelsOut)
{
    OpenFamily(CfgFamily::Recorder);
    rec.tbEntry(1)[TBCH_CFG_BYTE2] = 1;
    rec.tbEntry(2)[TBCH_LINE_RELAY] = 1;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->ucScanList[0], 0);
    EXPECT_EQ(pB->ucScanList[1], 2);
    EXPECT_EQ(pB->ucScanList[28], 29);
    EXPECT_EQ(pB->ucScanList[29], 255);
    EXPECT_EQ(pB->pBCh[1].ucChType, 8);
    EXPECT_EQ(pB->wLineRelayMask, 1u << 2);
    // The two fax channels are not read from entries.
    EXPECT_EQ(pB->pBCh[30].ucChType, 0);
    EXPECT_EQ(pB->pBCh[31].DtmfRcv.ucDtmfMinHits, 0);
}

TEST_F(Intake, ChannelTypesBeyondTheMapAreIdle)
{
    OpenFamily(CfgFamily::UsageMode1);
    pB->dwChTypeMap = 0; // every mapped channel a trunk
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pBCh[0].ucChType, 19);
    EXPECT_EQ(pB->pBCh[15].ucChType, 19);
    EXPECT_EQ(pB->pBCh[16].ucChType, 17);
    EXPECT_EQ(pB->pBCh[119].ucChType, 17);
    EXPECT_EQ(pB->ucScanList[0], 255);
}

TEST_F(Intake, ModuleBoardConfiguresEveryChannelFromTheFirstEntry)
{
    OpenFamily(CfgFamily::Module);
    pB->ucModuleKind = 9;
    rec.tbEntry(0)[TBCH_CTRL_BYTE] = 0x12;
    rec.tbEntry(1)[TBCH_CTRL_BYTE] = 0x34;
    rec.tb()->wMaxIpChNum = 2;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    ASSERT_EQ(pB->wMaxBCh, 10);
    for (ULONG i = 0; i < 10; ++i)
        EXPECT_EQ(pB->pBCh[i].wCtrlWord >> 8, 0x12) << i;
    EXPECT_EQ(pB->pBCh[0].ucChType, 7);
    EXPECT_EQ(pB->pBCh[1].ucChType, 6);
    EXPECT_EQ(pB->pBCh[8].ucChType, 22);
    EXPECT_EQ(pB->pBCh[9].ucChType, 22);
}

TEST_F(Intake, StopDigitsAreCutToTheirRoom)
{
    OpenFamily(CfgFamily::HpiDigital);
    uint8_t* e = rec.b()->ChCfg.b;
    e[CCH_REC_STOP_LEN] = 200;
    for (int i = 0; i < 19; ++i)
        e[CCH_REC_STOP_DIGITS + i] = uint8_t('0' + i % 10);
    e[CCH_PLAY_STOP_LEN] = 3;
    std::memcpy(e + CCH_PLAY_STOP_DIGITS, "*#9", 3);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    const CHANNEL& ch = pB->pBCh[0];
    EXPECT_EQ(std::memcmp(ch.Rec.ucStopDigits, "0123456789012345678", 19), 0);
    EXPECT_EQ(ch.Rec.ucStopDigits[19], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(ch.Play.ucStopDigits), "*#9");
}

TEST_F(Intake, CommonEntryRules)
{
    OpenFamily(CfgFamily::HpiDigital);
    CfgRecord& r = rec;
    const size_t base = 46;
    r.put8(base + CCH_CTRL_BYTE, 0x5A);
    r.put8(base + CCH_PLAY_FORMAT, 17);
    r.put8(base + CCH_REC_FORMAT, 7);
    r.put16(base + CCH_TONE_ON_MS, 800);
    r.put16(base + CCH_TONE_OFF_MS, 17);
    r.put8(base + CCH_REC_OPTION_HIGH, 0x12);
    r.put8(base + CCH_REC_OPTION_LOW, 0x34);
    r.put16(base + CCH_TA_WORD5, 0x0123);
    r.put8(base + CCH_TA_BYTES + 4, 9);
    r.put8(base + CCH_TIMING_BYTE, 80);
    r.put32(base + CCH_TIMING_DWORD, 1000);
    r.put8(base + CCH_TONE_BYTE, 0xAB);
    r.put8(base + CCH_GAIN_BYTE, 0xCD);
    r.put32(base + CCH_PLAY_STOP_A, 0x01020304);
    ASSERT_EQ(BCheckConfig(pB, r.data(), r.size()), STATUS_SUCCESS);
    ReadAll();
    const CHANNEL& ch = pB->pBCh[119];
    EXPECT_EQ(ch.wCtrlWord, 0x5A00 + 0x02 + 0x10);
    EXPECT_EQ(ch.wHdcCtrlWord, 0x5A00 + 0x04 + 0x20);
    EXPECT_EQ(ch.ToneSend.wToneOnTicks, 100);
    EXPECT_EQ(ch.ToneSend.wToneOffTicks, 2);
    EXPECT_EQ(ch.Rec.wRecOption, 0x1234);
    EXPECT_EQ(ch.Rec.wRecOptionLow, 0x34);
    EXPECT_EQ(ch.wHdcAgc, 0x3412);
    EXPECT_EQ(ch.BiCtrl.wHitsNeeded, 0x12);
    EXPECT_EQ(ch.bTaParaA, 1);
    EXPECT_EQ(ch.Ss1.dwCasDebounce, 10u);
    EXPECT_EQ(ch.Ss1.dwR2MinTicks, 125u);
    EXPECT_EQ(ch.Ss1.dwSpyCasDebounce, 10u);
    EXPECT_EQ(ch.Ss1.dwSpyR2MinTicks, 125u);
    EXPECT_EQ(ch.wToneGainWord, 0xABCD);
    EXPECT_EQ(ch.Play.dwStopOptA, 0x01020304u);
    EXPECT_EQ(ch.Play.ucFormat, 17);
}

TEST_F(Intake, TbEntryFormatBits)
{
    OpenFamily(CfgFamily::Vesxtk);
    uint8_t* e = rec.tbEntry(0);
    e[TBCH_CTRL_BYTE] = 0x01;
    e[TBCH_PLAY_FORMAT] = 7;
    e[TBCH_REC_FORMAT] = 0x83;
    e[TBCH_REC_OPTION_HIGH] = 0x04;
    e[TBCH_REC_OPTION_LOW] = 0x06;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pBCh[0].wCtrlWord, 0x0101);
    EXPECT_EQ(pB->pBCh[0].wHdcCtrlWord, 0x0100 + 0x02 + 0x60);
    EXPECT_EQ(pB->pBCh[0].wHdcAgc, 0x0604);
    EXPECT_EQ(pB->pBCh[0].ucLinkFlag, 1);
}

TEST_F(Intake, Board284TypesAndIpDtmf)
{
    OpenFamily(CfgFamily::Board284);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->Strm284.wDwnStrmSize, 400);
    EXPECT_EQ(pB->Strm284.wUpStrmSize, 400);
    CHANNEL ch{};
    CH_CFG_284 e{};
    e.b[C284_IP_DTMF] = 2;
    ChReadConfig284(&ch, &e);
    EXPECT_EQ(ch.ucChType, 14);
    EXPECT_EQ(ch.ucIpDtmfMode, 2);
    e.b[C284_TYPE] = 1;
    ChReadConfig284(&ch, &e);
    EXPECT_EQ(ch.ucChType, 15);
    e.b[C284_TYPE] = 5;
    ChReadConfig284(&ch, &e);
    EXPECT_EQ(ch.ucChType, 15);
}

TEST_F(Intake, SpanEntryIsCopiedAndLogged)
{
    OpenFamily(CfgFamily::E1x16);
    PCM_CFG& s = rec.b()->PcmCfg[15];
    s.ucSsx = 7;
    s.ucLoopback = 0x3;
    s.dwFraming = 2;
    s.dwBaudRate = 56;
    s.dwCrcMode = 0;
    s.dwSs7TsMask = 0x10000;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pPcm[15].ucSsx, 7);
    EXPECT_EQ(pB->pPcm[15].dwSs7TsMask, 0x10000u);
    EXPECT_TRUE(Logged("15pcmucSsx=7,loopback=03,framing=2,baud_rate=56,crc_mode=0"));
}

} // namespace
