// Where the voice channels of a host-port voice DSP sit: in its memory and on
// its board's TDM positions. The layout of the host-port digital boards
// (codes 15, 16, 273 to 277, 303 and 304).
//
// Channels and DSPs. The board's channels run 15 to a DSP, in the order of
// the DSP slots the board fits: codes 15 and 304 (two spans) slots 0, 1, 5,
// 6; codes 16, 273 to 277 and 303 (four spans) slots 0-3 and 5-8 (a DSP
// that runs fax firmware serves no voice). The k-th of them (k from 0)
// serves channels 15k to 15k + 14 as function blocks 1 to 15; function
// block b of it is channel 15k + b - 1.
//
// TDM position. The k-th DSP serves span k / 2; function block b carries the
// E1 voice timeslot of index 15 x (k mod 2) + b - 1 (the voice timeslots
// 1-15 and 17-31 in order), at local position span x 128 + timeslot (the 812
// boards' span streams).
//
// Words of function block b (word addresses), with S = b x 32 + 128 and
// T = b x 64 + 14320:
//   control word S, tone-command block S + 1 (three words), tone-analysis
//   parameter block S + 4, voice register written S + 11, mixer words
//   S + 12, mode word S + 22, deferred control word S + 23, FFT mode word
//   S + 25, control-bit word S + 27; the DTMF receiver scale word b + 128;
//   status word T, detector word T + 1, second tone-analysis result T + 2,
//   play pointer T + 10, voice register read T + 11, event block T + 12;
//   first tone-analysis result b x 10 + 4354; play ring b x 128 + 2304 and
//   record ring b x 128 + 4384, 128 words each.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::dsp
{

struct HostVoiceChannel
{
    unsigned channel = 0; // the board's channel number
    unsigned block = 0;   // function block on the DSP, 1-15
    uint32_t position = 0;
    uint32_t control_word = 0;
    uint32_t tone_command = 0;
    uint32_t ta_parameters = 0;
    uint32_t voice_write = 0;
    uint32_t mixer = 0;
    uint32_t mode = 0;
    uint32_t deferred_control = 0;
    uint32_t fft_mode = 0;
    uint32_t control_bit = 0;
    uint32_t dtmf_scale = 0;
    uint32_t status = 0;
    uint32_t detector = 0;
    uint32_t level1 = 0; // the second tone-analysis result block
    uint32_t play_pointer = 0;
    uint32_t voice_read = 0;
    uint32_t event = 0;
    uint32_t level0 = 0; // the first tone-analysis result block
    uint32_t play_ring = 0;
    uint32_t record_ring = 0;
};

constexpr uint32_t kHostRingWords = 128;
constexpr unsigned kHostVoiceChannelsPerDsp = 15;

// The channels the DSP in host-port slot serves on a board of board_code;
// empty when the board code has no such layout or the slot serves no voice.
std::vector<HostVoiceChannel> host_voice_channels(uint16_t board_code, unsigned slot);

} // namespace sim::dsp
