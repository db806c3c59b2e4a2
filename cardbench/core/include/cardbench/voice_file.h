// Voice files of the memory list: WAVE (RIFF "WAVE" with a "fmt " chunk,
// optional chunks such as "fact", and a "data" chunk), read strictly: every
// chunk must lie inside the file and the RIFF size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cardbench
{

struct WaveInfo
{
    uint16_t format_tag = 0; // 6 A-law, 7 mu-law, 17 IMA ADPCM, ...
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits = 0;
    size_t data_offset = 0; // where the voice bytes start in the file
    size_t data_size = 0;
};

// The layout of the file, or no value with the reason in why.
std::optional<WaveInfo> ParseWave(std::span<const uint8_t> file, std::string* why = nullptr);

// The whole file; no value when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

} // namespace cardbench
