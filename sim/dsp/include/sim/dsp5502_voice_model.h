// Behaviour model of a DSP5502 voice DSP of the boards behind a 9054: the DSP
// serves the 31 voice timeslots of one span. It plays the blocks the driver
// moves into its play ring, sends each timeslot's samples out of the
// timeslot's TDM position, writes what each recording timeslot receives into
// its record ring, reports DTMF digits, levels, tone analysis, FSK bytes and
// energy through its status queue and sends the tone its channel's tone
// block names.
//
// Contract (byte addresses of the DSP; a word at an even address, its low
// byte there):
// - status block at 0xDCE0, words written by the DSP (this model):
//   word 0 the play read pointer, word 1 the record write pointer (both DSP
//   word addresses, byte address / 2), word 2 the status-queue write index
//   (0 to 639), word 3 the play blocks consumed; word 4 nothing;
//   words written by the driver: word 5 (0xDCEA) its play write position / 2,
//   word 6 (0xDCEC) its play block count;
// - play ring at 0xC0B8, 7200 bytes, written by the driver: blocks back to
//   back, wrapping at the ring's end. A block: byte 0 bits 0-5 its length in
//   16-byte units (the 32-byte header included), bits 6-7 the offset of
//   timeslot 1's data in 16-byte units; byte 1 its sequence number; byte t
//   (2 to 31) the offset of timeslot t's data, 0 for none; a G.711 chunk is
//   32 bytes, 4 ms of the timeslot; an ADPCM chunk is 32 bytes too: byte 0
//   the count n of its data words, 8, or 10 with a second two-byte prefix,
//   then 2n bytes of ADPCM (sim/voice_signal.h), two samples to a byte;
// - record ring at 0xB040, 4216 bytes (124 records of 34 bytes), written by
//   the DSP: a record is a word (bits 0-12 timeslot - 1, bits 13-15 the
//   timeslot's frame counter 0-7) and 32 bytes, 4 ms of the timeslot, or
//   with ADPCM the 64 samples of a tick;
// - status ring at 0xA760, 640 words, written by the DSP: an entry is a
//   status word (bits 0-5 timeslot - 1, flag bits naming the data words that
//   follow, in this order); this model writes flag 0x40, the level word;
//   0x80, tone-analysis pair C: the peak frequency's level, then the peak
//   frequency; 0x100, pair A: the levels of the frequencies of parameter
//   words 0 and 1; 0x200, pair B: those of words 2 and 3; 0x400, one word
//   whose low byte is the detector byte (0x40 | keypad index while a digit
//   is present, 0 when it ends; the index reads "123A456B789C*0#D"); bits
//   11-12, a count of 1 to 3 FSK bytes, in one word (1 or 2 bytes) or two
//   (3), low byte first; and flags 0x2000 and 0x4000, the energy word and
//   the noise word;
// - the command section of timeslot t at 0x96C8 + (t - 1) x 46, written by
//   the driver: word 0 the channel control word (bits 0-1 the channel mode,
//   1 normal, 0 FSK receive; bit 4 measurement on, bit 5 tone-analysis
//   report on, bit 6 parameter B and bit 7 parameter A in force; bit 8
//   tone on), word 2 (+4) the play/record control word (bit 0 play on,
//   bits 1-2 the play format, 0 A-law, 1 mu-law, 2 ADPCM; bit 4 record on,
//   bits 5-6 the record format the same way), words 5-8 (+10) the
//   tone-analysis parameter block (bits 0-11 of each a frequency in Hz),
//   words 10-12 (+20) the tone block: in the tone-send form, third word
//   0x3F3F, the low and the high frequency (Hz); otherwise the two levels
//   and the frequency word of a user tone (sim/tone_analysis.h: the second
//   tone's index in the high byte, the first's in the low byte).
// Rate: one tick (8 ms) is 64 samples of every timeslot: two play blocks are
// consumed and two records per recording timeslot are written (one with
// ADPCM).
//
// TDM: the DSP's timeslot t sends into and receives from position base + t
// of its board (stream x 128 + slot); the attacher gives the base, from the
// board's on-board time-slot layout.
//
// Each tick (tick()):
// 1. up to two blocks, as many as the driver's block count is ahead of the
//    consumed count, are taken from the play pointer; the pointer and the
//    consumed count advance;
// 2. every timeslot with a G.711 chunk in them sends 64 samples (a block
//    without a chunk for it gives 32 idle samples, 0xFF); an ADPCM
//    timeslot sends up to 64 of the samples its chunks decode to; while the
//    tone bit of the timeslot is on, the tone is sent in their place; other
//    timeslots send nothing (their position carries idle);
// 3. every timeslot takes the 64 samples it received (idle, 0xFF, for what
//    is missing); each timeslot whose record bit is on with a G.711 format
//    gets two records, in 4 ms order (the first half of every recording
//    timeslot, then the second halves), and the record pointer advances;
// 4. every timeslot in channel mode 1 runs its DTMF detector and its tone
//    analysis over the received samples and measures their energy; when the
//    level (while bit 4 is on), a tone-analysis pair (while bit 5 is on:
//    pair A; pair B with bit 6, pair C with bit 7), the detector byte or
//    the energy word changes, an entry with what changed goes into the
//    status queue and the write index advances; a timeslot in mode 0 runs
//    its FSK receiver and reports the bytes it gives, three at most to an
//    entry; a timeslot in channel mode 2 or 3 runs the R2 receiver
//    (sim/r2_receiver.h) instead of the DTMF detector and reports its
//    detector byte the same way.
//
// Choices left to the firmware, made here:
// - at its start the DSP sets its pointers to the rings' starts, the write
//   index and the consumed count to 0, and clears the driver's two words
//   (no block is outstanding);
// - the play bit does not gate the play: every chunk in the ring is played
//   (the driver puts chunks only for playing timeslots, and the blocks still
//   outstanding when it stops a play, the end pad among them, are heard);
//   the play format bits choose the law of the tone and of the detectors
//   (mu-law for format 1, A-law for the others, ADPCM among them);
// - ADPCM is the coding of the host-port boards (IMA step table, no block
//   headers); the second prefix of a 10-word chunk is not interpreted; the
//   decoder starts afresh when the play format turns to ADPCM, the encoder
//   when the record field does; a timeslot's frame counter starts at 0
//   whenever its record field changes (the driver takes ADPCM records only
//   in counter order from 0); decoded samples wait for the next tick
//   when a tick brings more than 64, at most 256 of them (the oldest go);
// - samples are sent and recorded as the line code they are, no A-law /
//   mu-law conversion; record format 3 is not recorded; the record gain
//   word is not applied;
// - a block whose length is below 2 units, or a play pointer outside the
//   ring, makes the DSP take the driver's write position and block count as
//   its own (it skips what is outstanding);
// - a chunk offset that points past its block's length is not played;
// - the tone-send form sends each frequency at -10 dBm0; a frequency of 0
//   leaves it out, and with neither the timeslot sends nothing while the
//   tone bit is on; a tone starts when a word of the tone block changes and
//   keeps its phase otherwise;
// - the tone generator and the DTMF detector are those of sim/voice_signal.h
//   (spandsp's detector with its default settings); leaving mode 1 while a
//   digit is present reports its end and starts the detector afresh;
// - the tone replaces the play of its timeslot while the tone bit is on;
// - the energy word is the high half of the mean square of the tick's
//   received samples (16-bit linear values), so that the driver, which takes
//   it shifted left by 16, sees the measure of the host-port boards; the
//   noise word is the same value (no noise floor is kept apart);
// - a timeslot whose position has no sample port sends and receives nothing
//   (it records idle);
// - the level word is the high half of the mean square of the tick's
//   samples (the driver takes it shifted left by 16, as the host-port
//   boards' level); the tone-analysis levels and the peak are those of
//   sim/tone_analysis.h; bits 12-15 of the parameter words and of the
//   control word (parameter A's nibble) are not interpreted; a pair or the
//   level is reported when its bit comes on and then when it changes;
// - the FSK receiver is that of the host-port boards (V.23 forward channel),
//   started afresh each time the timeslot enters mode 0, and only while its
//   control word is not 0: the control word of a timeslot without a channel
//   and of the signalling timeslot is never written and stays 0, and such
//   timeslots are never reported, so that the driver's decode never stops
//   at them;
// - the status ring is written without regard to the driver's read index,
//   which the DSP cannot see.
#pragma once

