// The scatter-gather DMA layer over the simulated bridge: channel set-up, the
// descriptor chain, refusals, start, abort and close, and the completion with
// its dispatch and the re-arm of the board's tick.
#include "isr_fixture.h"

#include <cstring>

namespace
{

using namespace isr_test;
using sim::boards::DspLocalMemory;

class Dma : public IsrFixture
{
  protected:
    // A 9054 board, bridge interrupt on, its tick stopped so that only DMA
    // interrupts arrive.
    void Start(uint16_t code = 290)
    {
        Boot({Slot(1, code)});
        pdx = Ext(0);
        boards[0]->tick->set_running(false);
        TurnOn(0);
        tickReg = code == 325 ? 0x08 : code >= 400 && code <= 402 ? 0x40 : 0x28;
        boards[0]->window->set_byte(tickReg, 0);
        buf = HostBuffer(pdx, 0x4000);
    }
    DMA_SGL_ELEMENT Segment(ULONG hostOffset, unsigned dsp, ULONG dspOffset, ULONG count, bool up,
                            UCHAR last = 0, ULONG kind = 0, USHORT value = 0)
    {
        return DMA_SGL_ELEMENT{ULONG(buf.PhysicalAddr) + hostOffset,
                               DspLocalMemory::local_address(dsp, dspOffset),
                               count,
                               up ? ULONG(DMA_SGL_LOCAL_TO_PCI) : 0,
                               last,
                               &ctx,
                               value,
                               kind,
                               {}};
    }
    PUCHAR HostBytes() { return static_cast<PUCHAR>(buf.pKernelVa); }
    std::vector<uint8_t> Host(ULONG offset, size_t n)
    {
        return {HostBytes() + offset, HostBytes() + offset + n};
    }

    ULONG Append(ULONG ch, const DMA_SGL_ELEMENT& e)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        return DmaSglAppend(pdx, ch, &e);
    }
    template <class F> auto K(F f)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        return f();
    }

    PDEVICE_EXTENSION pdx = nullptr;
    ULONG tickReg = 0x28;
    PLX_PHYSICAL_MEM buf{};
    int ctx = 0;
};

TEST_F(Dma, OnlyChannelsThreeAndFourExist)
{
    Start();
    const DMA_CHANNEL_DESC desc = BringUpDesc();
    const DMA_SGL_ELEMENT e = Segment(0, 0, 0, 4, false);
    for (ULONG ch : {0u, 1u, 2u, 5u, 0xFFFFFFFFu})
    {
        K(
            [&]
            {
                EXPECT_EQ(DmaChannelOpen(pdx, ch, &desc), ULONG(ApiDmaChannelInvalid)) << ch;
                EXPECT_EQ(DmaSglAppend(pdx, ch, &e), ULONG(ApiDmaChannelInvalid)) << ch;
                EXPECT_EQ(DmaSglStart(pdx, ch), ULONG(ApiDmaChannelInvalid)) << ch;
                EXPECT_EQ(DmaControl(pdx, ch, 3), ULONG(ApiDmaChannelInvalid)) << ch;
                EXPECT_EQ(DmaChannelClose(pdx, ch, 1), ULONG(ApiDmaChannelInvalid)) << ch;
                return 0;
            });
    }
}

struct OpenCase
{
    const char* name;
    ULONG channel;
    DMA_CHANNEL_DESC desc;
    ULONG mode;
    ULONG threshold;
    ULONG marbr; // bits 19-20 after the open (0x3 << 19 before it)
    bool warning;
};

