// The record page's logic on the library's stand-in: the path rule, file
// record on the channel or the range, the memory buffers' life, loop
// record, the two getters, HDLC modes and the HDLC receive file.
#include "cardbench/record.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cardbench;
namespace fake = kvkern::fake;
namespace fs = std::filesystem;

namespace
{

class Record : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset({.enabled = true, .max_ch = 8});
        g_nMaxCh = 8;
        dir_ = fs::temp_directory_path() / ("cardbench_record_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        hooks_.cwd = dir_.string();
        rec_.SetUp();
        rec_.ShowChannelParams(0);
        fake::clear_calls();
    }
    void TearDown() override
    {
        rec_.CleanUp();
        fs::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return "\"" + hooks_.cwd + "/" + name + "\""; }

    fs::path dir_;
    TestHooks hooks_;
    MemVoiceTable mem_;
    RecordCore rec_{hooks_, mem_};
    RecEdits edits_{.start = "0", .bytes = "-1", .time = "8000", .mem_size = "32768"};
};

} // namespace

TEST_F(Record, DefaultsAndFormatRadios)
{
    const REC_CH_PARAM& r = rec_.param(7);
    EXPECT_EQ(r.szFileName, "Rec.pcm");
    EXPECT_EQ(r.szFilePath, hooks_.cwd + "/Rec.pcm");
    EXPECT_EQ(r.nFormat, -1);
    EXPECT_EQ(r.nMaxBytes, -1);
    EXPECT_EQ(r.nMaxTime, 8000);
    const std::tuple<int, const char*, int> radios[] = {
        {1083, "-1", -1}, {1084, "A", 6}, {1085, "U", 7}, {1086, "ADPCM", 17}, {1100, "GC8", 131},
    };
    for (int i = 0; i < kRecFormats; ++i)
    {
        EXPECT_EQ(RecFormat(i).id, std::get<0>(radios[i]));
        EXPECT_STREQ(RecFormat(i).caption, std::get<1>(radios[i]));
        EXPECT_EQ(RecFormat(i).code, std::get<2>(radios[i]));
        EXPECT_EQ(RecFormatIndex(std::get<2>(radios[i])), i);
    }
    EXPECT_EQ(RecFormatIndex(23), 0);
}

TEST_F(Record, TypedNameGoesToTheCurrentDirectoryChosenFileKeepsItsFolder)
{
    rec_.SetFileName("a.pcm");
    EXPECT_EQ(rec_.param(0).szFilePath, hooks_.cwd + "/a.pcm");
    hooks_.chosen_file = "/elsewhere/take1";
    EXPECT_TRUE(rec_.ChooseFile());
    EXPECT_EQ(rec_.param(0).szFileName, "take1.wav");
    // The page shows the chosen name in its edit, and switches channels.
    rec_.SetFileName("take1.wav");
    rec_.ShowChannelParams(1);
    rec_.ShowChannelParams(0);
    rec_.SetFileName(rec_.param(0).szFileName);
    EXPECT_EQ(rec_.param(0).szFilePath, "/elsewhere/take1.wav");
    rec_.FileRec(edits_);
    EXPECT_EQ(fake::call_texts().back(),
              "KvdVox_StartFileRec(0, \"/elsewhere/take1.wav\", -1, 0, -1, 8000, 0)");
}

TEST_F(Record, FileRecordKeepsItsLimitsOnlyOnSuccess)
{
    rec_.ShowChannelParams(2);
    rec_.SetFormatIndex(3);
    rec_.SetStopMask(1);
    fake::clear_calls();
    rec_.FileRec({.start = "4", .bytes = "1000", .time = "30"});
    EXPECT_EQ(fake::call_texts(), std::vector<std::string>{"KvdVox_StartFileRec(2, " + Path("Rec.pcm") +
                                                           ", 17, 4, 1000, 30, 1)"});
    EXPECT_EQ(rec_.param(2).nMaxBytes, 1000);
    fake::script("KvdVox_StartFileRec").always({.result = -1});
    rec_.FileRec({.start = "5", .bytes = "9", .time = "9"});
    EXPECT_EQ(rec_.param(2).nMaxBytes, 1000);
    EXPECT_EQ(rec_.param(2).nStartPos, 4);
    EXPECT_TRUE(hooks_.boxes.empty());
}

