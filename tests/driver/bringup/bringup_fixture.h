// A kernel with one board's register window (BAR 2) and bridge registers
// (BAR 0) on a small fake bus, a device extension that points at them, and a
// fresh BOARD.
#pragma once

#include "bringup/BringUp.h"

#include "kernel/bus.h"
#include "kernel/debug.h"
#include "kernel/kernel.h"
#include "kvtest/cfg_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bringup_test
{

constexpr uint64_t kBar2Phys = 0xF0000000ULL;
constexpr uint64_t kBar0Phys = 0xE0000000ULL;

// Byte registers that read back what was set or written.
class FakeBus : public kernel::PhysicalBus
{
  public:
    std::map<uint64_t, uint8_t> bytes;
    struct Write
    {
        uint64_t phys;
        unsigned width;
        uint32_t value;
    };
    std::vector<Write> writes;

    uint32_t mmio_read(uint64_t phys, unsigned width) override
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v |= uint32_t(bytes[phys + i]) << (8 * i);
        return v;
    }
    void mmio_write(uint64_t phys, unsigned width, uint32_t value) override
    {
        writes.push_back({phys, width, value});
        for (unsigned i = 0; i < width; ++i)
            bytes[phys + i] = uint8_t(value >> (8 * i));
    }
    uint32_t port_read(uint64_t, unsigned) override { return 0; }
    void port_write(uint64_t, unsigned, uint32_t) override {}
    void map_host_memory(uint64_t, void*, size_t) override {}
    void unmap_host_memory(uint64_t) override {}
};

struct BoardFixture : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    FakeBus bus;
    std::unique_ptr<DEVICE_EXTENSION> dev = std::make_unique<DEVICE_EXTENSION>();
    WCHAR lastErrorBuf[LAST_ERROR_BUFFER_BYTES / 2] = {};
    PUCHAR bar2 = nullptr;
    ULONG bar2Size = 0;
    PUCHAR bar0 = nullptr;
    PBOARD pB = nullptr;

    BoardFixture() { k.set_bus(&bus); }

    // Maps the windows and creates the BOARD for a board code.
    void Open(USHORT code, UCHAR usage = 0, ULONG windowSize = 4096)
    {
        std::memset(static_cast<void*>(dev.get()), 0, sizeof(DEVICE_EXTENSION));
        PHYSICAL_ADDRESS p2{}, p0{};
        p2.QuadPart = LONGLONG(kBar2Phys);
        p0.QuadPart = LONGLONG(kBar0Phys);
        bar2Size = windowSize;
        bar2 = static_cast<PUCHAR>(MmMapIoSpace(p2, windowSize, MmNonCached));
        bar0 = static_cast<PUCHAR>(MmMapIoSpace(p0, 256, MmNonCached));
        dev->Kit.PciBar[0].pVa = bar0;
        dev->Device.DeviceId = code;
        dev->Device.SlotNumber = 7;
        dev->ucUsageMode = usage;
        dev->pRegBase = reinterpret_cast<ULONG64>(bar2);
        dev->dwRegSize = windowSize;
        dev->LastError.Buffer = lastErrorBuf;
        dev->LastError.Length = 0;
        dev->LastError.MaximumLength = LAST_ERROR_MAX_BYTES;
        pB = BoardCreate(dev.get());
        ASSERT_NE(pB, nullptr);
    }

    // CPLD byte as the simulated board would show it.
    void SetCpld(ULONG off, uint8_t v) { bus.bytes[kBar2Phys + off] = v; }

    std::string LastError() const
    {
        return kernel::utf8_from_utf16(dev->LastError.Buffer, dev->LastError.Length / 2);
    }

    void TearDown() override
    {
        if (pB != nullptr)
        {
            FreeArrays();
            BoardFree(dev.get());
            pB = nullptr;
        }
        if (bar2 != nullptr)
            MmUnmapIoSpace(bar2, bar2Size);
        if (bar0 != nullptr)
            MmUnmapIoSpace(bar0, 256);
        bar2 = bar0 = nullptr;
    }

    ~BoardFixture() override { k.shutdown(); }

    void FreeArrays()
    {
        if (pB->pBCh != nullptr)
            ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
        if (pB->pPcm != nullptr)
            ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
        pB->pBCh = nullptr;
        pB->pPcm = nullptr;
    }

    // Zeroed channel and span arrays for the board's counts.
    void AllocArrays()
    {
        if (pB->wMaxBCh)
        {
            pB->pBCh = static_cast<PCHANNEL>(
                ExAllocatePoolWithTag(NonPagedPool, sizeof(CHANNEL) * pB->wMaxBCh, BOARD_POOL_TAG));
            std::memset(static_cast<void*>(pB->pBCh), 0, sizeof(CHANNEL) * pB->wMaxBCh);
        }
        if (pB->ucMaxPcm)
        {
            pB->pPcm = static_cast<PPCM>(
                ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM) * pB->ucMaxPcm, BOARD_POOL_TAG));
            std::memset(static_cast<void*>(pB->pPcm), 0, sizeof(PCM) * pB->ucMaxPcm);
        }
    }

    // The readers in bring-up order, for a record already checked.
    void ReadRecord(kvtest::CfgRecord& rec)
    {
        BReadConfig(pB, rec.data());
        if (pB->wBoardMode == 284)
            pB->wMaxBCh = 32;
        AllocArrays();
        const ULONG cls = pB->ucBoardCaps & 0x0F;
        if (pB->wBoardMode == 341)
            TBChReadConfigModule(pB, rec.data());
        else if (pB->ucBoardCaps == 171)
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadConfig284(&pB->pBCh[i], &rec.c284()->ChCfg);
        else if (pB->ucBoardCaps == 170)
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadConfigShv(&pB->pBCh[i], &rec.b()->ChCfg);
        else if (cls == 2 || cls == 4 || cls == 8)
            TBChReadConfig(pB, rec.data());
        else
            for (ULONG i = 0; i < pB->wMaxBCh; ++i)
                ChReadDigitalConfig(&pB->pBCh[i], &rec.b()->ChCfg);
        for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
            PcmReadConfig(&pB->pPcm[s], &rec.b()->PcmCfg[s], s);
    }

    bool Logged(const std::string& text) const
    {
        for (const auto& line : kernel::debug_log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace bringup_test
