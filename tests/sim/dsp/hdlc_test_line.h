// The line side of the signalling model tests: a sample port that keeps
// what the model sends and hands it what the test puts in, and the frames an
// HDLC receiver finds in octets.
#pragma once

#include "sim/firmware_model.h"

#include <spandsp.h>

#include <deque>
#include <span>
#include <vector>

namespace hdlc_test
{

using Bytes = std::vector<uint8_t>;

class FakePort : public sim::dsp::SamplePort
{
  public:
    void send(std::span<const uint8_t> s) override { sent.insert(sent.end(), s.begin(), s.end()); }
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
    std::deque<uint8_t> sent;
    std::deque<uint8_t> in;
};

inline std::vector<Bytes> Frames(const std::deque<uint8_t>& octets)
{
    std::vector<Bytes> got;
    hdlc_rx_state_t* rx = hdlc_rx_init(
        nullptr, 0, 0, 1,
        [](void* user, const uint8_t* pkt, int len, int ok)
        {
            if (len > 0 && ok)
                static_cast<std::vector<Bytes>*>(user)->emplace_back(pkt, pkt + len);
        },
        &got);
    for (uint8_t b : octets)
        hdlc_rx_put_byte(rx, b);
    hdlc_rx_free(rx);
    return got;
}

} // namespace hdlc_test
