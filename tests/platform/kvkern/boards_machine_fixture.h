// The board library over the driver and the default machine in this process:
// a kvcfg.ini that names the machine's four boards, the machine's root with
// the DSP firmware, the driver loaded and the board devices served to the
// library.
#pragma once

#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "host/local_devices.h"
#include "kernel/kernel.h"
#include "kvkern.h"
#include "kvkern/boards.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvkern_machine_test
{

namespace fs = std::filesystem;

// The spans' keys as the default-configuration writer writes them (with
// the network side, PcmSSx 2, or the signalling of ssx[k]).
inline std::string Spans(int n, const std::vector<int>& ssx = {})
{
    std::string s = "WorkWithKvr=0\nTotalPcmonCard=" + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
    {
        const std::string i = "[" + std::to_string(k) + "]=";
        const int x = size_t(k) < ssx.size() ? ssx[size_t(k)] : 2;
        s += "PcmSSx" + i + std::to_string(x) + "\nCRC-4" + i + "0\nPcmRcvGain" + i + "0\nSS_Slot" + i +
             "16\nPcmClkMode" + i + "2\nPcmInterfImp" + i + "0\nAutoCallInTimeSlot" + i + "0,0\nSS_SlotMode" +
             i + "0\n";
    }
    return s;
}

struct Posted
{
    uint32_t message, channel, value;
};

// The event target: what the library posted, in order.
struct Target
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<Posted> events;

    static void Post(void* context, uint32_t message, uint32_t w, uint32_t l)
    {
        Target* t = static_cast<Target*>(context);
        std::lock_guard<std::mutex> lock(t->m);
        t->events.push_back(Posted{message, w, l});
        t->cv.notify_all();
    }

    // Waits for an event of that message and channel; generous, for a
    // loaded machine.
    bool WaitFor(uint32_t message, uint32_t channel, Posted* got)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60),
                           [&]
                           {
                               for (const Posted& p : events)
                                   if (p.message == message && p.channel == channel)
                                       return *got = p, true;
                               return false;
                           });
    }
};

class BoardLibraryOnTheMachine : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kvkern-machine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::ofstream(dir / "prompt.ini") << "[System]\nMaxIndexSeg=20\n";
        std::ofstream(dir / "kvcfg.ini")
            << "[BaseSet]\nTotalCards=4\nSysIntOnCard=1\nSysClkOnCard=1\n"
               "MultiProcess=0\n"
               "[Board0]\nCardType=TFFOUK\nCardSN=20240001\nMaxChOnBoard=120\n" +
                   Spans(4, board0Ssx) +
                   "[Board1]\nCardType=TEFOUK\nCardSN=20240002\n"
                   "MaxChOnBoard=120\n" +
                   Spans(4, board1Ssx) +
                   "[Board2]\nCardType=LETTWK\nCardSN=20240003\nMaxChOnBoard=32\n"
                   "[Board3]\nCardType=KV16E1\nCardSN=20240004\n"
                   "MaxChOnBoard=480\n" +
                   Spans(16);
        // The machine's root is a folder of the test's own, with the DSP
        // firmware in its drivers folder.
        fs::create_directories(dir / "root" / "system32" / "drivers");
        fwimage::write_programs(dir / "root");
        kernel::set_system_root((dir / "root").string(), machine.kernel());
        ASSERT_EQ(host.load("kvd2k", DriverEntry), STATUS_SUCCESS);
        devices = std::make_unique<sim::LocalDevices>(machine, "cardbench");
    }
    void TearDown() override
    {
        KvdSys_DisableBoard(); // also after a failed check
        devices.reset();
        host.unload();
        fs::remove_all(dir);
    }
    int Enable() { return KvdSys_EnableBoardEx((dir / "kvcfg.ini").c_str(), (dir / "prompt.ini").c_str()); }

    std::vector<int> board0Ssx; // the signalling of board 0's spans; empty: all 2
    std::vector<int> board1Ssx; // the signalling of board 1's spans; empty: all 2
    fs::path dir;
    sim::Machine machine{sim::load_description(KV_SOURCE_DIR "/config/default-machine.ini")};
    std::vector<std::unique_ptr<sim::boards::Board>> boards = sim::boards::plug_described_boards(machine);
    sim::DriverHost host{machine};
    std::unique_ptr<sim::LocalDevices> devices;
};

// The library enabled on the machine running live, its events posted to
// target.
class LiveBoardLibrary : public BoardLibraryOnTheMachine
{
  protected:
    void SetUp() override
    {
        BoardLibraryOnTheMachine::SetUp();
        machine.start_live();
        ASSERT_EQ(Enable(), 0);
        KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &Target::Post, &target};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
    }
    void TearDown() override
    {
        KvdSys_DisableBoard();
        machine.stop_live();
        BoardLibraryOnTheMachine::TearDown();
    }
    Target target;
};

} // namespace kvkern_machine_test
