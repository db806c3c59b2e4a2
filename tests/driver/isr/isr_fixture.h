// A machine with boards started by the driver, stand-in interrupt service
// cores and DMA completions that count their calls and record the context
// they ran in, and the bridge interrupt turned on as the bring-up turns it on.
#pragma once

#include "core/Dma.h"
#include "frame/Driver.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "kernel/kernel.h"
#include "kvtest/board_window_check.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace isr_test
{

struct CoreCall
{
    PDEVICE_EXTENSION pdx;
    KIRQL irql;
    bool holds_isr_lock;
    uint64_t time_us;
};

enum class Completion
{
    Play,
    Record,
    Hdlc,
    IpWrite,
    IpData,
};

struct CompletionCall
{
    Completion which;
    PVOID context;
    USHORT value;
    KIRQL irql;
    bool holds_dma_lock;
};

// What the stand-ins saw; one at a time (the tests run one machine each).
struct StandIns
{
    std::vector<CoreCall> hwisr, hwisr9054;
    std::vector<CompletionCall> completions;
    // Runs inside a stand-in core after its own start, before the DMA starts
    // and the re-arm.
    std::function<void(PDEVICE_EXTENSION)> on_tick;
    // DMA channel records of the device the completions belong to.
    PDEVICE_EXTENSION dma_owner = nullptr;
};

inline StandIns*& Current()
{
    static StandIns* current = nullptr;
    return current;
}

inline void WriteBoard(PDEVICE_EXTENSION pdx, ULONG offset, UCHAR value)
{
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + offset, value);
}

inline bool IsRecorder(USHORT code)
{
    return code >= 400 && code <= 402;
}

inline CoreCall Record(PDEVICE_EXTENSION pdx)
{
    return CoreCall{pdx, KeGetCurrentIrql(), kernel::spin_lock_held_by_caller(&pdx->IsrLock),
                    kernel::Kernel::current().clock().now_us()};
}

// Starts what the tick queued; TRUE when a transfer is in flight afterwards.
inline bool StartQueued(PDEVICE_EXTENSION pdx)
{
    for (ULONG ch = 3; ch <= 4; ++ch)
    {
        const DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch - 3];
        if (rec.ElementCount && !rec.bInProgress)
            DmaSglStart(pdx, ch);
    }
    return pdx->DmaChannel[0].bInProgress || pdx->DmaChannel[1].bInProgress;
}

// The 9030/9050/9052 core: 400 to 402 keep their tick off during the tick
// and turn it on at the end unless a fetch is in flight.
inline UCHAR StandInHwIsr(PDEVICE_EXTENSION pdx)
{
    Current()->hwisr.push_back(Record(pdx));
    const bool recorder = IsRecorder(pdx->Device.DeviceId);
    if (recorder)
    {
        PlxRegisterWrite(pdx, 0x04, 1);
        WriteBoard(pdx, 0x40, 0);
    }
    if (Current()->on_tick)
        Current()->on_tick(pdx);
    if (recorder && !StartQueued(pdx))
        WriteBoard(pdx, 0x40, 0xFF);
    return 1;
}

// The 9054 core: tick register off, work, DMA start, re-arm only with no
// transfer in flight.
inline UCHAR StandInHwIsr9054(PDEVICE_EXTENSION pdx)
{
    Current()->hwisr9054.push_back(Record(pdx));
    const ULONG tickReg = pdx->Device.DeviceId == 325 ? 0x08 : 0x28;
    PlxRegisterWrite(pdx, 0x04, 1);
    WriteBoard(pdx, tickReg, 0);
    if (Current()->on_tick)
        Current()->on_tick(pdx);
    if (!StartQueued(pdx))
    {
        PlxRegisterWrite(pdx, 0x04, 1);
        WriteBoard(pdx, tickReg, 0x0F);
    }
    return 1;
}

inline void Completed(Completion which, PVOID context, USHORT value)
{
    StandIns* s = Current();
    PDEVICE_EXTENSION owner = s->dma_owner;
    s->completions.push_back(CompletionCall{which, context, value, KeGetCurrentIrql(),
                                            owner && kernel::spin_lock_held_by_caller(&owner->DmaLock)});
}
inline VOID StandInPlay(PPCM p)
{
    Completed(Completion::Play, p, 0);
}
inline VOID StandInRecord(PPCM p, USHORT v)
{
    Completed(Completion::Record, p, v);
}
inline VOID StandInHdlc(PPCM p, USHORT v)
{
    Completed(Completion::Hdlc, p, v);
}
inline VOID StandInIpWrite(PVOID p)
{
    Completed(Completion::IpWrite, p, 0);
}
inline VOID StandInIpData(PVOID p, USHORT v)
{
    Completed(Completion::IpData, p, v);
}

