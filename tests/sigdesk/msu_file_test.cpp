#include "sigdesk/msu_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

using namespace sigdesk;
namespace fs = std::filesystem;

namespace
{

LocalTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return LocalTime{y, mo, d, h, mi, s, ms};
}

std::vector<uint8_t> bytes_of(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t entry(const std::vector<uint8_t>& file, size_t k)
{
    return file[4 * k] | file[4 * k + 1] << 8 | file[4 * k + 2] << 16 | uint32_t(file[4 * k + 3]) << 24;
}

class MsuFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("sigdesk_msu_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Files "written" on the date the test says.
    DailyMsuFile::FileDateFn dates()
    {
        return [this](const std::string& path) -> std::optional<Date>
        {
            auto it = written_.find(fs::path(path).filename().string());
            if (it == written_.end())
                return std::nullopt;
            return it->second;
        };
    }

    fs::path dir_;
    std::map<std::string, Date> written_;
};

} // namespace

TEST_F(MsuFileTest, FileNamesHaveNoLeadingZeros)
{
    EXPECT_EQ(DailyMsuFile::file_name(2014, 1, 5), "201415.msu");
    EXPECT_EQ(DailyMsuFile::file_name(2014, 12, 25), "20141225.msu");
}

TEST_F(MsuFileTest, RecordHeaderOfThePartExample)
{
    std::vector<uint8_t> msu(20, 0xAB);
    auto rec = BuildMsuRecord(msu.data(), 20, 1, at(2014, 3, 1, 10, 20, 30, 456), 3);
    ASSERT_EQ(rec.size(), 27u);
    EXPECT_EQ(std::vector<uint8_t>(rec.begin(), rec.begin() + 7),
              (std::vector<uint8_t>{0x14, 0x90, 0x82, 0xe2, 0x41, 0x0e, 0x03}));
    EXPECT_EQ(rec[7], 0xAB);
}

TEST_F(MsuFileTest, TooLongMsuGivesNoRecord)
{
    std::vector<uint8_t> msu(4096, 1);
    EXPECT_TRUE(BuildMsuRecord(msu.data(), 4096, 0, at(2014, 1, 1, 0, 0), 0).empty());
    EXPECT_EQ(BuildMsuRecord(msu.data(), 4095, 0, at(2014, 1, 1, 0, 0), 0).size(), 4102u);
}

TEST_F(MsuFileTest, NewFileGetsAZeroIndexAndRecordsCountInTheirSlot)
{
    DailyMsuFile f(dir_.string(), dates());
    const LocalTime t = at(2014, 3, 1, 10, 20, 30, 456);
    ASSERT_TRUE(f.open(t));
    std::vector<uint8_t> msu(20, 0x11);
    EXPECT_EQ(f.write(BuildMsuRecord(msu.data(), 20, 1, t, 3), t), 1);
    EXPECT_EQ(f.write(BuildMsuRecord(msu.data(), 20, 0, t, 3), t), 1);
    f.close();
    auto file = bytes_of(dir_ / "201431.msu");
    ASSERT_EQ(file.size(), 576u + 54u);
    EXPECT_EQ(entry(file, 62), 54u);
    for (size_t k = 0; k < 144; ++k)
        if (k != 62)
        {
            EXPECT_EQ(entry(file, k), 0u);
        }
}

TEST_F(MsuFileTest, ReopeningTheSameDayContinuesTheFileAndItsSlot)
{
    const LocalTime t = at(2014, 3, 1, 10, 20);
    written_["201431.msu"] = Date{2014, 3, 1};
    std::vector<uint8_t> msu(10, 0x22);
    {
        DailyMsuFile f(dir_.string(), dates());
        ASSERT_TRUE(f.open(t));
        f.write(BuildMsuRecord(msu.data(), 10, 1, t, 0), t);
    }
    DailyMsuFile g(dir_.string(), dates());
    ASSERT_TRUE(g.open(at(2014, 3, 1, 10, 25)));
    EXPECT_EQ(g.slot_bytes(), 17u);
    g.write(BuildMsuRecord(msu.data(), 10, 1, t, 0), at(2014, 3, 1, 10, 25));
    // A later slot: a new entry, the earlier one kept.
    g.follow_slot(at(2014, 3, 1, 11, 0));
    g.write(BuildMsuRecord(msu.data(), 10, 1, t, 0), at(2014, 3, 1, 11, 0));
    g.close();
    auto file = bytes_of(dir_ / "201431.msu");
    EXPECT_EQ(file.size(), 576u + 3 * 17u);
    EXPECT_EQ(entry(file, 62), 34u);
    EXPECT_EQ(entry(file, 66), 17u);
}

