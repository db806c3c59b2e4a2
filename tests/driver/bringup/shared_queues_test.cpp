// The shared blocks: sizes and layout, the message queue headers, the user
// mappings, the HwInitBoard reply, and failures that leave nothing behind.
#include "bringup_fixture.h"

#include "kernel/mdl.h"
#include "kernel/pool.h"
#include "kernel/process.h"

namespace {

using bringup_test::BoardFixture;

// ---------------------------------------------------------------------------
// Sizes.

struct SizeCase
{
    SYS_SIZE_PARAMS in;
    ULONG64 q, message, voice, recHalf, ip, stream;
};

class BlockSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(BlockSizes, FollowTheConfiguredFactors)
{
    const SizeCase& c = GetParam();
    SYS_BLOCK_SIZES s;
    ASSERT_EQ(SysBlockSizes(&c.in, &s, nullptr), 1u);
    EXPECT_EQ(s.Q, c.q);
    EXPECT_EQ(s.Message, c.message);
    EXPECT_EQ(s.Voice, c.voice);
    EXPECT_EQ(s.P * c.in.wMaxBCh, c.recHalf);
    EXPECT_EQ(s.Ip, c.ip);
    EXPECT_EQ(s.Stream, c.stream);
}

SYS_SIZE_PARAMS Params(USHORT unit, USHORT ch, UCHAR depth, ULONG mode, USHORT play, USHORT rec)
{
    SYS_SIZE_PARAMS p{};
    p.wQueueUnit = unit;
    p.wMaxBCh = ch;
    p.ucQueueDepth = depth;
    p.dwWorkMode = mode;
    p.wPlayBufSize = play;
    p.wRecBufSize = rec;
    return p;
}

SYS_SIZE_PARAMS WithIp(SYS_SIZE_PARAMS p, USHORT n, USHORT play, USHORT rec)
{
    p.ucIpEnable = 1;
    p.wIpChNum = n;
    p.wIpPlayBufSize = play;
    p.wIpRecBufSize = rec;
    return p;
}

SYS_SIZE_PARAMS WithStream(SYS_SIZE_PARAMS p, USHORT down, USHORT up)
{
    p.bStream = TRUE;
    p.wDwnStrmSize = down;
    p.wUpStrmSize = up;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, BlockSizes,
    ::testing::Values(SizeCase{Params(64, 30, 4, 0, 8000, 4000), 7680, 15360, 363180, 241590, 0, 0},
                      SizeCase{Params(64, 30, 4, 3, 8000, 4000), 230400, 460800, 363180, 241590, 0, 0},
                      SizeCase{WithIp(Params(64, 30, 4, 0, 100, 100), 8, 500, 300), 7680, 15360, 9180, 4590,
                               (553 + 353) * 8, 0},
                      SizeCase{WithStream(Params(64, 32, 4, 0, 800, 800), 400, 200), 8192, 16384, 54592, 27296, 0,
                               (453 + 253) * 32}));

// ---------------------------------------------------------------------------
// InitSys, FreeSys and the reply.

struct SharedBlocks : BoardFixture
{
    kernel::Process client = kernel::make_process("board library");
    std::unique_ptr<kernel::ProcessScope> inClient;

    void OpenSized(USHORT code = 16)
    {
        Open(code);
        inClient = std::make_unique<kernel::ProcessScope>(client);
        pB->wBoardMode = code;
        pB->wQueueUnit = 64;
        pB->wMaxBCh = 30;
        pB->ucQueueDepth = 4;
        pB->wPlayBufSize = 8000;
        pB->wRecBufSize = 4000;
    }

    void TearDown() override
    {
        inClient.reset();
        BoardFixture::TearDown();
    }

    static size_t SharedPoolBlocks()
    {
        size_t n = 0;
        for (const auto& b : kernel::pool_live_blocks())
            if (b.tag == SHARED_POOL_TAG || b.tag == KV_POOL_TAG("Mdl "))
                ++n;
        return n;
    }