TEST_F(Record, RangeRecordNamesEachFileByItsChannelAndStopsAtTheFirstFailure)
{
    rec_.SetChannelRange(1, 3, 5);
    rec_.FileRec(edits_);
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{
                  "KvdVox_StartFileRec(3, " + Path("Rec.pcm003") + ", -1, 0, -1, 8000, 0)",
                  "KvdVox_StartFileRec(4, " + Path("Rec.pcm004") + ", -1, 0, -1, 8000, 0)",
                  "KvdVox_StartFileRec(5, " + Path("Rec.pcm005") + ", -1, 0, -1, 8000, 0)",
              }));
    fake::clear_calls();
    fake::script("KvdVox_StartFileRec", 4).always({.result = -1});
    rec_.FileRec(edits_);
    EXPECT_EQ(fake::calls("KvdVox_StartFileRec").size(), 2u);
    fake::clear_calls();
    rec_.StopRec();
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdVox_StopRec(3)", "KvdVox_StopRec(4)", "KvdVox_StopRec(5)"}));
}

TEST_F(Record, MemoryBufferIsReusedReplacedOrRefused)
{
    struct Case
    {
        bool in_play;
        const char* size;
        bool recorded;
        const char* box;
    };
    const Case cases[] = {
        {false, "32768", true, nullptr},
        {false, "1000", true, nullptr},
        {true, "32768", true, nullptr},
        {true, "1000", false,
         "Cardbench: Can't free RecMem because it is been using by KvdVox_MemPlayStart()!"},
        {false, "0", false, "Cardbench: Error allocating RecMem!"},
        {false, "-5", false, "Cardbench: Error allocating RecMem!"},
    };
    for (const Case& c : cases)
    {
        MemVoiceTable mem;
        RecordCore rec(hooks_, mem);
        rec.SetUp();
        rec.ShowChannelParams(1);
        rec.MemRec(edits_);
        const uint8_t* first = mem[1].pBuf.get();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first[0] | first[32767], 0) << "a new buffer is zeroed";
        mem[1].bInPlay = c.in_play ? 1 : 0;
        fake::clear_calls();
        hooks_.boxes.clear();
        RecEdits e = edits_;
        e.mem_size = c.size;
        rec.MemRec(e);
        const std::string what = std::string(c.size) + (c.in_play ? " in play" : "");
        EXPECT_EQ(fake::calls("KvdVox_StartMemRec").size(), c.recorded ? 1u : 0u) << what;
        EXPECT_EQ(hooks_.boxes.size(), c.box ? 1u : 0u) << what;
        if (c.box && !hooks_.boxes.empty())
        {
            EXPECT_EQ(hooks_.boxes[0].text, c.box);
        }
        if (c.recorded)
        {
            EXPECT_EQ(mem[1].nSize, std::atoi(c.size)) << what;
        }
        mem[1].bInPlay = 0;
        rec.CleanUp();
    }
}

TEST_F(Record, ReplacedBufferIsFirstTakenFromTheRecordStillWritingIntoIt)
{
    rec_.SetFormatIndex(1);
    rec_.MemRec(edits_);
    EXPECT_EQ(mem_[0].nFormat, 6);
    fake::clear_calls();
    RecEdits e = edits_;
    e.mem_size = "4000";
    rec_.MemRec(e);
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdVox_StopRec(0)", "KvdVox_StartMemRec(0, buffer, 6, 4000, 0)"}));
    // Stopping the record leaves a play from the buffer as it is.
    mem_[0].bInPlay = 1;
    rec_.StopRec();
    EXPECT_EQ(mem_[0].bInPlay, 1);
    e.mem_size = "5000";
    rec_.MemRec(e);
    EXPECT_EQ(mem_[0].nSize, 4000);
}

