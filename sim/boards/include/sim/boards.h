// Board assembly: a simulated board made from its device models by board
// code. Each board is one PCI function behind a PLX bridge: BAR 0 holds the
// bridge's local registers, BAR 2 the board register window; the bridge's
// serial EEPROM carries the board's serial number and board code.
//
// Which bridge a board code has follows the board families: the host-port,
// 16E1, analog, 32-channel and VESXTK boards sit behind a 9030, the analog
// recorders behind a 9050 (400 to 402: the 9050 variant with DMA registers),
// every other code behind a 9054. A slot's options can change it:
// "bridge=9030|9050|9052|9054", "window=<bytes>" (the size of BAR 2, a power
// of two), "eeprom=<file>" (the EEPROM contents persist in that file, relative
// to the machine root), "eeprom-absent", "eeprom-protected",
// "eeprom-never-ready".
#pragma once

#include "sim/description.h"
#include "sim/machine.h"
#include "sim/plx_bridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::boards {

// The board register window (BAR 2): byte storage with read-back, for what
// the board logic does not model yet. Tests inspect and set bytes.
class BoardWindow : public RegisterDevice
{
  public:
    explicit BoardWindow(uint32_t size);
    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;

    uint32_t size() const { return uint32_t(bytes_.size()); }
    uint8_t byte(uint32_t offset) const { return bytes_.at(offset); }
    void set_byte(uint32_t offset, uint8_t value) { bytes_.at(offset) = value; }
    uint64_t writes_at(uint32_t offset) const;

  private:
    std::vector<uint8_t> bytes_;
    std::vector<uint64_t> write_counts_;
};

struct Board
{
    uint16_t code = 0;
    uint32_t serial = 0;
    unsigned slot = 0;
    PlxChip chip = PlxChip::Plx9054;
    PciFunction* function = nullptr;
    std::shared_ptr<PlxBridge> bridge;
    std::shared_ptr<BoardWindow> window;
};

// The bridge a board code has by default, and whether it carries the DMA
// registers.
PlxChip bridge_for_code(uint16_t code);
bool bridge_has_dma(uint16_t code);
// The size of the board register window by default.
uint32_t window_size_for(PlxChip chip);

// Builds the board a slot description stands for and plugs it into the
// machine. Throws std::invalid_argument for an option it cannot take.
std::unique_ptr<Board> plug_board(Machine& machine, const SlotDescription& slot);
// Every board of the machine's description, in slot order.
std::vector<std::unique_ptr<Board>> plug_described_boards(Machine& machine);

const char* chip_name(PlxChip chip);

} // namespace sim::boards
