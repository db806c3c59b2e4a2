// Board enumeration and the queries on the board table, against devices that
// answer the two board-information controls as the driver does.
#include "fake_boards.h"
#include "kvpciinfo.h"
#include "pciinfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using kvtest::FakeBoard;
using kvtest::FakeBoards;

struct Record
{
    int type;
    std::string serial;
};

struct EnumerationCase
{
    const char* name;
    std::vector<std::pair<int, FakeBoard>> devices;
    int result;
    std::vector<Record> records;
};

TEST(BoardEnumeration, RecordsTheBoardsInTheOrderFound)
{
    std::vector<std::pair<int, FakeBoard>> twenty_one;
    std::vector<Record> first_twenty;
    for (int d = 0; d <= 20; ++d)
    {
        twenty_one.push_back({d, {static_cast<uint16_t>(d == 20 ? 32 : 15), static_cast<uint32_t>(100 + d)}});
        if (d < 20)
            first_twenty.push_back({15, std::to_string(100 + d)});
    }
    const std::vector<EnumerationCase> cases = {
        {"devices 0 and 2, 1 missing", {{0, {15, 1001}}, {2, {294, 2002}}}, 0, {{15, "1001"}, {294, "2002"}}},
        {"no device", {}, 0, {}},
        {"model code arrives zero-extended", {{0, {0x0123, 7, false, true}}}, 0, {{291, "7"}}},
        {"code 0xFFFF stays positive", {{3, {0xFFFF, 9, false, true}}}, 0, {{65535, "9"}}},
        {"serial with its top bit set", {{0, {16, 0x80000001u}}}, 0, {{16, "-2147483647"}}},
        {"serial all ones", {{0, {16, 0xFFFFFFFFu}}}, 0, {{16, "-1"}}},
        {"failed model query ends the list",
         {{0, {15, 1}}, {1, {16, 2, true}}, {2, {32, 3}}},
         -1,
         {{15, "1"}}},
        {"failed model query on the first device", {{0, {15, 1, true}}, {1, {16, 2}}}, -1, {}},
        {"only devices 0 to 19 are probed", twenty_one, 0, first_twenty},
    };
    for (const EnumerationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeBoards boards;
        for (const auto& [device, board] : c.devices)
            boards.add(device, board);

        EXPECT_EQ(KvPciLoadBoardInfo(), c.result);
        ASSERT_EQ(KvPciGetTotalBoard(), static_cast<int>(c.records.size()));
        for (size_t i = 0; i < c.records.size(); ++i)
        {
            int type = -12345;
            char serial[32];
            std::memset(serial, 'x', sizeof serial);
            ASSERT_EQ(KvPciGetBoardType(static_cast<int>(i), &type), 0) << "ordinal " << i;
            ASSERT_EQ(KvPciGetBoardSerialNo(static_cast<int>(i), serial), 0) << "ordinal " << i;
            EXPECT_EQ(type, c.records[i].type) << "ordinal " << i;
            EXPECT_STREQ(serial, c.records[i].serial.c_str()) << "ordinal " << i;
        }
        EXPECT_EQ(boards.open_now(), 0) << "a device stayed open";
    }
}

TEST(BoardEnumeration, OpensEachDeviceWithoutAccessForTheTwoControls)
{
    FakeBoards boards;
    boards.add(0, {15, 1});
    boards.add(3, {294, 2});
    ASSERT_EQ(KvPciLoadBoardInfo(), 0);

    std::vector<std::string> expected_names;
    for (int d = 0; d < 20; ++d)
        expected_names.push_back("KVdev-" + std::to_string(d));
    EXPECT_EQ(boards.asked(), expected_names);

    ASSERT_EQ(boards.opens().size(), 2u);
    for (const kvtest::OpenRequest& o : boards.opens())
    {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.access, 0u);
        EXPECT_EQ(o.share, 0u);
        EXPECT_EQ(o.disposition, static_cast<DWORD>(CREATE_NEW));
        EXPECT_EQ(o.flags, FILE_ATTRIBUTE_NORMAL);
    }
    const std::vector<std::pair<int, DWORD>> requests = {{0, kvtest::kIoctlGetBoardModel},
                                                         {0, kvtest::kIoctlGetSerialNum},
                                                         {3, kvtest::kIoctlGetBoardModel},
                                                         {3, kvtest::kIoctlGetSerialNum}};
    EXPECT_EQ(boards.requests(), requests);
    EXPECT_EQ(boards.open_now(), 0);
}

