// Words per second through each DSP door of the driver over the simulated
// boards, 256 words a transfer: the host port with an address per word and
// the data register, the host port with one address and the increment
// register, the remap window of the DSP5502 boards, the 16E1 paged window.
// Beside each, the same number of words copied by a plain loop to or from a
// DSP-sized block of memory in the same run, and the ratio of the two times
// (how many times the door is slower than memory).
#include "bringup/BringUp.h"
#include "frame/Driver.h"
#include "hw/DspWindow.h"
#include "hw/HostPort.h"
#include "hw/RemapWindow.h"
#include "kernel/kernel.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

constexpr unsigned kWords = 256;

enum class Door
{
    HostPortWord,  // address and data register per word
    HostPortInc,   // one address, the increment register
    HostPortInc32, // one address, the increment register 32 bits wide
    RemapWrite,
    RemapRead,
    WindowBlock, // io_WinWriteDspBlock, mode 0
    WindowBurst, // io_WinReadDspBurst
};

// One board started by the driver with its BOARD identified.
struct Rig
{
    explicit Rig(uint16_t code)
    {
        sim::SlotDescription s;
        s.slot = 1;
        s.board = code;
        s.serial = 1;
        board = sim::boards::plug_board(machine, s);
        host = std::make_unique<sim::DriverHost>(machine);
        host->load("kvd2k", DriverEntry);
        pdx = static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
        kernel::Kernel::Scope scope(machine.kernel());
        pB = BoardCreate(pdx);
        InitBoardMode(pB);
        InitHpiRegs(pB);
        InitDspWindow(pB);
    }
    ~Rig()
    {
        {
            kernel::Kernel::Scope scope(machine.kernel());
            BoardFree(pdx);
        }
        host->unload();
    }

    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    PDEVICE_EXTENSION pdx = nullptr;
    PBOARD pB = nullptr;
};

void Transfer(Rig& r, Door door, USHORT* buf)
{
    PHPI_REGS h = &r.pB->pHpiReg;
    switch (door)
    {
    case Door::HostPortWord:
        for (unsigned i = 0; i < kWords; ++i)
        {
            io_SetDspSelAddr(h, 1, USHORT(0x1000 + i), r.pB);
            HpiWriteData(h, buf[i]);
        }
        break;
    case Door::HostPortInc:
        io_SetDspSelAddr(h, 1, 0x0FFF, r.pB);
        HpiWriteWords(h, buf, kWords);
        break;
    case Door::HostPortInc32:
        io_SetDspSelAddr(h, 1, 0x0FFF, r.pB);
        for (unsigned i = 0; i < kWords; i += 2)
            HpiWriteDataInc32(h, ULONG(buf[i]) | ULONG(buf[i + 1]) << 16);
        break;
    case Door::RemapWrite:
        io_RemapWriteDsp(r.pdx, nullptr, 3, 0x2000, buf, kWords);
        break;
    case Door::RemapRead:
        io_RemapReadDsp(r.pdx, nullptr, 3, 0x2000, buf, kWords);
        break;
    case Door::WindowBlock:
        io_WinWriteDspBlock(r.pdx, &r.pB->DspWin, 3, 0x2000, buf, kWords);
        break;
    case Door::WindowBurst:
        io_WinReadDspBurst(r.pdx, &r.pB->DspWin, 3, 0x2000, buf, kWords);
        break;
    }
}

// Seconds a plain loop takes to move `transfers` x kWords words between a
// buffer and a 64 Ki-word block, in the door's direction.
double PlainLoopSeconds(uint64_t transfers, bool read)
{
    static std::vector<uint16_t> memory(65536);
    volatile uint16_t* dsp = memory.data();
    uint16_t buf[kWords] = {};
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t t = 0; t < transfers; ++t)
    {
        for (unsigned i = 0; i < kWords; ++i)
        {
            if (read)
                buf[i] = dsp[0x1000 + i];
            else
                dsp[0x1000 + i] = uint16_t(buf[i] + t);
        }
        benchmark::DoNotOptimize(buf);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Words(benchmark::State& state, Door door, uint16_t code)
{
    Rig rig(code);
    kernel::Kernel::Scope scope(rig.machine.kernel());
    std::vector<USHORT> buf(kWords);
    for (unsigned i = 0; i < kWords; ++i)
        buf[i] = USHORT(i * 7 + 1);
    uint64_t transfers = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Transfer(rig, door, buf.data());
        ++transfers;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool read = door == Door::RemapRead || door == Door::WindowBurst;
    const double plain = PlainLoopSeconds(transfers, read);
    const double words = double(transfers) * kWords;
    state.counters["words_per_s"] = words / wall;
    state.counters["plain_words_per_s"] = words / plain;
    state.counters["ratio"] = wall / plain;
}

} // namespace

BENCHMARK_CAPTURE(Words, host_port_word, Door::HostPortWord, 16)->UseRealTime();
BENCHMARK_CAPTURE(Words, host_port_increment, Door::HostPortInc, 16)->UseRealTime();
BENCHMARK_CAPTURE(Words, host_port_increment32, Door::HostPortInc32, 16)->UseRealTime();
BENCHMARK_CAPTURE(Words, remap_write, Door::RemapWrite, 321)->UseRealTime();
BENCHMARK_CAPTURE(Words, remap_read, Door::RemapRead, 321)->UseRealTime();
BENCHMARK_CAPTURE(Words, window_block_write, Door::WindowBlock, 279)->UseRealTime();
BENCHMARK_CAPTURE(Words, window_burst_read, Door::WindowBurst, 279)->UseRealTime();
