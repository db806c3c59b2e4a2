// Behaviour model of the play side of one voice channel of a host-port DSP:
// the DSP plays from the channel's play ring in its memory, following its own
// play pointer, and sends the samples out of the channel's TDM position.
//
// Contract (word addresses of the channel, given by whoever attaches the
// model, transcribed from the system's channel address table):
// - control word, written by the driver: bit 3 play on; bits 0-2 the format,
//   0 A-law, 1 mu-law, 2 ADPCM;
// - play pointer word, written by the DSP (this model): the next ring word
//   the DSP plays, a word address inside the ring;
// - play ring, written by the driver: ring_words words from ring_start; each
//   word carries two coded bytes, the first byte in the low half.
// Rate: one tick (8 ms) is 64 samples, 32 ring words of G.711 or 16 ring
// words of 4-bit ADPCM.
//
// Each tick (tick()): while the play bit is set and the format is A-law or
// mu-law, the model takes 32 words from the play pointer (wrapping at the
// ring's end), sends their 64 bytes as samples, and writes the advanced
// pointer; with ADPCM it takes 16 words from the 128-word ADPCM ring and
// sends their 32 bytes decoded (sim/voice_signal.h) as 64 A-law samples;
// otherwise it sends nothing (the TDM position then carries idle).
//
// Choices left to the firmware, made here:
// - when the play bit comes on, play starts at the ring's first word (the
//   pointer word is written to it first);
// - the G.711 ring size is the attacher's (192 or 128 words by board), not
//   read from the DSP's memory; the ADPCM ring is 128 words on every board;
// - the ADPCM is the IMA step-table coding without block headers, the first
//   sample of a byte in its high nibble; its decoder starts afresh each
//   time the play bit comes on;
// - a pointer word found outside the ring is taken as the ring's start.
#pragma once

#include "sim/dsp.h"
#include "sim/firmware_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace sim::dsp
{

class Adpcm;

class HostPlayModel : public FirmwareModel
{
  public:
    struct Channel
    {
        uint32_t control_word;
        uint32_t play_pointer;
        uint32_t ring_start;
        uint32_t ring_words; // of the G.711 ring
    };
    using Sink = std::function<void(std::span<const uint8_t>)>;

    HostPlayModel(Dsp& dsp, const Channel& channel, Sink sink);
    ~HostPlayModel() override;

    void tick() override;
    // Ticks in which samples were sent.
    uint64_t played_ticks() const { return played_; }

  private:
    Dsp& dsp_;
    Channel ch_;
    Sink sink_;
    bool on_ = false;
    uint64_t played_ = 0;
    std::unique_ptr<Adpcm> adpcm_;
};

} // namespace sim::dsp
