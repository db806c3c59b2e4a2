// The board library's calls on the driver's board controls: the user data
// words of the boards' serial EEPROMs and the board watchdog.
#include "boards_machine_fixture.h"
#include "core/Board.h"
#include "core/DevExt.h"

#include <cstring>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;

// The user data lie in the EEPROM dwords at 488 and 492 on board 0 (9054
// bridge, 8 bytes) and at 108, 112, 120 and 124 on board 2 (9050, 16 bytes), each
// dword little-endian from the caller's bytes; a write keeps the bytes past
// its count, and a board keeps no more than its area.
TEST_F(BoardLibraryOnTheMachine, UserDataGoesToTheEepromWords)
{
    ASSERT_EQ(Enable(), 0);
    uint8_t bytes[KVD_USER_DATA_SIZE];
    for (int i = 0; i < KVD_USER_DATA_SIZE; ++i)
        bytes[i] = uint8_t(0x11 * (i + 1));
    struct Row
    {
        int board;
        int size;
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> dwords;
    };
    const Row rows[] = {
        {0, 8, {488, 492}, {0x44332211, 0x88776655}},
        {2, 16, {108, 112, 120, 124}, {0x44332211, 0x88776655, 0xCCBBAA99, 0x10FFEEDD}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.board);
        ASSERT_EQ(KvdSys_WriteBoardUserData(r.board, bytes, r.size), 0);
        const auto& eeprom = boards.at(size_t(r.board))->bridge->eeprom();
        for (size_t i = 0; i < r.offsets.size(); ++i)
            EXPECT_EQ(eeprom.dword(r.offsets[i]), r.dwords[i]) << r.offsets[i];
        uint8_t back[KVD_USER_DATA_SIZE];
        std::memset(back, 0x5A, sizeof back);
        ASSERT_EQ(KvdSys_ReadBoardUserData(r.board, back, KVD_USER_DATA_SIZE), 0);
        for (int i = 0; i < KVD_USER_DATA_SIZE; ++i)
            EXPECT_EQ(back[i], i < r.size ? bytes[i] : 0) << i;
        // Two bytes written keep the rest.
        const uint8_t two[2] = {0xA0, 0xA1};
        ASSERT_EQ(KvdSys_WriteBoardUserData(r.board, two, 2), 0);
        EXPECT_EQ(eeprom.dword(r.offsets[0]), 0x4433A1A0u);
        EXPECT_EQ(eeprom.dword(r.offsets[1]), 0x88776655u);
        // A short read copies only what it asks.
        std::memset(back, 0x5A, sizeof back);
        ASSERT_EQ(KvdSys_ReadBoardUserData(r.board, back, 3), 0);
        EXPECT_EQ(back[2], 0x33);
        EXPECT_EQ(back[3], 0x5A);
    }
    EXPECT_EQ(KvdSys_WriteBoardUserData(0, bytes, 9), -1);
    char text[KVD_LASTERR_SIZE];
    ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
    EXPECT_STREQ(text, "board 0 keeps 8 bytes of user data, not 9");
    EXPECT_EQ(KvdSys_WriteBoardUserData(2, bytes, 17), -1);
    EXPECT_EQ(KvdSys_ReadBoardUserData(4, bytes, 16), -1);
    EXPECT_EQ(KvdSys_ReadBoardUserData(0, nullptr, 16), -1);
}

// Arm, kick and disarm reach the board of the channel: channel 130 is on
// board 1.
TEST_F(BoardLibraryOnTheMachine, WatchdogRequestsReachTheChannelsBoard)
{
    ASSERT_EQ(Enable(), 0);
    auto* pdx = static_cast<PDEVICE_EXTENSION>(host.devices().at(1).pdo->AttachedDevice->DeviceExtension);
    const BOARD& b = *pdx->pBoard;
    ASSERT_EQ(KvdSys_EnableJkWatchDog(130, 1), 0);
    EXPECT_EQ(b.bWatchDog, 1u);
    EXPECT_EQ(b.ucWdKickReq, 1);
    EXPECT_EQ(b.ucWdKickSeen, 0);
    ASSERT_EQ(KvdSys_SetJkWatchDog(130), 0);
    EXPECT_EQ(b.ucWdKickReq, 1); // no kick seen yet: the request stands
    ASSERT_EQ(KvdSys_EnableJkWatchDog(130, 0), 0);
    EXPECT_EQ(b.bWatchDog, 0u);
    EXPECT_EQ(b.bWatchDogActive, 0u);
    EXPECT_EQ(KvdSys_SetJkWatchDog(752), -1);
}

} // namespace
