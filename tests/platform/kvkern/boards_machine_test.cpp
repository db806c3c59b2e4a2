// The board library over the driver in this process: the default machine's
// boards enabled from a kvcfg.ini that names all four, their queues mapped
// and checked, the tick messages of every tick taken from each board's
// message queue, and everything taken down at disable.
#include "boards_machine_fixture.h"

#include <chrono>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using kvkern_machine_test::Spans;
namespace fs = std::filesystem;

TEST_F(BoardLibraryOnTheMachine, EnablesEveryBoardAndTakesTheTicks)
{
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(KvdSys_GetMaxUsableBoard(), 4);
    EXPECT_EQ(KvdSys_GetMaxCh(), 120 + 120 + 32 + 480);
    EXPECT_EQ(KvdSys_GetMaxPcm(), 4 + 4 + 16);
    EXPECT_TRUE(kvkern::SkippedBoards().empty());
    const auto enabled = kvkern::EnabledBoards();
    ASSERT_EQ(enabled.size(), 4u);
    // Channels and spans numbered across the boards in their order.
    struct Row
    {
        int code, firstChannel, firstSpan;
    };
    const Row rows[] = {{290, 0, 0}, {16, 120, 4}, {293, 240, 8}, {279, 272, 8}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(enabled[i].device, int(i)) << i;
        EXPECT_EQ(enabled[i].code, rows[i].code) << i;
        EXPECT_EQ(enabled[i].firstChannel, rows[i].firstChannel) << i;
        EXPECT_EQ(enabled[i].firstSpan, rows[i].firstSpan) << i;
        EXPECT_EQ(enabled[i].slot, unsigned(i)) << i;
    }

    // Ticks one at a time: ticks that fall due in one step of the machine
    // are served as one interrupt.
    for (int t = 0; t < 5; ++t)
        machine.run_ticks(1);
    for (size_t i = 0; i < 4; ++i)
    {
        kvkern::BoardMessages m;
        EXPECT_TRUE(kvkern::DrainBoardMessages(i, &m)) << i;
        EXPECT_EQ(m.ticks, 5u) << i;
        EXPECT_EQ(m.lastTickCount, 5u) << i;
    }
    machine.run_ticks(1);
    machine.run_ticks(1);
    kvkern::BoardMessages m;
    EXPECT_TRUE(kvkern::DrainBoardMessages(1, &m));
    EXPECT_EQ(m.ticks, 2u);
    EXPECT_EQ(m.lastTickCount, 7u);
    EXPECT_FALSE(kvkern::DrainBoardMessages(4, &m));

    EXPECT_EQ(KvdSys_DisableBoard(), 0);
    EXPECT_EQ(KvdSys_GetMaxUsableBoard(), -1);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_TRUE(kernel::user_mappings().empty());
    }
    // Down means down: every board can be enabled again.
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(KvdSys_GetMaxUsableBoard(), 4);
    KvdSys_DisableBoard();
}

// Brought up while the machine runs live, as the machine host does, the
// boards tick: the tick messages of each reach the library.
TEST_F(BoardLibraryOnTheMachine, BoardsBroughtUpLiveTick)
{
    machine.start_live();
    ASSERT_EQ(Enable(), 0);
    const size_t n = kvkern::EnabledBoards().size();
    ASSERT_EQ(n, 4u);
    std::vector<kvkern::BoardMessages> m(n);
    // Generous: on a loaded machine the clock thread may run late, never
    // for a minute.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto ticking = [&]
    {
        bool all = true;
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_TRUE(kvkern::DrainBoardMessages(i, &m[i])) << i;
            all = all && m[i].ticks >= 3;
        }
        return all;
    };
    while (!ticking() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < n; ++i)
        EXPECT_GE(m[i].ticks, 3u) << "board " << i << " does not tick";
    KvdSys_DisableBoard();
    machine.stop_live();
}

// A 120e named in kvcfg.ini comes up through the library with the board
// after it, numbered first.
TEST(BoardLibraryFamilies, BringsUpThe120eWithTheBoardAfterIt)
{
    std::string pattern = testing::TempDir() + "kvkern-family-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "root" / "system32" / "drivers");
    fwimage::write_programs(dir / "root");
    std::ofstream(dir / "prompt.ini") << "[System]\nMaxIndexSeg=20\n";
    std::ofstream(dir / "kvcfg.ini") << "[BaseSet]\nTotalCards=2\nSysIntOnCard=1\nSysClkOnCard=1\n"
                                        "MultiProcess=0\n"
                                        "[Board0]\nCardType=KV120E\nCardSN=7\nMaxChOnBoard=120\n" +
                                            Spans(4) +
                                            "[Board1]\nCardType=TEFOUK\nCardSN=8\nMaxChOnBoard=120\n" +
                                            Spans(4);
    sim::Machine machine;
    std::vector<std::unique_ptr<sim::boards::Board>> boards;
    for (unsigned slot : {0u, 1u})
    {
        sim::SlotDescription s;
        s.slot = slot;
        s.board = slot == 0 ? 325 : 16;
        s.serial = 7 + slot;
        boards.push_back(sim::boards::plug_board(machine, s));
    }
    kernel::set_system_root((dir / "root").string(), machine.kernel());
    sim::DriverHost host(machine);
    ASSERT_EQ(host.load("kvd2k", DriverEntry), STATUS_SUCCESS);
    {
        sim::LocalDevices devices(machine, "cardbench");
        kvkern_machine_test::Target target; // the events of this test's boards
        KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &kvkern_machine_test::Target::Post, &target};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
        ASSERT_EQ(KvdSys_EnableBoardEx((dir / "kvcfg.ini").c_str(), (dir / "prompt.ini").c_str()), 0);
        EXPECT_TRUE(kvkern::SkippedBoards().empty());
        const auto enabled = kvkern::EnabledBoards();
        ASSERT_EQ(enabled.size(), 2u);
        EXPECT_EQ(enabled[0].device, 0);
        EXPECT_EQ(enabled[0].code, 325);
        EXPECT_EQ(enabled[0].firstChannel, 0);
        EXPECT_EQ(enabled[1].device, 1);
        EXPECT_EQ(enabled[1].firstChannel, 120);
        EXPECT_EQ(KvdSys_GetMaxCh(), 240);
        EXPECT_EQ(KvdSys_GetBoardSerialNo(0), 7);
        EXPECT_EQ(KvdSys_GetBoardSerialNo(1), 8);
        KvdSys_DisableBoard();
    }
    host.unload();
    fs::remove_all(dir);
}

} // namespace
