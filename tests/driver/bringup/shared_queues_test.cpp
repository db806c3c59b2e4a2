// The shared blocks: sizes and layout, the message queue headers, the user
// mappings, the HwInitBoard reply, and failures that leave nothing behind.
#include "bringup_fixture.h"

#include "kernel/mdl.h"
#include "kernel/pool.h"
#include "kernel/process.h"

namespace
{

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

// A ring of data size n takes n + 53 bytes (header and spare byte), and every
// queue and ring is rounded up to a multiple of 4 so that the next header is
// aligned: 8000 -> 8056, 4000 -> 4056, 100 -> 156, 500 -> 556, 300 -> 356,
// 800 -> 856, 400 -> 456, 200 -> 256, 1 -> 56, 2 -> 56; a queue of 183 bytes
// takes 184.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, BlockSizes,
    ::testing::Values(SizeCase{Params(64, 30, 4, 0, 8000, 4000), 7680, 15360, 363360, 241680, 0, 0},
                      SizeCase{Params(64, 30, 4, 3, 8000, 4000), 230400, 460800, 363360, 241680, 0, 0},
                      SizeCase{WithIp(Params(64, 30, 4, 0, 100, 100), 8, 500, 300), 7680, 15360, 9360, 4680,
                               (556 + 356) * 8, 0},
                      SizeCase{WithStream(Params(64, 32, 4, 0, 800, 800), 400, 200), 8192, 16384, 54784,
                               27392, 0, (456 + 256) * 32},
                      SizeCase{Params(61, 3, 1, 0, 1, 2), 184, 368, (56 + 56) * 3, 56 * 3, 0, 0}));