TEST_F(MsuFileTest, ShortFileIsGivenAFreshIndex)
{
    {
        std::ofstream out(dir_ / "201431.msu", std::ios::binary);
        out << "short";
    }
    DailyMsuFile f(dir_.string(), dates());
    ASSERT_TRUE(f.open(at(2014, 3, 1, 0, 0)));
    f.close();
    auto file = bytes_of(dir_ / "201431.msu");
    ASSERT_EQ(file.size(), 576u);
    for (size_t k = 0; k < 144; ++k)
        EXPECT_EQ(entry(file, k), 0u);
}

// A clock set back meets an index that counts a later slot, and a file of
// another date with the same name: both are kept and the records go on in a
// file of their own.
TEST_F(MsuFileTest, IndexWithLaterSlotsOrAnotherDateIsKept)
{
    const LocalTime late = at(2014, 1, 15, 20, 0);
    written_["2014115.msu"] = Date{2014, 1, 15};
    std::vector<uint8_t> msu(8, 0x33);
    {
        DailyMsuFile f(dir_.string(), dates());
        ASSERT_TRUE(f.open(late));
        f.write(BuildMsuRecord(msu.data(), 8, 1, late, 0), late);
    }
    const auto before = bytes_of(dir_ / "2014115.msu");

    DailyMsuFile g(dir_.string(), dates());
    const LocalTime back = at(2014, 1, 15, 9, 0);
    ASSERT_TRUE(g.open(back));
    EXPECT_EQ(fs::path(g.path()).filename(), "2014115_1.msu");
    EXPECT_EQ(g.write(BuildMsuRecord(msu.data(), 8, 1, back, 0), back), 1);
    g.close();
    EXPECT_EQ(bytes_of(dir_ / "2014115.msu"), before);
    EXPECT_EQ(entry(bytes_of(dir_ / "2014115_1.msu"), 54), 15u);

    // 5 November shares the name of 15 January.
    DailyMsuFile h(dir_.string(), dates());
    written_["2014115_1.msu"] = Date{2014, 1, 15};
    ASSERT_TRUE(h.open(at(2014, 11, 5, 22, 0)));
    EXPECT_EQ(fs::path(h.path()).filename(), "2014115_2.msu");
    h.close();
    EXPECT_EQ(bytes_of(dir_ / "2014115.msu"), before);
}

TEST_F(MsuFileTest, FlushComesAfterThirtyTicks)
{
    DailyMsuFile f(dir_.string(), dates());
    const LocalTime t = at(2014, 3, 1, 1, 0);
    ASSERT_TRUE(f.open(t));
    std::vector<uint8_t> msu(4, 0x44);
    f.write(BuildMsuRecord(msu.data(), 4, 1, t, 0), t);
    EXPECT_EQ(fs::file_size(dir_ / "201431.msu"), 576u);
    for (int i = 0; i < 30; ++i)
        f.tick();
    f.write(BuildMsuRecord(msu.data(), 4, 1, t, 0), t);
    EXPECT_EQ(f.flush_counter(), 0);
    EXPECT_EQ(fs::file_size(dir_ / "201431.msu"), 576u + 22u);
}

TEST_F(MsuFileTest, NoFileWritesNothing)
{
    DailyMsuFile f((dir_ / "missing" / "deeper").string(), dates());
    EXPECT_FALSE(f.open(at(2014, 3, 1, 1, 0)));
    std::vector<uint8_t> msu(4, 0x44);
    EXPECT_EQ(f.write(BuildMsuRecord(msu.data(), 4, 1, at(2014, 3, 1, 1, 0), 0), at(2014, 3, 1, 1, 0)), 0);
    EXPECT_FALSE(f.date_differs(at(2014, 3, 1, 5, 0))); // not tried again the same day
}
