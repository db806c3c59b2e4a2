// A machine with one simulated board in a slot, the driver loaded over it,
// and a user process that opens the board's device and brings the board up
// and down through its I/O controls: the fixture of the bring-up tests that
// go through the device.
#pragma once

#include "core/Board.h"
#include "core/Dma.h"
#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "kernel/kernel.h"
#include "kvboardcfg.h"
#include "kvioctl.h"
#include "kvsysmsg.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace open_test
{

constexpr unsigned kSlot = 5;
constexpr uint32_t kSerial = 123456;

class Open : public ::testing::Test
{
  protected:
    void Boot(uint16_t code, std::vector<std::string> options = {})
    {
        root = std::filesystem::temp_directory_path() / ("kv-open-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        fwimage::write_programs(root); // the DSP firmware
        sim::SlotDescription s;
        s.slot = kSlot;
        s.board = code;
        s.serial = kSerial;
        s.options = std::move(options);
        board = sim::boards::plug_board(machine, s);
        kernel::set_system_root(root.string(), machine.kernel());
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        ASSERT_EQ(host->devices().at(0).start_status, STATUS_SUCCESS);
        kernel::Kernel::Scope scope(machine.kernel());
        blocksBefore = kernel::pool_live_blocks().size();
    }

    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            for (auto& [h, p] : handles)
            {
                kernel::ProcessScope ps(*p);
                kernel::user_close(h);
            }
            host->unload();
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    kernel::UserHandle OpenHandle(kernel::Process& p)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(p);
        kernel::UserHandle h = 0;
        EXPECT_EQ(kernel::user_open("\\\\.\\KVdev-0", 0xC0000000, 3, 3, &h), STATUS_SUCCESS);
        handles.push_back({h, &p});
        return h;
    }

    NTSTATUS Ioctl(kernel::UserHandle h, ULONG code, void* in, ULONG in_len, void* out, ULONG out_len,
                   ULONG_PTR* got = nullptr, kernel::Process* p = nullptr)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(p ? *p : app);
        ULONG_PTR n = 0;
        NTSTATUS st = kernel::user_device_io_control(h, code, in, in_len, out, out_len, &n);
        if (got)
            *got = n;
        return st;
    }

    void SetUsageMode(kernel::UserHandle h, uint8_t mode)
    {
        uint8_t in[2] = {mode, 0};
        ASSERT_EQ(Ioctl(h, IOCTL_HwSetUsageMode, in, 2, nullptr, 0), STATUS_SUCCESS);
    }

    // HwInitBoard with the record, the reply in `reply`.
    NTSTATUS InitBoard(kernel::UserHandle h, kvtest::CfgRecord& rec, ULONG out_len = 59,
                       ULONG_PTR* got = nullptr)
    {
        ULONG_PTR n = 0;
        NTSTATUS st = Ioctl(h, IOCTL_HwInitBoard, rec.data(), rec.size(), reply, out_len, &n);
        if (got)
            *got = n;
        return st;
    }

    NTSTATUS CloseBoard(kernel::UserHandle h, kernel::Process* p = nullptr)
    {
        return Ioctl(h, IOCTL_HwCloseBoard, nullptr, 0, nullptr, 0, nullptr, p);
    }

    PDEVICE_EXTENSION Ext()
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
    }

    std::string LastError()
    {
        PDEVICE_EXTENSION pdx = Ext();
        return kernel::utf8_from_utf16(pdx->LastError.Buffer, pdx->LastError.Length / 2);
    }

    // The board closed with nothing of it left: no record, no pool block
    // beyond the device's own, no view of a shared block, not serviced.
    void ExpectNothingLeft(const std::string& when)
    {
        PDEVICE_EXTENSION pdx = Ext();
        kernel::Kernel::Scope scope(machine.kernel());
        EXPECT_EQ(pdx->pBoard, nullptr) << when;
        EXPECT_EQ(pdx->bService, 0) << when;
        EXPECT_EQ(pdx->bOpened, 0) << when;
        EXPECT_EQ(kernel::pool_live_blocks().size(), blocksBefore) << when;
        EXPECT_TRUE(kernel::user_mappings().empty()) << when;
    }

    // Fails each allocation, then each user mapping, of the bring-up in turn
    // until the bring-up gets past them all. Each failed open must leave a
    // text, `left(what)` checks what it left, and a tick passes; the open that
    // succeeds is closed again and checked the same way. Returns the texts of
    // the allocation failures, each once, in their order.
    std::vector<std::string> SweepFailures(kernel::UserHandle h, kvtest::CfgRecord& rec,
                                           const std::function<void(const std::string&)>& left)
    {
        std::vector<std::string> texts;
        for (int kind = 0; kind < 2; ++kind)
            for (uint64_t n = 1;; ++n)
            {
                {
                    kernel::Kernel::Scope scope(machine.kernel());
                    if (kind == 0)
                        kernel::pool_fail_nth(n);
                    else
                        kernel::fail_nth_user_mapping(n);
                }
                NTSTATUS st = InitBoard(h, rec);
                {
                    kernel::Kernel::Scope scope(machine.kernel());
                    kernel::pool_clear_failures();
                    kernel::fail_nth_user_mapping(0);
                }
                const std::string what = (kind == 0 ? "allocation " : "mapping ") + std::to_string(n);
                if (st == STATUS_SUCCESS)
                {
                    EXPECT_GT(n, 1u) << what;
                    EXPECT_EQ(CloseBoard(h), STATUS_SUCCESS);
                    left(what + " not reached");
                    break;
                }
                EXPECT_FALSE(LastError().empty()) << what;
                if (kind == 0 && (texts.empty() || texts.back() != LastError()))
                    texts.push_back(LastError());
                left(what);
                machine.run_ticks(1);
                if (n >= 400)
                {
                    ADD_FAILURE() << "the sweep does not end";
                    break;
                }
            }
        return texts;
    }

    // The counts of the SYS_TICK messages waiting for the library.
    std::vector<uint32_t> TickCounts(PDEVICE_EXTENSION pdx)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        std::vector<uint32_t> out;
        PFIFO_CTRL q = pdx->pBoard->pQ_SysToDll;
        while (PFIFO_ITEM it = FIFO_PeekMsg(q))
        {
            if (it->Head.ucCmd == SYS_TICK && it->Head.wLen == 4)
            {
                uint32_t n = 0;
                std::memcpy(&n, reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE, 4);
                out.push_back(n);
            }
            FIFO_RemoveMsg(q);
        }
        return out;
    }

    // Starts a 256-byte transfer on DMA channel 3 from span 0's first DMA
    // buffer of the work mode (play, record or HDLC) to DSP 4, as the tick
    // queues one.
    void StartSpanTransfer()
    {
        PDEVICE_EXTENSION pdx = Ext();
        kernel::Kernel::Scope scope(machine.kernel());
        PPCM pPcm = &pdx->pBoard->pPcm[0];
        const PLX_PHYSICAL_MEM* mem = nullptr;
        for (const PLX_PHYSICAL_MEM* m : {&pPcm->PlayDmaMem, &pPcm->RecDmaMem, &pPcm->HdlcDmaMem})
            if (mem == nullptr && m->pKernelVa != nullptr)
                mem = m;
        ASSERT_NE(mem, nullptr);
        DMA_SGL_ELEMENT e = {};
        e.PciAddr = ULONG(mem->PhysicalAddr);
        e.LocalAddr = (4 + 1) << 16 | 0x1000;
        e.ByteCount = 256;
        e.bLastPiece = 1;
        e.pContext = pPcm;
        KIRQL irql;
        KeAcquireSpinLock(&pdx->IsrLock, &irql);
        EXPECT_EQ(DmaSglAppend(pdx, 3, &e), 0x200u);
        EXPECT_EQ(DmaSglStart(pdx, 3), 0x200u);
        KeReleaseSpinLock(&pdx->IsrLock, irql);
    }

    // The reply's slot, and its views of the queue and voice blocks (bytes
    // 4, 12, 20 and 28), each a view in the caller's process.
    void ExpectReplyViews()
    {
        uint32_t slot = 0;
        std::memcpy(&slot, reply, 4);
        EXPECT_EQ(slot, kSlot);
        kernel::Kernel::Scope scope(machine.kernel());
        for (size_t off : {4u, 12u, 20u, 28u})
        {
            auto m = kernel::find_user_mapping(reinterpret_cast<void*>(ReplyQ(off)));
            ASSERT_TRUE(m.has_value()) << "reply offset " << off;
            EXPECT_EQ(m->process_id, app.id) << "reply offset " << off;
        }
    }

    uint64_t ReplyQ(size_t off)
    {
        uint64_t v = 0;
        std::memcpy(&v, reply + off, 8);
        return v;
    }

    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("app");
    std::vector<std::pair<kernel::UserHandle, kernel::Process*>> handles;
    std::filesystem::path root;
    size_t blocksBefore = 0;
    uint8_t reply[64] = {};
};

} // namespace open_test