// The blocks of one board take at most 64 MiB of whole pages together.
struct BoundCase
{
    const char* name;
    SYS_SIZE_PARAMS in;
    ULONG64 total;
    const char* why; // null: within the bound
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoardBound : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(BoardBound, HoldsForAllBlocksTogether)
{
    const BoundCase& c = GetParam();
    SYS_BLOCK_SIZES s;
    PCWSTR why = nullptr;
    EXPECT_EQ(SysBlockSizes(&c.in, &s, &why), c.why == nullptr ? 1u : 0u);
    EXPECT_EQ(s.Total, c.total);
    EXPECT_EQ(why == nullptr ? std::string("") : kernel::utf8_from_utf16(why), c.why == nullptr ? "" : c.why);
}

// 1023 channels of 32768-byte play and record slots: 64 MiB less 16 pages of
// voice block; 2 x 32 x 1023 bytes of queues fill the 16 pages, 2 x 33 x 1023
// take a 17th.
INSTANTIATE_TEST_SUITE_P(
    Totals, BoardBound,
    ::testing::Values(BoundCase{"ExactlyTheBound", Params(32, 1023, 1, 0, 32715, 32715), 0x4000000, nullptr},
                      BoundCase{"OnePageMore", Params(33, 1023, 1, 0, 32715, 32715), 0x4000000 + 4096,
                                "fatalerror@BReadConfig()sharedmemoryoutofrange!\n"},
                      BoundCase{"IpAndStreamPagesCount",
                                WithStream(WithIp(Params(64, 30, 4, 0, 8000, 4000), 8, 500, 300), 400, 200),
                                16384 + 364544 + 8192 + 24576, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(pB->pRecFifoBase, voice + 241680);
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
    EXPECT_EQ(U64At(buf, 28), voiceUser + 241680);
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
    EXPECT_EQ(pB->pIpSysToDllBase, ip + 556 * 8);
    UCHAR buf[59];
    std::memset(buf, 0xEE, sizeof(buf));
    BuildHwInitReply(pB, reinterpret_cast<HWINIT_OUT*>(buf), TRUE);
    const ULONG64 ipUser = reinterpret_cast<ULONG64>(dev->SharedMap[SHARED_BLOCK_IP].pUserVa);
    EXPECT_NE(ipUser, reinterpret_cast<ULONG64>(ip));
    EXPECT_EQ(U64At(buf, 36), ipUser);
    EXPECT_EQ(U64At(buf, 44), ipUser + 556 * 8);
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
    EXPECT_EQ(pB->Strm284.pUpStrmBase, strm + 456 * 32);
    EXPECT_EQ(kernel::user_mappings().size(), 3u);
    FreeSys(pB);
    ExpectNothingShared();
}

// The rings as the library finds them, from the reply's addresses and the
// configured sizes: no index field straddles a 64-byte cache line (where one
// 32-bit access is not indivisible), and each ring lies in its half without
// touching the next.
struct LayoutCase
{
    const char* name;
    USHORT code;
    USHORT unit, channels;
    UCHAR depth;
    USHORT play, rec;
    USHORT ipChannels, ipPlay, ipRec;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class RingLayout : public SharedBlocks, public ::testing::WithParamInterface<LayoutCase>
{
  protected:
    static bool Straddles(ULONG64 address) { return address % 64 > 64 - 4; }

    // count rings of data size n from base, the half ending at end.
    static void ExpectRings(const char* what, ULONG64 base, ULONG64 end, ULONG count, ULONG n)
    {
        const ULONG64 slot = FIFO_SLOT_SIZE(ULONG64(n));
        for (ULONG k = 0; k < count; ++k)
        {
            const ULONG64 header = base + k * slot;
            EXPECT_FALSE(Straddles(header + 44)) << what << " ring " << k << ": write index";
            EXPECT_FALSE(Straddles(header + 48)) << what << " ring " << k << ": read index";
            const ULONG64 next = k + 1 < count ? base + (k + 1) * slot : end;
            EXPECT_LE(header + 52 + n + 1, next) << what << " ring " << k;
        }
    }
};

TEST_P(RingLayout, NoIndexFieldStraddlesACacheLine)
{
    const LayoutCase& c = GetParam();
    OpenSized(c.code);
    pB->wQueueUnit = c.unit;
    pB->wMaxBCh = c.channels;
    pB->ucQueueDepth = c.depth;
    pB->wPlayBufSize = c.play;
    pB->wRecBufSize = c.rec;
    pB->ucIpEnable = c.ipChannels != 0;
    pB->wIpChNum = c.ipChannels;
    pB->wIpPlayBufSize = c.ipPlay;
    pB->wIpRecBufSize = c.ipRec;
    ASSERT_EQ(InitSys(pB), 1u);
    HWINIT_OUT reply;
    std::memset(&reply, 0, sizeof reply);
    BuildHwInitReply(pB, &reply, c.code == 290);

    const ULONG64 q = U64At(&reply, 12) - U64At(&reply, 4);
    EXPECT_GE(q, ULONG64(c.unit) * c.channels * c.depth) << "each queue takes at least its configured bytes";
    EXPECT_FALSE(Straddles(U64At(&reply, 4) + 44) || Straddles(U64At(&reply, 4) + 48)) << "pQ_SysToDll";
    EXPECT_FALSE(Straddles(U64At(&reply, 12) + 44) || Straddles(U64At(&reply, 12) + 48)) << "pQ_DllToSys";
    const ULONG64 voice = U64At(&reply, 20), rec = U64At(&reply, 28);
    const ULONG64 voiceEnd =
        voice + (FIFO_SLOT_SIZE(ULONG64(c.play)) + FIFO_SLOT_SIZE(ULONG64(c.rec))) * c.channels;
    ExpectRings("play", voice, rec, c.channels, c.play);
    ExpectRings("record", rec, voiceEnd, c.channels, c.rec);
    if (c.ipChannels)
    {
        const ULONG64 ip = U64At(&reply, 36), ipRec = U64At(&reply, 44);
        const ULONG64 ipEnd =
            ip + (FIFO_SLOT_SIZE(ULONG64(c.ipPlay)) + FIFO_SLOT_SIZE(ULONG64(c.ipRec))) * c.ipChannels;
        ExpectRings("IP play", ip, ipRec, c.ipChannels, c.ipPlay);
        ExpectRings("IP record", ipRec, ipEnd, c.ipChannels, c.ipRec);
    }
    // The driver's view is the same pages at the same offsets in the page.
    EXPECT_EQ(reinterpret_cast<ULONG64>(pB->pPlayFifoBase) % 4096, voice % 4096);
    EXPECT_EQ(reinterpret_cast<ULONG64>(pB->pRecFifoBase) % 4096, rec % 4096);
    FreeSys(pB);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RingLayout,
    ::testing::Values(LayoutCase{"PlayAndRecordOf8000And4000", 16, 64, 30, 4, 8000, 4000, 0, 0, 0},
                      LayoutCase{"OddSizesEverywhere", 16, 61, 3, 1, 8001, 4003, 0, 0, 0},
                      LayoutCase{"OddIpRings", 290, 64, 30, 4, 1999, 3001, 8, 501, 299}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(kernel::current_process().id, kernel::system_process().id)
        << "the thread is back in its own process";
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
