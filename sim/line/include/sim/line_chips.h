// The line chips of the analog module board, one model per chip, with the
// channels the board's serial bus reaches by channel number (register maps:
// proslic/LineChipMap.h, shared with the line-chip API):
// - Si3217x: a subscriber channel (256 registers, 2048 RAM words of 29
//   bits, linefeed, loop-closure detector, PCM registers) and, in the mixed
//   build, its integrated VDAA trunk channel;
// - Si3050: a trunk DAA channel.
//
// Subscriber channel:
// - RAM access: writing the address low register starts an access, a write
//   of the word held in the data bytes when one of them was written since
//   the last access, else a read. The status register then reads busy for the
//   next busy_reads() reads (default 2; 0: never busy); a read's word reaches
//   the data bytes when the status first reads not busy. The stuck-busy
//   fault keeps the status busy for ever: an access is never performed and
//   the data bytes keep what they held.
// - The balance calibration runs kCalibrationUs of machine time after it is
//   started (kRegCal bit 7 reads 1 meanwhile) and then writes its result word
//   (kCalResultWord) to RAM.
// - Loop closure: set by the test (set_off_hook, the handset lifted) or,
//   while an analog line is attached (sim/analog_line.h), by the line.
// - Linefeed, PCM and tone registers are storage; the models' users read
//   the state they give through linefeed(), pcm_*().
// Trunk channel:
// - Hook control and PCM registers are storage; off_hook() is bit 0 of the
//   hook control register.
// - Line voltage and loop current: set by the test, or given by an attached
//   line; both registers are read-only.
// Every other register is plain storage. A reset (the board's reset line)
// sets every register and RAM word to 0 but the identity and the status the
// line gives; the loop closure set by the test stays.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim::line
{

// Machine time in microseconds.
using Clock = std::function<uint64_t()>;

class AnalogLine;

// One channel as the serial bus reaches it.
class LineChannel
{
  public:
    virtual ~LineChannel() = default;
    virtual uint8_t read(uint8_t reg) = 0;
    virtual void write(uint8_t reg, uint8_t value) = 0;
    virtual void reset() = 0;
    // The register as held, without the effects of a read (for tests).
    virtual uint8_t peek(uint8_t reg) const = 0;
};

// The Si3217x's subscriber channel.
class SubscriberChannel : public LineChannel
{
  public:
    static constexpr uint64_t kCalibrationUs = 2000;
    static constexpr uint32_t kCalResultWord = 0x1234;

    explicit SubscriberChannel(Clock clock);
    ~SubscriberChannel() override;

    uint8_t read(uint8_t reg) override;
    void write(uint8_t reg, uint8_t value) override;
    void reset() override;
    uint8_t peek(uint8_t reg) const override;

    // RAM, for tests.
    uint32_t ram(uint16_t address) const;
    void set_ram(uint16_t address, uint32_t word);

    // Faults and timing of the RAM status.
    void set_busy_reads(unsigned reads) { busy_reads_ = reads; }
    unsigned busy_reads() const { return busy_reads_; }
    void set_stuck_busy(bool stuck) { stuck_busy_ = stuck; }
    // Status reads, RAM accesses performed.
    uint64_t status_reads() const { return status_reads_; }
    uint64_t ram_accesses() const { return ram_accesses_; }

    // The handset, when no line is attached.
    void set_off_hook(bool off_hook) { off_hook_ = off_hook; }
    // The loop closure the detector sees now.
    bool loop_closed() const;

    uint8_t linefeed() const;
    bool pcm_enabled() const;
    uint8_t pcm_law() const;
    // Transmit and receive start in bit clocks.
    uint16_t pcm_tx_start() const;
    uint16_t pcm_rx_start() const;
    bool calibrating() const;

    AnalogLine* line() const { return line_; }

  private:
    friend class AnalogLine;
    void start_access();
    void finish_access();
    // Ends a calibration whose time is up.
    void settle() const;

    Clock clock_;
    std::array<uint8_t, 256> regs_{};
    mutable std::vector<uint32_t> ram_;
    unsigned busy_reads_ = 2;
    bool stuck_busy_ = false;
    unsigned busy_left_ = 0;
    bool pending_read_ = false;
    uint16_t pending_address_ = 0;
    bool data_written_ = false;
    uint64_t status_reads_ = 0;
    uint64_t ram_accesses_ = 0;
    mutable bool calibrating_ = false;
    uint64_t calibration_end_ = 0;
    bool off_hook_ = false;
    AnalogLine* line_ = nullptr;
};

// A trunk channel: the Si3217x's VDAA channel or the Si3050.
class TrunkChannel : public LineChannel
{
  public:
    explicit TrunkChannel(uint8_t identity);
    ~TrunkChannel() override;

    uint8_t read(uint8_t reg) override;
    void write(uint8_t reg, uint8_t value) override;
    void reset() override;
    uint8_t peek(uint8_t reg) const override;

    // The line, when none is attached: voltage in volts, loop current in mA.
    void set_line_voltage(int8_t volts) { volts_ = volts; }
    void set_loop_current(int8_t milliamps) { milliamps_ = milliamps; }
    // What the line status registers read now.
    int8_t line_voltage() const;
    int8_t loop_current() const;

    bool off_hook() const;
    bool pcm_enabled() const;
    uint8_t pcm_law() const;
    uint16_t pcm_tx_start() const;
    uint16_t pcm_rx_start() const;

    AnalogLine* line() const { return line_; }

  private:
    friend class AnalogLine;
    uint8_t identity_;
    std::array<uint8_t, 256> regs_{};
    int8_t volts_ = 0;
    int8_t milliamps_ = 0;
    AnalogLine* line_ = nullptr;
};

// The chips.
class Si3217x
{
  public:
    // with_vdaa: the mixed build's part, whose second channel is the VDAA.
    Si3217x(Clock clock, bool with_vdaa);
    SubscriberChannel& subscriber() { return subscriber_; }
    // Null without the VDAA.
    TrunkChannel* vdaa() { return vdaa_.get(); }
    void reset();

  private:
    SubscriberChannel subscriber_;
    std::unique_ptr<TrunkChannel> vdaa_;
};

class Si3050
{
  public:
    Si3050();
    TrunkChannel& daa() { return daa_; }
    void reset() { daa_.reset(); }

  private:
    TrunkChannel daa_;
};

} // namespace sim::line