class DmaOpen : public Dma, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(DmaOpen, ProgramsTheChannelFromItsDescription)
{
    const OpenCase& c = GetParam();
    Boot({Slot(1, 290)});
    pdx = Ext(0);
    boards[0]->bridge->write(0x08, 4, 0x00180000 | 0x1234);
    boards[0]->bridge->write(0xB0, 4, 0xAAAAAAAA);
    boards[0]->bridge->write(c.channel == 3 ? 0xB4 : 0xB8, 4, 0x77);
    EXPECT_EQ(K([&] { return DmaChannelOpen(pdx, c.channel, &c.desc); }), ULONG(ApiSuccess));
    const ULONG ch = c.channel - 3;
    EXPECT_EQ(Local(0, ch == 0 ? 0x80 : 0x94), c.mode);
    const ULONG thr = Local(0, 0xB0);
    EXPECT_EQ(ch == 0 ? thr & 0xFFFF : thr >> 16, c.threshold);
    EXPECT_EQ(ch == 0 ? thr >> 16 : thr & 0xFFFF, 0xAAAAu) << "the other channel's half is kept";
    EXPECT_EQ(Local(0, 0x08), (c.warning ? 0x00180000u : c.marbr) | 0x1234u);
    EXPECT_NE(Local(0, 0x68) & (1u << (18 + ch)), 0u);
    EXPECT_EQ(Local(0, ch == 0 ? 0xB4 : 0xB8), 0u);
    EXPECT_EQ(Logged("KVdev: WARNING - DmaChannelOpen() invalid priority state\n"), c.warning);
    EXPECT_NE(pdx->DmaChannel[ch].Descriptors.pKernelVa, nullptr) << "descriptor buffer taken at the open";
    EXPECT_EQ(pdx->DmaChannel[ch].Descriptors.Size, ULONG(DMA_SGL_DESCRIPTOR_BYTES));
    EXPECT_EQ(K([&] { return DmaChannelOpen(pdx, c.channel, &c.desc); }), ULONG(ApiDmaChannelUnavailable));
    EXPECT_TRUE(Logged("KVdev: ERROR - DMA channel already opened\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, DmaOpen,
    ::testing::Values(
        // The bring-up description: 16-bit bus, READY, stop mode, thresholds 15.
        OpenCase{"BringUp", 3, {0x78002021, 0xF, 0}, 0x28641, 0xFF00, 1u << 19, false},
        OpenCase{"BringUpChannel4", 4, {0x78002021, 0xF, 1}, 0x28641, 0xFF00, 1u << 20, false},
        // Every option bit, each threshold nibble its own value, rotating priority.
        OpenCase{"AllOptions", 3, {0x4B9A7EFF, 0x6, 4}, 0x2FFFF, 0x6973, 0, false},
        OpenCase{"BadPriority", 4, {0x78002021, 0xF, 2}, 0x28641, 0xFF00, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dma, OpenWithNoInterruptConnected)
{
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::fail_next_interrupt_connect(STATUS_INSUFFICIENT_RESOURCES);
    }
    Boot({Slot(1, 290)});
    pdx = Ext(0);
    ASSERT_EQ(pdx->pInterrupt, nullptr);
    const DMA_CHANNEL_DESC desc = BringUpDesc();
    EXPECT_EQ(K([&] { return DmaChannelOpen(pdx, 4, &desc); }), ULONG(ApiSuccess));
    EXPECT_NE(Local(0, 0x68) & (1u << 19), 0u);
}

TEST_F(Dma, ThreeSegmentsBuildThreeLinkedDescriptorsAndMoveBitExact)
{
    Start();
    boards[0]->dma->set_transfer_latency_us(100);
    for (ULONG i = 0; i < 0x400; ++i)
        HostBytes()[i] = UCHAR(i * 13 + 1);
    std::vector<uint8_t> dsp(200);
    for (size_t i = 0; i < dsp.size(); ++i)
        dsp[i] = uint8_t(255 - i);
    boards[0]->local->set_bytes(2, 0x100, dsp);
    ASSERT_EQ(Append(3, Segment(0x000, 0, 0x0, 0x100, false)), ULONG(ApiSuccess));
    ASSERT_EQ(Append(3, Segment(0x800, 2, 0x100, 200, true)), ULONG(ApiSuccess));
    ASSERT_EQ(Append(3, Segment(0x100, 1, 0x40, 0x300, false, 1, 0)), ULONG(ApiSuccess));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiSuccess));

    const PLX_PHYSICAL_MEM& d = pdx->DmaChannel[0].Descriptors;
    const ULONG bus = ULONG((d.PhysicalAddr + 15) & ~15ull);
    EXPECT_EQ(Local(0, 0x90), bus + 1);
    ULONG words[12];
    std::memcpy(words, static_cast<PUCHAR>(d.pKernelVa) + (bus - d.PhysicalAddr), sizeof words);
    const ULONG expect[12] = {
        ULONG(buf.PhysicalAddr),         DspLocalMemory::local_address(0, 0),     0x100, bus + 16 + 1,
        ULONG(buf.PhysicalAddr) + 0x800, DspLocalMemory::local_address(2, 0x100), 200,   bus + 32 + 1 + 8,
        ULONG(buf.PhysicalAddr) + 0x100, DspLocalMemory::local_address(1, 0x40),  0x300, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(words[i], expect[i]) << "word " << i;
    EXPECT_TRUE(pdx->DmaChannel[0].bInProgress);

    machine.advance(100);
    EXPECT_EQ(boards[0]->local->bytes(0, 0, 0x100), Host(0, 0x100));
    EXPECT_EQ(Host(0x800, 200), dsp);
    EXPECT_EQ(boards[0]->local->bytes(1, 0x40, 0x300), Host(0x100, 0x300));
    ASSERT_EQ(seen.completions.size(), 1u) << "only the last segment completes";
    EXPECT_EQ(seen.completions[0].which, Completion::Play);
    EXPECT_FALSE(pdx->DmaChannel[0].bInProgress);
    EXPECT_EQ(pdx->DmaChannel[0].ElementCount, 0u);
}

TEST_F(Dma, LastDescriptorOfAnUpwardChainEndsWithEleven)
{
    Start();
    boards[0]->dma->set_transfer_latency_us(100);
    Append(4, Segment(0, 0, 0, 8, true, 1, DMA_KIND_RECORD));
    K([&] { return DmaSglStart(pdx, 4); });
    const PLX_PHYSICAL_MEM& d = pdx->DmaChannel[1].Descriptors;
    ULONG words[4];
    std::memcpy(words, static_cast<PUCHAR>(d.pKernelVa) + (((d.PhysicalAddr + 15) & ~15ull) - d.PhysicalAddr),
                sizeof words);
    EXPECT_EQ(words[3], 11u);
    EXPECT_EQ(Local(0, 0xA4), ULONG((d.PhysicalAddr + 15) & ~15ull) + 1);
}

TEST_F(Dma, AppendAndStartRefuseWhatTheyCannotTake)
{
    Start();
    boards[0]->dma->set_transfer_latency_us(500);
    K([&] { return DmaChannelClose(pdx, 4, 1); });
    EXPECT_EQ(Append(4, Segment(0, 0, 0, 4, true)), ULONG(ApiDmaChannelUnavailable));
    EXPECT_TRUE(Logged("KVdev: ERROR - DMA channel has not been opened for SGL DMA\n"));
    EXPECT_EQ(K([&] { return DmaSglStart(pdx, 4); }), ULONG(ApiDmaChannelUnavailable));

    EXPECT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiDmaSglBuildFailed)) << "an empty list";
    EXPECT_EQ(boards[0]->dma->stats(0).starts, 0u) << "and the hardware is not touched";

