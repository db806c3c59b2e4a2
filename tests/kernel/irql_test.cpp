#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST(Irql, RaiseAndLowerArePerThread)
{
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    EXPECT_EQ(old, PASSIVE_LEVEL);
    KIRQL other = HIGH_LEVEL;
    std::thread([&] { other = KeGetCurrentIrql(); }).join();
    EXPECT_EQ(other, PASSIVE_LEVEL);
    EXPECT_EQ(KeRaiseIrqlToDpcLevel(), DISPATCH_LEVEL);
    KeLowerIrql(PASSIVE_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

struct IrqlDeathTest : ::testing::Test
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(IrqlDeathTest, RaisingBelowOrLoweringAboveIsABrokenRule)
{
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KeRaiseIrql(APC_LEVEL, &old);
        },
        "kernel rule broken: KeRaiseIrql to 1, below the current IRQL 2");
    EXPECT_DEATH(KeLowerIrql(DISPATCH_LEVEL),
                 "kernel rule broken: KeLowerIrql to 2, above the current IRQL 0");
}

TEST_F(IrqlDeathTest, PageableCodeAboveApcLevel)
{
    PAGED_CODE(); // fine at PASSIVE_LEVEL
    EXPECT_DEATH(
        {
            KeRaiseIrqlToDpcLevel();
            PAGED_CODE();
        },
        "pageable code run at IRQL 2, above APC_LEVEL");
}

TEST_F(IrqlDeathTest, FailedAssertionNamesItsExpression)
{
    int n = 3;
    ASSERT(n == 3);
    EXPECT_DEATH(ASSERT(n == 4), "kernel rule broken: assertion failed: n == 4");
}

} // namespace
