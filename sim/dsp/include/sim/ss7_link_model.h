// Behaviour model of the MTP2 firmware of a host-port signalling DSP: the
// DSP carries up to two SS7 links, each on the signalling timeslot of its
// span, and exchanges MSUs, MTP2 status and error codes with the driver
// through mailboxes and rings in its memory.
//
// Contract (word addresses; i, the link's index on the DSP, is 0 or 1):
// - link block, 32 words at 0x1180 + 32 i:
//   - words 0-6, written by the driver: the link parameter words;
//   - words 10-16, written by the DSP (this model): Link_Error,
//     L2_Obstacle, Poc_Obstacle, Link_Status, CFSN, Error_Type,
//     Change_Move_Completed;
//   - word 23, DSP: write offset in the error-code ring (0-63);
//   - word 24, DSP: receive descriptor write index; word 25, driver: its
//     read index;
//   - word 26, DSP: changeover descriptor write index; word 27, driver: its
//     read index;
//   - word 28, driver: transmit descriptor write index; word 29, DSP: its
//     read index;
// - receive descriptors, 64 words at 0x580 + 64 i: 32 descriptors of two
//   words, the MSU length in bytes and its data offset in words; receive
//   data, 512 words at 0x180 + 512 i, two MSU bytes a word, the first in the
//   low half; the data of an MSU may wrap from the ring's last word to its
//   first;
// - transmit descriptors, 64 words at 0xA00 + 64 i, and transmit data, 512
//   words at 0x600 + 512 i, laid out as on the receive side;
// - changeover descriptors, 32 words at 0x1140 + 32 i (16 descriptors), and
//   changeover data, 256 words at 0xF40 + 256 i;
// - error codes, 64 words at 0x18F0 + 64 i, one code a word.
// Descriptor indexes count words: they step by 2 and wrap to 0 at the
// descriptor area's size; a ring is empty when its write and read indexes
// are equal. Each side advances only its own index, and only after the data
// it covers is complete.
//
// The links of a DSP (make_ss7_link_model): on the host-port digital boards
// the signalling DSP in slot 4 serves the first two spans, link 0 span 0 and
// link 1 span 1, the one in slot 9 spans 2 and 3 the same way; on codes 15
// and 304 (two spans, one signalling DSP each) slot 4 serves span 0 and slot
// 9 span 1, each as link 0. A link carries its span's signalling timeslot:
// timeslot 1 with the image "fw09.dat", timeslot 16 with every other image.
// On these boards span k, timeslot t is the DSP channel position k x 128 + t.
//
// On the timeslot (64 kbit/s, one octet a sample, 64 a tick) the link sends
// HDLC frames with flags, bit stuffing and the 16-bit frame check sequence
// (spandsp's transmitter and receiver): signal units of the octets BSN|BIB,
// FSN|FIB, LI (length indicator, at most 63), then the status field of an
// LSSU or the SIO and SIF of an MSU. It sends an LSSU or a FISU whenever no
// MSU is due, so the timeslot is never idle while the DSP runs.
//
// The link's states (Link_Status as reported): 0 out of service, 1 initial
// alignment (not aligned, or aligned), 2 proving or aligned ready, 3 in
// service. A link starts when bit 0 of its parameter word 0 is set and stops
// (out of service, sending SIOS) when it is clear:
// - out of service: sends SIOS;
// - not aligned: sends SIO; an SIO, SIN or SIE received aligns it;
// - aligned: sends SIN; an SIN or SIE received starts the proving;
// - proving: sends SIN for 4 ticks (32 ms), then aligned ready;
// - aligned ready: sends FISUs; a FISU or MSU received puts it in service;
// - in service: sends the MSUs of the transmit ring, FISUs between them, and
//   puts every MSU received into the receive ring.
// From aligned on, an SIO received takes the link back to aligned; an SIOS
// received, an SIO, SIN or SIE received in service, or 16 ticks (128 ms)
// without a good frame fail the link: it writes the cause into the error
// ring, reports out of service with CFSN the last BSN received, sends SIOS
// for 8 ticks (64 ms) and, while it is still started, aligns again.
//
// Error codes written (one word each): 1 the far end took the link out of
// service or realigned it (an LSSU received), 2 no good frame for 16 ticks,
// 4 a received MSU was lost, the receive ring full, 5 a transmit descriptor
// out of range was passed over. The offset word wraps at 64; the firmware
// cannot see the driver's read offset, so codes not read in time are
// overwritten.
//
// Choices left to the firmware, made here:
// - only bit 0 of parameter word 0 is read; the other parameter words are
//   not used;
// - alignment is simplified: no emergency alignment, a 32 ms proving period,
//   no alignment timers but the 128 ms silence watchdog, no error-rate
//   monitors (a frame with a bad check sequence is only not counted as
//   good);
// - no retransmission: every MSU is sent once with the next FSN, BSN
//   acknowledges the last MSU received, BIB and FIB stay 1; a frame lost on
//   the line is lost;
// - the transmit ring is read only in service; MSUs wait there meanwhile;
// - an MSU of the transmit ring is 3 to 274 bytes (its SIO and SIF; LI 63 for
//   62 bytes and more); a descriptor with another length, or a data offset
//   past the ring, is passed over with error code 5;
// - a received frame of 6 or more octets is an MSU whatever its LI says; 4
//   or 5 octets an LSSU (status in the low 3 bits of its first status
//   octet); 3 a FISU; shorter frames are not counted;
// - a received MSU that finds fewer than its data words plus one free in
//   the receive data ring, or no free descriptor, is lost with error code 4;
//   a driver read index that is odd or past the area counts as a full ring;
// - the changeover ring is never written (no retrieval);
// - L2_Obstacle, Poc_Obstacle, Link_Error, Error_Type and
//   Change_Move_Completed stay 0; CFSN changes only when the link fails;
// - a link's own indexes found odd or past their areas are taken as 0; a
//   driver transmit write index that is odd or past the area counts as an
//   empty ring.
#pragma once

#include "sim/firmware_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace sim::dsp
{

class Ss7LinkModel : public FirmwareModel
{
  public:
    enum class State
    {
        OutOfService,
        NotAligned,
        Aligned,
        Proving,
        AlignedReady,
        InService,
    };
    // A link: its index on the DSP (0 or 1) and the port of its timeslot
    // (null: it carries nothing).
    struct Link
    {
        unsigned index;
        SamplePort* port;
    };

    Ss7LinkModel(Dsp& dsp, const std::vector<Link>& links);
    ~Ss7LinkModel() override;
    Ss7LinkModel(const Ss7LinkModel&) = delete;
    Ss7LinkModel& operator=(const Ss7LinkModel&) = delete;

    void tick() override;

    // For tests: the state of the link of index i.
    State state(unsigned i) const;
    // MSUs sent and received (into the ring) by the link of index i.
    uint64_t sent(unsigned i) const;
    uint64_t received(unsigned i) const;

  private:
    struct Unit;
    Unit* unit(unsigned i) const;

    Dsp& dsp_;
    std::vector<std::unique_ptr<Unit>> units_;
};

// The maker of the runner: the model of a host-port signalling DSP started
// with an SS7 program (slots 4 and 9 of the host-port digital boards), null
// on any other DSP.
std::unique_ptr<FirmwareModel> make_ss7_link_model(const ModelSite& site);

} // namespace sim::dsp
