#include "sim/remap_window.h"

namespace sim::boards
{

namespace
{

constexpr uint32_t kBoardRegisters = 0x10000;

} // namespace

RemapWindow::RemapWindow(const PlxBridge& bridge, std::shared_ptr<BoardWindow> board,
                         std::shared_ptr<dsp::DspLocalMemory> local)
    : bridge_(bridge), board_(std::move(board)), local_(std::move(local))
{
}

uint32_t RemapWindow::read(uint32_t offset, unsigned width)
{
    const uint32_t at = local_address(offset);
    if (at < kBoardRegisters)
        return board_->read(at, width);
    uint8_t bytes[4] = {};
    if (local_->local_read(at, bytes, width))
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v |= uint32_t(bytes[i]) << (8 * i);
        return v;
    }
    const uint32_t ones = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    board_->report(offset, width, false, ones);
    return ones;
}

void RemapWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    const uint32_t at = local_address(offset);
    if (at < kBoardRegisters)
        return board_->write(at, width, value);
    uint8_t bytes[4];
    for (unsigned i = 0; i < width; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    if (!local_->local_write(at, bytes, width))
        board_->report(offset, width, true, value);
}

} // namespace sim::boards
