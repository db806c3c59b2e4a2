// The line side of a framer's span, shared by every framer model: what the
// span transmits and receives, frame by frame, so that a span cable (or a
// test) can join one board's transmit side to another's receive side.
//
// A frame is 32 timeslot bytes (a T1 span uses timeslots 1-24 of it). With
// the samples go the ABCD signalling bits of every timeslot (low nibble) as
// they stand at the end of the frames, and the line condition. The receive
// side keeps the condition of its line: the far end's transmitter sets it by
// receive(), a test by set_line(). Until either does, a span sees a good
// line: signal, frame and CRC-4 multiframe alignment, no alarm. Each chip
// model shows the condition in its own status registers.
//
// The board side of a span is the stream to and from the on-board switch:
// samples the board sends are queued until the line side transmits them;
// samples the line brings are queued for the board (at most kQueueFrames
// frames each way; the oldest are dropped beyond that).
//
// Transmit: the board's samples (idle 0xFF where there are none), the CAS of
// the chip's transmit signalling registers, a good line, and the remote alarm
// while the span's own receive side is in alarm (loss of signal, no frame
// alignment or AIS). A span in line loopback sends back what it received
// (samples, CAS and condition) instead.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace sim::framer
{

constexpr unsigned kTimeslots = 32;

// The condition of one direction of a span's line.
struct LineCondition
{
    bool signal = true;                  // false: loss of signal
    bool frame_aligned = true;           // basic frame alignment
    bool crc4_multiframe_aligned = true; // CRC-4 (E1) multiframe alignment
    bool ais = false;                    // alarm indication signal (all ones)
    bool remote_alarm = false;           // the far end reports its receive in alarm
    bool operator==(const LineCondition&) const = default;

    // The receive side is in alarm: the far end is told with the remote alarm.
    bool in_alarm() const { return !signal || !frame_aligned || ais; }
};

// A stretch of frames in one direction.
struct SpanFrames
{
    std::vector<uint8_t> samples;          // frame f, timeslot t at f x 32 + t
    std::array<uint8_t, kTimeslots> cas{}; // ABCD per timeslot
    LineCondition line;
    unsigned frames() const { return unsigned(samples.size() / kTimeslots); }
};

enum class Loopback
{
    None,
    Line, // the received line goes back out on the transmit side
};

class SpanPort;

// What a chip model gives its spans.
class SpanChip
{
  public:
    virtual ~SpanChip() = default;
    // The ABCD that the chip's transmit signalling registers send on ts.
    virtual uint8_t tx_cas(unsigned span, unsigned ts) const = 0;
    virtual Loopback loopback(unsigned span) const { return Loopback::None; }
    // The received ABCD of ts changed (the chip latches its change bits).
    virtual void rx_cas_changed(unsigned span, unsigned ts) {}
    // The line condition changed (the chip latches its alarm bits).
    virtual void line_changed(unsigned span) {}
};

class SpanPort
{
  public:
    static constexpr size_t kQueueFrames = 256;

    SpanPort(SpanChip& chip, unsigned span) : chip_(&chip), span_(span) {}

    unsigned span() const { return span_; }

    // --- Line side.
    SpanFrames transmit(unsigned frames);
    void receive(const SpanFrames& in);

    // The receive side's line, as the far end or a test drives it.
    void set_line(const LineCondition& condition);
    const LineCondition& line() const { return line_; }
    // The received ABCD of ts (1-31); a change reaches the chip's change bits.
    void set_rx_cas(unsigned ts, uint8_t abcd);
    uint8_t rx_cas(unsigned ts) const { return rx_cas_.at(ts); }
    uint8_t tx_cas(unsigned ts) const { return chip_->tx_cas(span_, ts); }
    Loopback loopback() const { return chip_->loopback(span_); }

    // --- Board side: whole frames of 32 bytes.
    void put_board_samples(std::span<const uint8_t> frames);
    std::vector<uint8_t> take_board_samples();

  private:
    static void append(std::deque<uint8_t>& q, std::span<const uint8_t> bytes);

    SpanChip* chip_;
    unsigned span_;
    LineCondition line_;
    std::array<uint8_t, kTimeslots> rx_cas_{};
    std::deque<uint8_t> to_line_;
    std::deque<uint8_t> from_line_;
    std::deque<uint8_t> looped_;
    std::array<uint8_t, kTimeslots> looped_cas_{};
    LineCondition looped_line_;
};

} // namespace sim::framer
