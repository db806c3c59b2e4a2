// The DSP control and boot registers: 8-bit writes only, logged with their
// machine time; a write with the reset bits 0 halts the DSPs it reaches.
#include "sim/board_window.h"
#include "sim/dsp_reset.h"

#include <gtest/gtest.h>

namespace
{

using sim::dsp::Dsp;
using sim::dsp::DspKind;
using sim::dsp::DspResetControl;

struct Registers : ::testing::Test
{
    uint64_t now = 0;
    std::shared_ptr<Dsp> a = std::make_shared<Dsp>(DspKind::HostPort);
    std::shared_ptr<Dsp> b = std::make_shared<Dsp>(DspKind::HostPort);
    sim::boards::BoardWindow window{256};
    DspResetControl reset{{2, 0x20, 48}, {a, nullptr, b}, [this] { return now; }};

    Registers() { reset.map_into(window); }
};

TEST_F(Registers, AWriteWithTheResetBitsClearHaltsEveryDsp)
{
    a->set_running(true);
    b->set_running(true);
    window.write(2, 1, 0x20);
    EXPECT_TRUE(a->running());
    now = 250;
    window.write(2, 1, 0x1F); // bit 5 clear
    EXPECT_FALSE(a->running());
    EXPECT_FALSE(b->running());
    now = 500;
    window.write(48, 1, 12);
    EXPECT_EQ(reset.control(), 0x1F);
    EXPECT_EQ(reset.boot(), 12);
    EXPECT_EQ(reset.resets(), 1u);
    EXPECT_EQ(reset.writes(),
              (std::vector<DspResetControl::Write>{{0, 2, 0x20}, {250, 2, 0x1F}, {500, 48, 12}}));
}

TEST_F(Registers, DecodeByteWritesOnly)
{
    window.write(2, 2, 0);
    (void)window.read(2, 1);
    EXPECT_EQ(window.unmodelled_count(), 2u);
    EXPECT_EQ(reset.resets(), 0u);
    EXPECT_TRUE(reset.writes().empty());
}

} // namespace
