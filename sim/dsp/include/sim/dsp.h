// One DSP of a board: its memory of 16-bit words, its running state, whether
// it is fitted, and a log of the words the driver wrote to it.
//
// Two kinds, addressed as the board's doors address them:
// - a host-port DSP: 65536 words at word addresses 0x0000-0xFFFF, reached
//   through the board's host port (sim/host_port.h);
// - a DSP5502: 64 KiB at byte addresses 0x0000-0xFFFF, one 16-bit word at
//   every even address (the low byte at the even address), reached through
//   the bridge's local space (sim/dsp_memory.h: the remap window and the DMA
//   engine) or the 16E1 paged window (sim/dsp_window.h).
// Every address below is in the DSP's own addressing: a word address on a
// host-port DSP, an even byte address on a DSP5502.
//
// The doors (the driver's side) use load and store: a store is logged, a word
// made to stick keeps its value. Tests use word and set_word (and the ranges
// words and set_words), which neither log nor honour a stuck word; an address
// outside the memory, or an odd address on a DSP5502, throws
// std::out_of_range.
//
// Starting and halting (sim/dsp_program.h): a store through the doors that
// completes the DSP's start protocol starts it: it reads the program marker
// at the entry and runs the behaviour it names (program()). halt() is the
// board's DSP reset: the DSP stops and forgets its program; its memory stays.
//
// State tests can set and read:
// - running: false at power-up; true from a start to the next halt (tests
//   may also set it);
// - present: true; a DSP made absent answers no door: the host port's
//   address register does not read back, its data reads all ones and writes
//   are dropped; the local space does not decode it;
// - stuck words: a word that does not hold what the driver writes and reads
//   the value it was stuck at;
// - the write log: every word stored since the last mark (address, value as
//   written), the first kLogged of them, and the count of all.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/dsp_program.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::dsp
{

enum class DspKind
{
    HostPort,
    Dsp5502,
};

class Dsp
{
  public:
    static constexpr size_t kLogged = 65536;

    struct Write
    {
        uint32_t address = 0;
        uint16_t value = 0;
        bool operator==(const Write&) const = default;
    };

    explicit Dsp(DspKind kind);

    DspKind kind() const { return kind_; }
    // Whether address names a word of this DSP.
    bool holds(uint32_t address) const;

    // The doors' side.
    uint16_t load(uint32_t address) const { return words_[index(address)]; }
    void store(uint32_t address, uint16_t value);

    // For tests.
    uint16_t word(uint32_t address) const;
    void set_word(uint32_t address, uint16_t value);
    std::vector<uint16_t> words(uint32_t address, size_t n) const;
    void set_words(uint32_t address, const std::vector<uint16_t>& values);

    bool running() const { return running_; }
    void set_running(bool on) { running_ = on; }
    // What the last start began; behaviour None while halted.
    const Program& program() const { return program_; }
    // The board's DSP reset.
    void halt();
    uint64_t halts() const { return halts_; }
    bool present() const { return present_; }
    void set_present(bool on) { present_ = on; }

    // The word at address keeps value whatever is stored there.
    void stick(uint32_t address, uint16_t value);
    void unstick(uint32_t address);

    // Starts the log again from none.
    void mark();
    const std::vector<Write>& writes() const { return log_; }
    uint64_t write_count() const { return write_count_; }

  private:
    uint32_t index(uint32_t address) const { return kind_ == DspKind::Dsp5502 ? address >> 1 : address; }
    uint32_t checked(uint32_t address) const;
    bool stuck(uint32_t address) const;
    void start_protocol(uint32_t address);
    void start(uint16_t entry);

    DspKind kind_;
    std::vector<uint16_t> words_;
    bool running_ = false;
    Program program_;
    uint64_t starts_ = 0;
    uint64_t halts_ = 0;
    bool present_ = true;
    std::vector<uint32_t> stuck_;
    std::vector<Write> log_;
    uint64_t write_count_ = 0;
};

} // namespace sim::dsp
