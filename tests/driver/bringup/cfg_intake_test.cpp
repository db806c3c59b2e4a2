// Configuration intake: every family's record taken in, every refused field,
// and the conversion rules of the readers.
#include "bringup_fixture.h"

#include "kvtest/cfg_builder.h"

#include <functional>

namespace
{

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

    void ReadAll() { ReadRecord(rec); }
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

void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << kvtest::CfgFamilyOf(c.family).name;
}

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
    EXPECT_EQ(pB->ucQueueDepth, 5);
    EXPECT_EQ(pB->wQueueUnit, 64);
    EXPECT_EQ(pB->wPlayBufSize, 800);
    EXPECT_EQ(pB->pPcm == nullptr, c.spans == 0);
    for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
    {
        EXPECT_EQ(pB->pPcm[s].ucSsx, 2);
        EXPECT_EQ(pB->pPcm[s].nSs7SignalingTS, 16u);
        EXPECT_EQ(pB->pPcm[s].dwCrcMode, 1u);
    }
    EXPECT_EQ(dev->LastError.Length, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyIntake,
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
// Refused records, and the same fields at their last accepted value.

// Texts of the refusals: the bring-up's for a short record, the intake's own
// for the rest.
const char* const kTooSmall = "fatalerror@HwInitBoard()inputparameteristoosmall!\n";
const char* const kSpans = "fatalerror@BReadConfig()spancountoutofrange!\n";
const char* const kSpanMap = "fatalerror@BReadConfig()span2pcmoutofrange!\n";
const char* const kChannels = "fatalerror@BReadConfig()channelcountoutofrange!\n";
const char* const kEntries = "fatalerror@BReadConfig()entrycountoutofrange!\n";
const char* const kQueues = "fatalerror@BReadConfig()queuesizeoutofrange!\n";
const char* const kVoice = "fatalerror@BReadConfig()voicebuffersizeoutofrange!\n";
const char* const kIp = "fatalerror@BReadConfig()ipbuffersizeoutofrange!\n";
const char* const kShared = "fatalerror@BReadConfig()sharedmemoryoutofrange!\n";
const char* const kFax = "fatalerror@BReadConfig()faxchannelcountoutofrange!\n";
const char* const kWorkMode = "fatalerror@BReadConfig()workmodeoutofrange!\n";
const char* const kSpanType = "fatalerror@BReadConfig()spantypeoutofrange!\n";
const char* const kSignaling = "fatalerror@BReadConfig()signalingtypeoutofrange!\n";
const char* const kSignalingTs = "fatalerror@BReadConfig()signalingtimeslotoutofrange!\n";
const char* const kIpChannels = "fatalerror@BReadConfig()ipchannelcountoutofrange!\n";

// A board that the family table of the builder does not name.
struct Board
{
    USHORT code;
    UCHAR usage;
};

struct BadCase
{
    const char* name;
    Board board;
    std::function<CfgRecord()> make;
    std::function<void(CfgRecord&)> spoil;
    const char* text; // null: the record is taken in
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckedRecord : public Intake, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(CheckedRecord, IsRefusedWithItsTextOrTakenIn)
{
    const BadCase& c = GetParam();
    Open(c.board.code, c.board.usage);
    ASSERT_EQ(InitBoardMode(pB), 1);
    rec = c.make();
    c.spoil(rec);
    if (c.text == nullptr)
    {
        EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
        return;
    }
    EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), c.text);
    // Nothing was taken over.
    EXPECT_EQ(pB->wMaxBCh, 0);
    EXPECT_EQ(pB->wQueueUnit, 0);
}

void SetEntries(CfgRecord& r, uint16_t n)
{
    r.tb()->wChNum = n;
    r.bytes.resize(sizeof(TB_CFG) + size_t(KV_CH_CFG_TB_BYTES) * n, 0);
}

std::function<CfgRecord()> Family(CfgFamily f)
{
    return [f] { return kvtest::MakeCfg(f); };
}
std::function<CfgRecord()> BRecord(uint16_t channels, uint8_t spans)
{
    return [=] { return kvtest::MakeBCfg(channels, spans); };
}
std::function<CfgRecord()> TbRecord(uint16_t entries, uint8_t fax = 0)
{
    return [=] { return kvtest::MakeTbCfg(entries, fax); };
}

