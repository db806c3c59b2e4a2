// Behaviour model of the voice firmware of a host-port voice DSP: every voice
// channel the DSP serves (sim/host_voice_layout.h gives which, their words
// and their TDM positions; b is the function block, S = b x 32 + 128 and
// T = b x 64 + 14320). Each tick, per channel:
// - receive: the samples its position received in the last tick (64, fewer
//   when fewer came), taken from its sample port;
// - DTMF detector: the received samples go through a DTMF detector. The
//   status word (T, written by the DSP) changes every tick, 1 and 2 in turn,
//   and names the block that holds the tick's detector word: word
//   b x 10 + 4353 (the word before the first tone-analysis result block)
//   with status 1, word T + 1 with status 2. The detector word is
//   0x8000 | k while keypad key k is being received, else 0; k is the key's
//   index in the keypad read row by row, "123a456b789c*0#d" (697, 770, 852,
//   941 Hz by 1209, 1336, 1477, 1633 Hz);
//   while the mode word (S + 22) names an R2 direction, the R2 receiver
//   (sim/r2_receiver.h) takes the DTMF detector's place in that word;
// - energy: the event block (T + 12, written by the DSP) holds two 32-bit
//   values, each as its high half at the lower word address: the first the
//   energy of the tick's received samples (the mean square of their 16-bit
//   linear values), the second the energy detector's result;
// - record: bits 4-7 of the control word (S, written by the driver) are the
//   record nibble, 8 A-law, 9 mu-law and 10 ADPCM. While it is set the DSP
//   writes the received samples into the record ring (b x 128 + 4384, 128
//   words), two to a word, the first in the low half, from its record
//   pointer (word T + 11, written by the DSP, a word address inside the
//   ring), which it advances past them, wrapping at the ring's end; with
//   ADPCM the samples are coded 4 bits each (sim/voice_signal.h), 64
//   samples in 16 words a tick. The record gain word (the voice register
//   written, S + 11, written by the driver) scales what is recorded;
// - tone analysis: the tone-analysis result block that the status word
//   names (with status 1 the first, b x 10 + 4354; with status 2 the
//   second, T + 2; written by the DSP) holds four 32-bit values, each as
//   its low half at the lower word address: the level of the tick's
//   received samples as shift count (low half) and mantissa (high half);
//   the levels of the frequencies (Hz) of parameter words 0 and 1 of the
//   tone-analysis parameter block (S + 4, S + 5, written by the driver),
//   then of words 2 and 3 (S + 6, S + 7); and, while parameter A (block
//   word 6, S + 10) is not 0, the peak frequency (low half, Hz) and its
//   level (high half). Levels and the peak are those of
//   sim/tone_analysis.h;
// - tone: the tone-command block (S + 1 to S + 3, written by the driver).
//   First word 0: no tone. The tone-send form, first word with bit 15 set
//   (the tone-send parameter word): words 2 and 3 are the low and the high
//   frequency in Hz. The user-tone form, any other first word but the R2
//   form's (below): the frequency word, the second tone's index in its
//   high byte and the first's in its low byte, then the two tones' levels
//   (the user tones of sim/tone_analysis.h). The DSP sends that dual tone, in place of what it
//   plays, while the first word stays; so does the R2 form, first word
//   0x3F3F (the two levels of the R2 sender's tone tables), with the
//   frequencies of the tone-send form;
// - FSK receive: while the FFT mode word (S + 25, written by the driver)
//   is 1, the received samples go through an FSK demodulator (V.23 forward
//   channel, sim/voice_signal.h) and each byte it gives is written into the
//   FSK ring, the 8 words of the channel's data block (b x 8 + 2304), two
//   bytes to a word, the first in the low half, at the byte position of the
//   FSK write position (word b x 16 + 6432, written by the DSP, 0 to 15),
//   which it advances past it, wrapping from 15 to 0;
// - play: the channel's play model (sim/host_play_model.h).
//
// Choices left to the firmware, made here:
// - a channel whose position has no sample port on the board runs nothing;
// - samples that did not come are silence to the DTMF detector and the
//   energy;
// - the line code is A-law (E1): tones are A-law coded, the DTMF detector
//   decodes A-law; played and recorded bytes go to and from the line as
//   they are, whatever the format bits say;
// - the record pointer is set to the ring's first word when the nibble
//   comes on or changes; the ADPCM is the IMA step-table coding without
//   block headers, the first sample of a byte in its high nibble, its
//   encoder started afresh with the pointer; it codes the tick's 64 samples
//   with silence for what did not come;
// - the record gain is the low byte g of the gain word: the recorded
//   samples are scaled by g / 16 (decoded, scaled, held at full scale and
//   coded again; with ADPCM before coding); 16 is unity, and so is 0, the
//   word as bring-up leaves it when the configuration gives no gain, so
//   that such a channel records what it receives unchanged; the high byte
//   (the second gain byte) is not interpreted; the detectors, the energy
//   and the FSK receiver hear the samples without the gain;
// - the tone-send form sends each frequency at -10 dBm0 (the parameter
//   word's other bits are not interpreted); a user tone whose first word
//   has bit 15 set (a second index of 128 or more) is taken for the
//   tone-send form; a tone starts when a word of the block changes and
//   keeps its phase otherwise; the deferred control word is not read: the
//   tone-command block alone decides whether the tone or the play goes
//   out;
// - tone analysis runs on every channel at every tick, whatever the FFT
//   mode word says; parameter words 4 and 5 and the value of parameter A
//   beyond its being 0 or not are not interpreted; a frequency word of 0
//   gives the level 0; the third value is written whatever parameter B
//   holds, and the fourth is 0 while parameter A is 0;
// - the energy detector's result is the tick's energy itself (no noise
//   floor is kept apart from it), so that barge-in and the record gain
//   control see the same measure whichever value they take;
// - the detector word carries only the DTMF bit and key;
// - the FSK demodulator is the V.23 forward channel (the E1 lines' caller
//   identification), bytes framed by one start and one stop bit; it starts
//   afresh, with the write position 0, each time the FFT mode word becomes
//   1; any other FFT mode value stops it and sets the write position back
//   to 0;
//   the DSP does not know how far the driver has read: bytes that come
//   faster than the driver reads overwrite the oldest in the ring;
// - the DSP-decoded caller-ID receiver (a decoded message and its length
//   in the DSP's words) has no words on these boards: it is not modelled.
#pragma once

#include "sim/firmware_model.h"
#include "sim/host_play_model.h"
#include "sim/host_voice_layout.h"
#include "sim/voice_signal.h"

#include <array>
#include <memory>
#include <vector>

namespace sim::dsp
{

class HostVoiceModel : public FirmwareModel
{
  public:
    explicit HostVoiceModel(const ModelSite& site);
    ~HostVoiceModel() override;

    void tick() override;
    // The channels it serves.
    size_t channels() const { return channels_.size(); }

  private:
    struct Channel;
    void tick(Channel& c);
    void receive_fsk(Channel& c, std::span<const uint8_t> heard);
    void analyse(Channel& c, std::span<const uint8_t> heard);
    void record(Channel& c, std::array<uint8_t, 64> rx, size_t got, std::array<uint8_t, 64> heard);
    void play(Channel& c);
    static void apply_record_gain(uint16_t gain_word, std::span<uint8_t> samples);

    Dsp& dsp_;
    std::vector<std::unique_ptr<Channel>> channels_;
    uint16_t status_ = 2;
};

// The maker of the runner's table: a HostVoiceModel where the board's layout
// gives the DSP voice channels.
std::unique_ptr<FirmwareModel> make_host_voice_model(const ModelSite& site);

} // namespace sim::dsp