TEST_F(Record, CleanUpStopsEveryUseOfTheBuffersBeforeReleasingThem)
{
    rec_.MemRec(edits_);
    rec_.ShowChannelParams(3);
    rec_.HdlcGetToMem(edits_);
    mem_[3].bInPlay = 1;
    fake::clear_calls();
    rec_.CleanUp();
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{"KvdVox_StopRec(0)", "KvdVox_StopPlay(3)",
                                                            "KvdHdlc_StopGetToMem(3)"}));
    EXPECT_FALSE(mem_[0].pBuf);
    EXPECT_FALSE(mem_[3].pBuf);
}

TEST_F(Record, FailedGetterLeavesOnlyItsOwnControl)
{
    fake::script("KvdVox_GetBidirRec", 2).always({.result = -1});
    fake::script("KvdVox_GetAGCRecFlag", 2).always({.result = 1});
    const auto shown = rec_.ShowChannelParams(2);
    EXPECT_FALSE(shown.bidir);
    EXPECT_FALSE(shown.bidir_volume);
    EXPECT_EQ(shown.agc, true);
    EXPECT_EQ(g_nCurCh, 2);
    fake::script("KvdVox_GetBidirRec", 4).always({.result = 0, .values = {1, -3}});
    const auto other = rec_.ShowChannelParams(4);
    EXPECT_EQ(other.bidir, true);
    EXPECT_EQ(other.bidir_volume, -3);
}

TEST_F(Record, SettingButtons)
{
    rec_.SetRecVolumeIndex(0);
    rec_.SetBidirVolumeIndex(13);
    rec_.RecVolumeAdjust();
    rec_.SetBidirRec(true);
    rec_.SetAGCRecFlag(false);
    rec_.HdlcClrRcvBuf();
    rec_.HdlcStopGetToFile();
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdVox_RecVolumeAdjust(0, -7)",
                                      "KvdVox_SetBidirRec(0, 1, 6)",
                                      "KvdVox_SetAGCRecFlag(0, 0)",
                                      "KvdHdlc_ClrRcvBuf(0)",
                                      "KvdHdlc_StopGetToFile(0)",
                                  }));
}

TEST_F(Record, LoopRecordsAtTickFiftyAndStopsTheChannelItStartedOn)
{
    EXPECT_EQ(rec_.LoopSwitch(), "开始录音"); // the first click only relabels
    for (int t = 0; t < 60; ++t)
        rec_.OnTimer(edits_);
    EXPECT_TRUE(fake::calls("KvdVox_StartFileRec").empty());
    EXPECT_EQ(rec_.LoopSwitch(), "停止录音");
    rec_.ShowChannelParams(2);
    for (int t = 0; t < 49; ++t)
        rec_.OnTimer(edits_);
    EXPECT_TRUE(fake::calls("KvdVox_StartFileRec").empty());
    rec_.OnTimer(edits_);
    ASSERT_EQ(fake::calls("KvdVox_StartFileRec").size(), 1u);
    EXPECT_EQ(fake::calls("KvdVox_StartFileRec")[0].num(0), 2);
    rec_.ShowChannelParams(5);
    for (int t = 50; t < 5249; ++t)
        rec_.OnTimer(edits_);
    EXPECT_TRUE(fake::calls("KvdVox_StopRec").empty());
    rec_.OnTimer(edits_);
    ASSERT_EQ(fake::calls("KvdVox_StopRec").size(), 1u);
    EXPECT_EQ(fake::calls("KvdVox_StopRec")[0].num(0), 2);
    // Again 50 ticks later, now on the current channel.
    for (int t = 0; t < 50; ++t)
        rec_.OnTimer(edits_);
    EXPECT_EQ(fake::calls("KvdVox_StartFileRec").back().num(0), 5);
    fake::clear_calls();
    EXPECT_EQ(rec_.LoopSwitch(), "开始录音");
    EXPECT_EQ(fake::call_texts(), std::vector<std::string>{"KvdVox_StopRec(5)"});
}

