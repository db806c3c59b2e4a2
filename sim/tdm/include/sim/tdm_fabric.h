// The TDM fabric of the simulated machine: every 8 ms of machine time (one
// tick, 64 frames of 125 us) it moves 64 samples per timeslot along every
// connection between the boards' DSPs, switches, framers, span cables, line
// chips and analog lines, and the CT bus between the boards.
//
// Positions. Each board has 4096 local positions, position = stream x 128 +
// slot (streams 0 to 31) on the time-slot switches, the port number on the
// FPGA stream switches. A position has an input (what its device sends into
// the switch) and an output (what the switch delivers to it). The CT bus has
// 4096 timeslots, shared by every board of the machine.
//
// What sits at a position (BoardWiring says it by board code):
// - span k, timeslot t (Board::spans):
//   - boards with the CT-interface switch: stream k / 4, slot k % 4 + 4t
//     (four spans interleaved on one stream);
//   - boards with the "812": stream k, slot t. The 812 only joins local
//     timeslots to the CT bus, so there the span is wired to the DSP channel
//     at its position: the span transmits what the DSP channel sends, and the
//     DSP channel receives the span unless the 812 connects the position's
//     local output, which then takes the place of the span;
//   - the 120e: span k receives timeslot t at port 1280 + k + 4t and sends
//     it from port 1280 + ((k + 4t + 122) mod 128), six ports lower (the
//     span block, ports 1280 to 1407, four spans interleaved);
//   - the 32e: port 128 x (k & 1) + (k >> 1) + 4t, both ways (two span
//     streams of 128 ports, four spans interleaved on each);
// - the module board's line chips: stream 16; a channel transmits at slot
//   (transmit start / 8) and receives at slot (receive start / 8) while its
//   PCM is enabled;
// - every other position is a DSP channel position: a ChannelPort there
//   sends into the input and receives the output.
// The switch's connection map (sim/connection_map.h) gives every output its
// source: a local position's input or a CT-bus timeslot. A CT-bus output
// drives that bus timeslot; when boards drive one bus timeslot at once, the
// board of the lowest slot wins and the clash is counted (bus_clashes). A
// CT-bus output whose source is a bus timeslot copies it as the local
// sources left the bus. Outputs that nothing feeds carry idle (0xFF).
//
// Each tick, in this order:
// 1. the tick hooks run (behaviour models read and write their ports): first
//    the firmware runner (sim/firmware_runner.h), which runs the behaviour
//    of every started DSP of the boards, then the hooks added by on_tick;
// 2. every input takes its 64 samples: channel ports (idle when a port has
//    fewer queued, counted as an underrun), the spans' received frames, the
//    line chips' samples from their lines;
// 3. the CT bus, then every board's local outputs;
// 4. the outputs go to the channel ports, to the spans' board side and to
//    the line chips;
// 5. each span cable carries one tick of frames each way (samples, CAS and
//    line condition, sim/span_port.h), the analog lines the line chips'
//    samples while their loop is closed and the line is not cut (else idle).
// Delays, fixed: DSP to DSP on one board or across the CT bus, 0 ticks (the
// samples sent in a tick are received in that tick); across a span cable,
// 1 tick (a span's received frames enter its board's switch in the next
// tick); across an analog line, 1 tick; a span in line loopback sends its
// received frames back in the next tick. No path loses, doubles or reorders a
// sample: a channel port keeps what it receives up to kReceiveLimit samples.
//
// Span cables: an unplugged cable brings both ends loss of signal (no signal,
// no frame or multiframe alignment); plugged again, the ends see each other's
// line from the next tick. A span without a cable is left alone: its line is
// what a test sets, what it transmits is dropped.
//
// The fabric runs on the machine's clock under the bus's lock, on a grid of
// ticks from its creation; run_tick() runs one tick now (benchmarks). Not
// thread-safe otherwise: like every device model it runs under the bus's lock.
#pragma once