inline sim::SlotDescription Slot(unsigned slot, uint16_t code, std::vector<std::string> options = {})
{
    sim::SlotDescription s;
    s.slot = slot;
    s.board = code;
    s.serial = 1000 + slot;
    s.options = std::move(options);
    return s;
}

// The channel description the bring-ups give both DMA channels.
inline DMA_CHANNEL_DESC BringUpDesc()
{
    return DMA_CHANNEL_DESC{0x78002021, 0x0000000F, 0};
}

class IsrFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Current() = &seen;
        static const ISR_SERVICE_CORE core = {StandInHwIsr, StandInHwIsr9054};
        static const DMA_COMPLETION_ROUTINES routines = {StandInPlay, StandInRecord, StandInHdlc,
                                                         StandInIpWrite, StandInIpData};
        IsrServiceCoreInstall(&core);
        DmaCompletionsInstall(&routines);
    }

    void TearDown() override
    {
        if (host)
        {
            kernel::Kernel::Scope scope(machine.kernel());
            for (auto& b : buffers)
                PlxPciPhysicalMemoryFree(&b.first->Kit, &b.second);
            buffers.clear();
            // What the board's close does: the channels give their
            // descriptor buffers back before the adapter goes.
            for (size_t i = 0; i < host->devices().size(); ++i)
            {
                const auto& d = host->devices()[i];
                if (!d.pdo || d.removed || d.start_status != STATUS_SUCCESS)
                    continue;
                PDEVICE_EXTENSION pdx = Ext(i);
                pdx->bService = 0;
                for (ULONG ch = 3; ch <= 4; ++ch)
                    if (pdx->DmaChannel[ch - 3].bOpen)
                        DmaChannelClose(pdx, ch, 1);
            }
            host->unload();
        }
        IsrServiceCoreInstall(nullptr);
        DmaCompletionsInstall(nullptr);
        Current() = nullptr;
        kvtest::ExpectEveryWindowAccessDecoded(boards);
    }

    void Boot(const std::vector<sim::SlotDescription>& slots)
    {
        for (const auto& s : slots)
            boards.push_back(sim::boards::plug_board(machine, s));
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        for (const auto& d : host->devices())
            ASSERT_EQ(d.start_status, STATUS_SUCCESS);
    }

    PDEVICE_EXTENSION Ext(size_t i)
    {
        return static_cast<PDEVICE_EXTENSION>(host->devices().at(i).pdo->AttachedDevice->DeviceExtension);
    }

    // The bridge interrupt on as the bring-up turns it on, then bService.
    void TurnOn(size_t i)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PDEVICE_EXTENSION pdx = Ext(i);
        const DMA_CHANNEL_DESC desc = BringUpDesc();
        seen.dma_owner = pdx;
        pdx->dwIntCount = 0;
        if (pdx->ChipType == 0x9054)
        {
            DmaChannelOpen(pdx, 3, &desc);
            DmaChannelOpen(pdx, 4, &desc);
            IsrSynchronizedIntEnable(pdx);
            IsrServiceStart(pdx, pdx->Device.DeviceId == 325 ? 0x08 : 0x28, 0x0F);
            return;
        }
        pdx->bService = 0;
        IsrSynchronizedIntEnable(pdx);
        if (IsRecorder(pdx->Device.DeviceId))
        {
            PlxRegisterWrite(pdx, 0x04, 1);
            DmaChannelOpen(pdx, 3, &desc);
            DmaChannelOpen(pdx, 4, &desc);
            WriteBoard(pdx, 0x40, 1);
        }
        pdx->bService = 1;
    }

    // Host memory the bridge reaches by bus address; freed at tear-down.
    PLX_PHYSICAL_MEM HostBuffer(PDEVICE_EXTENSION pdx, ULONG size)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PLX_PHYSICAL_MEM mem{};
        mem.Size = size;
        EXPECT_TRUE(PlxPciPhysicalMemoryAllocate(&pdx->Kit, &mem, FALSE));
        buffers.emplace_back(pdx, mem);
        return mem;
    }

    bool Logged(const std::string& text)
    {
        auto log = kernel::debug_log(machine.kernel());
        return std::find(log.begin(), log.end(), text) != log.end();
    }

    ULONG Local(size_t i, ULONG offset)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        return PlxRegRead(&Ext(i)->Kit, offset);
    }

    sim::Machine machine;
    std::vector<std::unique_ptr<sim::boards::Board>> boards;
    std::unique_ptr<sim::DriverHost> host;
    StandIns seen;
    std::vector<std::pair<PDEVICE_EXTENSION, PLX_PHYSICAL_MEM>> buffers;
};

} // namespace isr_test