void IpSpan(CfgRecord& r, unsigned span)
{
    r.b()->PcmCfg[span].ucSsx = 8;
}
void IpBlock(CfgRecord& r, uint16_t channels)
{
    r.b()->ucIpEnable = 1;
    r.b()->wIpChNum = channels;
    r.b()->wIpPlayBufSize = 160;
    r.b()->wIpRecBufSize = 96;
}
void MaxRings(CfgRecord& r)
{
    r.b()->wPlayBufSize = 0xFFFF;
    r.b()->wRecBufSize = 0xFFFF;
}

const Board k16{16, 0}, k290{290, 0}, k279{279, 0}, k293{293, 0}, k320{320, 0}, k368{368, 0}, k341{341, 0},
    k384{384, 0}, k321{321, 0}, k352{352, 0}, k16u1{16, 1}, k282{282, 0}, k284{284, 0}, k325{325, 0},
    k300{300, 0};

INSTANTIATE_TEST_SUITE_P(
    EveryCheck, CheckedRecord,
    ::testing::Values(
        // Lengths.
        BadCase{"BCfgOneByteShort", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.bytes.pop_back(); }, kTooSmall},
        BadCase{"NullRecord", k16, Family(CfgFamily::HpiDigital), [](CfgRecord& r) { r.bytes.clear(); },
                kTooSmall},
        BadCase{"TbMissingLastEntry", k293, Family(CfgFamily::Recorder),
                [](CfgRecord& r) { r.bytes.resize(r.size() - 1); }, kTooSmall},
        BadCase{"TbEntryCountBeyondRecord", k320, Family(CfgFamily::Vesxtk),
                [](CfgRecord& r) { r.tb()->wChNum = 17; }, kTooSmall},
        BadCase{"ModuleWithoutEntry", k341, Family(CfgFamily::Module), [](CfgRecord& r) { SetEntries(r, 0); },
                kTooSmall},
        BadCase{"Usage1EntriesBeyondRecord", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.bytes.resize(86 + 82 * 95); }, kTooSmall},
        BadCase{"Record284Short", k284, Family(CfgFamily::Board284),
                [](CfgRecord& r) { r.bytes.resize(153); }, kTooSmall},
        // Channels against the board's capacity.
        BadCase{"ChannelsAboveCapacity", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->wMaxBCh = 121; }, kChannels},
        BadCase{"ChannelsAtCapacity", k16, Family(CfgFamily::HpiDigital), [](CfgRecord&) {}, nullptr},
        BadCase{"NoChannels", k384, Family(CfgFamily::Board32e), [](CfgRecord& r) { r.b()->wMaxBCh = 0; },
                kChannels},
        BadCase{"Board384SixtyThousandChannels", k384, BRecord(60000, 8), [](CfgRecord&) {}, kChannels},
        BadCase{"Board384ThirtyOneOnEachSpan", k384, BRecord(248, 8), [](CfgRecord&) {}, nullptr},
        BadCase{"Board384OneMore", k384, BRecord(249, 8), [](CfgRecord&) {}, kChannels},
        BadCase{"Board321AboveItsSpans", k321, BRecord(249, 8), [](CfgRecord&) {}, kChannels},
        BadCase{"Board352ThirtyTwoSpans", k352, BRecord(992, 32), [](CfgRecord&) {}, nullptr},
        BadCase{"Board300SixteenSpans", k300, BRecord(496, 16), [](CfgRecord&) {}, nullptr},
        BadCase{"Board325AboveItsCapacity", k325, BRecord(121, 4), [](CfgRecord&) {}, kChannels},
        BadCase{"ShvAboveCapacity", k282, BRecord(241, 0), [](CfgRecord&) {}, kChannels},
        BadCase{"Usage1EntriesAboveChannels", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.b()->wMaxBCh = 95; }, kEntries},
        BadCase{"Usage1ChannelsAboveCapacity", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.b()->wMaxBCh = 121; }, kChannels},
        // Analog boards: entries, and entries with the fax or IP channels.
        BadCase{"TbEntriesAboveCapacity", k293, TbRecord(33), [](CfgRecord&) {}, kEntries},
        BadCase{"RecorderEntriesAndFaxAboveCapacity", k293, TbRecord(31, 2), [](CfgRecord&) {}, kChannels},
        BadCase{"RecorderEntriesAndFaxAtCapacity", k293, TbRecord(30, 2), [](CfgRecord&) {}, nullptr},
        BadCase{"Vesxtk320ThousandIpChannels", k320, TbRecord(16),
                [](CfgRecord& r) { r.tb()->wMaxIpChNum = 1000; }, kChannels},
        BadCase{"Vesxtk320OneIpChannelTooMany", k320, TbRecord(16),
                [](CfgRecord& r) { r.tb()->wMaxIpChNum = 1; }, kChannels},
        BadCase{"Vesxtk320IpChannelWithinCapacity", k320, TbRecord(15),
                [](CfgRecord& r) { r.tb()->wMaxIpChNum = 1; }, nullptr},
        BadCase{"Vesxtk368FaxChannelTooMany", k368, TbRecord(8, 1), [](CfgRecord&) {}, kChannels},
        BadCase{"ModuleIpChannelsAboveItsSpan", k341, TbRecord(8),
                [](CfgRecord& r) { r.tb()->wMaxIpChNum = 24; }, kChannels},
        BadCase{"ModuleIpChannelsOnItsSpan", k341, TbRecord(8),
                [](CfgRecord& r) { r.tb()->wMaxIpChNum = 23; }, nullptr},
        // Spans.
        BadCase{"SpansBeyondTheSpanTable", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 33; }, kSpans},
        BadCase{"SixteenE1AtItsSpans", k279, Family(CfgFamily::E1x16), [](CfgRecord&) {}, nullptr},
        BadCase{"SixteenE1OneSpanTooMany", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 17; }, kSpans},
        BadCase{"FourSpanBoardWith32Spans", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 32; }, kSpans},
        BadCase{"FourSpanBoardWithFive", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 5; }, kSpans},
        BadCase{"Dsp5502ChannelsWithoutSpans", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 0; }, kSpans},
        BadCase{"SixteenE1ChannelsWithoutSpans", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 0; }, kSpans},
        BadCase{"HostPortChannelsWithoutSpans", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 0; }, kSpans},
        BadCase{"Usage1ChannelsWithoutSpans", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.b()->ucMaxPcm = 0; }, kSpans},
        BadCase{"SpanMapAllOnes", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->dwSpan2Pcm = 0xFFFFFFFF; }, kSpanMap},
        BadCase{"SpanMapNibbleEight", k384, Family(CfgFamily::Board32e),
                [](CfgRecord& r) { r.b()->dwSpan2Pcm = 0x86543210; }, kSpanMap},
        // Fax channels, work mode, span type and each span's signalling.
        BadCase{"FaxChannelsAboveChannels", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->nMaxFaxChNum = 121; }, kFax},
        BadCase{"EveryChannelAFaxChannel", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->nMaxFaxChNum = 120; }, nullptr},
        BadCase{"WorkModeEight", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->dwWorkMode = 8; }, kWorkMode},
        BadCase{"WorkModeSeven", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->dwWorkMode = 7; }, nullptr},
        BadCase{"Usage1WorkModeAllOnes", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.b()->dwWorkMode = 0xFFFFFFFF; }, kWorkMode},
        BadCase{"SpanTypeThree", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->dwSpanType = 3; }, kSpanType},
        BadCase{"SpanTypeTwo", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->dwSpanType = 2; }, nullptr},
        BadCase{"SignalingKindThree", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->PcmCfg[3].ucSsx = 3; }, kSignaling},
        BadCase{"SignalingKindEleven", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->PcmCfg[0].ucSsx = 11; }, kSignaling},
        BadCase{"SignalingKindTen", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->PcmCfg[0].ucSsx = 10; }, nullptr},
        BadCase{"SignalingKindOfAnUnusedSpanIsNotRead", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { r.b()->PcmCfg[4].ucSsx = 200; }, nullptr},
        BadCase{"Usage1SpansAreNotRead", k16u1, Family(CfgFamily::UsageMode1),
                [](CfgRecord& r) { r.b()->PcmCfg[0].ucSsx = 200; }, nullptr},
        BadCase{"E1SignalingTimeslot32", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r) { r.b()->PcmCfg[15].nSs7SignalingTS = 32; }, kSignalingTs},
        BadCase{"E1SignalingTimeslot31", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r) { r.b()->PcmCfg[15].nSs7SignalingTS = 31; }, nullptr},
        BadCase{"T1SignalingChannelBeyondTheSpanMeansNone", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r)
                {
                    r.b()->dwSpanType = 1;
                    r.b()->PcmCfg[0].nSs7SignalingTS = 40;
                },
                nullptr},
        // IP spans against the IP block.
        BadCase{"IpSpanWithoutIpBlock", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { IpSpan(r, 1); }, kIpChannels},
        BadCase{"IpSpanWithTooFewIpChannels", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r)
                {
                    IpSpan(r, 1);
                    IpBlock(r, 29); // the span carries timeslots 1-15 and 17-31
                },
                kIpChannels},
        BadCase{"IpSpanWithItsIpChannels", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r)
                {
                    IpSpan(r, 1);
                    IpBlock(r, 30);
                },
                nullptr},
        BadCase{"IpFirstSpanAlsoTakesTheUnplacedChannels", k384, BRecord(100, 2),
                [](CfgRecord& r)
                {
                    IpSpan(r, 0);
                    IpBlock(r, 69); // 30 on span 0 and the 40 that no span takes
                },
                kIpChannels},
        BadCase{"IpFirstSpanWithEveryChannelItTakes", k384, BRecord(100, 2),
                [](CfgRecord& r)
                {
                    IpSpan(r, 0);
                    IpBlock(r, 70);
                },
                nullptr},
        BadCase{"IpSpanInWorkMode4TakesEveryChannel", k384, BRecord(100, 2),
                [](CfgRecord& r)
                {
                    IpSpan(r, 0);
                    IpBlock(r, 99);
                    r.b()->dwWorkMode = 4;
                },
                kIpChannels},
        BadCase{"IpSpanOfAT1BoardWithoutItsSignalingChannel", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r)
                {
                    r.b()->dwSpanType = 1;
                    IpSpan(r, 2); // signalling channel 16 of 24: 23 channels
                    IpBlock(r, 22);
                },
                kIpChannels},
        BadCase{"IpSpanOfAT1BoardWithItsChannels", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r)
                {
                    r.b()->dwSpanType = 1;
                    IpSpan(r, 2);
                    IpBlock(r, 23);
                },
                nullptr},
        BadCase{"IpSpanOfA32eT1BoardTakesNoChannel", k384, BRecord(100, 2),
                [](CfgRecord& r)
                {
                    r.b()->dwSpanType = 1; // that path places no T1 channel: all stay on span 0
                    IpSpan(r, 1);
                },
                nullptr},
        BadCase{"IpSpanInWorkMode3MakesNoIpChannel", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r)
                {
                    IpSpan(r, 1);
                    r.b()->dwWorkMode = 3;
                },
                nullptr},
        BadCase{"IpBlockAboveTheChannelCapacity", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r) { IpBlock(r, 121); }, kIpChannels},
        BadCase{"IpEnabledWithoutChannels", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->ucIpEnable = 1; }, kIp},
        // Shared blocks.
        BadCase{"QueueSmallerThanItsHeader", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r)
                {
                    r.b()->wMaxBCh = 30;
                    r.b()->wQueueUnit = 1;
                    r.b()->ucQueueDepth = 1;
                },
                kQueues},
        BadCase{"QueueUnitZero", k293, Family(CfgFamily::Recorder),
                [](CfgRecord& r) { r.tb()->wQueueUnit = 0; }, kQueues},
        BadCase{"QueueProductWraps32Bits", k16, Family(CfgFamily::HpiDigital),
                [](CfgRecord& r)
                {
                    r.b()->wQueueUnit = 0xFFFF;
                    r.b()->ucQueueDepth = 0xFF;
                    r.b()->dwWorkMode = 3;
                },
                kQueues},
        // 2 x 65535 x 120 x 5 bytes of queues.
        BadCase{"MessageBlockAboveTheBoardBound", k290, Family(CfgFamily::Dsp5502Trunk),
                [](CfgRecord& r) { r.b()->wQueueUnit = 0xFFFF; }, kQueues},
        // 992 x 2 x (65535 + 53) bytes of rings.
        BadCase{"VoiceBlockAboveTheBoardBound", k352, BRecord(992, 32), MaxRings, kVoice},
        // 480 x 2 x (65535 + 53) in the voice block and as much in the IP block.
        BadCase{"BlocksTogetherAboveTheBoardBound", k279, Family(CfgFamily::E1x16),
                [](CfgRecord& r)
                {
                    MaxRings(r);
                    IpBlock(r, 480);
                    r.b()->wIpPlayBufSize = 0xFFFF;
                    r.b()->wIpRecBufSize = 0xFFFF;
                },
                kShared},
        BadCase{"LargestVoiceBlockAloneFits", k279, Family(CfgFamily::E1x16), MaxRings, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Intake, CheckReplacesAnEarlierErrorText)
{
    OpenFamily(CfgFamily::HpiDigital);
    BSetLastError(dev.get(), u"older text");
    rec.b()->ucMaxPcm = 40;
    EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), kSpans);
}

