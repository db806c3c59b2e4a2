// The conventions that every implementation of the board API library keeps,
// as a parameterised suite. A test program links one implementation, adds
// conformance.cpp to its sources and instantiates the suite with a factory:
//
//   INSTANTIATE_TEST_SUITE_P(Mine, kvkern::conformance::KvkernConformance,
//                            ::testing::Values(&make_mine));
#pragma once

#include "kvkern.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvkern::conformance
{

// The library linked into the test program, brought into a known state.
class Implementation
{
  public:
    virtual ~Implementation() = default;
    // A fresh library whose boards are not enabled yet. With boards, enabling
    // succeeds and gives at least one channel and one span; without, the
    // system has no board and enabling fails.
    virtual void start(bool with_boards) = 0;
    virtual void stop() = 0;
    // Lets ms milliseconds of the library's time pass, so that its timers run.
    virtual void run_for(int ms) = 0;
};

using Factory = std::unique_ptr<Implementation> (*)();

class KvkernConformance : public ::testing::TestWithParam<Factory>
{
  protected:
    void SetUp() override
    {
        impl_ = GetParam()();
        impl_->start(true);
    }
    void TearDown() override { impl_->stop(); }
    // A fresh library again, for a check that must not see an earlier call's effects.
    void restart(bool with_boards = true)
    {
        impl_->stop();
        impl_->start(with_boards);
    }

    std::unique_ptr<Implementation> impl_;
};

} // namespace kvkern::conformance
