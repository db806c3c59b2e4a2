// A Microwire serial EEPROM organised in 16-bit words, as fitted on the
// bridge's EEPROM pins: chip select, serial clock, data in, data out.
//
// Protocol (all bits sampled on the rising clock edge while chip select is
// high, most significant bit first): a start bit 1 (leading zeros are
// ignored), a 2-bit opcode and the word address (6 bits on the small part,
// 8 bits on the large one).
//   READ  10 a  the part drives a dummy 0, then D15..D0 of word a on the
//               following rising edges, and goes on with word a + 1 (wrapping
//               at the end) for as long as chip select stays high;
//   WRITE 01 a  followed by 16 data bits; programming starts when chip select
//               falls, and only when writes are enabled;
//   EWEN  00 11xx..  enables writes, EWDS 00 00xx.. disables them (the state
//               after power-up).
// The erase forms (ERASE, ERAL, WRAL) are not decoded: such a command is
// ignored until chip select falls.
//
// After a programming cycle has started, raising chip select shows the status
// on data out: 0 while busy, 1 once ready; it lasts until chip select falls or
// a new start bit arrives. The programming time is counted in polls: every
// read of the bridge register that carries the pins is one poll(), and the
// part is busy for busy_polls() of them.
//
// Data out reads 0 whenever the part does not drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{

class MicrowireEeprom
{
  public:
    enum class Kind
    {
        Words64,  // 64 x 16 bits, 6-bit word address (9-bit commands)
        Words256, // 256 x 16 bits, 8-bit word address (11-bit commands)
    };

    // Where the driver keeps its values, as byte offsets of 32-bit values.
    // A 32-bit value is two consecutive words, the word at the byte offset
    // holding the high half.
    struct Layout
    {
        uint32_t serial_offset;
        uint32_t board_code_offset; // board code in the high half
        std::vector<uint32_t> user_offsets;
    };

    explicit MicrowireEeprom(Kind kind = Kind::Words256);

    Kind kind() const { return kind_; }
    size_t word_count() const { return words_.size(); }
    unsigned address_bits() const { return kind_ == Kind::Words64 ? 6 : 8; }
    static const Layout& layout(Kind kind);
    const Layout& layout() const { return layout(kind_); }

    // --- Pins, as the bridge drives them.
    void set_pins(bool cs, bool sk, bool di);
    // One read of the control register: advances a programming cycle by one
    // poll and returns data out.
    bool poll();
    // Data out as it is now, without counting a poll.
    bool data_out() const;

    // --- Contents. Words outside the part are refused (std::out_of_range).
    uint16_t word(size_t index) const;
    void set_word(size_t index, uint16_t value);
    const std::vector<uint16_t>& words() const { return words_; }
    // Fills the part with one value (a blank part reads 0xFFFF).
    void fill(uint16_t value);
    // 32-bit value at a byte offset (even, inside the part): word(off / 2) in
    // the high half, word(off / 2 + 1) in the low half.
    uint32_t dword(uint32_t byte_offset) const;
    void set_dword(uint32_t byte_offset, uint32_t value);

    // The serial dword exactly as stored in the part.
    void set_serial_dword(uint32_t raw);
    uint32_t serial_dword() const { return dword(layout().serial_offset); }
    // The serial number as the driver reports it: the stored dword with its
    // 16-bit halves exchanged. Stores the dword that yields this number.
    void set_serial_number(uint32_t number);
    uint32_t serial_number() const;
    // Board code in the high half of the board-code dword, low half as given.
    void set_board_code(uint16_t code, uint16_t low_half = 0);
    uint16_t board_code() const { return uint16_t(dword(layout().board_code_offset) >> 16); }
    // User dwords, by index into layout().user_offsets.
    void set_user_dword(size_t index, uint32_t value);
    uint32_t user_dword(size_t index) const;

    // --- Persistence: the words as little-endian 16-bit values, nothing
    // else; a file must hold exactly word_count() words. On failure the
    // contents are left as they were and error (when given) says why.
    bool load_file(const std::string& path, std::string* error = nullptr);
    bool save_file(const std::string& path, std::string* error = nullptr) const;
    // Loads the file when it exists (a missing file keeps the contents and
    // is created at the first save) and saves the contents to it after every
    // completed programming cycle, so that they survive a restart.
    bool set_backing_file(const std::string& path, std::string* error = nullptr);
    const std::string& backing_file() const { return backing_file_; }

    // --- Timing and faults.
    void set_busy_polls(uint32_t polls) { busy_polls_ = polls; }
    uint32_t busy_polls() const { return busy_polls_; }
    // No part fitted: data out always 0, nothing is decoded.
    void set_absent(bool absent);
    bool absent() const { return absent_; }
    // Programming cycles run and end ready, but change nothing.
    void set_write_protected(bool on) { write_protected_ = on; }
    bool write_protected() const { return write_protected_; }
    // A programming cycle never ends (and changes nothing).
    void set_never_ready(bool on) { never_ready_ = on; }
    bool never_ready() const { return never_ready_; }

    // --- State, for tests.
    bool write_enabled() const { return write_enabled_; }
    bool busy() const { return busy_; }
    uint64_t programming_cycles() const { return cycles_; }

  private:
    enum class Phase
    {
        Standby,   // chip select low
        WaitStart, // selected, waiting for the start bit
        Command,   // shifting opcode and address
        ReadData,  // driving data out
        WriteData, // shifting the 16 data bits of a WRITE
        WriteDone, // WRITE complete, waiting for chip select to fall
        Ignore,    // command finished or not decoded
    };

    void clock_in(bool bit);
    void decode();
    void finish_cycle();
    void start_cycle();

    Kind kind_;
    std::vector<uint16_t> words_;

    bool cs_ = false, sk_ = false, di_ = false;
    Phase phase_ = Phase::Standby;
    uint32_t shift_ = 0;
    unsigned bit_count_ = 0;
    // READ
    size_t read_address_ = 0;
    unsigned out_bit_ = 0; // bits of the current word still to come
    bool out_ = false;
    // WRITE
    size_t write_address_ = 0;
    uint16_t write_data_ = 0;

    bool write_enabled_ = false;
    bool busy_ = false;
    uint32_t busy_left_ = 0;
    bool status_pending_ = false; // a cycle started; show its status when selected
    bool status_mode_ = false;
    size_t pending_address_ = 0;
    uint16_t pending_data_ = 0;
    uint64_t cycles_ = 0;

    uint32_t busy_polls_ = 1000;
    bool absent_ = false;
    bool write_protected_ = false;
    bool never_ready_ = false;
    std::string backing_file_;
};

} // namespace sim