TEST_F(Intake, ShvReadsOnlyItsSubset)
{
    OpenFamily(CfgFamily::Shv);
    // Spans, a bad span map, fax channels and the work mode are not read on
    // 282 and 283.
    rec.b()->ucMaxPcm = 200;
    rec.b()->dwSpan2Pcm = 0xFFFFFFFF;
    rec.b()->nMaxFaxChNum = 33;
    rec.b()->dwWorkMode = 99;
    rec.put16(46 + 71, 0x1234); // the init word of the common entry
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
    ReadAll();
    EXPECT_EQ(pB->ucMaxPcm, 0);
    EXPECT_EQ(pB->nMaxFaxChNum, 0u);
    EXPECT_EQ(pB->dwWorkMode, 0u);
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
    rec.put8(26, GetParam().counts);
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
        rec.put16(86 + 82 * i + 65, ms[i]);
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
    rec.put32(1795, GetParam().map);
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
    ::testing::Values(
        SpanMapCase{CfgFamily::Board32e, 0x76543210, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        SpanMapCase{CfgFamily::Dsp5502Trunk, 0x01234567, {7, 6, 5, 4, 3, 2, 1, 0}, {7, 6, 5, 4, 3, 2, 1, 0}},
        SpanMapCase{CfgFamily::Dsp5502Trunk, 0x25601734, {4, 3, 7, 1, 0, 6, 5, 2}, {4, 3, 7, 1, 0, 6, 5, 2}},
        // Code 16 keeps no span map.
        SpanMapCase{CfgFamily::HpiDigital, 0x01234567, {}, {}}));

TEST_F(Intake, SpanTypeAndClockModeAreDerived)
{
    OpenFamily(CfgFamily::Dsp5502Trunk);
    rec.put32(1789, 2);
    rec.put32(15, 0);
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->nCardType, 1u);
    EXPECT_EQ(pB->bT1Alt, 1u);
    EXPECT_EQ(pB->ucCTInterfaceMode, 2);
    rec.put32(1789, 1);
    rec.put32(15, 1);
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->nCardType, 1u);
    EXPECT_EQ(pB->bT1Alt, 0u);
    EXPECT_EQ(pB->ucCTInterfaceMode, 0);
}

