// The play page's logic on the library's stand-in: defaults, the format
// radios, the buttons' calls on the channel or the range, the memory list
// from its WAVE files, memory play, loop play and the prompt segments.
#include "cardbench/play.h"
#include "cardbench/voice_file.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cardbench;
namespace fake = kvkern::fake;
namespace fs = std::filesystem;

namespace
{

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void tag(std::vector<uint8_t>& v, const char* t)
{
    v.insert(v.end(), t, t + 4);
}

// A WAVE file of 8 kHz mono 8-bit data: RIFF, an 18-byte format chunk, a
// fact chunk and the data chunk, 58 bytes before the data.
std::vector<uint8_t> Wave(uint16_t format_tag, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> v;
    tag(v, "RIFF");
    put32(v, static_cast<uint32_t>(50 + data.size()));
    tag(v, "WAVE");
    tag(v, "fmt ");
    put32(v, 18);
    put16(v, format_tag);
    put16(v, 1);
    put32(v, 8000);
    put32(v, 8000);
    put16(v, 1);
    put16(v, 8);
    put16(v, 0);
    tag(v, "fact");
    put32(v, 4);
    put32(v, static_cast<uint32_t>(data.size()));
    tag(v, "data");
    put32(v, static_cast<uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

std::vector<uint8_t> Voice(uint8_t first, size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(first + i);
    return v;
}

class Play : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset({.enabled = true, .max_ch = 8});
        g_nMaxCh = 8;
        dir_ = fs::temp_directory_path() / ("cardbench_play_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        hooks_.cwd = dir_.string();
        play_.SetUp();
        fake::clear_calls();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The bytes a buffer handed to the library holds.
    static std::vector<uint8_t> Bytes(const fake::Call& c, size_t at_arg, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(std::get<const void*>(c.args.at(at_arg)));
        return {p, p + n};
    }

    fs::path dir_;
    TestHooks hooks_;
    MemVoiceTable mem_;
    PlayCore play_{hooks_, mem_};
};

} // namespace

TEST(WaveFile, LayoutsTheReaderTakesAndRefuses)
{
    const auto good = Wave(6, Voice(0, 10));
    auto info = ParseWave(good);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format_tag, 6);
    EXPECT_EQ(info->data_offset, 58u);
    EXPECT_EQ(info->data_size, 10u);

    std::vector<uint8_t> short_data = good;
    short_data.resize(good.size() - 1);
    std::vector<uint8_t> not_riff = good;
    not_riff[3] = 'X';
    std::vector<uint8_t> long_chunk = good;
    long_chunk[54] = 0x40; // the data chunk claims more than the file holds
    std::vector<uint8_t> no_data(good.begin(), good.begin() + 50);
    no_data[4] = 42;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case refused[] = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"cut data", short_data},
        {"not RIFF", not_riff},
        {"chunk past the end", long_chunk},
        {"no data chunk", no_data},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ParseWave(c.bytes)) << c.what;
}

TEST_F(Play, DefaultsOfEveryChannel)
{
    for (int ch : {0, 7})
    {
        const PLAY_CH_PARAM& p = play_.param(ch);
        EXPECT_EQ(p.szFileName, "dtmf.wav");
        EXPECT_EQ(p.szFilePath, hooks_.cwd + "/dtmf.wav");
        EXPECT_EQ(p.nFormat, -1);
        EXPECT_EQ(p.nStartPos, 0);
        EXPECT_EQ(p.nMaxBytes, -1);
        EXPECT_EQ(p.nVolume, 0);
        EXPECT_EQ(p.szPromptText, "promt");
        EXPECT_EQ(p.bLoopPlay, 0);
    }
    EXPECT_EQ(play_.range().first, 0);
    EXPECT_EQ(play_.range().last, 7);
    EXPECT_FALSE(play_.range().all);
}

TEST_F(Play, FormatRadiosAndTheirCodes)
{
    const std::tuple<int, const char*, int> radios[] = {
        {1048, "-1", -1},    {1049, "A", 6},    {1050, "U", 7},
        {1051, "ADPCM", 17}, {1235, "VOX", 23}, {1030, "PCM16", -2},
    };
    for (int i = 0; i < kPlayFormats; ++i)
    {
        const auto& [id, caption, code] = radios[i];
        EXPECT_EQ(PlayFormat(i).id, id);
        EXPECT_STREQ(PlayFormat(i).caption, caption);
        EXPECT_EQ(PlayFormat(i).code, code);
        EXPECT_EQ(PlayFormatIndex(code), i);
    }
    play_.SetCurrentChannel(3);
    play_.SetFormatIndex(5);
    play_.SetCurrentChannel(0);
    EXPECT_EQ(play_.param(3).nFormat, -2);
    EXPECT_EQ(PlayFormatIndex(play_.param(3).nFormat), 5);
    EXPECT_EQ(PlayFormatIndex(131), 0);
}