    ASSERT_EQ(Append(3, Segment(0, 0, 0, 4, false, 1)), ULONG(ApiSuccess));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiSuccess));
    EXPECT_EQ(Append(3, Segment(0, 0, 0, 4, false)), ULONG(ApiDmaInProgress));
    EXPECT_TRUE(Logged("KVdev: ERROR - DMA Channel is currently active\n"));
    EXPECT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiDmaInProgress));

    // Done in hardware, not yet completed: still in progress for the driver.
    {
        kernel::Kernel::Scope scope(machine.kernel());
        machine.clock().advance(500);
    }
    EXPECT_EQ(Append(3, Segment(0, 0, 0, 4, false)), ULONG(ApiDmaInProgress));
    EXPECT_TRUE(Logged("KVdev: ERROR - A DMA transfer is currently in progress\n"));
    machine.advance(1);
    EXPECT_EQ(Append(3, Segment(0, 0, 0, 4, false)), ULONG(ApiSuccess));
}

TEST_F(Dma, ChainOfTheMostElementsRunsAndTheNextElementIsRefused)
{
    Start();
    for (ULONG i = 0; i < 0x4000; ++i)
        HostBytes()[i] = UCHAR(i * 7 + (i >> 8));
    for (ULONG i = 0; i < DMA_SGL_MAX_ELEMENTS; ++i)
        ASSERT_EQ(
            Append(3, Segment(i * 16, i % 4, i * 16, 16, false, i + 1 == DMA_SGL_MAX_ELEMENTS, 0, USHORT(i))),
            ULONG(ApiSuccess))
            << i;
    EXPECT_EQ(Append(3, Segment(0, 0, 0, 16, false, 1)), ULONG(ApiInsufficientResources));
    EXPECT_EQ(pdx->DmaChannel[0].ElementCount, ULONG(DMA_SGL_MAX_ELEMENTS));
    EXPECT_EQ(pdx->DmaChannel[0].Element[DMA_SGL_MAX_ELEMENTS - 1].wValue, USHORT(DMA_SGL_MAX_ELEMENTS - 1));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiSuccess));
    machine.advance(1);
    EXPECT_EQ(boards[0]->dma->stats(0).descriptors, DMA_SGL_MAX_ELEMENTS);
    for (ULONG i = 0; i < DMA_SGL_MAX_ELEMENTS; ++i)
        ASSERT_EQ(boards[0]->local->bytes(i % 4, i * 16, 16), Host(i * 16, 16)) << i;
    EXPECT_EQ(seen.completions.size(), 1u);
}