TEST(BoardEnumeration, AnotherEnumerationReplacesTheTable)
{
    FakeBoards boards;
    boards.add(0, {15, 1});
    boards.add(1, {16, 2});
    boards.add(2, {32, 3});
    ASSERT_EQ(KvPciLoadBoardInfo(), 0);
    ASSERT_EQ(KvPciGetTotalBoard(), 3);

    boards.remove(0);
    boards.remove(1);
    ASSERT_EQ(KvPciLoadBoardInfo(), 0);
    ASSERT_EQ(KvPciGetTotalBoard(), 1);
    int type = 0;
    EXPECT_EQ(KvPciGetBoardType(0, &type), 0);
    EXPECT_EQ(type, 32);
    EXPECT_EQ(KvPciGetBoardType(1, &type), -1);
    EXPECT_EQ(type, 32);

    boards.remove(2);
    ASSERT_EQ(KvPciLoadBoardInfo(), 0);
    EXPECT_EQ(KvPciGetTotalBoard(), 0);
    // The cleared table holds zeroed records; none of them is a board.
    char serial[32] = "unchanged";
    EXPECT_EQ(KvPciGetBoardType(0, &type), -1);
    EXPECT_EQ(KvPciGetBoardSerialNo(0, serial), -1);
    EXPECT_STREQ(serial, "unchanged");
}

TEST(BoardEnumeration, OrdinalGuards)
{
    FakeBoards boards;
    boards.add(0, {15, 11});
    boards.add(5, {294, 22});
    ASSERT_EQ(KvPciLoadBoardInfo(), 0);
    ASSERT_EQ(KvPciGetTotalBoard(), 2);

    struct Case
    {
        int ordinal;
        int result;
        int type;
        const char* serial;
    };
    const Case cases[] = {
        {0, 0, 15, "11"},
        {1, 0, 294, "22"},
        {2, -1, -7, "unchanged"},
        {3, -1, -7, "unchanged"},
        {-1, -1, -7, "unchanged"},
        {INT_MIN, -1, -7, "unchanged"},
        {INT_MAX, -1, -7, "unchanged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ordinal);
        int type = -7;
        char serial[32] = "unchanged";
        EXPECT_EQ(KvPciGetBoardType(c.ordinal, &type), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(KvPciGetBoardSerialNo(c.ordinal, serial), c.result);
        EXPECT_STREQ(serial, c.serial);
        EXPECT_EQ(KvPciGetBoardType(c.ordinal, nullptr), -1);
        EXPECT_EQ(KvPciGetBoardSerialNo(c.ordinal, nullptr), -1);
    }
}

TEST(QueryBoardModel, ReportsModelSpansAndChannels)
{
    struct Case
    {
        const char* name;
        bool present;
        FakeBoard board;
        int result;
        const char* model; // expected name, or null: left as it was
        int spans;
        int serial;
    };
    const Case cases[] = {
        {"no device", false, {}, 0, nullptr, 99, -3},
        {"TETWOK", true, {15, 1234}, 60, "TETWOK", 2, 1234},
        {"TETWOK under its second code", true, {304, 5}, 60, "TETWOK", 2, 5},
        {"TFEGTK", true, {32, 77}, 240, "TFEGTK", 8, 77},
        {"recording board without spans", true, {402, 8}, 32, "LFTTWK", 0, 8},
        {"code over a dirty slot", true, {400, 9, false, true}, 8, "LFEGTK", 0, 9},
        {"serial with its top bit set", true, {16, 0x80000000u}, 120, "TEFOUK", 4, INT_MIN},
        {"code not in the table", true, {291, 4}, -1, nullptr, 0, -3},
        {"failed model query", true, {15, 4, true}, -1, nullptr, 99, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeBoards boards;
        if (c.present)
            boards.add(4, c.board);
        char model[8] = "before";
        int spans = 99;
        int serial = -3;
        EXPECT_EQ(kvpci::QueryBoardModel(4, model, &serial, &spans), c.result);
        EXPECT_STREQ(model, c.model ? c.model : "before");
        EXPECT_EQ(spans, c.spans);
        EXPECT_EQ(serial, c.serial);
        EXPECT_EQ(boards.open_now(), 0);
    }
}

} // namespace