TEST_F(Play, ButtonsCallTheLibraryOnTheCurrentChannel)
{
    play_.SetCurrentChannel(2);
    play_.SetFormatIndex(1);
    play_.SetStartPos("100");
    play_.SetMaxBytes("-7x");
    play_.SetVolumeIndex(9);
    const std::string path = "\"" + hooks_.cwd + "/dtmf.wav\"";
    struct Case
    {
        void (PlayCore::*press)();
        std::string call;
    };
    const Case cases[] = {
        {&PlayCore::FilePlayStart, "KvdVox_FilePlayStart(2, " + path + ", 6, 100, -7)"},
        {&PlayCore::StopPlay, "KvdVox_StopPlay(2)"},
        {&PlayCore::PauseFilePlay, "KvdVox_PauseFilePlay(2)"},
        {&PlayCore::RestartFilePlay, "KvdVox_RestartFilePlay(2)"},
        {&PlayCore::FileListAppend, "KvdVox_FileListAppend(2, " + path + ", 6, 100, -7)"},
        {&PlayCore::FileListDelete, "KvdVox_FileListDelete(2)"},
        {&PlayCore::FileListPlayStart, "KvdVox_FileListPlayStart(2)"},
        {&PlayCore::MemListDelet, "KvdVox_MemListDelet()"},
        {&PlayCore::MemListPlayStart, "KvdVox_MemListPlayStart(2, {0, 1, 2}, 3)"},
        {&PlayCore::PlayVolumeAdjust, "KvdVox_PlayVolumeAdjust(2, 3)"},
    };
    for (const Case& c : cases)
    {
        fake::clear_calls();
        (play_.*c.press)();
        EXPECT_EQ(fake::call_texts(), std::vector<std::string>{c.call}) << c.call;
    }
    EXPECT_TRUE(hooks_.boxes.empty());

    fake::clear_calls();
    play_.StartPlayPromptString("hello");
    play_.AppendDataToPromt(4, "alias");
    play_.DelDataToPromt(4);
    play_.SetStopPlayCond(true, false, true, "12#");
    play_.SetPlayToBus(true);
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdVox_StartPlayPromptString(2, \"hello\")",
                                      "KvdVox_AppendDataToPromt(4, \"alias\", 6, " + path + ", 100, -7)",
                                      "KvdVox_DelDataToPromt(4)",
                                      "KvdVox_SetStopPlayCond(2, 7, 0, \"\")",
                                      "KvdVox_SetStopPlayCond(2, 5, 1, \"12#\")",
                                      "KvdVox_SetPlayToBus(2, 1)",
                                  }));
    EXPECT_EQ(play_.param(2).szPromptText, "hello");
    EXPECT_EQ(play_.param(2).bPlayToBus, 1);
}

TEST_F(Play, FailureOnTheCurrentChannelShowsTheLibrarysText)
{
    fake::script("KvdVox_FilePlayStart").always({.result = -1, .error = "no such file"});
    play_.FilePlayStart();
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "no such file");
}

TEST_F(Play, RangeUsesTheCurrentChannelsParametersWithoutBoxes)
{
    fake::script("KvdVox_FilePlayStart").always({.result = -1});
    play_.SetCurrentChannel(1);
    play_.SetStartPos("8");
    play_.SetChannelRange(1, 3, 5);
    play_.FilePlayStart();
    const std::string path = "\"" + hooks_.cwd + "/dtmf.wav\"";
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdVox_FilePlayStart(3, " + path + ", -1, 8, -1)",
                                      "KvdVox_FilePlayStart(4, " + path + ", -1, 8, -1)",
                                      "KvdVox_FilePlayStart(5, " + path + ", -1, 8, -1)",
                                  }));
    EXPECT_TRUE(hooks_.boxes.empty());
    // Reversed, or beyond the channels: nothing, or only what exists.
    fake::clear_calls();
    play_.SetChannelRange(1, 5, 3);
    play_.FilePlayStart();
    play_.LoopPlayOn();
    EXPECT_TRUE(fake::calls().empty());
    play_.SetChannelRange(1, 6, 4000);
    play_.LoopPlayOn();
    EXPECT_EQ(fake::calls("KvdVox_FilePlayStart").size(), 2u);
    EXPECT_EQ(play_.param(7).bLoopPlay, 1);
    EXPECT_EQ(play_.param(5).bLoopPlay, 0);
}

