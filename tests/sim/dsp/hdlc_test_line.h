// The line side of the signalling model tests: a sample port that keeps
// what the model sends and hands it what the test puts in, and the frames an
// HDLC receiver finds in octets.
#pragma once

#include "fake_sample_port.h"
#include "sim/firmware_model.h"

#include <spandsp.h>

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hdlc_test
{

using Bytes = std::vector<uint8_t>;

using dsp_test::FakePort;

// Octets: any container of bytes.
template <class Octets> std::vector<Bytes> Frames(const Octets& octets)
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

// A maker's model on a DSP started with a program marker naming the image,
// and the positions whose ports it asked for (each answered with port).
struct Made
{
    std::unique_ptr<sim::dsp::FirmwareModel> model;
    std::vector<uint32_t> asked;
};
inline Made MakeAt(sim::dsp::ModelMaker make, sim::dsp::Dsp& d, uint16_t code, unsigned slot,
                   const std::string& image, FakePort& port)
{
    // The marker at entry 0x100, then the start words.
    std::vector<uint16_t> m = {0x564B, 0x5746, 4, uint16_t(image.size())};
    for (size_t k = 0; k < image.size(); k += 2)
        m.push_back(uint16_t((k + 1 < image.size() ? uint8_t(image[k + 1]) << 8 : 0) | uint8_t(image[k])));
    d.set_words(0x100, m);
    d.store(0x7B, 24);
    d.store(0x7F, 0x100);
    Made out;
    sim::dsp::ModelSite site{d, code, slot,
                             [&](uint32_t p) -> sim::dsp::SamplePort*
                             {
                                 out.asked.push_back(p);
                                 return &port;
                             }};
    out.model = make(site);
    return out;
}

} // namespace hdlc_test
