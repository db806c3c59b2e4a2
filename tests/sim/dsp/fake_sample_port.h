// A TDM position for the behaviour models' tests: it keeps what the DSP
// sends and hands the DSP what the test queued (with loopback, what the DSP
// sent).
#pragma once

#include "sim/firmware_model.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace dsp_test
{

struct FakePort : sim::dsp::SamplePort
{
    void send(std::span<const uint8_t> s) override
    {
        sent.insert(sent.end(), s.begin(), s.end());
        if (loopback)
            in.insert(in.end(), s.begin(), s.end());
    }
    size_t take(std::span<uint8_t> out) override
    {
        size_t n = 0;
        for (; n < out.size() && !in.empty(); ++n)
        {
            out[n] = in.front();
            in.pop_front();
        }
        return n;
    }
    std::vector<uint8_t> sent;
    std::deque<uint8_t> in;
    bool loopback = false;
};

} // namespace dsp_test