TEST_F(Play, ChosenFileGoesToTheCurrentChannelOrTheRange)
{
    hooks_.chosen_file = "/voice/hello.wav";
    play_.SetCurrentChannel(1);
    EXPECT_TRUE(play_.ChooseFile());
    EXPECT_EQ(play_.param(1).szFileName, "hello.wav");
    EXPECT_EQ(play_.param(1).szFilePath, "/voice/hello.wav");
    EXPECT_EQ(play_.param(2).szFileName, "dtmf.wav");
    hooks_.chosen_file = "/voice/bye.wav";
    play_.SetChannelRange(1, 2, 3);
    EXPECT_TRUE(play_.ChooseFile());
    EXPECT_EQ(play_.param(2).szFilePath, "/voice/bye.wav");
    EXPECT_EQ(play_.param(3).szFileName, "bye.wav");
    EXPECT_EQ(play_.param(1).szFileName, "hello.wav");
    hooks_.chosen_file.clear();
    EXPECT_FALSE(play_.ChooseFile());
}

TEST_F(Play, MemoryListTakesTheDataOfTheThreeFiles)
{
    Write("D0.wav", Wave(6, Voice(0x10, 5)));
    Write("D1.wav", Wave(6, Voice(0x20, 3)));
    Write("D2.wav", Wave(6, Voice(0x30, 4)));
    play_.MemListAppend();
    const auto calls = fake::calls("KvdVox_MemListAppend");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].num(1), 5);
    EXPECT_EQ(calls[0].num(2), 6);
    EXPECT_EQ(Bytes(calls[0], 0, 5), Voice(0x10, 5));
    EXPECT_EQ(Bytes(calls[1], 0, 3), Voice(0x20, 3));
    EXPECT_EQ(Bytes(calls[2], 0, 4), Voice(0x30, 4));
    EXPECT_TRUE(hooks_.boxes.empty());
}

TEST_F(Play, MemoryListStopsAtTheFirstFileItCannotUse)
{
    std::vector<uint8_t> cut = Wave(6, Voice(0, 8));
    cut.resize(60);
    struct Case
    {
        const char* what;
        std::optional<std::vector<uint8_t>> d1;
        std::string box;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "Cardbench: Error open file! FileName=\"D1.wav\""},
        {"mu-law", Wave(7, Voice(0, 8)), "Cardbench: Not an A-law WAVE file! FileName=\"D1.wav\""},
        {"short", cut, "Cardbench: Not an A-law WAVE file! FileName=\"D1.wav\""},
        {"shorter than a header", std::vector<uint8_t>(40, 0),
         "Cardbench: Not an A-law WAVE file! FileName=\"D1.wav\""},
    };
    Write("D0.wav", Wave(6, Voice(0, 2)));
    Write("D2.wav", Wave(6, Voice(0, 2)));
    for (const Case& c : cases)
    {
        fs::remove(dir_ / "D1.wav");
        if (c.d1)
            Write("D1.wav", *c.d1);
        fake::clear_calls();
        hooks_.boxes.clear();
        play_.MemListAppend();
        EXPECT_EQ(fake::calls("KvdVox_MemListAppend").size(), 1u) << c.what;
        ASSERT_EQ(hooks_.boxes.size(), 1u) << c.what;
        EXPECT_EQ(hooks_.boxes[0].text, c.box) << c.what;
    }
}

TEST_F(Play, MemoryPlayTakesTheRecordedBytesInTheRecordedFormat)
{
    play_.SetCurrentChannel(4);
    play_.MemPlayStart();
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "Cardbench: PlayMemBuf not allocated!");
    EXPECT_TRUE(fake::calls("KvdVox_MemPlayStart").empty());

    mem_[4].pBuf.reset(new uint8_t[32768]());
    mem_[4].nFormat = 7;
    fake::script("KvdVox_GetMemRecOffset", 4).always({.result = 1200});
    play_.SetStartPos("16");
    play_.MemPlayStart();
    EXPECT_EQ(fake::call_texts().back(), "KvdVox_MemPlayStart(4, 7, buffer, 1200, 16, 32768)");
    EXPECT_EQ(mem_[4].bInPlay, 1);

    // A play that ends, or is stopped, frees the buffer again; a pause does not.
    fake::script("KvdVox_QueryPlayInfo", 4).always({.result = 1, .values = {0, 6}});
    play_.OnTimer();
    EXPECT_EQ(mem_[4].bInPlay, 1);
    fake::script("KvdVox_QueryPlayInfo", 4).always({.result = 1, .values = {0, 1}});
    play_.OnTimer();
    EXPECT_EQ(mem_[4].bInPlay, 0);
    play_.MemPlayStart();
    play_.StopPlay();
    EXPECT_EQ(mem_[4].bInPlay, 0);
}