#include "sim/boards.h"
#include "sim/firmware_model.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sim::tdm
{

constexpr unsigned kFrames = 64; // frames per tick
constexpr unsigned kPositions = 4096;
constexpr uint8_t kIdle = 0xFF;

// The sample streams of one DSP channel position: what the channel sends
// (queued, 64 samples taken per tick) and what it receives (64 samples added
// per tick).
class ChannelPort : public dsp::SamplePort
{
  public:
    static constexpr size_t kReceiveLimit = 64 * kFrames;

    void send(std::span<const uint8_t> samples) override
    {
        tx_.insert(tx_.end(), samples.begin(), samples.end());
    }
    size_t queued() const { return tx_.size() - tx_head_; }
    // Every received sample not taken yet, oldest first.
    std::vector<uint8_t> take();
    // The oldest received samples, as many as fit into out; returns how many.
    size_t take(std::span<uint8_t> out) override;
    size_t available() const { return rx_.size() - rx_head_; }
    // Ticks whose transmit found fewer than 64 samples queued; samples
    // dropped (the oldest) because more than kReceiveLimit were not taken.
    uint64_t underruns() const { return underruns_; }
    uint64_t dropped() const { return dropped_; }

  private:
    friend class Fabric;
    void transmit(uint8_t* out);
    void receive(const uint8_t* in);

    static void consume(std::vector<uint8_t>& q, size_t& head, size_t n);

    std::vector<uint8_t> tx_;
    size_t tx_head_ = 0;
    std::vector<uint8_t> rx_;
    size_t rx_head_ = 0;
    uint64_t underruns_ = 0;
    uint64_t dropped_ = 0;
};

// Where a board's spans and line chips sit among its positions.
struct BoardWiring
{
    enum class Kind
    {
        None,     // no switch: nothing is carried
        Switched, // every path goes through the switch
        Tapped,   // the 812: spans wired to the DSP positions, the switch taps them
    };
    Kind kind = Kind::None;
    // The position whose input takes span k's received timeslot t.
    uint32_t span_position(unsigned k, unsigned t) const;
    // The position whose output span k transmits in timeslot t.
    uint32_t span_send_position(unsigned k, unsigned t) const;
    enum class SpanScheme
    {
        Interleaved, // stream k / 4, slot k % 4 + 4t
        ByStream,    // stream k, slot t
        Block120e,   // receives at 1280 + k + 4t, sends six ports lower
        Streams32e,  // port 128 x (k & 1) + (k >> 1) + 4t
    };
    SpanScheme spans = SpanScheme::Interleaved;
    bool line_chips = false; // the module board's line chips on stream 16
};
BoardWiring wiring_for(const boards::Board& board);

// A span cable between two boards' spans.
class Cable
{
  public:
    Cable(framer::SpanPort& a, framer::SpanPort& b) : a_(&a), b_(&b) {}
    void set_plugged(bool plugged) { plugged_ = plugged; }
    bool plugged() const { return plugged_; }
    framer::SpanPort& a() const { return *a_; }
    framer::SpanPort& b() const { return *b_; }

  private:
    friend class Fabric;
    void carry();

    framer::SpanPort* a_;
    framer::SpanPort* b_;
    bool plugged_ = true;
};

class FirmwareRunner;

class Fabric
{
  public:
    // The fabric of the machine's boards, with the span cables of its
    // description (a cable end is <slot>:<span>, the span's index in
    // Board::spans) and the analog lines the boards carry. Throws
    // DescriptionError naming the cable's line when an end holds no board or
    // no such span, or a span carries a cable already. The boards must
    // outlive the fabric.
    Fabric(Machine& machine, const std::vector<boards::Board*>& boards);
    ~Fabric();
    Fabric(const Fabric&) = delete;
    Fabric& operator=(const Fabric&) = delete;

    // Joins span span_a of a to span span_b of b. Throws
    // std::invalid_argument when a span is not there or carries a cable.
    Cable& join_cable(boards::Board& a, unsigned span_a, boards::Board& b, unsigned span_b);
    const std::vector<std::unique_ptr<Cable>>& cables() const { return cables_; }

    // The channel port at a position of the board in slot (made on first
    // use). Throws std::invalid_argument for a slot without a board, a
    // position past 4095, or a position a span or line chip takes (on the
    // 812 boards the span positions are DSP positions too).
    ChannelPort& port(unsigned slot, uint32_t position);
    ChannelPort& port(unsigned slot, unsigned stream, unsigned ts) { return port(slot, stream * 128 + ts); }
    // The same, or null where port() throws.
    ChannelPort* channel_port(unsigned slot, uint32_t position);

    // The firmware runner (sim/firmware_runner.h), the first tick hook.
    FirmwareRunner& runner() { return *runner_; }

    // Runs at the start of every tick, in the order added.
    void on_tick(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

    void run_tick();
    uint64_t ticks() const { return ticks_; }
    uint64_t bus_clashes() const { return bus_clashes_; }

  private:
    struct Plane;
    struct BoardState;
    struct LineState;

    void arm();
    BoardState& state(unsigned slot);
    void gather(BoardState& b);
    void drive_bus(BoardState& b);
    void switch_outputs(BoardState& b);
    void deliver(BoardState& b);
    void carry_lines();

    Machine& machine_;
    std::vector<std::unique_ptr<BoardState>> boards_;
    std::vector<std::unique_ptr<Cable>> cables_;
    std::vector<std::unique_ptr<LineState>> lines_;
    std::unique_ptr<Plane> bus_;
    std::array<uint8_t, kFrames> scratch_{};
    std::vector<std::function<void()>> hooks_;
    uint64_t ticks_ = 0;
    uint64_t bus_clashes_ = 0;
    uint64_t next_us_ = 0;
    kernel::Clock::Id event_ = 0;
    // Last: its models use the ports.
    std::unique_ptr<FirmwareRunner> runner_;
};

} // namespace sim::tdm
