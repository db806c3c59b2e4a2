#include "cardbench/voice_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace cardbench
{

namespace
{

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::optional<WaveInfo> fail(std::string* why, const char* text)
{
    if (why != nullptr)
        *why = text;
    return std::nullopt;
}

} // namespace

std::optional<WaveInfo> ParseWave(std::span<const uint8_t> file, std::string* why)
{
    if (file.size() < 12)
        return fail(why, "shorter than a RIFF header");
    if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return fail(why, "not a RIFF WAVE file");
    const uint64_t riff_end = uint64_t(le32(file.data() + 4)) + 8;
    if (riff_end > file.size())
        return fail(why, "the RIFF size runs past the end of the file");

    WaveInfo info;
    bool have_format = false;
    uint64_t at = 12;
    while (at + 8 <= riff_end)
    {
        const uint8_t* chunk = file.data() + at;
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + size > riff_end)
            return fail(why, "a chunk runs past the RIFF size");
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16)
                return fail(why, "the format chunk is too short");
            info.format_tag = le16(chunk + 8);
            info.channels = le16(chunk + 10);
            info.sample_rate = le32(chunk + 12);
            info.bits = le16(chunk + 22);
            have_format = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!have_format)
                return fail(why, "the data chunk comes before the format chunk");
            info.data_offset = static_cast<size_t>(body);
            info.data_size = static_cast<size_t>(size);
            return info;
        }
        at = body + size + (size & 1);
    }
    return fail(why, have_format ? "no data chunk" : "no format chunk");
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace cardbench