TEST_F(Intake, VesxtkScansEveryTrunkInOrder)
{
    OpenFamily(CfgFamily::Vesxtk);
    pB->dwChTypeMap = 0;
    rec.tbEntry(3)[62] = 1; // auxiliary relay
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
    rec.tbEntry(1)[23] = 1; // configuration byte 2: not scanned
    rec.tbEntry(2)[22] = 1; // line relay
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
    EXPECT_EQ(pB->pBCh[95].ucChType, 17);
    // Channels beyond the entries are not read.
    EXPECT_EQ(pB->pBCh[96].ucChType, 0);
    EXPECT_EQ(pB->ucScanList[0], 255);
}

TEST_F(Intake, ModuleBoardConfiguresEveryChannelFromTheFirstEntry)
{
    OpenFamily(CfgFamily::Module);
    pB->ucModuleKind = 9;
    rec.tbEntry(0)[0] = 0x12; // control byte
    rec.tbEntry(1)[0] = 0x34;
    rec.put16(81, 2); // IP channels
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
    const size_t e = 46; // the common entry
    rec.put8(e + 36, 200);
    for (int i = 0; i < 19; ++i)
        rec.put8(e + 37 + i, uint8_t('0' + i % 10));
    rec.put8(e + 18, 3);
    std::memcpy(rec.data() + e + 19, "*#9", 3);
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
    const size_t e = 46;
    r.put8(e + 5, 0x5A); // control byte
    r.put8(e + 6, 17);   // play format
    r.put8(e + 7, 7);    // record format
    r.put16(e + 0, 800); // tone on, ms
    r.put16(e + 2, 17);  // tone off, ms
    r.put8(e + 8, 0x12); // record option, high byte
    r.put8(e + 9, 0x34); // record option, low byte
    r.put16(e + 10, 0x0123);
    r.put8(e + 66, 9);     // fifth tone-analysis byte
    r.put8(e + 107, 80);   // CAS debounce, ms
    r.put32(e + 83, 1000); // least R2 time, ms
    r.put8(e + 116, 0xAB); // tone byte
    r.put8(e + 117, 0xCD); // gain byte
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
    EXPECT_EQ(ch.bTaEnable, 1);
    EXPECT_EQ(ch.bTaParaA, 0) << "the configured enable is not parameter A";
    EXPECT_EQ(ch.Ss1.dwCasDebounce, 10u);
    EXPECT_EQ(ch.Ss1.dwR2MinTicks, 125u);
    EXPECT_EQ(ch.Ss1.dwSpyCasDebounce, 10u);
    EXPECT_EQ(ch.Ss1.dwSpyR2MinTicks, 125u);
    EXPECT_EQ(ch.wHdcGainValue, 0xABCD);
}

