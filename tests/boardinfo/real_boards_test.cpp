// KvPciInfo against the driver: the default machine's boards, started by
// kvd2k, listed through the board devices from a user process.
#include "frame/Driver.h"
#include "kvpciinfo.h"
#include "sim/boards.h"
#include "sim/driver_host.h"
#include "host/local_devices.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(KvPciInfoOnTheDriver, ListsEveryBoardOfTheDefaultMachine)
{
    sim::Machine machine(sim::load_description(KV_SOURCE_DIR "/config/default-machine.ini"));
    auto boards = sim::boards::plug_described_boards(machine);
    sim::DriverHost host(machine);
    ASSERT_EQ(host.load("kvd2k", DriverEntry), STATUS_SUCCESS);
    {
        sim::LocalDevices devices(machine, "kvconfig");
        ASSERT_EQ(KvPciLoadBoardInfo(), 0);
        ASSERT_EQ(KvPciGetTotalBoard(), int(boards.size()));
        for (size_t i = 0; i < boards.size(); ++i)
        {
            int type = 0;
            char serial[32] = {};
            ASSERT_EQ(KvPciGetBoardType(int(i), &type), 0);
            ASSERT_EQ(KvPciGetBoardSerialNo(int(i), serial), 0);
            EXPECT_EQ(type, boards[i]->code) << "board " << i;
            EXPECT_EQ(std::string(serial), std::to_string(boards[i]->serial)) << "board " << i;
        }
        int type;
        EXPECT_EQ(KvPciGetBoardType(int(boards.size()), &type), -1);
    }
    host.unload();
}

} // namespace
