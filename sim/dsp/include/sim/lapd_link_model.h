// Behaviour model of the LAPD firmware of a host-port signalling DSP: the
// DSP carries up to two ISDN D channels, each on the signalling timeslot of
// its span, and exchanges I-frames and the LAPD status with the driver
// through words and rings in its memory.
//
// Contract (word addresses; i, the link's index on the DSP, is 0 or 1; the
// per-link words of the two links lie side by side):
// - link control word 4444 + i, written by the driver: 0x2ED0 the link up,
//   anything else down;
// - LAPD status words 388 + i, 390 + i, 392 + i, written by the DSP (this
//   model);
// - transmit write index 940 + i (driver), transmit read index 942 + i
//   (DSP), receive write index 952 + i (DSP), receive read index 954 + i
//   (driver);
// - transmit descriptors 64 words at 1992 + 64 i, transmit data 512 words at
//   968 + 512 i; receive descriptors 64 words at 3144 + 64 i, receive data
//   512 words at 2120 + 512 i. A descriptor is two words, the frame length in
//   bytes and its data offset in words; data hold two bytes a word, the first
//   in the low half, and wrap from the ring's last word to its first;
//   indexes count words, step by 2 and wrap at 64; a ring is empty when its
//   two indexes are equal. Received frames are at most 260 bytes.
// - the CRC-mode word (5614 + i) and the link parameter words (from 384 + i)
//   are the driver's; this model does not read them.
//
// The links of a DSP (make_lapd_link_model): on the host-port digital boards
// the signalling DSP in slot 4 serves the first two spans, link 0 span 0 and
// link 1 span 1, the one in slot 9 spans 2 and 3 the same way; on codes 15
// and 304 slot 4 serves span 0 and slot 9 span 1, each as link 0. A link
// carries timeslot 16 of its span, the DSP channel position k x 128 + 16 of
// span k. The image names the side: "fw02.dat" the network side, every other
// image the user side.
//
// On the timeslot (64 kbit/s, one octet a sample, 64 a tick) the link sends
// HDLC frames with flags, bit stuffing and the 16-bit frame check sequence
// (spandsp's transmitter and receiver), and flags between them: LAPD frames
// of SAPI 0, TEI 0, with the address's C/R bit 1 for the network side's
// commands and the user side's responses, and modulo-128 control fields.
//
// Status words: word 388 + i is the link state, 0 released, 1 awaiting
// establishment, 2 multiple-frame established; the other two stay 0.
//
// The link, while its control word is 0x2ED0:
// - released: sends SABME and awaits establishment;
// - awaiting establishment: sends SABME again every 125 ticks (1 s); a UA
//   received establishes the link;
// - established: sends the frames of the transmit ring as I-frames (N(S) the
//   next send number, N(R) the next expected), each as soon as the line is
//   free; an I-frame received in sequence goes into the receive ring and is
//   acknowledged with RR;
// and in every state a SABME received is answered with UA and establishes
// the link (both sequence numbers 0), a DISC is answered with UA and
// releases it (it then awaits establishment again), a DM releases an
// established link (one awaiting establishment keeps sending SABME every
// 125 ticks). When the control word leaves 0x2ED0 an established or
// establishing link sends DISC and is released; a link whose control word
// is not 0x2ED0 answers a SABME with DM.
//
// Choices left to the firmware, made here:
// - one fixed TEI (0) and SAPI (0); no TEI management, no XID;
// - no retransmission, no REJ, no T203 keep-alive, no window: an I-frame out
//   of sequence is dropped, frames lost on the line are lost, and I-frames
//   are sent without waiting for acknowledgements;
// - the transmit ring is read only while established; frames wait there
//   meanwhile; a descriptor of length 0 or above 260, or with a data offset
//   past the ring, is passed over;
// - a received I-frame that finds no free descriptor or fewer than its data
//   words plus one free in the receive data ring is dropped (and not
//   acknowledged); a driver read index that is odd or past the area counts as
//   a full ring;
// - the CRC mode and the link parameter words are not used;
// - a link's own indexes found odd or past their areas are taken as 0; a
//   driver transmit write index that is odd or past the area counts as an
//   empty ring.
#pragma once

#include "sim/firmware_model.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim::dsp
{

class LapdLinkModel : public FirmwareModel
{
  public:
    enum class State
    {
        Released,
        Awaiting,
        Established,
    };
    struct Link
    {
        unsigned index;   // 0 or 1
        SamplePort* port; // null: it carries nothing
    };

    LapdLinkModel(Dsp& dsp, bool network_side, const std::vector<Link>& links);
    ~LapdLinkModel() override;
    LapdLinkModel(const LapdLinkModel&) = delete;
    LapdLinkModel& operator=(const LapdLinkModel&) = delete;

    void tick() override;

    // For tests.
    State state(unsigned i) const;

  private:
    struct Unit;

    std::vector<std::unique_ptr<Unit>> units_;
};

// The maker of the runner: the model of a host-port signalling DSP started
// with a LAPD program (slots 4 and 9 of the host-port digital boards), null
// on any other DSP.
std::unique_ptr<FirmwareModel> make_lapd_link_model(const ModelSite& site);

} // namespace sim::dsp
