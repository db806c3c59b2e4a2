// The G.711 codes the library converts between: A-law and mu-law bytes and
// 16-bit linear samples (the segment codings of the recommendation).
#pragma once

#include <algorithm>
#include <cstdint>

namespace kvkern::lib
{

inline int16_t LinearOfALaw(uint8_t code)
{
    const int a = code ^ 0x55;
    const int seg = (a >> 4) & 7;
    int v = ((a & 15) << 4) + 8;
    if (seg != 0)
        v = (v + 256) << (seg - 1);
    return int16_t(a & 0x80 ? v : -v);
}

inline uint8_t ALawOf(int16_t sample)
{
    int v = sample >> 3; // 13 bits
    const uint8_t sign = v >= 0 ? 0x80 : 0x00;
    if (v < 0)
        v = -v - 1;
    v = std::min(v, 0xFFF);
    int seg = 0;
    while (seg < 7 && v >= (32 << seg))
        ++seg;
    const int mant = seg == 0 ? v >> 1 : (v >> seg) & 15;
    return uint8_t((sign | seg << 4 | mant) ^ 0x55);
}

inline int16_t LinearOfULaw(uint8_t code)
{
    const int u = ~code & 0xFF;
    const int seg = (u >> 4) & 7;
    const int v = ((((u & 15) << 3) + 0x84) << seg) - 0x84;
    return int16_t(u & 0x80 ? -v : v);
}

inline uint8_t ULawOf(int16_t sample)
{
    int v = sample;
    const uint8_t sign = v < 0 ? 0x80 : 0x00;
    if (v < 0)
        v = -v;
    v = std::min(v, 32635) + 0x84;
    int seg = 7;
    while (seg > 0 && !(v & (0x4000 >> (7 - seg))))
        --seg;
    const int mant = (v >> (seg + 3)) & 15;
    return uint8_t(~(sign | seg << 4 | mant));
}

} // namespace kvkern::lib
