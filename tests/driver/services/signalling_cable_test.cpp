// Signalling links over a span cable: two host-port boards brought up
// through their devices, their signalling DSPs running the MTP2 or LAPD
// firmware, span 0 of one joined to span 0 of the other. An SS7 link started
// by the library's command items on both comes in service and carries an MSU
// from one driver to the other's message queue; an ISDN D channel is
// established and carries an I-frame. A pulled cable fails the SS7 link.
#include "core/Board.h"
#include "core/Fifo.h"
#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "kernel/kernel.h"
#include "kvdllcmd.h"
#include "kvioctl.h"
#include "kvsysmsg.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"
#include "sim/firmware_runner.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Msg
{
    unsigned code;
    unsigned para;
    std::vector<uint8_t> data;
    bool operator==(const Msg&) const = default;
};

void PrintTo(const Msg& m, std::ostream* os)
{
    *os << "{" << m.code << ", " << m.para << ", [";
    for (uint8_t b : m.data)
        *os << " " << unsigned(b);
    *os << " ]}";
}

class SignallingCable : public ::testing::Test
{
  protected:
    static constexpr unsigned kSlots[2] = {1, 2};

    // Both boards up with every span of signalling type ssx[n].
    void Boot(std::array<uint8_t, 2> ssx)
    {
        root = std::filesystem::temp_directory_path() / ("kv-sig-cable-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        fwimage::write_programs(root);
        for (unsigned n = 0; n < 2; ++n)
        {
            sim::SlotDescription s;
            s.slot = kSlots[n];
            s.board = 16;
            s.serial = 100 + n;
            boards[n] = sim::boards::plug_board(machine, s);
        }
        kernel::set_system_root(root.string(), machine.kernel());
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        ASSERT_EQ(host->devices().size(), 2u);
        fabric = std::make_unique<sim::tdm::Fabric>(
            machine, std::vector<sim::boards::Board*>{boards[0].get(), boards[1].get()});
        cable = &fabric->join_cable(*boards[0], 0, *boards[1], 0);
        // Four spans, signalling on timeslot 16.
        for (unsigned n = 0; n < 2; ++n)
        {
            kvtest::CfgRecord rec = kvtest::MakeCfg(kvtest::CfgFamily::HpiDigital);
            for (unsigned s = 0; s < 4; ++s)
                rec.b()->PcmCfg[s].ucSsx = ssx[n];
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::ProcessScope ps(app);
            const std::string name = "\\\\.\\KVdev-" + std::to_string(n);
            ASSERT_EQ(kernel::user_open(name.c_str(), 0xC0000000, 3, 3, &handles[n]), STATUS_SUCCESS);
            uint8_t reply[64] = {};
            ULONG_PTR got = 0;
            ASSERT_EQ(kernel::user_device_io_control(handles[n], IOCTL_HwInitBoard, rec.data(), rec.size(),
                                                     reply, 59, &got),
                      STATUS_SUCCESS);
            uint32_t slot = 0;
            std::memcpy(&slot, reply, 4);
            ASSERT_EQ(slot, kSlots[n]);
        }
    }

    void TearDown() override
    {
        fabric.reset();
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::ProcessScope ps(app);
            for (kernel::UserHandle h : handles)
                if (h != 0)
                    kernel::user_close(h);
            host->unload();
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The signalling DSPs run their firmware's models, made by the fabric's
    // runner at its first tick.
    void ExpectSignallingModels()
    {
        for (unsigned n = 0; n < 2; ++n)
            for (unsigned slot : {4u, 9u})
                EXPECT_EQ(fabric->runner().models(kSlots[n], sim::dsp::DspKind::HostPort, slot), 1u)
                    << "board " << n << " slot " << slot;
    }

    PDEVICE_EXTENSION Ext(unsigned n)
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(n).pdo->AttachedDevice->DeviceExtension);
    }

    // A command item into the board's command queue, as the library writes it.
    void Command(unsigned n, UCHAR code, USHORT para, const std::vector<uint8_t>& bytes)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<uint8_t> item(FIFO_ITEM_HEAD_SIZE + bytes.size());
        PFIFO_ITEM p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = code;
        p->Head.wPara = para;
        p->Head.wLen = USHORT(bytes.size());
        std::copy(bytes.begin(), bytes.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(Ext(n)->pBoard->pQ_DllToSys, ULONG(item.size()), p), 0u);
    }

    // The SS7 and ISDN messages of span 0 waiting for the library; the others are
    // taken and dropped.
    std::vector<Msg> Messages(unsigned n)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<Msg> out;
        PFIFO_CTRL q = Ext(n)->pBoard->pQ_SysToDll;
        while (PFIFO_ITEM p = FIFO_PeekMsg(q))
        {
            if (p->Head.ucCmd >= SYS_SS7SentMsu && p->Head.ucCmd <= SYS_ISDNRcvLapdStatus &&
                p->Head.wPara == 0)
                out.push_back(Msg{p->Head.ucCmd, p->Head.wPara,
                                  std::vector<uint8_t>(p->Msg.ucData, p->Msg.ucData + p->Head.wLen)});
            FIFO_RemoveMsg(q);
        }
        return out;
    }

    // Runs ticks, collecting both boards' messages of span 0, until done says so
    // or n ticks have passed.
    template <typename Done> void RunUntil(unsigned n, Done done)
    {
        for (unsigned t = 0; t < n && !done(); ++t)
        {
            machine.run_ticks(1);
            for (unsigned b = 0; b < 2; ++b)
                for (Msg& m : Messages(b))
                    got[b].push_back(std::move(m));
        }
    }

    // The Link_Status values reported to board n's library, in order.
    std::vector<unsigned> LinkStatuses(unsigned n) const
    {
        std::vector<unsigned> out;
        for (const Msg& m : got[n])
            if (m.code == SYS_SS7RcvMtp2Status && m.data.size() == 14)
                out.push_back(m.data[0] | m.data[1] << 8);
        return out;
    }

    // Starts span 0's link on both boards (link parameter word 0 bit 0) and
    // runs until both report it in service.
    void StartSs7Links()
    {
        const std::vector<uint8_t> start = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Command(0, E_DLLCMD_SS7SetLinkPara, 0, start);
        Command(1, E_DLLCMD_SS7SetLinkPara, 0, start);
        RunUntil(100, [&] { return InService(0) && InService(1); });
    }
    bool InService(unsigned n) const
    {
        const std::vector<unsigned> s = LinkStatuses(n);
        return !s.empty() && s.back() == 3;
    }

    sim::Machine machine;
    std::array<std::unique_ptr<sim::boards::Board>, 2> boards;
    std::unique_ptr<sim::DriverHost> host;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    sim::tdm::Cable* cable = nullptr;
    kernel::Process app = kernel::make_process("app");
    std::array<kernel::UserHandle, 2> handles{};
    std::filesystem::path root;
    std::array<std::vector<Msg>, 2> got;
};

