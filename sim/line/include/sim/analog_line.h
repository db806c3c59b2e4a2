// An analog line of the machine description: two wires that join a phone
// port (a subscriber channel, which feeds the line and rings it) to a trunk
// port (a trunk channel, which takes the line off-hook), in machine time.
//
// What each end sees, from the other end's registers at the moment it looks:
// - the subscriber channel's loop-closure detector: the trunk channel is
//   off-hook, the line is fed (linefeed not open) and not cut;
// - the trunk channel's line voltage (volts, two's complement):
//   0 when the line is cut or not fed; kOffHookVolts while the trunk is
//   off-hook; while the linefeed rings, the ringing wave sampled at that
//   moment, offset + amplitude x sin(2 pi f t), with f, amplitude and offset
//   from the subscriber channel's ringing RAM words, clipped to the byte;
//   otherwise the on-hook feed voltage RAM word (clipped to 127);
// - the trunk channel's loop current (mA): the loop current limit RAM word
//   (clipped to 127) while the loop is closed, else 0.
// Cutting the line (set_cut) opens it: no loop, no voltage.
//
// While attached, a line replaces what a test set on its two channels
// (set_off_hook, set_line_voltage, set_loop_current). A channel carries at
// most one line. The line keeps its two chips' owners alive and detaches
// itself from both channels when it goes.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/line_chips.h"

#include <cstdint>
#include <memory>

namespace sim::line
{

class AnalogLine
{
  public:
    static constexpr int8_t kOffHookVolts = 8;

    // Throws std::invalid_argument when a channel already carries a line.
    AnalogLine(Clock clock, std::shared_ptr<const void> phone_owner, SubscriberChannel& phone,
               std::shared_ptr<const void> trunk_owner, TrunkChannel& trunk);
    ~AnalogLine();
    AnalogLine(const AnalogLine&) = delete;
    AnalogLine& operator=(const AnalogLine&) = delete;

    void set_cut(bool cut) { cut_ = cut; }
    bool cut() const { return cut_; }

    bool loop_closed() const;
    int8_t trunk_voltage() const;
    int8_t trunk_current() const;
    // The phone end rings the line now.
    bool ringing() const;

    SubscriberChannel& phone() const { return phone_; }
    TrunkChannel& trunk() const { return trunk_; }

  private:
    bool fed() const;

    Clock clock_;
    std::shared_ptr<const void> phone_owner_;
    std::shared_ptr<const void> trunk_owner_;
    SubscriberChannel& phone_;
    TrunkChannel& trunk_;
    bool cut_ = false;
};

} // namespace sim::line
