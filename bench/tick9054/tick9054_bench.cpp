// Driver time of one tick of a fully configured sixteen-span board behind a
// 9054 (480 channels on thirty timeslots of each span), idle and with every
// channel's voice moving both ways, as a fraction of the 8 ms the tick has.
//
// The tick is the driver's own core, called as the deferred routine calls it;
// the simulated board answers its register accesses. With voice moving, the
// DSPs' side is played by the benchmark between ticks (each span's DSP takes
// the play blocks and writes two records a channel), and every channel's play
// FIFO gets the 64 bytes of one tick. The DMA engine moves the transfers a
// microsecond of machine time after their start, so its cost (and the
// completions' in the deferred routine) is measured apart from the tick.
//
// Reference, in the same run: a plain copy of the bytes one moving tick moves
// (play and record, host side), and the ratio of the tick's time to it.
//
// A run on a loaded 15-core machine (release build): idle tick 15 us (0.19 %
// of 8 ms), moving 45 us (0.56 %); the DMA engine with the completions 66 us
// idle (the machine's own step) and 181 us moving (2.3 %); the copy 1.1 us.
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "frame/Driver.h"
#include "kernel/debug.h"
#include "kernel/kernel.h"
#include "bringup/BringUp.h"
#include "services/ServiceCores.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr unsigned kSpans = 16;
constexpr unsigned kPerSpan = 30;
constexpr double kBudgetUs = 8000;
constexpr unsigned kRecBytesPerTick = 2 * kPerSpan * 68;

using Clock = std::chrono::steady_clock;

struct Board
{
    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    PDEVICE_EXTENSION pdx = nullptr;
    PBOARD pB = nullptr;
    std::vector<PLX_PHYSICAL_MEM> mems;
    std::vector<PFIFO_CTRL> fifos;

    PUCHAR Buffer(PLX_PHYSICAL_MEM* mem, ULONG size)
    {
        mem->Size = size;
        PlxPciPhysicalMemoryAllocate(&pdx->Kit, mem, FALSE);
        mems.push_back(*mem);
        return static_cast<PUCHAR>(mem->pKernelVa);
    }

    explicit Board(bool moving)
    {
        sim::SlotDescription slot;
        slot.slot = 1;
        slot.board = 326;
        board = sim::boards::plug_board(machine, slot);
        board->window->take_unmodelled();
        host = std::make_unique<sim::DriverHost>(machine);
        host->load("kvd2k", DriverEntry);
        pdx = static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
        kernel::Kernel::Scope scope(machine.kernel());
        pB = BoardCreate(pdx);
        InitBoardMode(pB);
        pB->pQ_SysToDll = FIFO_Create(u"QSysToDll", 1 << 20);
        pB->pQ_DllToSys = FIFO_Create(u"QDllToSys", 4096);
        pB->ucMaxPcm = kSpans;
        pB->wMaxBCh = kSpans * kPerSpan;
        pB->pPcm =
            static_cast<PPCM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM) * kSpans, BOARD_POOL_TAG));
        pB->pBCh = static_cast<PCHANNEL>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(CHANNEL) * kSpans * kPerSpan, BOARD_POOL_TAG));
        std::memset(static_cast<void*>(pB->pPcm), 0, sizeof(PCM) * kSpans);
        std::memset(static_cast<void*>(pB->pBCh), 0, sizeof(CHANNEL) * kSpans * kPerSpan);
        for (unsigned s = 0; s < kSpans; ++s)
        {
            PPCM p = &pB->pPcm[s];
            p->ucPcmId = UCHAR(s);
            p->pBoard = pB;
            p->pDevExt = pdx;
            p->pDspWin = &pB->DspWin;
            p->pQ_SysToDll = pB->pQ_SysToDll;
            p->wStsBlockAddr = 0xDCE0;
            p->wStsRingAddr = 0xA760;
            p->ucVoxDspSel = UCHAR(s + 4);
            p->ucSsx = 7;
            p->nSs7SignalingTS = 16;
            for (USHORT& e : p->wTsToCh)
                e = 0xFFFF;
            unsigned c = s * kPerSpan;
            for (unsigned t = 1; t <= 31; ++t)
            {
                if (t == 16)
                    continue;
                p->wTsToCh[t] = USHORT(c);
                PCHANNEL ch = &pB->pBCh[c];
                ch->wChNo = USHORT(c);
                ch->ucPcmIdx = UCHAR(s);
                ch->ucTs = UCHAR(t);
                ch->pBoard = pB;
                ch->pDevExt = pdx;
                ch->pQ_SysToDll = pB->pQ_SysToDll;
                if (moving)
                {
                    ch->Play.pQ = FIFO_Create(u"VQDllToSys", 4096);
                    fifos.push_back(ch->Play.pQ);
                    ch->Play.ucFormat = 6;
                    ch->ucPlayState = 1;
                    p->dwPlayTsMask |= 1UL << (t - 1);
                }
                ++c;
            }
            p->pPlayDmaBuf = Buffer(&p->PlayDmaMem, 7200);
            p->pRecDmaBuf = Buffer(&p->RecDmaMem, 4216);
            auto* dsp = board->local->dsp(p->ucVoxDspSel);
            dsp->set_words(0xDCE0, {uint16_t(0xC0B8 / 2), uint16_t(0xB040 / 2), 0, 0, 0});
        }
        const DMA_CHANNEL_DESC desc = {0x78002021, 0x0000000F, 0};
        DmaChannelOpen(pdx, 3, &desc);
        DmaChannelOpen(pdx, 4, &desc);
        IsrSynchronizedIntEnable(pdx);
        board->dma->set_transfer_latency_us(1);
    }

    ~Board()
    {
        kernel::Kernel::Scope scope(machine.kernel());
        DmaChannelClose(pdx, 3, 1);
        DmaChannelClose(pdx, 4, 1);
        for (auto& m : mems)
            PlxPciPhysicalMemoryFree(&pdx->Kit, &m);
        for (PFIFO_CTRL q : fifos)
            FIFO_Free(q);
        FIFO_Free(pB->pQ_SysToDll);
        FIFO_Free(pB->pQ_DllToSys);
        ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
        ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
        pB->pPcm = nullptr;
        pB->pBCh = nullptr;
        BoardFree(pdx);
        host->unload();
    }

    // The DSPs' and the library's side between two ticks: each span's DSP
    // keeps four blocks (two ticks) of what it was sent queued and has
    // written two records a channel; each channel's play FIFO holds one more
    // tick of voice; the messages are read.
    void Between(unsigned n)
    {
        static const UCHAR voice[64] = {};
        for (unsigned s = 0; s < kSpans; ++s)
        {
            PPCM p = &pB->pPcm[s];
            const uint16_t rec = uint16_t((0xB040 + (n * kRecBytesPerTick) % 4216) / 2);
            const unsigned queued = p->wHostPlayBlk < 4 ? p->wHostPlayBlk : 4;
            const unsigned read = (p->wPlayWrPos + 7200 - queued * 1024) % 7200;
            board->local->dsp(p->ucVoxDspSel)
                ->set_words(0xDCE0,
                            {uint16_t((0xC0B8 + read) / 2), rec, 0, uint16_t(p->wHostPlayBlk - queued), 0});
        }
        for (PFIFO_CTRL q : fifos)
            FIFO_Append(q, sizeof voice, voice);
        while (FIFO_PeekMsg(pB->pQ_SysToDll))
            FIFO_RemoveMsg(pB->pQ_SysToDll);
    }
};

