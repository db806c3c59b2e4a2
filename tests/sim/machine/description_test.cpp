#include "sim/description.h"

#include <gtest/gtest.h>

#include <string_view>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

TEST(MachineDescription, ParsesAGoodDescription)
{
    const char* text = "; a machine\r\n"
                       "# another comment style\n"
                       "\n"
                       "[Slot3]\n"
                       "Board = 293\n"
                       "Serial = 0x00A1B2C3\n"
                       "[machine]\n"
                       "ROOT=  machine-root/sub  \n"
                       "[SLOT0]\r\n"
                       "board=290\r\n"
                       "serial=20240001\r\n"
                       "Options= edge , t1,x=2\r\n"
                       "[Cable0]\n"
                       "A=0:1\n"
                       "B= 3 : 2\n"
                       "[Line7]\n"
                       "A=3:0\n"
                       "B=0:4\n";
    sim::MachineDescription d = sim::parse_description(text, "/srv/kv/config", "good.ini");

    EXPECT_EQ(d.source, "good.ini");
    EXPECT_EQ(d.root, fs::path("/srv/kv/config/machine-root/sub"));
    ASSERT_EQ(d.slots.size(), 2u);
    EXPECT_EQ(d.slots[0].slot, 0u) << "slots in slot order";
    EXPECT_EQ(d.slots[0].board, 290u);
    EXPECT_EQ(d.slots[0].serial, 20240001u);
    EXPECT_EQ(d.slots[0].options, (std::vector<std::string>{"edge", "t1", "x=2"}));
    EXPECT_TRUE(d.slots[0].has_option("t1"));
    EXPECT_FALSE(d.slots[0].has_option("t"));
    EXPECT_EQ(d.slots[0].line, 9);
    EXPECT_EQ(d.slots[1].slot, 3u);
    EXPECT_EQ(d.slots[1].board, 293u);
    EXPECT_EQ(d.slots[1].serial, 0x00A1B2C3u);
    EXPECT_TRUE(d.slots[1].options.empty());
    EXPECT_EQ(d.slot(3), &d.slots[1]);
    EXPECT_EQ(d.slot(1), nullptr);

    ASSERT_EQ(d.cables.size(), 1u);
    EXPECT_EQ(d.cables[0].index, 0u);
    EXPECT_EQ(d.cables[0].a, (sim::Endpoint{0, 1}));
    EXPECT_EQ(d.cables[0].b, (sim::Endpoint{3, 2}));
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0].index, 7u);
    EXPECT_EQ(sim::to_string(d.lines[0].b), "0:4");
}

TEST(MachineDescription, AbsoluteRootIsKept)
{
    auto d = sim::parse_description("[Machine]\nRoot=/var/kv/root\n", "/elsewhere");
    EXPECT_EQ(d.root, fs::path("/var/kv/root"));
    EXPECT_TRUE(d.slots.empty());
}

