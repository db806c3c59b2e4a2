// The board library's check of the shared blocks that the reply of
// HwInitBoard points at: the addresses, the mapping and the ring headers.
#include "kvkern/board_queues.h"

#include "kvboardcfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <sys/mman.h>

namespace
{

// Two channels, queue depth 4 and unit 64: queues of 512 bytes with their
// headers; play rings of 100 bytes (slot 156), record rings of 50 (slot 104).
constexpr uint64_t kQueue = 512;
constexpr uint64_t kPlaySlot = 156;
constexpr uint64_t kRecSlot = 104;

void Header(uint8_t* at, uint32_t size)
{
    FIFO f = {};
    f.dwSize = size;
    std::memcpy(at, &f, sizeof f);
}

void Put32(uint8_t* at, uint32_t v)
{
    std::memcpy(at, &v, sizeof v);
}

// The two blocks laid out as the driver lays them, in pages of this process.
class BoardQueuesTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        area = static_cast<uint8_t*>(
            ::mmap(nullptr, 3 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(area, MAP_FAILED);
        msg = area;
        voice = area + 2 * kPage;
        Header(msg, kQueue - 52);
        Header(msg + kQueue, kQueue - 52);
        for (int c = 0; c < 2; ++c)
        {
            Header(voice + kPlaySlot * c, 101);
            Header(voice + 2 * kPlaySlot + kRecSlot * c, 51);
        }
        reply.pQ_SysToDll = uint64_t(reinterpret_cast<uintptr_t>(msg));
        reply.pQ_DllToSys = reply.pQ_SysToDll + kQueue;
        reply.pVoiceBase = uint64_t(reinterpret_cast<uintptr_t>(voice));
        reply.pRecBase = reply.pVoiceBase + 2 * kPlaySlot;
    }
    void TearDown() override { ::munmap(area, 3 * kPage); }

    static constexpr size_t kPage = 4096;
    uint8_t* area = nullptr;
    uint8_t* msg = nullptr;
    uint8_t* voice = nullptr;
    HWINIT_OUT reply = {};
    const kvkern::QueueLayout layout = kvkern::LayoutOf(4, 64, 2, 0, 100, 50);
};

TEST_F(BoardQueuesTest, LaysOutTheBlocksAsTheDriverDoes)
{
    EXPECT_EQ(layout.queue, kQueue);
    EXPECT_EQ(layout.playSlot, kPlaySlot);
    EXPECT_EQ(layout.recSlot, kRecSlot);
    // Work mode 3 gives every channel thirty times the room.
    EXPECT_EQ(kvkern::LayoutOf(4, 64, 2, 3, 100, 50).queue, 15360u);
    // An odd queue size is rounded up to whole index words.
    EXPECT_EQ(kvkern::LayoutOf(1, 63, 1, 0, 100, 50).queue, 64u);
}

TEST_F(BoardQueuesTest, MapsAGoodReply)
{
    kvkern::BoardQueues q;
    std::string why;
    ASSERT_TRUE(kvkern::MapQueues(reply, layout, &q, &why)) << why;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q.sysToDll), msg);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q.dllToSys), msg + 512);
    EXPECT_EQ(q.queueCapacity, 460u);
    ASSERT_EQ(q.play.size(), 2u);
    ASSERT_EQ(q.rec.size(), 2u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q.play[1]), voice + 156);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(q.rec[1]), voice + 312 + 104);
    EXPECT_EQ(q.playCapacity, 101u);
    EXPECT_EQ(q.recCapacity, 51u);
}

// Each spoiled reply or block is refused with its text and leaves the view
// empty.
TEST_F(BoardQueuesTest, RefusesABadReply)
{
    struct Case
    {
        const char* what;
        std::function<void(BoardQueuesTest*)> spoil;
        const char* text; // a prefix of the text
    };
    const Case cases[] = {
        {"no message block", [](BoardQueuesTest* t) { t->reply.pQ_SysToDll = 0; },
         "the message block is not at a page (0x0)"},
        {"message block inside a page", [](BoardQueuesTest* t) { t->reply.pQ_SysToDll += 8; },
         "the message block is not at a page"},
        {"command queue elsewhere", [](BoardQueuesTest* t) { t->reply.pQ_DllToSys += 4; },
         "the command queue is at "},
        {"no voice block", [](BoardQueuesTest* t) { t->reply.pVoiceBase = 0; },
         "the voice block is not at a page (0x0)"},
        {"record rings elsewhere", [](BoardQueuesTest* t) { t->reply.pRecBase -= 104; },
         "the record rings are at "},
        {"blocks overlap",
         [](BoardQueuesTest* t)
         {
             t->reply.pVoiceBase = t->reply.pQ_SysToDll;
             t->reply.pRecBase = t->reply.pVoiceBase + 2 * kPlaySlot;
         },
         "the message and voice blocks overlap"},
        {"voice block unmapped", [](BoardQueuesTest* t) { ::munmap(t->voice, kPage); },
         "the voice block at "},
        {"message block unmapped", [](BoardQueuesTest* t) { ::munmap(t->msg, kPage); },
         "the message block at "},
        {"queue of another size", [](BoardQueuesTest* t) { Header(t->msg + kQueue, 461); },
         "a message queue's header does not give 460 bytes with indexes below it"},
        {"queue index past the end", [](BoardQueuesTest* t) { Put32(t->msg + 44, 460); }, // the write index
         "a message queue's header does not give 460 bytes with indexes below it"},
        {"play ring of another size", [](BoardQueuesTest* t) { Header(t->voice + kPlaySlot, 100); },
         "the rings of channel 1 do not give 101 and 51 bytes with indexes below them"},
        {"record ring index past the end",
         [](BoardQueuesTest* t) { Put32(t->voice + 2 * kPlaySlot + 48, 51); }, // the read index
         "the rings of channel 0 do not give 101 and 51 bytes with indexes below them"},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        c.spoil(this);
        kvkern::BoardQueues q;
        std::string why;
        EXPECT_FALSE(kvkern::MapQueues(reply, layout, &q, &why)) << c.what;
        EXPECT_EQ(why.substr(0, std::strlen(c.text)), c.text) << c.what;
        EXPECT_EQ(q.sysToDll, nullptr) << c.what;
        EXPECT_TRUE(q.play.empty()) << c.what;
    }
}

TEST(BoardQueuesMapping, TellsMappedFromUnmappedPages)
{
    void* p = ::mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(p));
    EXPECT_TRUE(kvkern::IsMapped(a, 8192));
    EXPECT_TRUE(kvkern::IsMapped(a + 100, 5000));
    ::munmap(static_cast<uint8_t*>(p) + 4096, 4096);
    EXPECT_TRUE(kvkern::IsMapped(a, 4096));
    EXPECT_FALSE(kvkern::IsMapped(a + 4000, 200));
    EXPECT_FALSE(kvkern::IsMapped(a, 0));
    EXPECT_FALSE(kvkern::IsMapped(~uint64_t(0) - 10, 100));
    // Reserved without access rights, as a board's registers are.
    ::mprotect(p, 4096, PROT_NONE);
    EXPECT_FALSE(kvkern::IsMapped(a, 16));
    ::mprotect(p, 4096, PROT_READ);
    EXPECT_FALSE(kvkern::IsMapped(a, 16));
    ::munmap(p, 4096);
}

} // namespace
