#include "sim/board_window.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace sim::boards
{

namespace
{

uint32_t all_ones(unsigned width)
{
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// A page of one byte, so that an access looks only at the mappings that hold
// its first byte; larger in a large window so that the table keeps to about
// 65536 pages.
unsigned page_shift_for(uint32_t size)
{
    unsigned shift = 0;
    while (shift < 31 && (size >> shift) > 65536)
        ++shift;
    return shift;
}

} // namespace

uint8_t WindowDevice::peek(uint32_t offset) const
{
    throw std::out_of_range("the chip keeps no byte at " + std::to_string(offset));
}

void WindowDevice::poke(uint32_t offset, uint8_t)
{
    throw std::out_of_range("the chip keeps no byte at " + std::to_string(offset));
}

uint32_t ByteLatches::read(uint32_t offset, unsigned width)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= uint32_t(bytes_.at(offset + i)) << (8 * i);
    return v;
}

void ByteLatches::write(uint32_t offset, unsigned width, uint32_t value)
{
    for (unsigned i = 0; i < width; ++i)
        bytes_.at(offset + i) = uint8_t(value >> (8 * i));
}

std::string to_string(const UnmodelledAccess& a)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%u +0x%X = 0x%X", a.write ? "W" : "R", a.width, unsigned(a.offset),
                  unsigned(a.value));
    return text;
}

BoardWindow::BoardWindow(uint32_t size) : size_(size), page_shift_(page_shift_for(size)) {}

void BoardWindow::index()
{
    const size_t pages = (size_t(size_) >> page_shift_) + 1;
    std::vector<uint32_t> start(pages + 1, 0);
    for (const Mapping& m : mappings_)
        for (size_t p = m.offset >> page_shift_; p <= (m.offset + (m.size - 1)) >> page_shift_; ++p)
            ++start[p + 1];
    for (size_t p = 0; p < pages; ++p)
        start[p + 1] += start[p];
    std::vector<Candidate> candidates(start[pages]);
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const Mapping& m : mappings_)
        for (size_t p = m.offset >> page_shift_; p <= (m.offset + (m.size - 1)) >> page_shift_; ++p)
            candidates[next[p]++] = Candidate{m.offset, m.size, m.device.get(), &m};
    page_start_ = std::move(start);
    candidates_ = std::move(candidates);
    indexed_ = true;
}

void BoardWindow::map(std::string name, uint32_t offset, uint32_t size, std::shared_ptr<WindowDevice> device,
                      Sharing sharing)
{
    if (size == 0 || offset >= size_ || size > size_ - offset)
        throw std::invalid_argument(name + " at " + std::to_string(offset) + " (" + std::to_string(size) +
                                    " bytes) lies outside the " + std::to_string(size_) +
                                    "-byte board window");
    for (const Mapping& m : mappings_)
        if (offset < m.offset + m.size && m.offset < offset + size && sharing == Sharing::Exclusive &&
            m.sharing == Sharing::Exclusive)
            throw std::invalid_argument(name + " at " + std::to_string(offset) + " overlaps " + m.name);
    auto at =
        std::find_if(mappings_.begin(), mappings_.end(), [&](const Mapping& m) { return m.offset > offset; });
    mappings_.insert(at, Mapping{std::move(name), offset, size, std::move(device), sharing});
    indexed_ = false;
}

const BoardWindow::Mapping* BoardWindow::find(uint32_t offset, unsigned width, bool write) const
{
    if (offset >= size_)
        return nullptr;
    const size_t page = offset >> page_shift_;
    for (uint32_t i = page_start_[page]; i < page_start_[page + 1]; ++i)
    {
        const Candidate& c = candidates_[i];
        if (c.offset <= offset && offset - c.offset < c.size && width <= c.size - (offset - c.offset) &&
            c.device->decodes(offset - c.offset, width, write))
            return c.mapping;
    }
    return nullptr;
}

const BoardWindow::Mapping* BoardWindow::at(uint32_t offset) const
{
    const Mapping* shared = nullptr;
    for (const Mapping& m : mappings_)
        if (offset >= m.offset && offset - m.offset < m.size)
        {
            if (m.sharing == Sharing::Exclusive)
                return &m;
            if (!shared)
                shared = &m;
        }
    return shared;
}

uint32_t BoardWindow::read(uint32_t offset, unsigned width)
{
    if (!indexed_)
        index();
    const Mapping* m = find(offset, width, false);
    if (m)
        return m->device->read(offset - m->offset, width);
    report(offset, width, false, all_ones(width));
    return all_ones(width);
}

void BoardWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    if (!indexed_)
        index();
    const Mapping* m = find(offset, width, true);
    if (m)
        return m->device->write(offset - m->offset, width, value);
    report(offset, width, true, value);
}

void BoardWindow::report(uint32_t offset, unsigned width, bool write, uint32_t value)
{
    ++unmodelled_count_;
    if (unmodelled_.size() < kRecorded)
        unmodelled_.push_back(UnmodelledAccess{offset, width, write, value});
}

std::vector<UnmodelledAccess> BoardWindow::take_unmodelled()
{
    unmodelled_count_ = 0;
    return std::exchange(unmodelled_, {});
}

void BoardWindow::unmap(const WindowDevice& device)
{
    std::erase_if(mappings_, [&](const Mapping& m) { return m.device.get() == &device; });
    indexed_ = false;
}

std::string BoardWindow::mapped_at(uint32_t offset) const
{
    const Mapping* m = at(offset);
    return m ? m->name : std::string();
}

const BoardWindow::Mapping& BoardWindow::holder(uint32_t offset) const
{
    const Mapping* m = at(offset);
    if (!m)
        throw std::out_of_range("no chip of the board window holds offset " + std::to_string(offset));
    return *m;
}

uint8_t BoardWindow::byte(uint32_t offset) const
{
    const Mapping& m = holder(offset);
    return m.device->peek(offset - m.offset);
}

void BoardWindow::set_byte(uint32_t offset, uint8_t value)
{
    const Mapping& m = holder(offset);
    m.device->poke(offset - m.offset, value);
}

} // namespace sim::boards
