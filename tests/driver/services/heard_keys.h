// The keypad keys a DTMF detector hears in recorded ADPCM (the coding of the
// voice files), each run of a key once, in order.
#pragma once

#include "sim/voice_signal.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace heard
{

inline std::string AdpcmKeys(const std::vector<uint8_t>& recorded)
{
    sim::dsp::Adpcm decoder;
    sim::dsp::DtmfDetector dtmf;
    std::string keys;
    for (size_t i = 0; i + 32 <= recorded.size(); i += 32)
    {
        std::vector<uint8_t> samples(64);
        decoder.decode(std::span<const uint8_t>(recorded).subspan(i, 32), samples);
        dtmf.receive(samples);
        if (dtmf.key() != 0 && (keys.empty() || keys.back() != dtmf.key()))
            keys.push_back(dtmf.key());
    }
    return keys;
}

} // namespace heard
