// The interface between a simulated DSP's firmware behaviour and the machine
// it runs in: a behaviour model reads and writes its DSP's memory and the
// sample ports of its DSP channels, once per tick.
//
// Samples: 64 per 8 ms tick and channel, one byte per sample, in the line
// code the span carries (A-law or mu-law).
//
// A model is made by a maker for one started DSP (ModelSite) and lives until
// that DSP is started again or halted. Like every device model it runs under
// the bus's lock: single-threaded inside, no locks of its own.
#pragma once

#include "sim/dsp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace sim::dsp
{

// The sample streams of one DSP channel.
class SamplePort
{
  public:
    virtual ~SamplePort() = default;
    // What the DSP channel transmits, appended to what it sent before.
    virtual void send(std::span<const uint8_t> samples) = 0;
    // What it received, oldest first, as many as fit into out; returns how
    // many.
    virtual size_t take(std::span<uint8_t> out) = 0;
};

// Where a model runs.
struct ModelSite
{
    Dsp& dsp;
    uint16_t board_code;
    unsigned dsp_index; // host-port slot, or DSP5502 index, on its board
    // The sample port of a local TDM position (stream x 128 + slot) of the
    // DSP's board, or null when the position is not a DSP channel position
    // there.
    std::function<SamplePort*(uint32_t position)> port;
};

class FirmwareModel
{
  public:
    virtual ~FirmwareModel() = default;
    // Once per 8 ms tick, at the start of the fabric's tick.
    virtual void tick() = 0;
};

// Makes the model of a site; null when it has nothing to run there.
using ModelMaker = std::unique_ptr<FirmwareModel> (*)(const ModelSite&);

} // namespace sim::dsp
