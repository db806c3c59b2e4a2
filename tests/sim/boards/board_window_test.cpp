// The board window as a container of chip models: where an access goes, and
// how an access that no chip decodes is answered and reported.
#include "sim/board_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{

using namespace sim::boards;

// Records what reaches it; reads answer 0xA0 + the offset inside the chip.
// Writes at offset 1 are not decoded.
class Probe : public WindowDevice
{
  public:
    struct Access
    {
        uint32_t offset;
        unsigned width;
        bool write;
    };
    bool decodes(uint32_t offset, unsigned, bool write) const override { return !(write && offset == 1); }
    uint32_t read(uint32_t offset, unsigned width) override
    {
        log.push_back({offset, width, false});
        return 0xA0 + offset;
    }
    void write(uint32_t offset, unsigned width, uint32_t) override { log.push_back({offset, width, true}); }
    std::vector<Access> log;
};

TEST(BoardWindow, MapsAChipOnlyInsideTheWindowAndBesideTheOthers)
{
    BoardWindow w(0x100);
    w.map("a", 0x10, 4, std::make_shared<Probe>());
    EXPECT_THROW(w.map("b", 0x12, 4, std::make_shared<Probe>()), std::invalid_argument) << "overlap";
    EXPECT_THROW(w.map("b", 0xFE, 4, std::make_shared<Probe>()), std::invalid_argument) << "past the end";
    EXPECT_THROW(w.map("b", 0x20, 0, std::make_shared<Probe>()), std::invalid_argument) << "empty";
    w.map("b", 0x0C, 4, std::make_shared<Probe>());
    ASSERT_EQ(w.mappings().size(), 2u);
    EXPECT_EQ(w.mapped_at(0x0F), "b");
    EXPECT_EQ(w.mapped_at(0x13), "a");
    EXPECT_EQ(w.mapped_at(0x14), "");
}

TEST(BoardWindow, AnAccessReachesTheChipThatHoldsAllItsBytesAtItsOwnOffset)
{
    BoardWindow w(0x100);
    auto chip = std::make_shared<Probe>();
    w.map("probe", 0x40, 4, chip);
    EXPECT_EQ(w.read(0x42, 2), 0xA2u);
    w.write(0x40, 4, 0x12345678);
    ASSERT_EQ(chip->log.size(), 2u);
    EXPECT_EQ(chip->log[0].offset, 2u);
    EXPECT_EQ(chip->log[0].width, 2u);
    EXPECT_TRUE(chip->log[1].write);
    EXPECT_EQ(w.unmodelled_count(), 0u);
}

TEST(BoardWindow, AnAccessNoChipDecodesReadsAllOnesIsDroppedAndIsReported)
{
    BoardWindow w(0x100);
    auto chip = std::make_shared<Probe>();
    w.map("probe", 0x40, 4, chip);
    EXPECT_EQ(w.read(0x00, 1), 0xFFu);
    EXPECT_EQ(w.read(0x3F, 2), 0xFFFFu) << "one byte before the chip";
    EXPECT_EQ(w.read(0x42, 4), 0xFFFFFFFFu) << "past the chip's end";
    w.write(0x41, 1, 0x5A); // a write the chip does not decode
    EXPECT_TRUE(chip->log.empty());
    EXPECT_EQ(w.unmodelled_count(), 4u);
    const auto taken = w.take_unmodelled();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(to_string(taken[1]), "R2 +0x3F = 0xFFFF");
    EXPECT_EQ(to_string(taken[3]), "W1 +0x41 = 0x5A");
    EXPECT_EQ(w.unmodelled_count(), 0u);
    EXPECT_TRUE(w.unmodelled().empty());
}

TEST(BoardWindow, CountsEveryUnmodelledAccessAndRecordsTheFirstSixtyFour)
{
    BoardWindow w(0x100);
    for (int i = 0; i < 100; ++i)
        w.write(uint32_t(i), 1, 0);
    EXPECT_EQ(w.unmodelled_count(), 100u);
    ASSERT_EQ(w.unmodelled().size(), 64u);
    EXPECT_EQ(w.unmodelled().back().offset, 63u);
}

TEST(BoardWindow, TestsSetAndInspectBytesThroughTheChipThatHoldsThem)
{
    BoardWindow w(0x100);
    auto latches = std::make_shared<ByteLatches>(2);
    w.map("latches", 0x34, 2, latches);
    w.set_byte(0x35, 7);
    EXPECT_EQ(latches->peek(1), 7);
    EXPECT_EQ(w.read(0x34, 2), 0x0700u);
    EXPECT_EQ(w.byte(0x35), 7);
    EXPECT_THROW(w.byte(0x36), std::out_of_range);
    w.map("probe", 0x40, 4, std::make_shared<Probe>());
    EXPECT_THROW(w.set_byte(0x40, 1), std::out_of_range) << "the probe keeps no bytes";
    EXPECT_EQ(w.unmodelled_count(), 0u) << "test access is no bus access";
}

// Decodes only reads or only writes: two of them share one offset.
class OneWay : public Probe
{
  public:
    explicit OneWay(bool writes) : writes_(writes) {}
    bool decodes(uint32_t, unsigned, bool write) const override { return write == writes_; }

  private:
    bool writes_;
};

TEST(BoardWindow, ALargeWindowFindsChipsAcrossPagesAndSharedOffsetsUntilUnmapped)
{
    BoardWindow w(0x100000);
    auto wide = std::make_shared<Probe>();
    auto reads = std::make_shared<OneWay>(false);
    auto writes = std::make_shared<OneWay>(true);
    w.map("wide", 0x1F0, 0x40, wide);
    w.map("reads", 0x300, 2, reads, BoardWindow::Sharing::Shared);
    w.map("writes", 0x300, 2, writes, BoardWindow::Sharing::Shared);
    EXPECT_EQ(w.read(0x1F0, 1), 0xA0u);
    EXPECT_EQ(w.read(0x22E, 2), 0xDEu) << "the chip's last two bytes, a page past its start";
    EXPECT_EQ(w.read(0x22F, 2), 0xFFFFu) << "one byte past the chip's end";
    EXPECT_EQ(w.read(0x301, 1), 0xA1u);
    w.write(0x300, 2, 0x1234);
    EXPECT_EQ(reads->log.size(), 1u);
    ASSERT_EQ(writes->log.size(), 1u);
    EXPECT_TRUE(writes->log[0].write);
    w.unmap(*wide);
    EXPECT_EQ(w.read(0x200, 1), 0xFFu);
    EXPECT_EQ(wide->log.size(), 2u);
    w.unmap(*reads);
    EXPECT_EQ(w.read(0x300, 1), 0xFFu) << "the chip left decodes no reads";
    w.write(0x301, 1, 0);
    EXPECT_EQ(writes->log.size(), 2u);
    const auto taken = w.take_unmodelled();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(to_string(taken[0]), "R2 +0x22F = 0xFFFF");
    EXPECT_EQ(to_string(taken[2]), "R1 +0x300 = 0xFF");
}

} // namespace