struct ErrorCase
{
    const char* name;
    std::string_view text;
    int line;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MachineDescriptionErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(MachineDescriptionErrors, NameTheLineAndTheFault)
{
    const ErrorCase& c = GetParam();
    try
    {
        sim::parse_description(c.text, "/base", "m.ini");
        FAIL() << "no error";
    }
    catch (const sim::DescriptionError& e)
    {
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_EQ(e.message(), c.message) << e.what();
        std::string where = c.line > 0 ? "m.ini:" + std::to_string(c.line) + ": " : "m.ini: ";
        EXPECT_EQ(std::string(e.what()), where + c.message);
    }
}

#define M "[Machine]\nRoot=r\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineDescriptionErrors,
    ::testing::Values(
        ErrorCase{"KeyOutsideSection", "; c\nRoot=r\n", 2, "a key outside any section"},
        ErrorCase{"NotAKeyValue", M "[Slot0]\nBoard 290\n", 4,
                  "expected 'key=value', a [section] or a comment"},
        ErrorCase{"OpenSectionHeader", M "[Slot0\n", 3, "a section header ends with ']'"},
        ErrorCase{"EmptySectionName", M "[ ]\n", 3, "a section needs a name"},
        ErrorCase{"NulInAValue", std::string_view("[Machine]\nRoot=r\0oot\n", 21), 2,
                  "a line holds a NUL byte"},
        ErrorCase{"UnknownSection", M "[Slots]\n", 3,
                  "unknown section [Slots] (expected [Machine], [SlotN], [CableN] or [LineN])"},
        ErrorCase{"LeadingZeroSlot", M "[Slot01]\n", 3,
                  "unknown section [Slot01] (expected [Machine], [SlotN], [CableN] or [LineN])"},
        ErrorCase{"SlotOutOfRange", M "[Slot32]\nBoard=1\nSerial=1\n", 3,
                  "slot 32 does not exist (slots 0 to 31)"},
        ErrorCase{"DuplicateSection", M "[Slot1]\nBoard=1\nSerial=1\n[slot1]\n", 6,
                  "section [slot1] appears twice (first on line 3)"},
        ErrorCase{"DuplicateKey", M "[Slot1]\nBoard=1\nboard=2\n", 5,
                  "key board appears twice in [Slot1] (first on line 4)"},
        ErrorCase{"UnknownKey", M "[Slot1]\nBoard=1\nSerial=1\nSpeed=3\n", 6, "unknown key Speed in [Slot1]"},
        ErrorCase{"MissingBoard", M "\n[Slot1]\nSerial=1\n", 4, "[Slot1] needs Board="},
        ErrorCase{"MissingSerial", M "[Slot1]\nBoard=16\n", 3, "[Slot1] needs Serial="},
        ErrorCase{"EmptyBoard", M "[Slot1]\nBoard=\nSerial=1\n", 4, "Board is empty"},
        ErrorCase{"BoardNotANumber", M "[Slot1]\nBoard=29O\nSerial=1\n", 4, "Board '29O' is not a number"},
        ErrorCase{"NegativeSerial", M "[Slot1]\nBoard=290\nSerial=-1\n", 5, "Serial '-1' is not a number"},
        ErrorCase{"BoardZero", M "[Slot1]\nBoard=0\nSerial=1\n", 4, "Board 0 is out of range (1 to 65535)"},
        ErrorCase{"BoardTooBig", M "[Slot1]\nBoard=65536\nSerial=1\n", 4,
                  "Board 65536 is out of range (1 to 65535)"},
        ErrorCase{"SerialTooBig", M "[Slot1]\nBoard=1\nSerial=0x100000000\n", 5,
                  "Serial 0x100000000 is out of range (0 to 4294967295)"},
        ErrorCase{"HugeNumber", M "[Slot1]\nBoard=99999999999999999999999\nSerial=1\n", 4,
                  "Board '99999999999999999999999' is not a number"},
        ErrorCase{"EmptyOption", M "[Slot1]\nBoard=1\nSerial=1\nOptions=a,,b\n", 6,
                  "an empty option in the list"},
        ErrorCase{"TrailingComma", M "[Slot1]\nBoard=1\nSerial=1\nOptions=a,\n", 6,
                  "an empty option in the list"},
        ErrorCase{"RepeatedOption", M "[Slot1]\nBoard=1\nSerial=1\nOptions=a, a\n", 6,
                  "option a is given twice"},
        ErrorCase{"NoMachine", "[Slot1]\nBoard=1\nSerial=1\n", 0,
                  "no [Machine] section (it gives the machine's Root folder)"},
        ErrorCase{"MachineWithoutRoot", "[Machine]\n", 1, "[Machine] needs Root="},
        ErrorCase{"EmptyRoot", "[Machine]\nRoot=\n", 2, "Root is empty"},
        ErrorCase{"CableEndNotSlotPort", M "[Slot0]\nBoard=1\nSerial=1\n[Cable0]\nA=0\nB=0:1\n", 7,
                  "A '0' is not <slot>:<port>"},
        ErrorCase{"CableEndBadPort", M "[Slot0]\nBoard=1\nSerial=1\n[Cable0]\nA=0:x\nB=0:1\n", 7,
                  "port 'x' is not a number"},
        ErrorCase{"CableToEmptySlot", M "[Cable0]\nA=0:1\nB=5:1\n[Slot0]\nBoard=1\nSerial=1\n", 5,
                  "slot 5 holds no board"},
        ErrorCase{"CableWithoutB", M "[Slot0]\nBoard=1\nSerial=1\n[Line2]\nA=0:1\n", 6, "[Line2] needs B="},
        ErrorCase{"CableLoop", M "[Slot0]\nBoard=1\nSerial=1\n[Cable0]\nA=0:1\nB=0:1\n", 8,
                  "both ends are 0:1"},
        ErrorCase{"UnknownCableKey", M "[Slot0]\nBoard=1\nSerial=1\n[Cable0]\nA=0:1\nB=0:2\nC=0:3\n", 9,
                  "unknown key C in [Cable0]"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef M

class MachineDescriptionFile : public ::testing::Test
{
  protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) /
              ("kvdesc-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "cfg");
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(MachineDescriptionFile, RootIsTakenFromTheFilesFolder)
{
    fs::path file = dir / "cfg" / "m.ini";
    std::ofstream(file) << "[Machine]\nRoot=../root\n[Slot1]\nBoard=16\nSerial=5\n";
    auto d = sim::load_description(file);
    EXPECT_EQ(d.root, (dir / "root").lexically_normal());
    EXPECT_EQ(d.source, file.string());
    ASSERT_EQ(d.slots.size(), 1u);
    EXPECT_EQ(d.slots[0].board, 16u);
}

TEST_F(MachineDescriptionFile, ErrorsNameTheFile)
{
    fs::path file = dir / "cfg" / "bad.ini";
    std::ofstream(file) << "[Machine]\nRoot=r\n[Slot1]\nBoard=abc\n";
    try
    {
        sim::load_description(file);
        FAIL() << "no error";
    }
    catch (const sim::DescriptionError& e)
    {
        EXPECT_EQ(std::string(e.what()), file.string() + ":4: Board 'abc' is not a number");
    }
    EXPECT_THROW(sim::load_description(dir / "missing.ini"), sim::DescriptionError);
}

TEST(MachineDescriptionDefault, TheShippedDescriptionParses)
{
    auto d = sim::load_description(fs::path(KV_SOURCE_DIR) / "config" / "default-machine.ini");
    EXPECT_EQ(d.root, fs::path(KV_SOURCE_DIR) / "config" / "machine-root");
    EXPECT_GE(d.slots.size(), 3u);
}

} // namespace
