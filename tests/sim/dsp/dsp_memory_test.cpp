// The DSP memories in the bridge's local space: which local addresses reach
// which DSP, and the ranges that are not decoded.
#include "sim/dsp_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using sim::dsp::DspLocalMemory;

TEST(DspLocalMemory, DspNSitsAtTheLocalAddressesOfPageNPlusOne)
{
    DspLocalMemory mem;
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(mem.local_write(0x40010, data, 4));
    EXPECT_EQ(mem.bytes(3, 0x10, 4), std::vector<uint8_t>({1, 2, 3, 4}));
    mem.set_byte(0, 0xFFFF, 0x5A);
    uint8_t b = 0;
    ASSERT_TRUE(mem.local_read(0x1FFFF, &b, 1));
    EXPECT_EQ(b, 0x5A);
    ASSERT_TRUE(mem.local_read(0x100000, &b, 1)) << "DSP 15, the last of 16";
    EXPECT_EQ(b, 0);
}

TEST(DspLocalMemory, RangesOutsideOneDspAreNotDecodedAndMoveNothing)
{
    DspLocalMemory mem;
    uint8_t buf[2] = {7, 7};
    EXPECT_FALSE(mem.local_read(0xFFFF, buf, 1)) << "below the first DSP";
    EXPECT_FALSE(mem.local_write(0x1FFFF, buf, 2)) << "across a DSP boundary";
    EXPECT_FALSE(mem.local_write(0x110000, buf, 1)) << "past the last DSP";
    EXPECT_EQ(mem.byte(0, 0xFFFF), 0);
    EXPECT_EQ(mem.byte(1, 0), 0);
    EXPECT_THROW(mem.byte(16, 0), std::out_of_range);
    EXPECT_THROW(mem.set_bytes(0, 0xFFFF, {1, 2}), std::out_of_range);
}

} // namespace

namespace
{

TEST(DspLocalMemory, APartWordWriteKeepsTheOtherByteAndIsLoggedAsTheWord)
{
    auto dsp = std::make_shared<sim::dsp::Dsp>(sim::dsp::DspKind::Dsp5502);
    DspLocalMemory mem({nullptr, dsp});
    dsp->set_word(0x0100, 0xAABB);
    const uint8_t b = 0x11;
    ASSERT_TRUE(mem.local_write(0x20101, &b, 1)) << "DSP 1, the high byte of word 0x0100";
    EXPECT_EQ(dsp->word(0x0100), 0x11BB);
    EXPECT_EQ(dsp->writes(), (std::vector<sim::dsp::Dsp::Write>{{0x0100, 0x11BB}}));
    EXPECT_FALSE(mem.local_write(0x10000, &b, 1)) << "no DSP 0 fitted";
    dsp->set_present(false);
    EXPECT_FALSE(mem.local_write(0x20100, &b, 1)) << "an absent DSP is not decoded";
}

} // namespace