#include "sim/firmware_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace sim::dsp
{

// The position of timeslot 0 of a voice DSP's channels on its board (its
// timeslot t at that + t), from the board's on-board time-slot layout:
// - codes 32, 290, 310: the voice DSP of span p is p + F + 8 and its channels
//   are stream 8 + p, with F, the DSPs in front of the voice DSPs, 4 or 2 by
//   the board's variant, which the DSP does not see: F is taken as 4 (the
//   variant at power-up) unless the DSP index is below 12, which only a
//   board with F = 2 has for a voice DSP;
// - codes 321, 322, 337: the voice DSP of span p is p + 4, its channels
//   stream 4 + p (337 in its normal work mode);
// - code 300: spans 0-7 on DSPs 12-19, stream 8 + p; spans 8-15 on DSPs
//   4-11, stream 4 + (p - 8) / 2 from slot 32 x ((p - 8) & 1);
// - code 325 (the 120e, whose stream switch numbers its ports in blocks of
//   128 per DSP): the voice DSP of span p is p + 4, its timeslot t at port
//   128 x (p + 4) + t;
// - code 384 (the 32e, a stream switch too): the voice DSP of span p is
//   p + 4, its timeslot t at port 2304 + 128 x p + t (a port past 4095 has
//   no sample port);
// none for the other codes (their layouts are not transcribed) nor for a
// DSP index outside the voice DSPs of those.
std::optional<uint32_t> dsp5502_voice_base(uint16_t board_code, unsigned dsp_index);

class Dsp5502VoiceModel : public FirmwareModel
{
  public:
    static constexpr unsigned kTimeslots = 31;

    // The sample port of a TDM position of the board, null where there is
    // none (that timeslot then sends and receives nothing).
    using PortAt = std::function<SamplePort*(uint32_t position)>;

    // The DSP at its start; timeslot t sits at position base + t.
    Dsp5502VoiceModel(Dsp& dsp, uint32_t base, PortAt port);
    ~Dsp5502VoiceModel() override;
    Dsp5502VoiceModel(const Dsp5502VoiceModel&) = delete;
    Dsp5502VoiceModel& operator=(const Dsp5502VoiceModel&) = delete;

    void tick() override;

  private:
    struct Slot;
    struct Block;

    SamplePort* port(unsigned ts);
    void send(unsigned ts, std::span<const uint8_t> samples);
    bool take_block(Block& b);
    void send_samples(const std::array<Block, 2>& blocks, unsigned n);
    static uint32_t chunk_offset(const Block& b, unsigned ts);
    void send_tone(unsigned ts, bool mu);
    void play_adpcm(unsigned ts, const std::array<Block, 2>& blocks, unsigned n);
    void receive_samples();
    void detect(unsigned ts);
    void receive_fsk(unsigned ts, std::span<const uint8_t> alaw);
    void report(unsigned ts, uint16_t flags, std::span<const uint16_t> data);

    Dsp& dsp_;
    uint32_t base_;
    PortAt port_;
    std::array<std::unique_ptr<Slot>, kTimeslots + 1> slots_; // by timeslot, [0] unused
};

// The maker of the firmware runner's table: the model of a started voice DSP
// whose board layout dsp5502_voice_base gives; null elsewhere.
std::unique_ptr<FirmwareModel> make_dsp5502_voice_model(const ModelSite& site);

} // namespace sim::dsp