TEST_F(Play, LoopedFileStartsAgainTwentyOneTicksAfterItEnds)
{
    play_.SetCurrentChannel(2);
    play_.LoopPlayOn();
    fake::clear_calls();
    fake::script("KvdVox_QueryPlayInfo", 2).always({.result = 1, .values = {0, 1}});
    for (int t = 0; t < 20; ++t)
        play_.OnTimer();
    EXPECT_TRUE(fake::calls("KvdVox_FilePlayStart").empty());
    play_.OnTimer();
    EXPECT_EQ(fake::calls("KvdVox_FilePlayStart").size(), 1u);

    // Paused is no end; with the poll off nothing runs.
    fake::script("KvdVox_QueryPlayInfo", 2).always({.result = 1, .values = {0, 6}});
    for (int t = 0; t < 30; ++t)
        play_.OnTimer();
    play_.SetPollFlag(0);
    fake::script("KvdVox_QueryPlayInfo", 2).always({.result = 1, .values = {0, 1}});
    for (int t = 0; t < 30; ++t)
        EXPECT_FALSE(play_.OnTimer());
    EXPECT_EQ(fake::calls("KvdVox_FilePlayStart").size(), 1u);
}

TEST_F(Play, FailedLoopRestartEndsTheLoopWithoutABox)
{
    play_.SetCurrentChannel(3);
    play_.LoopPlayOn();
    fake::clear_calls();
    fake::script("KvdVox_QueryPlayInfo", 3).always({.result = 1, .values = {0, 4}});
    fake::script("KvdVox_FilePlayStart").always({.result = -1, .error = "busy"});
    for (int t = 0; t < 100; ++t)
        play_.OnTimer();
    EXPECT_TRUE(hooks_.boxes.empty());
    EXPECT_EQ(fake::calls("KvdVox_FilePlayStart").size(), 1u);
    EXPECT_EQ(play_.param(3).bLoopPlay, 0);
    EXPECT_EQ(play_.status(), "ch=3 busy");
}

TEST_F(Play, ProgressOfTheCurrentChannel)
{
    play_.SetCurrentChannel(1);
    fake::script("KvdVox_QueryPlayInfo", 1).always({.result = 1, .values = {0, 0, 0, 300, 700}});
    fake::script("KvdVox_GetPlayOffset", 1).always({.result = 340});
    auto shown = play_.OnTimer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->offset, 340);
    EXPECT_EQ(shown->played, 300);
    EXPECT_EQ(shown->remaining, 700);
    fake::script("KvdVox_QueryPlayInfo", 1).always({.result = -1, .values = {0, 0, 0, 300, 700}});
    shown = play_.OnTimer();
    EXPECT_EQ(shown->played, 0);
    EXPECT_EQ(shown->remaining, 0);
}

TEST_F(Play, PromptSegmentCount)
{
    fake::reset({.enabled = true, .max_ch = 8});
    fake::script("KvdVox_GetMaxPromtSeg").always({.result = 20});
    play_.SetUp();
    EXPECT_EQ(play_.max_prompts(), 20);
    EXPECT_EQ(play_.prompt_entries(), 20);
    fake::script("KvdVox_SetMaxPromtSeg").then({.result = -1, .error = "too many"});
    EXPECT_FALSE(play_.SetMaxPromtSeg("30"));
    EXPECT_EQ(play_.prompt_entries(), 20);
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    for (const char* bad : {"-1", "", "70000", "1x"})
        EXPECT_FALSE(play_.SetMaxPromtSeg(bad)) << bad;
    EXPECT_EQ(fake::calls("KvdVox_SetMaxPromtSeg").size(), 1u);
    EXPECT_TRUE(play_.SetMaxPromtSeg("5"));
    EXPECT_EQ(fake::call_texts().back(), "KvdVox_SetMaxPromtSeg(5)");
    EXPECT_EQ(play_.prompt_entries(), 5);
}