    void ExpectNothingShared()
    {
        EXPECT_EQ(SharedPoolBlocks(), 0u);
        EXPECT_TRUE(kernel::user_mappings().empty());
        for (const auto& m : dev->SharedMap)
        {
            EXPECT_EQ(m.pMdl, nullptr);
            EXPECT_EQ(m.pKernelVa, nullptr);
            EXPECT_EQ(m.pUserVa, nullptr);
        }
        EXPECT_EQ(pB->pQ_SysToDll, nullptr);
        EXPECT_EQ(pB->pPlayFifoBase, nullptr);
        EXPECT_EQ(pB->pIpDllToSysBase, nullptr);
        EXPECT_EQ(pB->Strm284.pDwnStrmBase, nullptr);
    }
};

ULONG U32At(const void* p, size_t off)
{
    ULONG v;
    std::memcpy(&v, static_cast<const UCHAR*>(p) + off, 4);
    return v;
}
ULONG64 U64At(const void* p, size_t off)
{
    ULONG64 v;
    std::memcpy(&v, static_cast<const UCHAR*>(p) + off, 8);
    return v;
}

TEST_F(SharedBlocks, MessageQueuesAreLaidOutWithTheirHeaders)
{
    OpenSized();
    ASSERT_EQ(InitSys(pB), 1u);
    PUCHAR msg = static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_QUEUES].pKernelVa);
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(pB->pQ_SysToDll, &pB->QSysToDll);
    ASSERT_EQ(pB->pQ_DllToSys, &pB->QDllToSys);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(pB->pQ_SysToDll->pFifo), msg);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(pB->pQ_DllToSys->pFifo), msg + 7680);
    EXPECT_EQ(pB->pQ_SysToDll->dwSize, 7628u);
    EXPECT_EQ(pB->pQ_DllToSys->dwSize, 7628u);
    struct Hdr
    {
        PUCHAR at;
        const char16_t* name;
    };
    for (const Hdr& h : {Hdr{msg, u"pQ_SysToDll"}, Hdr{msg + 7680, u"pQ_DllToSys"}})
    {
        EXPECT_EQ(std::memcmp(h.at, h.name, 2 * 12), 0); // name and its NUL
        EXPECT_EQ(U32At(h.at, 32), 7628u);
        EXPECT_EQ(U64At(h.at, 36), 0u) << "no kernel address in shared memory";
        EXPECT_EQ(U32At(h.at, 44), 0u);
        EXPECT_EQ(U32At(h.at, 48), 0u);
    }
    PUCHAR voice = static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_VOICE].pKernelVa);
    EXPECT_EQ(pB->pPlayFifoBase, voice);
    EXPECT_EQ(pB->pRecFifoBase, voice + 241590);
    EXPECT_EQ(dev->SharedMap[SHARED_BLOCK_IP].pKernelVa, nullptr);
    EXPECT_EQ(pB->pIpDllToSysBase, nullptr);
    FreeSys(pB);
    ExpectNothingShared();
}

TEST_F(SharedBlocks, UserMappingIsAnotherAddressOfTheSamePages)
{
    OpenSized();
    ASSERT_EQ(InitSys(pB), 1u);
    for (ULONG i : {ULONG(SHARED_BLOCK_QUEUES), ULONG(SHARED_BLOCK_VOICE)})
    {
        const SHARED_BLOCK_MAP& m = dev->SharedMap[i];
        ASSERT_NE(m.pUserVa, nullptr);
        EXPECT_NE(m.pUserVa, m.pKernelVa);
        auto info = kernel::find_user_mapping(m.pUserVa);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->process_id, client.id);
        EXPECT_EQ(info->kernel_address, m.pKernelVa);
    }
    // The library sees the driver's header and messages through its own
    // address.
    PUCHAR user = static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_QUEUES].pUserVa);
    EXPECT_EQ(U32At(user + 7680, 32), 7628u);
    UCHAR item[8] = {0x21, 3, 0, 3, 0, 'a', 'b', 'c'};
    ASSERT_TRUE(FIFO_AppendMsg(pB->pQ_SysToDll, sizeof(item), reinterpret_cast<const FIFO_ITEM*>(item)));
    EXPECT_EQ(U32At(user, 44), 8u);
    EXPECT_EQ(std::memcmp(user + SHARED_FIFO_HEADER_BYTES, item, sizeof(item)), 0);
    static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_VOICE].pKernelVa)[100] = 0x5A;
    EXPECT_EQ(static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_VOICE].pUserVa)[100], 0x5A);
    FreeSys(pB);
    ExpectNothingShared();
}

