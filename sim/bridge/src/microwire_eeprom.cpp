#include "sim/microwire_eeprom.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace sim
{

namespace
{

void set_error(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

MicrowireEeprom::MicrowireEeprom(Kind kind) : kind_(kind), words_(kind == Kind::Words64 ? 64 : 256, 0xFFFF) {}

const MicrowireEeprom::Layout& MicrowireEeprom::layout(Kind kind)
{
    static const Layout small{116, 8, {108, 112, 120, 124}};
    static const Layout large{496, 68, {488, 492}};
    return kind == Kind::Words64 ? small : large;
}

// ---- pins -------------------------------------------------------------------

void MicrowireEeprom::set_pins(bool cs, bool sk, bool di)
{
    const bool rising_sk = sk && !sk_;
    const bool select = cs && !cs_;
    const bool deselect = !cs && cs_;
    cs_ = cs;
    sk_ = sk;
    di_ = di;
    if (absent_)
        return;

    if (select)
    {
        phase_ = Phase::WaitStart;
        shift_ = 0;
        bit_count_ = 0;
        status_mode_ = status_pending_;
    }
    else if (deselect)
    {
        status_mode_ = false;
        if (!busy_)
            status_pending_ = false;
        if (phase_ == Phase::WriteDone && write_enabled_ && !busy_)
            start_cycle();
        phase_ = Phase::Standby;
    }

    if (cs && rising_sk)
        clock_in(di);
}

void MicrowireEeprom::clock_in(bool bit)
{
    if (busy_)
        return; // no command is taken while a cycle runs
    switch (phase_)
    {
    case Phase::WaitStart:
        if (bit)
        {
            phase_ = Phase::Command;
            shift_ = 0;
            bit_count_ = 0;
            status_mode_ = false;
            status_pending_ = false;
        }
        break;
    case Phase::Command:
        shift_ = (shift_ << 1) | (bit ? 1u : 0u);
        if (++bit_count_ == 2 + address_bits())
            decode();
        break;
    case Phase::ReadData:
        if (out_bit_ == 0)
        {
            read_address_ = (read_address_ + 1) % words_.size();
            out_bit_ = 16;
        }
        --out_bit_;
        out_ = ((words_[read_address_] >> out_bit_) & 1) != 0;
        break;
    case Phase::WriteData:
        write_data_ = uint16_t((write_data_ << 1) | (bit ? 1u : 0u));
        if (++bit_count_ == 16)
            phase_ = Phase::WriteDone;
        break;
    case Phase::Standby:
    case Phase::WriteDone:
    case Phase::Ignore:
        break;
    }
}

void MicrowireEeprom::decode()
{
    const unsigned bits = address_bits();
    const uint32_t opcode = (shift_ >> bits) & 3;
    const uint32_t address = shift_ & ((1u << bits) - 1);
    switch (opcode)
    {
    case 2: // READ: the dummy 0 first
        read_address_ = address % words_.size();
        out_bit_ = 16;
        out_ = false;
        phase_ = Phase::ReadData;
        return;
    case 1: // WRITE: 16 data bits follow
        write_address_ = address % words_.size();
        write_data_ = 0;
        bit_count_ = 0;
        phase_ = Phase::WriteData;
        return;
    case 0:
        switch (address >> (bits - 2))
        {
        case 3:
            write_enabled_ = true; // EWEN
            break;
        case 0:
            write_enabled_ = false; // EWDS
            break;
        default:
            break; // ERAL, WRAL: not decoded
        }
        break;
    default:
        break; // ERASE: not decoded
    }
    phase_ = Phase::Ignore;
}

void MicrowireEeprom::start_cycle()
{
    busy_ = true;
    status_pending_ = true;
    pending_address_ = write_address_;
    pending_data_ = write_data_;
    busy_left_ = busy_polls_;
    if (busy_left_ == 0 && !never_ready_)
        finish_cycle();
}

void MicrowireEeprom::finish_cycle()
{
    busy_ = false;
    ++cycles_;
    if (write_protected_ || words_[pending_address_] == pending_data_)
        return;
    words_[pending_address_] = pending_data_;
    if (!backing_file_.empty())
    {
        std::string error;
        if (!save_file(backing_file_, &error))
            std::fprintf(stderr, "sim: serial EEPROM: %s\n", error.c_str());
    }
}

bool MicrowireEeprom::poll()
{
    if (!absent_ && busy_ && !never_ready_)
    {
        if (busy_left_ == 0)
            finish_cycle();
        else
            --busy_left_;
    }
    return data_out();
}

bool MicrowireEeprom::data_out() const
{
    if (absent_ || !cs_)
        return false;
    if (status_mode_)
        return !busy_;
    if (phase_ == Phase::ReadData)
        return out_;
    return false;
}

void MicrowireEeprom::set_absent(bool absent)
{
    absent_ = absent;
    phase_ = cs_ ? Phase::Ignore : Phase::Standby;
    status_mode_ = false;
}

// ---- contents -----------------------------------------------------------------

uint16_t MicrowireEeprom::word(size_t index) const
{
    if (index >= words_.size())
        throw std::out_of_range("serial EEPROM word index outside the part");
    return words_[index];
}

void MicrowireEeprom::set_word(size_t index, uint16_t value)
{
    if (index >= words_.size())
        throw std::out_of_range("serial EEPROM word index outside the part");
    words_[index] = value;
}

void MicrowireEeprom::fill(uint16_t value)
{
    for (auto& w : words_)
        w = value;
}

uint32_t MicrowireEeprom::dword(uint32_t byte_offset) const
{
    if (byte_offset % 2 != 0)
        throw std::out_of_range("serial EEPROM dword at an odd byte offset");
    return uint32_t(word(byte_offset / 2)) << 16 | word(byte_offset / 2 + 1);
}

void MicrowireEeprom::set_dword(uint32_t byte_offset, uint32_t value)
{
    if (byte_offset % 2 != 0 || byte_offset / 2 + 1 >= words_.size())
        throw std::out_of_range("serial EEPROM dword outside the part");
    words_[byte_offset / 2] = uint16_t(value >> 16);
    words_[byte_offset / 2 + 1] = uint16_t(value);
}

void MicrowireEeprom::set_serial_dword(uint32_t raw)
{
    set_dword(layout().serial_offset, raw);
}

void MicrowireEeprom::set_serial_number(uint32_t number)
{
    set_serial_dword(number << 16 | number >> 16);
}

uint32_t MicrowireEeprom::serial_number() const
{
    const uint32_t raw = serial_dword();
    return raw << 16 | raw >> 16;
}

void MicrowireEeprom::set_board_code(uint16_t code, uint16_t low_half)
{
    set_dword(layout().board_code_offset, uint32_t(code) << 16 | low_half);
}

void MicrowireEeprom::set_user_dword(size_t index, uint32_t value)
{
    const auto& offsets = layout().user_offsets;
    if (index >= offsets.size())
        throw std::out_of_range("no such serial EEPROM user dword");
    set_dword(offsets[index], value);
}

uint32_t MicrowireEeprom::user_dword(size_t index) const
{
    const auto& offsets = layout().user_offsets;
    if (index >= offsets.size())
        throw std::out_of_range("no such serial EEPROM user dword");
    return dword(offsets[index]);
}

// ---- persistence ----------------------------------------------------------------

bool MicrowireEeprom::load_file(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        set_error(error, "cannot open " + path);
        return false;
    }
    std::vector<char> bytes;
    try
    {
        // A read error (a folder opened as the file, say) throws from inside
        // the stream buffer, whatever the stream's exception mask.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (const std::ios_base::failure&)
    {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
    {
        set_error(error, "cannot read " + path);
        return false;
    }
    if (bytes.size() != words_.size() * 2)
    {
        set_error(error, path + ": " + std::to_string(bytes.size()) + " bytes, the part holds " +
                             std::to_string(words_.size() * 2));
        return false;
    }
    for (size_t i = 0; i < words_.size(); ++i)
        words_[i] = uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return true;
}

bool MicrowireEeprom::save_file(const std::string& path, std::string* error) const
{
    std::vector<char> bytes(words_.size() * 2);
    for (size_t i = 0; i < words_.size(); ++i)
    {
        bytes[2 * i] = char(words_[i] & 0xFF);
        bytes[2 * i + 1] = char(words_[i] >> 8);
    }
    // Written aside and renamed, so that a crash never leaves half a part.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush())
        {
            set_error(error, "cannot write " + temp);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
    {
        set_error(error, "cannot replace " + path + ": " + ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool MicrowireEeprom::set_backing_file(const std::string& path, std::string* error)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !load_file(path, error))
        return false;
    backing_file_ = path;
    return true;
}

} // namespace sim
