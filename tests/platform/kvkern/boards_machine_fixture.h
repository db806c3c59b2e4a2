// The board library over the driver and the default machine in this process:
// a kvcfg.ini that names the machine's four boards, the machine's root with
// the DSP firmware, the driver loaded and the board devices served to the
// library.
#pragma once

#include "core/Board.h"
#include "core/DevExt.h"
#include "core/Fifo.h"
#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "host/local_devices.h"
#include "kernel/kernel.h"
#include "kvkern.h"
#include "kvkern/boards.h"
#include "sim/boards.h"
#include "sim/driver_host.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvkern_machine_test
{

namespace fs = std::filesystem;

// The spans' keys as the default-configuration writer writes them, with the
// signalling of ssx[k] (2, the network side, past its end).
inline std::string Spans(int n, const std::vector<int>& ssx)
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

// The same with the first `count` spans (all of them by default) with
// signalling ssx, the others with 2.
inline std::string Spans(int n, int ssx = 2, int count = -1)
{
    return Spans(n, std::vector<int>(size_t(count < 0 || count > n ? n : count), ssx));
}

struct Posted
{
    uint32_t message, channel, value;
    bool operator==(const Posted&) const = default;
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

    // The events of that code posted so far.
    std::vector<Posted> Of(int code)
    {
        std::lock_guard<std::mutex> lock(m);
        std::vector<Posted> out;
        for (const Posted& p : events)
            if (p.message == uint32_t(KVD_EVT_BASE + code))
                out.push_back(p);
        return out;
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
                   Spans(4, 1, ss1Spans) +
                   "[Board1]\nCardType=TEFOUK\nCardSN=20240002\n"
                   "MaxChOnBoard=120\n" +
                   (board1Ssx.empty() ? Spans(4, 1, ss1Spans) : Spans(4, board1Ssx)) +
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
        // The events of every test go to its own target from the start: the
        // library keeps the target set last across disables and enables.
        KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &Target::Post, &target};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
    }
    void TearDown() override
    {
        KvdSys_DisableBoard(); // also after a failed check
        devices.reset();
        host.unload();
        fs::remove_all(dir);
    }
    int Enable() { return KvdSys_EnableBoardEx((dir / "kvcfg.ini").c_str(), (dir / "prompt.ini").c_str()); }
    // The fabric between the machine's boards, which runs the DSPs' firmware.
    std::unique_ptr<sim::tdm::Fabric> MakeFabric()
    {
        std::vector<sim::boards::Board*> raw;
        for (const auto& b : boards)
            raw.push_back(b.get());
        return std::make_unique<sim::tdm::Fabric>(machine, raw);
    }

    // The driver's record of board n (its device's order).
    PBOARD DriverBoard(size_t n)
    {
        return static_cast<PDEVICE_EXTENSION>(host.devices().at(n).pdo->AttachedDevice->DeviceExtension)
            ->pBoard;
    }
    // A message as the driver posts it to the library of board n; while the
    // test drives the machine's time, between its ticks.
    void PostFromDriver(size_t n, uint8_t code, uint16_t para, const std::vector<uint8_t>& data)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<uint8_t> item(FIFO_ITEM_HEAD_SIZE + data.size());
        PFIFO_ITEM p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = code;
        p->Head.wPara = para;
        p->Head.wLen = uint16_t(data.size());
        std::copy(data.begin(), data.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(DriverBoard(n)->pQ_SysToDll, ULONG(item.size()), p), 0u);
    }

    // Spans of boards 0 and 1 set up for SS1, from span 0 (before SetUp).
    int ss1Spans = 0;
    std::vector<int> board1Ssx; // the signalling of board 1's spans; empty: all 2
    fs::path dir;
    sim::Machine machine{sim::load_description(KV_SOURCE_DIR "/config/default-machine.ini")};
    std::vector<std::unique_ptr<sim::boards::Board>> boards = sim::boards::plug_described_boards(machine);
    sim::DriverHost host{machine};
    std::unique_ptr<sim::LocalDevices> devices;
    Target target; // the library's event target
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
    }
    void TearDown() override
    {
        KvdSys_DisableBoard();
        machine.stop_live();
        BoardLibraryOnTheMachine::TearDown();
    }
};

// The library running live, with a play helper.
class BoardService : public LiveBoardLibrary
{
  protected:
    // Plays size bytes of A-law silence from voice on board 1's channel 0
    // (channel 120) and waits for the play's end, which comes with result 1;
    // *info is the play information after it.
    void PlayOut(uint8_t* voice, int size, KVD_PLAY_INFO* info)
    {
        std::memset(voice, 0xD5, size_t(size));
        ASSERT_EQ(KvdVox_MemPlayStart(120, 6, voice, size, 0, -1), 0);
        Posted end{};
        ASSERT_TRUE(target.WaitFor(KVD_EVT_BASE + KVD_EVT_PROC_PLAYEND, 120, &end));
        EXPECT_EQ(end.value, 1u);
        ASSERT_EQ(KvdVox_QueryPlayInfo(120, info), 1);
        EXPECT_EQ(info->nResult, 1);
    }
};

// A fixture with the DSPs running their firmware, as on the machine host:
// the fabric between the boards runs the voice firmware.
template <class Base> class WithFirmware : public Base
{
  protected:
    void SetUp() override
    {
        fabric = this->MakeFabric();
        Base::SetUp();
    }
    void TearDown() override
    {
        Base::TearDown();
        fabric.reset();
    }
    std::unique_ptr<sim::tdm::Fabric> fabric;
};

} // namespace kvkern_machine_test
