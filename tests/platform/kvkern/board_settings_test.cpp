// The board library's reading of kvcfg.ini and prompt.ini and the records it
// builds from them.
#include "kvkern/board_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// kvcfg.ini as the default-configuration writer writes it for a two-span
// board 0 of 60 channels (network side, gain -5) and an analog board 1.
const char* const kCfg = "[BaseSet]\n"
                         "TotalCards=2\n"
                         "SysIntOnCard=0\n"
                         "SysClkOnCard=1\n"
                         "MultiProcess=0\n"
                         "[Board0]\n"
                         "CardType=TETWOK\n"
                         "CardSN=-2\n"
                         "MaxChOnBoard=60\n"
                         "WorkWithKvr=1\n"
                         "TotalPcmonCard=2\n"
                         "PcmSSx[0]=2\n"
                         "CRC-4[0]=0\n"
                         "PcmRcvGain[0]=-5\n"
                         "SS_Slot[0]=16\n"
                         "PcmClkMode[0]=0\n"
                         "PcmInterfImp[0]=0\n"
                         "AutoCallInTimeSlot[0]=0,0\n"
                         "SS_SlotMode[0]=0\n"
                         "PcmSSx[1]=7\n"
                         "CRC-4[1]=1\n"
                         "PcmRcvGain[1]=-5\n"
                         "SS_Slot[1]=15\n"
                         "PcmClkMode[1]=2\n"
                         "PcmInterfImp[1]=1\n"
                         "AutoCallInTimeSlot[1]=3,31\n"
                         "SS_SlotMode[1]=1\n"
                         "[Board1]\n"
                         "CardType=LETTWK\n"
                         "CardSN=20240004\n"
                         "MaxChOnBoard=32\n";
const char* const kPrompt = "[System]\nMaxIndexSeg=20\n";

class BoardSettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kvkern-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        cfg = Write("kvcfg.ini", kCfg);
        prompt = Write("prompt.ini", kPrompt);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // kCfg with `from` replaced by `to`.
    std::string Spoiled(const std::string& from, const std::string& to)
    {
        std::string text = kCfg;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return Write("spoiled.ini", text);
    }

    fs::path dir;
    std::string cfg;
    std::string prompt;
};

template <typename T> T At(const std::vector<uint8_t>& r, size_t offset)
{
    T v;
    std::memcpy(&v, r.data() + offset, sizeof v);
    return v;
}

TEST_F(BoardSettingsTest, ReadsTheWrittenFiles)
{
    kvkern::SystemSettings sys;
    std::string error;
    ASSERT_TRUE(kvkern::ReadSystemSettings(cfg, prompt, &sys, &error)) << error;
    EXPECT_EQ(sys.boards, 2);
    EXPECT_EQ(sys.clockBoard, 1);
    EXPECT_EQ(sys.maxIndexSeg, 20);

    kvkern::BoardSettings b;
    ASSERT_TRUE(kvkern::ReadBoardSettings(cfg, 0, &b, &error)) << error;
    EXPECT_EQ(b.cardType, "TETWOK");
    EXPECT_EQ(b.serial, 0xFFFFFFFEu);
    EXPECT_EQ(b.channels, 60);
    EXPECT_EQ(b.spy, 1);
    ASSERT_EQ(b.spans.size(), 2u);
    EXPECT_EQ(b.spans[1].ssx, 7);
    EXPECT_EQ(b.spans[1].rcvGain, -5);
    EXPECT_EQ(b.spans[1].callInTs[0], 3);
    EXPECT_EQ(b.spans[1].callInTs[1], 31);

    kvkern::BoardSettings analog;
    ASSERT_TRUE(kvkern::ReadBoardSettings(cfg, 1, &analog, &error)) << error;
    EXPECT_EQ(analog.channels, 32);
    EXPECT_TRUE(analog.spans.empty());
}