TEST_F(SharedBlocks, ReplyCarriesTheUserAddresses)
{
    OpenSized();
    pB->ucCertificate = 0x9C;
    pB->dwChTypeMap = 0xA5A55A5A;
    ASSERT_EQ(InitSys(pB), 1u);
    UCHAR buf[64];
    std::memset(buf, 0xEE, sizeof(buf));
    BuildHwInitReply(pB, reinterpret_cast<HWINIT_OUT*>(buf), FALSE);
    const ULONG64 msgUser = reinterpret_cast<ULONG64>(dev->SharedMap[SHARED_BLOCK_QUEUES].pUserVa);
    const ULONG64 voiceUser = reinterpret_cast<ULONG64>(dev->SharedMap[SHARED_BLOCK_VOICE].pUserVa);
    EXPECT_EQ(U32At(buf, 0), 7u);
    EXPECT_EQ(U64At(buf, 4), msgUser);
    EXPECT_EQ(U64At(buf, 12), msgUser + 7680);
    EXPECT_EQ(U64At(buf, 20), voiceUser);
    EXPECT_EQ(U64At(buf, 28), voiceUser + 241590);
    EXPECT_EQ(U64At(buf, 36), 0xEEEEEEEEEEEEEEEEULL) << "IP fields are the 9054 families'";
    EXPECT_EQ(buf[52], 0x9C);
    EXPECT_EQ(buf[53] | (buf[54] << 8), 16);
    EXPECT_EQ(U32At(buf, 55), 0xA5A55A5Au);
    EXPECT_EQ(buf[59], 0xEE) << "the reply is 59 bytes";
    FreeSys(pB);
}

TEST_F(SharedBlocks, Reply9054GivesTheIpBlockAndLeavesTheLastField)
{
    OpenSized(290);
    pB->ucIpEnable = 1;
    pB->wIpChNum = 8;
    pB->wIpPlayBufSize = 500;
    pB->wIpRecBufSize = 300;
    ASSERT_EQ(InitSys(pB), 1u);
    PUCHAR ip = static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_IP].pKernelVa);
    EXPECT_EQ(pB->pIpDllToSysBase, ip);
    EXPECT_EQ(pB->pIpSysToDllBase, ip + 553 * 8);
    UCHAR buf[59];
    std::memset(buf, 0xEE, sizeof(buf));
    BuildHwInitReply(pB, reinterpret_cast<HWINIT_OUT*>(buf), TRUE);
    const ULONG64 ipUser = reinterpret_cast<ULONG64>(dev->SharedMap[SHARED_BLOCK_IP].pUserVa);
    EXPECT_NE(ipUser, reinterpret_cast<ULONG64>(ip));
    EXPECT_EQ(U64At(buf, 36), ipUser);
    EXPECT_EQ(U64At(buf, 44), ipUser + 553 * 8);
    EXPECT_EQ(U32At(buf, 55), 0xEEEEEEEEu);
    FreeSys(pB);
    ExpectNothingShared();
}

TEST_F(SharedBlocks, Board284HasAStreamBlock)
{
    OpenSized(284);
    pB->wMaxBCh = 32;
    pB->Strm284.wDwnStrmSize = 400;
    pB->Strm284.wUpStrmSize = 200;
    ASSERT_EQ(InitSys(pB), 1u);
    PUCHAR strm = static_cast<PUCHAR>(dev->SharedMap[SHARED_BLOCK_284].pKernelVa);
    ASSERT_NE(strm, nullptr);
    EXPECT_EQ(pB->Strm284.pDwnStrmBase, strm);
    EXPECT_EQ(pB->Strm284.pUpStrmBase, strm + 453 * 32);
    EXPECT_EQ(kernel::user_mappings().size(), 3u);
    FreeSys(pB);
    ExpectNothingShared();
}

TEST_F(SharedBlocks, OutOfRangeSizesAllocateNothing)
{
    OpenSized();
    pB->wQueueUnit = 1; // Q = 120: less than a header and its least data room
    pB->ucQueueDepth = 1;
    EXPECT_EQ(InitSys(pB), 0u);
    ExpectNothingShared();
    pB->wQueueUnit = 64;
    pB->ucQueueDepth = 4;
    pB->ucIpEnable = 1; // and no IP channel
    EXPECT_EQ(InitSys(pB), 0u);
    ExpectNothingShared();
}