TEST_F(Dma, DescriptorBufferIsKeptFromTheOpenToTheClose)
{
    Start();
    const PVOID va = pdx->DmaChannel[1].Descriptors.pKernelVa;
    ASSERT_NE(va, nullptr);
    for (int round = 0; round < 3; ++round)
    {
        Append(4, Segment(0, 0, 0, 64, true, 1, DMA_KIND_RECORD));
        ASSERT_EQ(K([&] { return DmaSglStart(pdx, 4); }), ULONG(ApiSuccess));
        machine.advance(1);
        EXPECT_EQ(pdx->DmaChannel[1].Descriptors.pKernelVa, va);
    }
    EXPECT_FALSE(Logged("KVdev: ERROR - Unable to lock buffer and build SGL list\n"));
    EXPECT_EQ(K([&] { return DmaChannelClose(pdx, 4, 1); }), ULONG(ApiSuccess));
    EXPECT_EQ(pdx->DmaChannel[1].Descriptors.pKernelVa, nullptr);
    EXPECT_TRUE(Logged("KVdev: Releasing memory used for SGL descriptors...\n"));
}

class DmaOpenWithoutDescriptors : public Dma, public ::testing::WithParamInterface<uint16_t>
{
};

// A channel that cannot have its descriptor buffer is not opened: nothing
// can be queued or started on it, and a later open with the buffer works.
TEST_P(DmaOpenWithoutDescriptors, IsRefusedAndLeavesTheChannelClosed)
{
    Start(GetParam());
    const DMA_CHANNEL_DESC desc = BringUpDesc();
    PDMA_ADAPTER adapter = pdx->Kit.pDmaAdapter;
    const ULONG status = K(
        [&]
        {
            DmaChannelClose(pdx, 4, 1);
            pdx->Kit.pDmaAdapter = nullptr;
            ULONG st = DmaChannelOpen(pdx, 4, &desc);
            pdx->Kit.pDmaAdapter = adapter;
            return st;
        });
    EXPECT_EQ(status, 0x213u) << "insufficient resources";
    EXPECT_TRUE(Logged("KVdev: ERROR - Unable to allocate 11216 bytes for 700 SGL descriptors\n"));
    EXPECT_FALSE(pdx->DmaChannel[1].bOpen);
    EXPECT_EQ(pdx->DmaChannel[1].Descriptors.pKernelVa, nullptr);
    EXPECT_EQ(Append(4, Segment(0, 0, 0, 8, true, 1, DMA_KIND_RECORD)), 0x203u);
    EXPECT_EQ(K([&] { return DmaSglStart(pdx, 4); }), 0x203u);
    EXPECT_EQ(boards[0]->dma->stats(1).starts, 0u);
    EXPECT_EQ(K([&] { return DmaChannelOpen(pdx, 4, &desc); }), 0x200u);
    EXPECT_NE(pdx->DmaChannel[1].Descriptors.pKernelVa, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boards, DmaOpenWithoutDescriptors, ::testing::Values(290, 325, 401),
                         [](const auto& info) { return "b" + std::to_string(info.param); });

TEST_F(Dma, ControlAbortsOnlyARunningChannel)
{
    Start();
    boards[0]->dma->set_transfer_latency_us(1000);
    EXPECT_EQ(K([&] { return DmaControl(pdx, 3, 3); }), ULONG(ApiDmaDone)) << "idle";
    EXPECT_EQ(K([&] { return DmaControl(pdx, 3, 2); }), ULONG(ApiDmaCommandInvalid));
    Append(3, Segment(0, 0, 0, 4, false, 1));
    K([&] { return DmaSglStart(pdx, 3); });
    EXPECT_EQ(K([&] { return DmaControl(pdx, 3, 3); }), ULONG(ApiSuccess));
    EXPECT_EQ(boards[0]->dma->stats(0).aborts, 1u);
    EXPECT_EQ(Local(0, 0xA8) & 0x01u, 0u) << "enable cleared";
    K([&] { return DmaChannelClose(pdx, 3, 1); });
    EXPECT_EQ(K([&] { return DmaControl(pdx, 3, 3); }), ULONG(ApiDmaChannelUnavailable));
    EXPECT_TRUE(Logged("KVdev: ERROR - DMA Channel has not been opened\n"));
}

struct CloseCase
{
    const char* name;
    uint64_t abort_latency_us;
    ULONG status;
    bool descriptors_kept;
};

class DmaCloseAfterAbort : public Dma, public ::testing::WithParamInterface<CloseCase>
{
};

// The teardown: abort, then close with the idle check. The close waits for
// the abort (bounded), always ends the channel, runs no completion of the
// aborted data and leaves the tick off.
TEST_P(DmaCloseAfterAbort, EndsTheChannelForGood)
{
    const CloseCase& c = GetParam();
    Start();
    boards[0]->dma->set_transfer_latency_us(5000);
    boards[0]->dma->set_abort_latency_us(c.abort_latency_us);
    Append(4, Segment(0, 0, 0, 64, true, 1, DMA_KIND_RECORD, 7));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 4); }), ULONG(ApiSuccess));
    ASSERT_EQ(K([&] { return DmaControl(pdx, 4, 3); }), ULONG(ApiSuccess));
    pdx->bService = 0;
    EXPECT_EQ(K([&] { return DmaChannelClose(pdx, 4, 1); }), c.status);
    EXPECT_FALSE(pdx->DmaChannel[1].bOpen);
    EXPECT_FALSE(pdx->DmaChannel[1].bInProgress);
    // The engine fetches its current descriptor until the abort has taken
    // effect: the buffer stays until then.
    EXPECT_EQ(pdx->DmaChannel[1].Descriptors.pKernelVa != nullptr, c.descriptors_kept);
    machine.advance(c.abort_latency_us + 10000);
    EXPECT_TRUE(boards[0]->dma->faults().empty()) << boards[0]->dma->faults().front();
    EXPECT_EQ(boards[0]->dma->stats(1).aborts, 1u);
    EXPECT_TRUE(seen.completions.empty()) << "aborted data is not handed on";
    EXPECT_EQ(boards[0]->window->byte(0x28), 0) << "the board is not re-armed";
    const DMA_CHANNEL_DESC desc = BringUpDesc();
    EXPECT_EQ(K([&] { return DmaChannelOpen(pdx, 4, &desc); }), ULONG(ApiSuccess))
        << "the next bring-up opens it";
    EXPECT_EQ(K([&] { return DmaChannelClose(pdx, 4, 1); }), ULONG(ApiSuccess));
    EXPECT_EQ(pdx->DmaChannel[1].Descriptors.pKernelVa, nullptr) << "a close of the stopped engine frees it";
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Aborts, DmaCloseAfterAbort,
                         ::testing::Values(CloseCase{"Quick", 300, ApiSuccess, false},
                                           CloseCase{"NeverWithinTheWait", 1000000, ApiDmaPaused, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dma, CloseOfAFinishedTransferHandsItsDataOnButLeavesTheTickOff)
{
    Start();
    Append(4, Segment(0, 0, 0, 64, true, 1, DMA_KIND_HDLC, 9));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 4); }),
              ULONG(ApiSuccess)); // done at once, interrupt not yet taken
    EXPECT_EQ(K([&] { return DmaControl(pdx, 4, 3); }), ULONG(ApiDmaDone));
    EXPECT_EQ(K([&] { return DmaChannelClose(pdx, 4, 1); }), ULONG(ApiSuccess));
    ASSERT_EQ(seen.completions.size(), 1u);
    EXPECT_EQ(seen.completions[0].which, Completion::Hdlc);
    EXPECT_EQ(seen.completions[0].value, 9);
    EXPECT_EQ(boards[0]->window->byte(0x28), 0);
    machine.advance(1);
    EXPECT_TRUE(Logged("KVdev: No pending SGL DMA to complete\n")) << "the late interrupt finds nothing";
    EXPECT_EQ(seen.completions.size(), 1u);
}

