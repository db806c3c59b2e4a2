// A board taken in from a B_CFG record, with its span and channel arrays, for
// the span set-up tests; DMA buffers come from a DMA adapter whose common
// buffers are pool blocks, so that the pool's failure injection and leak
// check reach them.
#pragma once

#include "bringup_fixture.h"

#include "bringup/SpanSetup.h"
#include "kernel/pool.h"
#include "kvtest/cfg_builder.h"

#include <vector>

namespace bringup_test
{

struct SpanBoard : BoardFixture
{
    kvtest::CfgRecord rec;
    DMA_OPERATIONS dmaOps{};
    DMA_ADAPTER adapter{};

    static PVOID AllocCommon(PDMA_ADAPTER, ULONG length, PPHYSICAL_ADDRESS logical, BOOLEAN)
    {
        PVOID va = ExAllocatePoolWithTag(NonPagedPool, length, KV_POOL_TAG("Dma "));
        if (va != nullptr)
        {
            std::memset(va, 0, length);
            logical->QuadPart = LONGLONG(reinterpret_cast<uintptr_t>(va));
        }
        return va;
    }
    static VOID FreeCommon(PDMA_ADAPTER, ULONG, PHYSICAL_ADDRESS, PVOID va, BOOLEAN)
    {
        ExFreePoolWithTag(va, KV_POOL_TAG("Dma "));
    }

    // Spans of the given signalling types (repeated over the spans), in a
    // work mode; spanType 1 is T1.
    void Take(USHORT code, uint8_t spans, uint32_t wm, const std::vector<uint8_t>& ssx, ULONG firstVox = 2,
              uint16_t channels = 0, uint32_t spanType = 0, ULONG window = 4096)
    {
        TearDown(); // a board taken before
        Open(code, 0, window);
        ASSERT_EQ(InitBoardMode(pB), 1);
        if (channels == 0)
            channels = BoardLimits(pB->wBoardMode)->wChannels;
        rec = kvtest::MakeBCfg(channels, spans);
        rec.b()->dwWorkMode = wm;
        rec.b()->dwSpanType = spanType;
        for (uint8_t s = 0; s < spans; ++s)
            rec.b()->PcmCfg[s].ucSsx = ssx.empty() ? 2 : ssx[s % ssx.size()];
        ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
        BReadConfig(pB, rec.data());
        AllocArrays();
        for (ULONG s = 0; s < pB->ucMaxPcm; ++s)
        {
            PcmReadConfig(&pB->pPcm[s], &rec.b()->PcmCfg[s], s);
            for (USHORT& e : pB->pPcm[s].wTsToCh)
                e = 0xFFFF;
        }
        pB->dwFirstVoxDsp = firstVox;
        HookAdapter();
        SsxDspReset(pB);
    }

    void HookAdapter()
    {
        dmaOps.Size = sizeof(dmaOps);
        dmaOps.AllocateCommonBuffer = AllocCommon;
        dmaOps.FreeCommonBuffer = FreeCommon;
        adapter.DmaOperations = &dmaOps;
        dev->Kit.pDmaAdapter = &adapter;
    }

    void TearDown() override
    {
        if (pB != nullptr)
        {
            FreeBPcm(pB);
            FreePcmDmaBuf(pB);
        }
        BoardFixture::TearDown();
    }

    // Assigns every span; the span that failed, or -1.
    int AssignAll()
    {
        UCHAR nIp = 0;
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            if (!PcmAssignDsp(pB, j, &nIp))
                return int(j);
        return -1;
    }
};

} // namespace bringup_test