TEST_F(Intake, TbEntryFormatBits)
{
    OpenFamily(CfgFamily::Vesxtk);
    uint8_t* e = rec.tbEntry(0);
    e[0] = 0x01; // control byte
    e[1] = 7;    // play format
    e[5] = 0x83; // record format
    e[4] = 0x04; // record option, high byte
    e[6] = 0x06; // record option, low byte
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pBCh[0].wCtrlWord, 0x0101);
    EXPECT_EQ(pB->pBCh[0].wHdcCtrlWord, 0x0100 + 0x02 + 0x60);
    EXPECT_EQ(pB->pBCh[0].wHdcAgc, 0x0604);
    // The analog entry has no link flag: the mixer may always stop a play.
    EXPECT_EQ(pB->pBCh[0].ucMixPlayCfg, 1);
}

struct TaEnableCase
{
    const char* name;
    CfgFamily family;
    size_t fifth; // record offset of the fifth tone-analysis byte
};

void PrintTo(const TaEnableCase& c, std::ostream* os)
{
    *os << c.name;
}

class TaEnable : public Intake, public ::testing::WithParamInterface<TaEnableCase>
{
};

// The enable follows the fifth byte alone, in every layout.
TEST_P(TaEnable, FollowsTheFifthByte)
{
    OpenFamily(GetParam().family);
    const size_t fifth = GetParam().fifth;
    for (size_t i = 1; i <= 4; ++i)
        rec.put8(fifth - i, uint8_t(0x20 + i));
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    ReadAll();
    EXPECT_EQ(pB->pBCh[0].bTaEnable, 0);
    rec.put8(fifth, 0x80);
    FreeArrays();
    ReadAll();
    EXPECT_EQ(pB->pBCh[1].bTaEnable, 1);
    EXPECT_EQ(pB->pBCh[1].bTaParaA, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TaEnable,
                         ::testing::Values(TaEnableCase{"CommonEntry", CfgFamily::HpiDigital, 46 + 66},
                                           TaEnableCase{"AnalogBoardBytes", CfgFamily::Vesxtk, 39},
                                           TaEnableCase{"Board284Entry", CfgFamily::Board284, 2 + 82}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Intake, Board284TypesAndIpDtmf)
{
    OpenFamily(CfgFamily::Board284);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS);
    BReadConfig(pB, rec.data());
    EXPECT_EQ(pB->Strm284.wDwnStrmSize, 400);
    EXPECT_EQ(pB->Strm284.wUpStrmSize, 240);
    CHANNEL ch{};
    CH_CFG_284 e{};
    e.b[111] = 2; // IP DTMF byte
    ChReadConfig284(&ch, &e);
    EXPECT_EQ(ch.ucChType, 14);
    EXPECT_EQ(ch.ucIpDtmfMode, 2);
    e.b[0] = 1; // channel type
    ChReadConfig284(&ch, &e);
    EXPECT_EQ(ch.ucChType, 15);
    e.b[0] = 5;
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
