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

void BoardWindow::map(std::string name, uint32_t offset, uint32_t size, std::shared_ptr<WindowDevice> device)
{
    if (size == 0 || offset >= size_ || size > size_ - offset)
        throw std::invalid_argument(name + " at " + std::to_string(offset) + " (" + std::to_string(size) +
                                    " bytes) lies outside the " + std::to_string(size_) +
                                    "-byte board window");
    for (const Mapping& m : mappings_)
        if (offset < m.offset + m.size && m.offset < offset + size)
            throw std::invalid_argument(name + " at " + std::to_string(offset) + " overlaps " + m.name);
    auto at =
        std::find_if(mappings_.begin(), mappings_.end(), [&](const Mapping& m) { return m.offset > offset; });
    mappings_.insert(at, Mapping{std::move(name), offset, size, std::move(device)});
}

const BoardWindow::Mapping* BoardWindow::find(uint32_t offset, unsigned width) const
{
    for (const Mapping& m : mappings_)
        if (offset >= m.offset && offset - m.offset < m.size)
            return width <= m.size - (offset - m.offset) ? &m : nullptr;
    return nullptr;
}

uint32_t BoardWindow::read(uint32_t offset, unsigned width)
{
    const Mapping* m = find(offset, width);
    if (m && m->device->decodes(offset - m->offset, width, false))
        return m->device->read(offset - m->offset, width);
    report(offset, width, false, all_ones(width));
    return all_ones(width);
}

void BoardWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    const Mapping* m = find(offset, width);
    if (m && m->device->decodes(offset - m->offset, width, true))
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
}

std::string BoardWindow::mapped_at(uint32_t offset) const
{
    const Mapping* m = find(offset, 1);
    return m ? m->name : std::string();
}

const BoardWindow::Mapping& BoardWindow::holder(uint32_t offset) const
{
    const Mapping* m = find(offset, 1);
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
