// Two threads on rings placed as the shared blocks place them, the driver's
// operations on one side and the user-side operations of kvring.h on the
// other, checking every byte in order.
#include "services/DllCmdTable.h"
#include "core/Message.h"
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ringtest;

namespace
{

// Header offsets within a cache line, each a multiple of FIFO_ALIGN as the
// shared blocks place them: the index fields at the start of a line, both at
// its end, and one on each side of a line boundary.
constexpr size_t kAligned[] = {20, 12, 16};

class RingStress : public KernelTest, public ::testing::WithParamInterface<size_t>
{
};

// A byte stream of kStreamBytes through one ring: `append(n, bytes)` offers
// the next n bytes and answers 1 (taken), 0 (no room yet) or -1 (refused);
// `read(buf)` moves at most kReadBuffer bytes out and answers how many. The
// producer runs on a thread of its own, the consumer here, which checks every
// byte in order.
constexpr uint32_t kStreamBytes = 3u << 20;
constexpr uint32_t kReadBuffer = 4000;

uint8_t StreamByte(uint32_t at)
{
    return uint8_t(at * 131u >> 3);
}

template <class Append, class Read> void ExpectStreamInOrder(kernel::Kernel& k, Append append, Read read)
{
    std::atomic<bool> stop{false}, refused{false};
    std::thread producer(
        [&]
        {
            kernel::Kernel::Scope s(k);
            uint8_t chunk[512];
            uint32_t sent = 0, step = 1;
            while (sent < kStreamBytes && !stop)
            {
                const uint32_t n = std::min<uint32_t>(1 + (step * 7919u) % 509u, kStreamBytes - sent);
                for (uint32_t i = 0; i < n; ++i)
                    chunk[i] = StreamByte(sent + i);
                const int taken = append(n, chunk);
                if (taken < 0)
                    refused = true;
                if (taken <= 0)
                {
                    std::this_thread::yield();
                    continue;
                }
                sent += n;
                ++step;
            }
        });

    std::vector<uint8_t> buf(kReadBuffer);
    uint32_t got = 0, badAt = 0;
    const Deadline deadline;
    bool stuck = false, wrong = false;
    while (got < kStreamBytes && !refused && !wrong)
    {
        if ((stuck = deadline.passed()))
            break;
        const uint32_t m = read(buf.data());
        for (uint32_t i = 0; i < m && !wrong; ++i)
            if (buf[i] != StreamByte(got + i))
            {
                badAt = got + i;
                wrong = true;
            }
        got += m;
        if (m == 0)
            std::this_thread::yield();
    }
    stop = true; // ends the producer wherever it is
    producer.join();
    ASSERT_FALSE(stuck) << "no end before the deadline, " << got << " bytes read";
    EXPECT_FALSE(refused) << "an append was refused after " << got << " bytes read";
    EXPECT_FALSE(wrong) << "first wrong byte at " << badAt;
    EXPECT_EQ(kStreamBytes, got);
}

TEST_P(RingStress, ByteRingDeliversEveryByteInOrder)
{
    // The driver produces record data, the library consumes it in reads of
    // varying size.
    TestRing ring(4001, GetParam(), u"VQSysToDll0");
    uint32_t step = 1;
    ExpectStreamInOrder(
        kernel_,
        [&](uint32_t n, const uint8_t* bytes)
        {
            if (FIFO_QueryFreeBytes(ring.ctl()) < n)
                return 0;
            return FIFO_Append(ring.ctl(), n, bytes) ? 1 : -1;
        },
        [&](uint8_t* buf)
        {
            uint32_t m = 0;
            KvRing_Read(ring.header(), ring.size(), buf, 1 + (step++ * 104729u) % 700u, &m);
            return m;
        });
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

TEST_P(RingStress, PlayRingDeliversEveryByteInOrder)
{
    // The library produces play data through its copy of the read index, the
    // driver takes what is there in batches of up to the whole ring.
    TestRing ring(kReadBuffer + 1, GetParam(), u"VQDllToSys0");
    KVRING_PRODUCER copy;
    KvRing_InitProducer(&copy);
    ExpectStreamInOrder(
        kernel_,
        [&](uint32_t n, const uint8_t* bytes)
        {
            const int st = KvRing_ProducerAppend(ring.header(), ring.size(), &copy, n, bytes);
            return st == KVRING_OK ? 1 : st == KVRING_FULL ? 0 : -1;
        },
        [&](uint8_t* buf) { return FIFO_Read(ring.ctl(), buf, kReadBuffer); });
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

// Commands from the library go through the pump; the handler answers each
// with a message whose payload repeats the command's, which the library
// checks.
struct EchoState
{
    PFIFO_CTRL pReply;
    uint32_t next;
    std::atomic<bool>* failed;
};
EchoState g_echo;

VOID Echo(PBOARD, const DLLCMD_ITEM* pCmd)
{
    const uint16_t len = pCmd->Head.wLen;
    const uint32_t seq = pCmd->Head.wPara;
    if (seq != (g_echo.next & 0xFFFF))
        *g_echo.failed = true;
    for (uint16_t i = 0; i < len; ++i)
        if (pCmd->pMsg[i] != uint8_t(seq + i))
            *g_echo.failed = true;
    ++g_echo.next;
    // Wait for room: the library drains the replies.
    while (!ISR_PostMsg(g_echo.pReply, SYS_CH_EVENT, USHORT(seq), len, pCmd->pMsg) && !*g_echo.failed)
        std::this_thread::yield();
}

TEST_P(RingStress, MessageRingsDeliverEveryItemInOrder)
{
    TestRing commands(2039, GetParam(), u"pQ_DllToSys");
    TestRing replies(1999, GetParam() + 8, u"pQ_SysToDll");
    constexpr uint32_t kItems = 60000;
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::vector<DLLCMD_SLOT> table(DLLCMD_TABLE, DLLCMD_TABLE + DLLCMD_TABLE_SIZE);
    table[DLLCMD_STARTPLAY].pfnHandler = Echo;
    g_echo = {replies.ctl(), 0, &failed};
    kernel::Kernel& k = kernel_;

    std::thread driver(
        [&]
        {
            kernel::Kernel::Scope s(k);
            // Every sequence number is a channel.
            DLLCMD_PUMP pump{nullptr, commands.ctl(), 0xFFFF, 1, table.data()};
            while (!done && !failed)
                if (DllCmd_Pump(&pump) == 0)
                    std::this_thread::yield();
        });

    uint32_t sent = 0, got = 0;
    const Deadline deadline;
    bool stuck = false;
    while (got < kItems && !failed)
    {
        if ((stuck = deadline.passed()))
        {
            failed = true;
            break;
        }
        bool progress = false;
        if (sent < kItems)
        {
            const uint16_t len = uint16_t((sent * 37u) % 90u);
            const uint32_t n = FIFO_ITEM_HEAD_SIZE + len;
            KVRING_RESERVATION res;
            uint8_t* p = nullptr;
            if (KvRing_Reserve(commands.header(), commands.size(), n, &res, &p) == KVRING_OK)
            {
                const auto it = Item(DLLCMD_STARTPLAY, uint16_t(sent), {});
                std::memcpy(p, it.data(), FIFO_ITEM_HEAD_SIZE);
                std::memcpy(p + 3, &len, 2);
                for (uint16_t i = 0; i < len; ++i)
                    p[FIFO_ITEM_HEAD_SIZE + i] = uint8_t(uint16_t(sent) + i);
                KvRing_Commit(commands.header(), &res);
                ++sent;
                progress = true;
            }
        }
        uint32_t len = 0;
        int st = 0;
        if (FIFO_ITEM* m = KvRing_PeekMsg(replies.header(), replies.size(), &len, &st))
        {
            const uint16_t seq = uint16_t(got);
            if (m->Head.ucCmd != SYS_CH_EVENT || m->Head.wPara != seq || m->Head.wLen != (got * 37u) % 90u)
                failed = true;
            for (uint16_t i = 0; i < m->Head.wLen; ++i)
                if (m->Msg.ucData[i] != uint8_t(seq + i))
                    failed = true;
            KvRing_RemoveMsg(replies.header(), replies.size(), m, len);
            ++got;
            progress = true;
        }
        else if (st != KVRING_EMPTY)
            failed = true;
        if (!progress)
            std::this_thread::yield();
    }
    done = true;
    driver.join();
    ASSERT_FALSE(stuck) << "no end before the deadline, " << got << " replies taken";
    EXPECT_FALSE(failed) << "after " << got << " replies";
    EXPECT_EQ(kItems, got);
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

// User mode keeps rewriting the head of each command it has queued, between
// a valid form and targets or lengths out of range, while the pump takes it:
// a handler is only ever given a head that the pump accepted.
struct RewriteState
{
    std::atomic<uint32_t> calls{0};
    std::atomic<bool> bad{false};
    std::atomic<uint32_t> badPara{0}, badLen{0};
};
RewriteState g_rewrite;

VOID CheckAccepted(PBOARD, const DLLCMD_ITEM* pCmd)
{
    // Channel 5 of 30 with the 4 parameter bytes the slot needs: the only
    // form the ring's room of 9 bytes and the checks let through.
    const uint32_t para = pCmd->Head.wPara, len = pCmd->Head.wLen;
    if (para != 5 || len != 4)
    {
        g_rewrite.badPara = para;
        g_rewrite.badLen = len;
        g_rewrite.bad = true;
    }
    ++g_rewrite.calls;
}

TEST_P(RingStress, HeadRewrittenDuringThePumpNeverReachesAHandler)
{
    TestRing commands(256, GetParam(), u"pQ_DllToSys");
    constexpr uint32_t kItems = 20000;
    std::vector<DLLCMD_SLOT> table(DLLCMD_TABLE, DLLCMD_TABLE + DLLCMD_TABLE_SIZE);
    ASSERT_EQ(DLLCMD_TARGET_CHANNEL, table[E_DLLCMD_SetSendToneTime].ucTarget);
    ASSERT_EQ(4, table[E_DLLCMD_SetSendToneTime].wMinLen);
    table[E_DLLCMD_SetSendToneTime].pfnHandler = CheckAccepted;
    g_rewrite.calls = 0;
    g_rewrite.bad = false;
    std::atomic<bool> done{false};
    kernel::Kernel& k = kernel_;

    std::thread driver(
        [&]
        {
            kernel::Kernel::Scope s(k);
            DLLCMD_PUMP pump{nullptr, commands.ctl(), 30, 1, table.data()};
            while (!done)
                if (DllCmd_Pump(&pump) == 0)
                    std::this_thread::yield();
        });

    const Deadline deadline;
    bool stuck = false;
    const auto item = Item(E_DLLCMD_SetSendToneTime, 5, Bytes(4));
    for (uint32_t sent = 0; sent < kItems && !stuck; ++sent)
    {
        uint8_t* p = nullptr;
        KVRING_RESERVATION res;
        while (KvRing_Reserve(commands.header(), commands.size(), uint32_t(item.size()), &res, &p) !=
               KVRING_OK)
            if ((stuck = deadline.passed()))
                break;
        if (stuck)
            break;
        std::memcpy(p, item.data(), item.size());
        const uint32_t r = commands.r();
        KvRing_Commit(commands.header(), &res);
        // Flip the target (5 or channel 30) and the length (4 or 0xFFF0)
        // until the pump has taken the item.
        for (uint32_t flip = 0; commands.r() == r; ++flip)
        {
            __atomic_store_n(p + 1, uint8_t(flip & 1 ? 30 : 5), __ATOMIC_RELAXED);
            __atomic_store_n(p + 3, uint8_t(flip & 2 ? 0xF0 : 4), __ATOMIC_RELAXED);
            __atomic_store_n(p + 4, uint8_t(flip & 2 ? 0xFF : 0), __ATOMIC_RELAXED);
            if ((stuck = deadline.passed()))
                break;
        }
    }
    done = true;
    driver.join();
    ASSERT_FALSE(stuck) << "no end before the deadline";
    EXPECT_FALSE(g_rewrite.bad) << "a handler was given target " << g_rewrite.badPara << ", length "
                                << g_rewrite.badLen;
    EXPECT_GT(g_rewrite.calls.load(), 0u) << "no command was taken in its valid form";
}

INSTANTIATE_TEST_SUITE_P(Aligned, RingStress, ::testing::ValuesIn(kAligned));

} // namespace