// A digital board's B_CFG: the library's queue sizes, the board's channels
// and spans, and per span the signalling, timeslot, CRC-4 and clock mode.
TEST_F(BoardSettingsTest, BuildsTheDigitalRecord)
{
    kvkern::BoardSettings b;
    std::string error;
    ASSERT_TRUE(kvkern::ReadBoardSettings(cfg, 0, &b, &error)) << error;
    const std::vector<uint8_t> r = kvkern::BuildRecord(kvkern::RecordKind::B, b, true, &error);
    ASSERT_EQ(r.size(), 1807u) << error;
    EXPECT_EQ(r[7], 4);                   // queue depth
    EXPECT_EQ(At<uint16_t>(r, 8), 64);    // queue unit
    EXPECT_EQ(At<uint16_t>(r, 10), 4000); // play ring
    EXPECT_EQ(At<uint16_t>(r, 12), 4000); // record ring
    EXPECT_EQ(At<uint32_t>(r, 15), 1u);   // clock master
    EXPECT_EQ(At<uint16_t>(r, 19), 60);   // channels
    EXPECT_EQ(r[21], 2);                  // spans
    EXPECT_EQ(At<uint32_t>(r, 23), 1u);   // monitored spans
    EXPECT_EQ(r[46 + 4], 0x23);           // DTMF counts of the channel entry
    EXPECT_EQ(r[46 + 6], 6);              // play format
    EXPECT_EQ(r[46 + 7], 6);              // record format
    struct Span
    {
        uint32_t lineFlags;
        uint8_t ssx;
        uint32_t ts;
        uint32_t rate;
        uint32_t crc;
    };
    const Span spans[] = {{0, 2, 16, 64, 0}, {2, 7, 15, 64, 1}, {0, 0, 0, 0, 0}};
    for (size_t k = 0; k < 3; ++k)
    {
        const size_t at = 172 + 50 * k;
        EXPECT_EQ(At<uint32_t>(r, at), spans[k].lineFlags) << k;
        EXPECT_EQ(r[at + 4], spans[k].ssx) << k;
        EXPECT_EQ(At<uint32_t>(r, at + 17), spans[k].ts) << k;
        EXPECT_EQ(At<uint32_t>(r, at + 42), spans[k].rate) << k;
        EXPECT_EQ(At<uint32_t>(r, at + 46), spans[k].crc) << k;
    }
    EXPECT_EQ(At<uint32_t>(r, 1795), 0x76543210u); // span k on framer k
    EXPECT_EQ(At<uint32_t>(r, 1776), 0u);          // work mode

    const std::vector<uint8_t> slave = kvkern::BuildRecord(kvkern::RecordKind::B, b, false, &error);
    ASSERT_EQ(slave.size(), 1807u);
    EXPECT_EQ(At<uint32_t>(slave, 15), 0u);
}

// The analog board's TB_CFG: 86 bytes of board fields and one 82-byte entry
// per channel; the code-284 record.
TEST_F(BoardSettingsTest, BuildsTheAnalogRecords)
{
    kvkern::BoardSettings b;
    std::string error;
    ASSERT_TRUE(kvkern::ReadBoardSettings(cfg, 1, &b, &error)) << error;
    const std::vector<uint8_t> tb = kvkern::BuildRecord(kvkern::RecordKind::Tb, b, false, &error);
    ASSERT_EQ(tb.size(), 86u + 82u * 32u) << error;
    EXPECT_EQ(tb[0], 4);
    EXPECT_EQ(At<uint16_t>(tb, 1), 64);
    EXPECT_EQ(At<uint16_t>(tb, 3), 4000);
    EXPECT_EQ(At<uint16_t>(tb, 5), 4000);
    EXPECT_EQ(At<uint16_t>(tb, 12), 32);
    EXPECT_EQ(tb[26], 0x23);
    EXPECT_EQ(tb[49], 0); // no fax channels
    for (size_t e : {size_t(0), size_t(31)})
    {
        EXPECT_EQ(tb[86 + 82 * e + 1], 6) << e;
        EXPECT_EQ(tb[86 + 82 * e + 5], 6) << e;
        EXPECT_EQ(tb[86 + 82 * e + 65], 200) << e;
    }

    const std::vector<uint8_t> c = kvkern::BuildRecord(kvkern::RecordKind::C284, b, true, &error);
    ASSERT_EQ(c.size(), 154u) << error;
    EXPECT_EQ(At<uint16_t>(c, 0), 32);
    EXPECT_EQ(c[117], 4);
    EXPECT_EQ(At<uint16_t>(c, 124), 4000);
    EXPECT_EQ(At<uint16_t>(c, 128), 4000);
    EXPECT_EQ(At<uint32_t>(c, 150), 1u);
}

TEST_F(BoardSettingsTest, RefusesSpansWhereTheRecordHasNone)
{
    kvkern::BoardSettings b;
    std::string error;
    ASSERT_TRUE(kvkern::ReadBoardSettings(cfg, 0, &b, &error)) << error;
    EXPECT_TRUE(kvkern::BuildRecord(kvkern::RecordKind::Tb, b, false, &error).empty());
    EXPECT_EQ(error, "the board has no spans, but kvcfg.ini gives it 2");
    EXPECT_TRUE(kvkern::BuildRecord(kvkern::RecordKind::None, b, false, &error).empty());
    EXPECT_EQ(error, "the board's family is not known to the library");
}