TEST(HdlcMode, HexadecimalTexts)
{
    const std::tuple<const char*, int, std::optional<int>> cases[] = {
        {"1F", 0x101, 31},           {"1f", 0x101, 31},       {"", 0x101, 0x101}, {"", 0, 0},
        {"1G", 0x101, std::nullopt}, {" 1", 0, std::nullopt}, {"aB", 0, 0xAB},
    };
    for (const auto& [text, empty, value] : cases)
        EXPECT_EQ(ParseHdlcHex(text, empty), value) << text;
}

TEST_F(Record, HdlcCallsWithTheirModes)
{
    RecEdits e = edits_;
    e.hdlc_mode = "1f";
    e.hdlc_slot = "";
    rec_.HdlcGetToFile(e);
    rec_.HdlcGetToMem(e);
    rec_.HdlcStopGetToMem();
    e.hdlc_slot = "1G";
    rec_.HdlcGetToFile(e);
    rec_.HdlcStartRcv(e);
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdHdlc_GetToFile(0, " + Path("Rec.pcm") + ", 31, 0)",
                                      "KvdHdlc_GetToMem(0, buffer, 32768, 0, 31, 0)",
                                      "KvdHdlc_StopGetToMem(0)",
                                  }));
    EXPECT_EQ(mem_[0].nFilling, MEM_VOICE_BUF::kNone);
}

TEST_F(Record, HdlcReceiveFile)
{
    // Opened after a start that succeeded, closed by the stop.
    rec_.HdlcStartRcv(edits_);
    EXPECT_TRUE(rec_.hdlc_file_open());
    EXPECT_TRUE(fs::exists(dir_ / "Rec.pcm"));
    rec_.HdlcStartRcv(edits_); // a second start closes the first file
    EXPECT_TRUE(rec_.hdlc_file_open());
    rec_.HdlcStopRcv();
    EXPECT_FALSE(rec_.hdlc_file_open());
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdHdlc_StartRcv(0, 257, 0)", "KvdHdlc_StartRcv(0, 257, 0)",
                                        "KvdHdlc_StartRcv(0, 0, 0)"}));

    // A failed start opens nothing; a path that cannot be created stops again.
    fake::clear_calls();
    fake::script("KvdHdlc_StartRcv").then({.result = -1});
    fs::remove(dir_ / "Rec.pcm");
    rec_.HdlcStartRcv(edits_);
    EXPECT_FALSE(fs::exists(dir_ / "Rec.pcm"));
    rec_.SetFileName("no/such/folder");
    rec_.HdlcStartRcv(edits_);
    EXPECT_FALSE(rec_.hdlc_file_open());
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdHdlc_StartRcv(0, 257, 0)", "KvdHdlc_StartRcv(0, 257, 0)",
                                        "KvdHdlc_StartRcv(0, 0, 0)"}));

    // In range mode a stop that fails part-way still closes the file.
    rec_.SetFileName("Rec.pcm");
    rec_.SetChannelRange(1, 1, 3);
    rec_.HdlcStartRcv(edits_);
    ASSERT_TRUE(rec_.hdlc_file_open());
    fake::script("KvdHdlc_StartRcv", 2).always({.result = -1});
    rec_.HdlcStopRcv();
    EXPECT_FALSE(rec_.hdlc_file_open());
}

TEST_F(Record, ProgressOfTheCurrentChannel)
{
    fake::script("KvdVox_GetMemRecOffset", 0).always({.result = 512});
    fake::script("KvdVox_QueryRecInfo", 0).always({.result = 1, .values = {0, 0, 0, 0x12345678}});
    auto shown = rec_.OnTimer(edits_);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->offset, 512);
    EXPECT_EQ(shown->to_record, 0x5678);
    rec_.SetPollFlag(0);
    EXPECT_FALSE(rec_.OnTimer(edits_));
}