// The teardown works from the device's own record of what it mapped: board
// fields changed since the bring-up leave nothing behind.
TEST_F(SharedBlocks, FreeSysReleasesWhatWasMappedWhateverTheBoardSaysNow)
{
    OpenSized(284);
    pB->wMaxBCh = 32;
    pB->Strm284.wDwnStrmSize = 400;
    pB->Strm284.wUpStrmSize = 200;
    pB->ucIpEnable = 1;
    pB->wIpChNum = 4;
    pB->wIpPlayBufSize = 100;
    pB->wIpRecBufSize = 100;
    ASSERT_EQ(InitSys(pB), 1u);
    ASSERT_EQ(kernel::user_mappings().size(), 4u);
    pB->ucIpEnable = 0;
    pB->wBoardMode = 16;
    FreeSys(pB);
    ExpectNothingShared();
}

// A bring-up over blocks still mapped does not overwrite their records.
TEST_F(SharedBlocks, InitSysLeavesBlocksStillMappedAlone)
{
    OpenSized();
    ASSERT_EQ(InitSys(pB), 1u);
    SHARED_BLOCK_MAP before[SHARED_BLOCK_COUNT];
    std::memcpy(before, dev->SharedMap, sizeof before);
    EXPECT_EQ(InitSys(pB), 0u);
    EXPECT_EQ(std::memcmp(before, dev->SharedMap, sizeof before), 0);
    EXPECT_EQ(kernel::user_mappings().size(), 2u);
    FreeSys(pB);
    ExpectNothingShared();
}

// The stop closes a board from the Plug-and-Play thread, which works for
// another process than the owner's: the mappings go in the owner's process.
TEST_F(SharedBlocks, FreeSysFromAnotherProcessUnmapsInTheOwners)
{
    OpenSized();
    ASSERT_EQ(InitSys(pB), 1u);
    inClient.reset();
    ASSERT_NE(kernel::current_process().id, client.id);
    FreeSys(pB);
    ExpectNothingShared();
    EXPECT_EQ(kernel::current_process().id, kernel::system_process().id) << "the thread is back in its own process";
}

struct SweepCase
{
    USHORT code;
    UCHAR ipEnable;
};

class InitSysSweep : public SharedBlocks, public ::testing::WithParamInterface<SweepCase>
{
  protected:
    void Prepare()
    {
        OpenSized(GetParam().code);
        if (GetParam().code == 284)
        {
            pB->wMaxBCh = 32;
            pB->Strm284.wDwnStrmSize = 400;
            pB->Strm284.wUpStrmSize = 400;
        }
        if (GetParam().ipEnable)
        {
            pB->ucIpEnable = 1;
            pB->wIpChNum = 4;
            pB->wIpPlayBufSize = 100;
            pB->wIpRecBufSize = 100;
        }
    }
};

TEST_P(InitSysSweep, EveryFailedAllocationLeavesNothing)
{
    Prepare();
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 100u) << "InitSys never succeeded";
        const uint64_t failuresBefore = kernel::pool_counters().failures;
        kernel::pool_fail_nth(n);
        ULONG ok = InitSys(pB);
        kernel::pool_clear_failures();
        const bool injected = kernel::pool_counters().failures != failuresBefore;
        if (ok)
        {
            EXPECT_FALSE(injected) << "allocation " << n << " failed but InitSys reported success";
            FreeSys(pB);
            ExpectNothingShared();
            break;
        }
        EXPECT_TRUE(injected) << n;
        ExpectNothingShared();
    }
}

TEST_P(InitSysSweep, EveryFailedMappingLeavesNothing)
{
    Prepare();
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 10u) << "InitSys never succeeded";
        kernel::fail_nth_user_mapping(n);
        ULONG ok = InitSys(pB);
        kernel::fail_nth_user_mapping(0);
        if (ok)
        {
            FreeSys(pB);
            ExpectNothingShared();
            break;
        }
        ExpectNothingShared();
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, InitSysSweep,
                         ::testing::Values(SweepCase{16, 0}, SweepCase{290, 1}, SweepCase{284, 0},
                                           SweepCase{284, 1}));

} // namespace