// Every key the writer writes is checked: the first one that is missing or
// bad gives its text.
TEST_F(BoardSettingsTest, RefusesMissingAndBadValues)
{
    struct Case
    {
        const char* from;
        const char* to;
        int board; // -1: the system keys
        const char* text;
    };
    const Case cases[] = {
        {"SysIntOnCard=0\n", "", -1, "kvcfg.ini: [BaseSet] SysIntOnCard is missing"},
        {"SysClkOnCard=1\n", "SysClkOnCard=2\n", -1,
         "kvcfg.ini: [BaseSet] SysClkOnCard=2 is not a number from 0 to 1"},
        {"MultiProcess=0\n", "MultiProcess=yes\n", -1,
         "kvcfg.ini: [BaseSet] MultiProcess=yes is not a number from 0 to 1"},
        {"TotalCards=2\n", "TotalCards=65\n", -1,
         "kvcfg.ini: [BaseSet] TotalCards=65 is not a number from 1 to 64"},
        {"CardType=TETWOK\n", "", 0, "kvcfg.ini: [Board0] CardType is missing"},
        {"CardSN=-2\n", "CardSN=4294967296\n", 0,
         "kvcfg.ini: [Board0] CardSN=4294967296 is not a number from -2147483648 to 2147483647"},
        {"MaxChOnBoard=60\n", "MaxChOnBoard=1025\n", 0,
         "kvcfg.ini: [Board0] MaxChOnBoard=1025 is not a number from 1 to 1024"},
        {"WorkWithKvr=1\n", "", 0, "kvcfg.ini: [Board0] WorkWithKvr is missing"},
        {"TotalPcmonCard=2\n", "TotalPcmonCard=17\n", 0,
         "kvcfg.ini: [Board0] TotalPcmonCard=17 is not a number from 0 to 16"},
        {"TotalPcmonCard=2\n", "TotalPcmonCard=3\n", 0, "kvcfg.ini: [Board0] PcmSSx[2] is missing"},
        {"PcmSSx[1]=7\n", "PcmSSx[1]=3\n", 0, "kvcfg.ini: [Board0] PcmSSx[1]=3 is not one of 0, 1, 2, 7"},
        {"CRC-4[0]=0\n", "CRC-4[0]=2\n", 0, "kvcfg.ini: [Board0] CRC-4[0]=2 is not a number from 0 to 1"},
        {"PcmRcvGain[1]=-5\n", "PcmRcvGain[1]=-5dB\n", 0,
         "kvcfg.ini: [Board0] PcmRcvGain[1]=-5dB is not a number from -2147483648 to 2147483647"},
        {"SS_Slot[0]=16\n", "SS_Slot[0]=32\n", 0,
         "kvcfg.ini: [Board0] SS_Slot[0]=32 is not a number from 0 to 31"},
        {"PcmClkMode[1]=2\n", "PcmClkMode[1]=4\n", 0,
         "kvcfg.ini: [Board0] PcmClkMode[1]=4 is not a number from 0 to 3"},
        {"PcmInterfImp[1]=1\n", "", 0, "kvcfg.ini: [Board0] PcmInterfImp[1] is missing"},
        {"AutoCallInTimeSlot[1]=3,31\n", "AutoCallInTimeSlot[1]=3\n", 0,
         "kvcfg.ini: [Board0] AutoCallInTimeSlot[1]=3 is not two numbers from 0 to 31 with a comma between"},
        {"AutoCallInTimeSlot[0]=0,0\n", "AutoCallInTimeSlot[0]=0,32\n", 0,
         "kvcfg.ini: [Board0] AutoCallInTimeSlot[0]=0,32 is not two numbers from 0 to 31 with a comma "
         "between"},
        {"SS_SlotMode[1]=1\n", "SS_SlotMode[1]=\n", 0,
         "kvcfg.ini: [Board0] SS_SlotMode[1]= is not a number from 0 to 1"},
        {"CardSN=20240004\n", "", 1, "kvcfg.ini: [Board1] CardSN is missing"},
    };
    for (const Case& c : cases)
    {
        const std::string file = Spoiled(c.from, c.to);
        std::string error;
        bool ok;
        if (c.board < 0)
        {
            kvkern::SystemSettings s;
            ok = kvkern::ReadSystemSettings(file, prompt, &s, &error);
        }
        else
        {
            kvkern::BoardSettings s;
            ok = kvkern::ReadBoardSettings(file, c.board, &s, &error);
        }
        EXPECT_FALSE(ok) << c.from;
        EXPECT_EQ(error, c.text);
    }

    kvkern::SystemSettings s;
    std::string error;
    EXPECT_FALSE(kvkern::ReadSystemSettings(cfg, Write("p.ini", "[System]\nMaxIndexSeg=0\n"), &s, &error));
    EXPECT_EQ(error, "prompt.ini: [System] MaxIndexSeg=0 is not a number from 1 to 65535");
}

} // namespace
