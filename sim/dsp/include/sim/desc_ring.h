// The descriptor rings of the signalling models: 32 descriptors of two
// words (length in bytes, data offset in words) over 64 words, and a data
// ring of 512 words holding two bytes a word, the first in the low half.
// Indexes count words, step by 2 and wrap at 64; a ring is empty when its
// write and read indexes are equal.
#pragma once

#include "sim/dsp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::dsp
{

struct DescRing
{
    static constexpr uint32_t kDescWords = 64, kDataWords = 512;

    uint32_t desc = 0;     // first descriptor word
    uint32_t data = 0;     // first data word
    uint32_t own = 0;      // the DSP's index word
    uint32_t driver = 0;   // the driver's index word
    uint32_t next_pos = 0; // receive rings: where the next data go

    // An index word of the DSP's own: even and inside the area, else 0.
    static uint32_t own_index(uint16_t w) { return (w % 2 == 0 && w < kDescWords) ? w : 0; }
    static bool valid(uint16_t w) { return w % 2 == 0 && w < kDescWords; }

    // Receive side: puts n bytes as the next descriptor; false when the ring
    // has no free descriptor, fewer than the data words plus one free, or a
    // driver index that is odd or past the area.
    bool put(Dsp& dsp, const uint8_t* bytes, size_t n)
    {
        const uint32_t wr = own_index(dsp.word(own));
        const uint16_t rd = dsp.word(driver);
        if (!valid(rd) || (wr + 2) % kDescWords == rd)
            return false;
        const uint32_t words = uint32_t((n + 1) / 2);
        uint32_t free = kDataWords;
        if (rd != wr)
        {
            const uint16_t q = dsp.word(desc + rd + 1);
            if (q >= kDataWords)
                return false;
            free = (q + kDataWords - next_pos) % kDataWords;
        }
        if (words + 1 > free)
            return false;
        uint32_t p = next_pos;
        for (size_t k = 0; k < n; k += 2)
        {
            const uint16_t lo = bytes[k];
            const uint16_t hi = k + 1 < n ? bytes[k + 1] : 0;
            dsp.set_word(data + p, uint16_t(hi << 8 | lo));
            p = (p + 1) % kDataWords;
        }
        dsp.set_word(desc + wr, uint16_t(n));
        dsp.set_word(desc + wr + 1, uint16_t(next_pos));
        next_pos = p;
        dsp.set_word(own, uint16_t((wr + 2) % kDescWords));
        return true;
    }

    // Transmit side: the next descriptor's bytes into out, the read index
    // advanced. 0: the ring is empty (or its driver index out of range); -1:
    // a descriptor whose length is outside min..max or whose offset is past
    // the data ring was passed over; 1: out holds the bytes.
    int take(Dsp& dsp, size_t min, size_t max, std::vector<uint8_t>& out)
    {
        const uint16_t wr = dsp.word(driver);
        const uint32_t rd = own_index(dsp.word(own));
        if (!valid(wr) || wr == rd)
            return 0;
        const uint16_t len = dsp.word(desc + rd);
        const uint16_t off = dsp.word(desc + rd + 1);
        dsp.set_word(own, uint16_t((rd + 2) % kDescWords));
        if (len < min || len > max || off >= kDataWords)
            return -1;
        out.clear();
        uint32_t p = off;
        for (uint16_t k = 0; k < len; k += 2)
        {
            const uint16_t w = dsp.word(data + p);
            out.push_back(uint8_t(w));
            if (k + 1 < len)
                out.push_back(uint8_t(w >> 8));
            p = (p + 1) % kDataWords;
        }
        return 1;
    }
};

} // namespace sim::dsp