struct DispatchCase
{
    const char* name;
    bool up;
    ULONG kind;
    bool called;
    Completion which;
    USHORT value; // as handed on
};

class DmaDispatch : public Dma, public ::testing::WithParamInterface<DispatchCase>
{
};

TEST_P(DmaDispatch, ByDirectionAndKind)
{
    const DispatchCase& c = GetParam();
    Start();
    Append(c.up ? 4 : 3, Segment(0, 0, 0, 4, c.up, 0, c.kind, 0x11)); // not the last segment: no completion
    Append(c.up ? 4 : 3, Segment(0, 0, 0, 4, c.up, 1, c.kind, 0x22));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, c.up ? 4 : 3); }), ULONG(ApiSuccess));
    machine.advance(1);
    ASSERT_EQ(seen.completions.size(), c.called ? 1u : 0u);
    if (c.called)
    {
        EXPECT_EQ(seen.completions[0].which, c.which);
        EXPECT_EQ(seen.completions[0].context, &ctx);
        EXPECT_EQ(seen.completions[0].value, c.value);
    }
    EXPECT_EQ(boards[0]->window->byte(0x28), 15) << "re-armed either way";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DmaDispatch,
    ::testing::Values(DispatchCase{"DownPlay", false, 0, true, Completion::Play, 0},
                      DispatchCase{"DownIpWrite", false, 4, true, Completion::IpWrite, 0},
                      DispatchCase{"DownOtherKindPlays", false, 3, true, Completion::Play, 0},
                      DispatchCase{"UpRecord", true, 1, true, Completion::Record, 0x22},
                      DispatchCase{"UpHdlc", true, 3, true, Completion::Hdlc, 0x22},
                      DispatchCase{"UpIpData", true, 5, true, Completion::IpData, 0x22},
                      DispatchCase{"UpOtherKindNone", true, 4, false, Completion::Play, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dma, BothChannelsAtOnceAndOnlyTheLastCompletionReArms)
{
    Start();
    boards[0]->dma->set_transfer_latency_us(0, 1000);
    boards[0]->dma->set_transfer_latency_us(1, 3000);
    for (ULONG i = 0; i < 0x800; ++i)
        HostBytes()[i] = UCHAR(i * 5);
    std::vector<uint8_t> dsp(0x600);
    for (size_t i = 0; i < dsp.size(); ++i)
        dsp[i] = uint8_t(i * 11 + 3);
    boards[0]->local->set_bytes(3, 0, dsp);
    Append(3, Segment(0, 2, 0x8000, 0x800, false, 1));
    Append(4, Segment(0x1000, 3, 0, 0x600, true, 1, DMA_KIND_RECORD, 5));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 3); }), ULONG(ApiSuccess));
    ASSERT_EQ(K([&] { return DmaSglStart(pdx, 4); }), ULONG(ApiSuccess));
    EXPECT_EQ(Local(0, 0xA8) & 0x0101u, 0x0101u) << "both channels enabled";
    machine.advance(1000);
    ASSERT_EQ(seen.completions.size(), 1u);
    EXPECT_EQ(boards[0]->window->byte(0x28), 0) << "channel 1 still in flight";
    EXPECT_TRUE(pdx->DmaChannel[1].bInProgress);
    machine.advance(2000);
    ASSERT_EQ(seen.completions.size(), 2u);
    EXPECT_EQ(boards[0]->window->byte(0x28), 15);
    EXPECT_EQ(boards[0]->local->bytes(2, 0x8000, 0x800), Host(0, 0x800));
    EXPECT_EQ(Host(0x1000, 0x600), dsp);
    EXPECT_TRUE(machine.problems().empty());
}

} // namespace
