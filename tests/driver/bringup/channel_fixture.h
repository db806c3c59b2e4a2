// A board taken in from a builder record, its spans set up and its shared
// blocks laid in a client process, ready for channel initialisation.
#pragma once

#include "span_fixture.h"

#include "bringup/ChannelInit.h"
#include "kernel/process.h"

#include <memory>
#include <string>

namespace bringup_test
{

struct ChannelBoard : SpanBoard
{
    kernel::Process client = kernel::make_process("board library");
    std::unique_ptr<kernel::ProcessScope> inClient;

    // A B_CFG board with its spans set up (see SpanBoard::Take).
    void TakeSpans(USHORT code, uint8_t spans, uint32_t wm, const std::vector<uint8_t>& ssx,
                   uint16_t channels = 0, uint32_t spanType = 0)
    {
        Take(code, spans, wm, ssx, 2, channels, spanType);
        ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    }

    // A board read from a TB_CFG of `entries` channel entries and `extra`
    // fax or IP channels.
    void TakeTb(USHORT code, uint16_t entries, uint8_t extra = 0)
    {
        TearDown();
        Open(code);
        ASSERT_EQ(InitBoardMode(pB), 1);
        rec = kvtest::MakeTbCfg(entries, extra);
        ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
        BReadConfig(pB, rec.data());
        AllocArrays();
        TBChReadConfig(pB, rec.data());
    }

    // The code-284 board.
    void Take284(uint16_t channels = 32)
    {
        TearDown();
        Open(284);
        ASSERT_EQ(InitBoardMode(pB), 1);
        rec = kvtest::Make284Cfg(channels);
        ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
        BReadConfig(pB, rec.data());
        AllocArrays();
    }

    // The shared blocks, in the client's process.
    void Share()
    {
        if (!inClient)
            inClient = std::make_unique<kernel::ProcessScope>(client);
        ASSERT_EQ(InitSys(pB), 1u);
    }

    // Shares the blocks and initialises the channels.
    void Init()
    {
        Share();
        ASSERT_EQ(InitBCh(pB), 1u) << LastError();
    }

    void TearDown() override
    {
        if (pB != nullptr)
            FreeSys(pB);
        SpanBoard::TearDown();
        inClient.reset();
    }

    PCHANNEL Ch(unsigned n) { return &pB->pBCh[n]; }

    static std::string NameOf(PFIFO_CTRL q)
    {
        return kernel::utf8_from_utf16(reinterpret_cast<const WCHAR*>(q->pFifo->wszName));
    }
};

} // namespace bringup_test