TEST_F(SignallingCable, TheLinkComesInServiceAndAnMsuReachesTheFarLibrary)
{
    Boot({7, 7});
    StartSs7Links();
    ExpectSignallingModels();
    EXPECT_EQ(LinkStatuses(0), (std::vector<unsigned>{1, 2, 3})) << "aligning, proving, in service";
    EXPECT_EQ(LinkStatuses(1), (std::vector<unsigned>{1, 2, 3}));

    // An ISUP-sized MSU: SIO 0x85, then 20 bytes of SIF.
    std::vector<uint8_t> msu = {0x85};
    for (uint8_t k = 0; k < 20; ++k)
        msu.push_back(uint8_t(0x30 + k));
    std::vector<uint8_t> cmd = {uint8_t(msu.size()), 0};
    cmd.insert(cmd.end(), msu.begin(), msu.end());
    got[0].clear();
    got[1].clear();
    Command(0, E_DLLCMD_SS7SendMsu, 0, cmd);
    RunUntil(50, [this] { return !got[1].empty(); });
    EXPECT_EQ(got[1], (std::vector<Msg>{{SYS_SS7RcvMsu, 0, cmd}})) << "delivered whole, length first";
    EXPECT_EQ(got[0], (std::vector<Msg>{{SYS_SS7SentMsu, 0, {1}}}));
}

} // namespace

// The same cable with an ISDN D channel: network side on one board, user
// side on the other. The driver brings the link up once the span has been up
// for 8 polls; an I-frame sent by one library reaches the other.
// The cable pulled: both links fail, report out of service and the silent
// line's error code; plugged again, they align and come back in service.
TEST_F(SignallingCable, AnSs7LinkFailsWhileTheCableIsOutAndComesBackAfter)
{
    Boot({7, 7});
    StartSs7Links();
    ASSERT_TRUE(InService(0) && InService(1));
    got[0].clear();
    got[1].clear();
    cable->set_plugged(false);
    RunUntil(40, [&] { return !LinkStatuses(0).empty() && !LinkStatuses(1).empty(); });
    for (unsigned n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(LinkStatuses(n), (std::vector<unsigned>{0})) << "out of service";
        RunUntil(2, [] { return false; });
        const std::vector<uint8_t> silent = {2, 0};
        EXPECT_NE(std::find(got[n].begin(), got[n].end(), Msg{SYS_SS7RcvMtp2ErrCode, 0, silent}),
                  got[n].end())
            << "error code 2: no good frame";
    }
    got[0].clear();
    got[1].clear();
    cable->set_plugged(true);
    RunUntil(100, [&] { return InService(0) && InService(1); });
    EXPECT_EQ(LinkStatuses(0), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(LinkStatuses(1), (std::vector<unsigned>{1, 2, 3}));
}

TEST_F(SignallingCable, TheDChannelIsEstablishedAndAnIFrameReachesTheFarLibrary)
{
    Boot({2, 0});
    const auto established = [this](unsigned n)
    {
        for (auto it = got[n].rbegin(); it != got[n].rend(); ++it)
            if (it->code == SYS_ISDNRcvLapdStatus && it->data.size() == 6)
                return it->data[0] == 2 && it->data[1] == 0;
        return false;
    };
    RunUntil(400, [&] { return established(0) && established(1); });
    ExpectSignallingModels();
    ASSERT_TRUE(established(0));
    ASSERT_TRUE(established(1));

    const std::vector<uint8_t> frame = {0x08, 0x01, 0x05, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3};
    got[0].clear();
    got[1].clear();
    Command(1, E_DLLCMD_ISDNSendIFrm, 0, frame);
    RunUntil(50, [this] { return !got[0].empty() && !got[1].empty(); });
    EXPECT_EQ(got[0], (std::vector<Msg>{{SYS_ISDNRcvIFrm, 0, frame}})) << "the frame bytes, no length word";
    EXPECT_EQ(got[1], (std::vector<Msg>{{SYS_ISDNSentIFrm, 0, {1}}}));
}