double Us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void Tick9054(benchmark::State& state, bool moving)
{
    Board b(moving);
    double tickUs = 0, dmaUs = 0;
    unsigned n = 0;
    for (auto _ : state)
    {
        {
            kernel::Kernel::Scope scope(b.machine.kernel());
            b.Between(++n);
            b.pdx->dwIntCount = n;
            KIRQL irql;
            KeAcquireSpinLock(&b.pdx->IsrLock, &irql);
            const auto t0 = Clock::now();
            HwIsr9054(b.pdx);
            tickUs += Us(Clock::now() - t0);
            KeReleaseSpinLock(&b.pdx->IsrLock, irql);
        }
        // The transfers move, their done interrupt is taken and the deferred
        // routine completes them.
        const auto t1 = Clock::now();
        b.machine.advance(2);
        dmaUs += Us(Clock::now() - t1);
    }
    const double iters = double(state.iterations());
    state.counters["tick_us"] = tickUs / iters;
    state.counters["tick_of_budget_pct"] = 100.0 * tickUs / iters / kBudgetUs;
    state.counters["dma_us"] = dmaUs / iters;
    state.counters["dma_of_budget_pct"] = 100.0 * dmaUs / iters / kBudgetUs;

    // The reference: one plain copy of the bytes a moving tick moves.
    const size_t bytes = kSpans * (kPerSpan * 64 + kRecBytesPerTick);
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const auto t2 = Clock::now();
    constexpr int kCopies = 100;
    for (int i = 0; i < kCopies; ++i)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double copyUs = Us(Clock::now() - t2) / kCopies;
    state.counters["copy_us"] = copyUs;
    state.counters["tick_to_copy"] = copyUs > 0 ? tickUs / iters / copyUs : 0;
    // Debug texts of the whole run (the first ticks, before the play ring
    // has its blocks queued, report the FIFOs that ran short).
    state.counters["debug_lines"] = double(kernel::debug_log(b.machine.kernel()).size());
    if (moving && b.pB->pPcm[0].wHostPlayBlk == 0)
        state.SkipWithError("no play block was sent");
}

} // namespace

BENCHMARK_CAPTURE(Tick9054, idle, false)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(Tick9054, voice_moving, true)->Unit(benchmark::kMicrosecond)->Iterations(2000);
