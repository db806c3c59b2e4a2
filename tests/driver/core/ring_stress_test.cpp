// Two threads on misaligned rings, the driver's operations on one side and the
// user-side operations of kvring.h on the other, checking every byte in order.
#include "core/DllCmd.h"
#include "core/Message.h"
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ringtest;

namespace {

// Header offsets within a cache line: the index fields are unaligned but each
// lies in one line, so its 32-bit accesses are indivisible.
constexpr size_t kMisaligned[] = {1, 3, 6};

TEST(RingIndexPlacement, FieldsThatStraddleALineAreTold)
{
    for (size_t off = 0; off < KVRING_CACHE_LINE; ++off)
    {
        const auto* f = reinterpret_cast<const FIFO*>(uintptr_t(0x10000) + off);
        const size_t a = (off + 44) % 64, b = (off + 48) % 64;
        EXPECT_EQ(a > 60 || b > 60, KvRing_IndexSplitsLine(f)) << "offset " << off;
    }
    for (size_t off : kMisaligned)
        EXPECT_FALSE(KvRing_IndexSplitsLine(reinterpret_cast<const FIFO*>(uintptr_t(0x10000) + off)));
}

class RingStress : public KernelTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(RingStress, ByteRingDeliversEveryByteInOrder)
{
    // The driver produces record data, the library consumes it.
    TestRing ring(4001, GetParam(), u"VQSysToDll0");
    constexpr uint32_t kTotal = 3u << 20;
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> badAt{0};
    kernel::Kernel& k = kernel_;

    std::thread producer([&] {
        kernel::Kernel::Scope s(k);
        uint8_t chunk[512];
        uint32_t sent = 0, step = 1;
        while (sent < kTotal && !failed)
        {
            const uint32_t n = std::min<uint32_t>(1 + (step * 7919u) % 509u, kTotal - sent);
            if (FIFO_QueryFreeBytes(ring.ctl()) < n)
            {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = uint8_t((sent + i) * 131u >> 3);
            if (!FIFO_Append(ring.ctl(), n, chunk))
                failed = true;
            sent += n;
            ++step;
        }
    });

    uint8_t buf[700];
    uint32_t got = 0, step = 1;
    while (got < kTotal && !failed)
    {
        uint32_t m = 0;
        KvRing_Read(ring.header(), ring.size(), buf, 1 + (step++ * 104729u) % 700u, &m);
        for (uint32_t i = 0; i < m; ++i)
            if (buf[i] != uint8_t((got + i) * 131u >> 3))
            {
                badAt = got + i;
                failed = true;
                break;
            }
        got += m;
        if (m == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_FALSE(failed) << "first wrong byte at " << badAt.load();
    EXPECT_EQ(kTotal, got);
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

VOID Echo(PBOARD, PFIFO_ITEM pItem)
{
    const uint16_t len = pItem->Head.wLen;
    const uint32_t seq = pItem->Head.wPara;
    if (seq != (g_echo.next & 0xFFFF))
        *g_echo.failed = true;
    for (uint16_t i = 0; i < len; ++i)
        if (pItem->Msg.ucData[i] != uint8_t(seq + i))
            *g_echo.failed = true;
    ++g_echo.next;
    // Wait for room: the library drains the replies.
    while (!ISR_PostMsg(g_echo.pReply, SYS_CH_EVENT, USHORT(seq), len, pItem->Msg.ucData) && !*g_echo.failed)
        std::this_thread::yield();
}

TEST_P(RingStress, MessageRingsDeliverEveryItemInOrder)
{
    TestRing commands(2039, GetParam(), u"pQ_DllToSys");
    TestRing replies(1999, GetParam() + 7, u"pQ_SysToDll");
    constexpr uint32_t kItems = 60000;
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    InitDllCmdTable();
    DLLCMD_TABLE[DLLCMD_STARTPLAY].pfnHandler = Echo;
    g_echo = {replies.ctl(), 0, &failed};
    kernel::Kernel& k = kernel_;

    std::thread driver([&] {
        kernel::Kernel::Scope s(k);
        DLLCMD_PUMP pump{nullptr, commands.ctl(), 0xFFFF, 1}; // every sequence number is a channel
        while (!done && !failed)
            if (DllCmd_Pump(&pump) == 0)
                std::this_thread::yield();
    });

    uint32_t sent = 0, got = 0;
    while (got < kItems && !failed)
    {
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
    InitDllCmdTable();
    EXPECT_FALSE(failed) << "after " << got << " replies";
    EXPECT_EQ(kItems, got);
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

INSTANTIATE_TEST_SUITE_P(Misaligned, RingStress, ::testing::ValuesIn(kMisaligned));

} // namespace
