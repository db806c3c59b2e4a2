// The board register window (BAR 2): a container of the chip models of the
// board, each mapped at its offset. The window itself stores nothing.
//
// A chip model maps its registers with (offset, size) and says which
// accesses inside that range it decodes. Mappings are disjoint, except where
// the board decodes one offset by the access's width or direction (a byte read
// acknowledges the tick where a 16-bit write sets the host port's control):
// a mapping made as shared may overlap others. An access goes to the first
// mapping, in offset order, that holds all its bytes and whose chip decodes
// it; an access that no mapping holds whole and decodes is unmodelled: a read returns all
// ones of its width, a write is dropped, and both are counted and recorded
// for tests (the test fixtures fail a test that leaves unmodelled accesses
// behind, unless the test takes them as expected).
//
// An access looks only at the mappings that touch its page of the window: a
// table of them per page, in offset order, is built again by the first access
// after a map or an unmap.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::boards
{

// A chip model inside the board window. Offsets are relative to the start of
// the chip's mapping.
class WindowDevice : public RegisterDevice
{
  public:
    // Whether the chip decodes this access (all its bytes lie inside the
    // mapping). By default every access inside the mapping is decoded.
    virtual bool decodes(uint32_t offset, unsigned width, bool write) const { return true; }
    // The byte at offset as the chip holds it, without the effects of a read
    // (for tests); and the byte set as the chip's state without the effects
    // of a write. A chip without such state throws std::out_of_range.
    virtual uint8_t peek(uint32_t offset) const;
    virtual void poke(uint32_t offset, uint8_t value);
};

// Byte registers that read back what was written and start at 0: the board
// logic's latches that drive an output and have no other behaviour.
class ByteLatches : public WindowDevice
{
  public:
    explicit ByteLatches(uint32_t size) : bytes_(size, 0) {}
    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;
    uint8_t peek(uint32_t offset) const override { return bytes_.at(offset); }
    void poke(uint32_t offset, uint8_t value) override { bytes_.at(offset) = value; }
    uint32_t size() const { return uint32_t(bytes_.size()); }

  private:
    std::vector<uint8_t> bytes_;
};

// One access that no chip model decoded.
struct UnmodelledAccess
{
    uint32_t offset = 0;
    unsigned width = 0;
    bool write = false;
    uint32_t value = 0; // as written; all ones for a read
};

std::string to_string(const UnmodelledAccess& a);

class BoardWindow : public RegisterDevice
{
  public:
    // How many unmodelled accesses the window records one by one; it counts
    // every one.
    static constexpr size_t kRecorded = 64;

    explicit BoardWindow(uint32_t size);

    enum class Sharing
    {
        Exclusive, // overlaps no other mapping
        Shared,    // may overlap others; its chip decodes other accesses than theirs
    };

    // Maps device's registers at [offset, offset + size) under name. Throws
    // std::invalid_argument, having mapped nothing, when the range is empty,
    // does not lie inside the window or overlaps a mapping (two exclusive
    // mappings). The window keeps the device alive.
    void map(std::string name, uint32_t offset, uint32_t size, std::shared_ptr<WindowDevice> device,
             Sharing sharing = Sharing::Exclusive);
    // Removes every mapping of device.
    void unmap(const WindowDevice& device);

    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;

    uint32_t size() const { return size_; }

    struct Mapping
    {
        std::string name;
        uint32_t offset;
        uint32_t size;
        std::shared_ptr<WindowDevice> device;
        Sharing sharing = Sharing::Exclusive;
    };
    const std::vector<Mapping>& mappings() const { return mappings_; }
    // The name of the mapping that holds offset (an exclusive one before a
    // shared one); empty when none does.
    std::string mapped_at(uint32_t offset) const;

    // For tests: a byte through the chip that holds it (WindowDevice::peek
    // and poke). Throws std::out_of_range when no chip holds that offset.
    uint8_t byte(uint32_t offset) const;
    void set_byte(uint32_t offset, uint8_t value);

    // Unmodelled accesses: how many since creation or the last take, and the
    // first kRecorded of them. take_unmodelled returns the recorded ones and
    // starts again from none: a test takes what it expects.
    uint64_t unmodelled_count() const { return unmodelled_count_; }
    const std::vector<UnmodelledAccess>& unmodelled() const { return unmodelled_; }
    std::vector<UnmodelledAccess> take_unmodelled();
    // Counts and records an access as unmodelled: for a device in front of
    // the window that routes accesses elsewhere and finds nothing there.
    void report(uint32_t offset, unsigned width, bool write, uint32_t value);

  private:
    const Mapping* find(uint32_t offset, unsigned width, bool write) const;
    const Mapping* at(uint32_t offset) const;
    const Mapping& holder(uint32_t offset) const;
    void index();

    // A mapping that touches a page, with what an access checks first.
    struct Candidate
    {
        uint32_t offset;
        uint32_t size;
        WindowDevice* device;
        const Mapping* mapping;
    };

    uint32_t size_;
    std::vector<Mapping> mappings_; // sorted by offset; disjoint but for shared ones
    unsigned page_shift_;
    // The candidates of page p are candidates_[page_start_[p], page_start_[p + 1]),
    // in the order of mappings_.
    std::vector<uint32_t> page_start_;
    std::vector<Candidate> candidates_;
    bool indexed_ = false;
    uint64_t unmodelled_count_ = 0;
    std::vector<UnmodelledAccess> unmodelled_;
};

} // namespace sim::boards
