// The local configuration registers of the PLX PCI bridges (BAR 0) and the
// serial EEPROM on their pins.
//
// One class serves the four bridges. Two register layouts exist:
// - 9030, 9050, 9052: INTCSR at 0x4C with two local interrupt inputs
//   (enable, polarity, active, edge mode and edge clear per input), the PCI
//   interrupt enable (bit 6) and the software interrupt (bit 7); CNTRL at
//   0x50. Offset 4 is a local range register whose bits 28-31 read 0.
// - 9054: INTCSR at 0x68 (PCI enable bit 8, doorbell, abort and local input
//   enables 9-11, their active bits 13-15, DMA enables 18-19 and active bits
//   21-22), CNTRL at 0x6C, mailboxes 0x40-0x5C, doorbells 0x60 (PCI to
//   local: a PCI write sets bits) and 0x64 (local to PCI: a PCI write of 1
//   clears), outbound post queue status 0x30 and mask 0x34, the hard-wired ID
//   at 0x70 and revision at 0x74, and the DMA registers 0x80-0xB8. Offset 4 is
//   the space-0 remap register, all bits writable. The PCI abort status
//   (INTCSR bit 14) is the bridge's PCI status register: it is active while
//   status bit 12 (received target abort) or 13 (received master abort) is
//   set, and software clears it by writing 1 to those bits.
// The 9050 variant with DMA (dma_registers set) adds the DMA registers and the
// DMA bits 18-19 and 21-22 to its INTCSR at 0x4C.
//
// CNTRL: bit 24 clock, 25 chip select, 26 data to the EEPROM, 27 data from the
// EEPROM (read-only), 28 EEPROM present (read-only; set on the 9054 when a part
// is fitted, 0 elsewhere), 29 reload, 30 software reset, 31 input enable (kept
// as written). Every read of CNTRL is one poll of the EEPROM's programming
// cycle. A rising bit 30 resets the local registers to their load values
// (everything but CNTRL itself) and holds the local bus in reset until the bit
// falls; a rising bit 29 reloads the configuration registers from the load
// values, taking the EEPROM pins for the load.
//
// Registers that the bridge has no special behaviour for keep what is
// written. Accesses of 1, 2 and 4 bytes at any offset inside the window act on
// the bytes they cover only.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/device.h"
#include "sim/microwire_eeprom.h"
#include "sim/pci.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sim
{

enum class PlxChip
{
    Plx9030,
    Plx9050,
    Plx9052,
    Plx9054,
};

namespace plx
{
constexpr uint16_t kVendorId = 0x10B5;

constexpr uint32_t kRemap = 0x04; // LAS0BA on the 9054, a range register on the others

// 9030, 9050, 9052
constexpr uint32_t kIntcsr9050 = 0x4C;
constexpr uint32_t kCntrl9050 = 0x50;
constexpr uint32_t kLint1Enable = 1u << 0;
constexpr uint32_t kLint1Polarity = 1u << 1; // 1 = active high
constexpr uint32_t kLint1Active = 1u << 2;
constexpr uint32_t kLint2Enable = 1u << 3;
constexpr uint32_t kLint2Polarity = 1u << 4;
constexpr uint32_t kLint2Active = 1u << 5;
constexpr uint32_t kPciIntEnable9050 = 1u << 6;
constexpr uint32_t kSoftwareInt = 1u << 7;
constexpr uint32_t kLint1Edge = 1u << 8;
constexpr uint32_t kLint2Edge = 1u << 9;
constexpr uint32_t kLint1EdgeClear = 1u << 10; // write 1 to clear, reads 0
constexpr uint32_t kLint2EdgeClear = 1u << 11;

// 9054
constexpr uint32_t kOutPostStatus = 0x30;
constexpr uint32_t kOutPostMask = 0x34;
constexpr uint32_t kOutPostInt = 1u << 3;
constexpr uint32_t kMailbox0 = 0x40; // mailbox n at 0x40 + 4 n, n < 8
constexpr unsigned kMailboxCount = 8;
constexpr uint32_t kPciToLocalDoorbell = 0x60;
constexpr uint32_t kLocalToPciDoorbell = 0x64;
constexpr uint32_t kIntcsr9054 = 0x68;
constexpr uint32_t kCntrl9054 = 0x6C;
constexpr uint32_t kHardId = 0x70;
constexpr uint32_t kHardRevision = 0x74;
constexpr uint32_t kPciIntEnable9054 = 1u << 8;
constexpr uint32_t kDoorbellEnable = 1u << 9;
constexpr uint32_t kAbortEnable = 1u << 10;
constexpr uint32_t kLocalIntEnable = 1u << 11;
constexpr uint32_t kDoorbellActive = 1u << 13;
constexpr uint32_t kAbortActive = 1u << 14;
constexpr uint32_t kLocalIntActive = 1u << 15;
constexpr uint32_t kLocalDoorbellActive = 1u << 20;

// DMA (9054, and the 9050 variant with DMA); the INTCSR bits are the same
// on both layouts.
constexpr uint32_t kDmaMode0 = 0x80;
constexpr uint32_t kDmaMode1 = 0x94;
constexpr uint32_t kDmaCsr = 0xA8; // channel 0 in bits 0-4, channel 1 in bits 8-12
constexpr uint32_t kDmaFirst = 0x80;
constexpr uint32_t kDmaLast = 0xB8;
constexpr uint32_t kDmaCsrEnable = 1u << 0;
constexpr uint32_t kDmaCsrStart = 1u << 1;
constexpr uint32_t kDmaCsrAbort = 1u << 2;
constexpr uint32_t kDmaCsrClearInt = 1u << 3;
constexpr uint32_t kDmaCsrDone = 1u << 4;
constexpr uint32_t kDma0IntEnable = 1u << 18;
constexpr uint32_t kDma1IntEnable = 1u << 19;
constexpr uint32_t kDma0IntActive = 1u << 21;
constexpr uint32_t kDma1IntActive = 1u << 22;

// CNTRL
constexpr uint32_t kEepromClock = 1u << 24;
constexpr uint32_t kEepromSelect = 1u << 25;
constexpr uint32_t kEepromDataIn = 1u << 26;
constexpr uint32_t kEepromDataOut = 1u << 27;
constexpr uint32_t kEepromPresent = 1u << 28;
constexpr uint32_t kReload = 1u << 29;
constexpr uint32_t kSoftwareReset = 1u << 30;
constexpr uint32_t kEepromInputEnable = 1u << 31;
} // namespace plx

// What the board assembly copies into the function's configuration space.
struct PlxPciIdentity
{
    uint16_t vendor_id = plx::kVendorId;
    uint16_t device_id = 0;
    uint8_t revision = 0;
    uint32_t class_code = 0x068000; // base << 16 | subclass << 8 | interface: bridge, other
    uint8_t capability_pointer = 0; // nonzero only on the 9030
    uint32_t bar0_size = 0;         // bytes of memory for the local registers
    uint8_t interrupt_pin = 1;      // INTA#
};

struct PlxBridgeConfig
{
    PlxChip chip = PlxChip::Plx9054;
    PlxPciIdentity pci;
    MicrowireEeprom::Kind eeprom_kind = MicrowireEeprom::Kind::Words256;
    // DMA registers 0x80-0xB8 and the DMA bits of INTCSR.
    bool dma_registers = false;
    // Bits of offset 4 that keep what is written (the others read 0).
    uint32_t remap_writable = 0xFFFFFFFF;
    // 9054: the hard-wired ID and revision registers.
    uint32_t hard_id = 0;
    uint32_t hard_revision = 0;
    // CNTRL bit 28 reports the EEPROM part.
    bool eeprom_present_bit = false;
    // Register values after power-up, after a software reset and after a
    // reload (offset, value); every other register starts at 0. The INTCSR
    // value is what the board's serial EEPROM programs; only bits 0-23 of a
    // CNTRL value are taken.
    std::vector<std::pair<uint32_t, uint32_t>> load_values;

    // The bridge as fitted on the boards: 9030 and 9054 with the 256-word
    // part, 9050 and 9052 with the 64-word part; the 9052 is a 9050 of
    // configuration revision 2; the 9054 of revision AC (hard revision 12).
    // with_dma gives the 9050 variant with DMA registers (256-byte window).
    static PlxBridgeConfig preset(PlxChip chip, bool with_dma = false);
};

class PlxBridge : public RegisterDevice
{
  public:
    explicit PlxBridge(PlxBridgeConfig config);

    const PlxBridgeConfig& config() const { return config_; }
    bool layout_9054() const { return layout_9054_; }
    uint32_t intcsr_offset() const { return intcsr_at_; }
    uint32_t cntrl_offset() const { return cntrl_at_; }
    uint32_t window_size() const { return window_bytes_; }

    // --- RegisterDevice (BAR 0).
    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;

    MicrowireEeprom& eeprom() { return eeprom_; }
    const MicrowireEeprom& eeprom() const { return eeprom_; }

    // --- The PCI side. The bridge drives line (with itself as the source)
    // while its gating says so; null detaches it.
    void attach_interrupt(InterruptLine* line);
    // The PCI function the bridge is, for its status register (null
    // detaches it). The function must outlive the bridge's use of it.
    void attach_function(PciFunction* fn);
    bool interrupt_asserted() const { return asserted_; }

    // --- The local side, as the board logic drives it.
    // Local interrupt input n: 1 or 2 on the 9030, 9050 and 9052 (level is
    // the pin, high = true; the polarity bit says which level is active, and
    // in edge mode the pin's move to that level latches the input until its
    // edge-clear bit is written); 1 only on the 9054 (true = asserted).
    // Inputs start low.
    void set_local_interrupt(unsigned n, bool level);
    bool local_interrupt(unsigned n) const;
    // 9054 mailboxes as the local side sees them.
    uint32_t mailbox(unsigned n) const;
    void set_mailbox(unsigned n, uint32_t value);
    // 9054 doorbells: the local side rings the PCI side (register 0x64) and
    // clears what the PCI side rang (register 0x60).
    void ring_pci_doorbell(uint32_t bits);
    uint32_t local_doorbell() const { return regs_[plx::kPciToLocalDoorbell / 4]; }
    void clear_local_doorbell(uint32_t bits);
    // 9054: a bus-master cycle of the bridge ended in a master abort: status
    // bit 13 of the attached function is set. Throws without a function.
    void receive_master_abort();
    // 9054: the outbound post queue holds entries (register 0x30 bit 3).
    void set_outbound_post_pending(bool on);
    // DMA channels 0 and 1: done (DMACSR bits 4 and 12, set after power-up)
    // and interrupt active (INTCSR bits 21 and 22; cleared by the PCI side
    // through the DMACSR clear-interrupt bits 3 and 11).
    void set_dma_done(unsigned channel, bool done);
    bool dma_done(unsigned channel) const;
    void set_dma_interrupt(unsigned channel, bool active);
    bool dma_interrupt(unsigned channel) const;

    // --- Hooks for the board assembly.
    // After every write that reaches offset 4, and after a reset or reload,
    // with the register's value.
    void on_remap(std::function<void(uint32_t)> hook) { remap_hook_ = std::move(hook); }
    // The local bus enters (true) and leaves (false) the software reset.
    void on_local_reset(std::function<void(bool)> hook) { reset_hook_ = std::move(hook); }
    // A reload from the serial EEPROM happened.
    void on_reload(std::function<void()> hook) { reload_hook_ = std::move(hook); }
    // After every write to a DMA register (offset, value as written), for the
    // DMA engine; start and abort requests reach it only this way.
    void on_dma_write(std::function<void(uint32_t, uint32_t)> hook) { dma_hook_ = std::move(hook); }

    // --- State, for tests and the board assembly.
    uint32_t remap() const { return regs_[plx::kRemap / 4]; }
    // How many writes reached offset 4 (the remap register on the 9054).
    uint64_t remap_writes() const { return remap_writes_; }
    bool in_reset() const { return (cntrl_ & plx::kSoftwareReset) != 0; }
    // A register as the PCI side would read it, without side effects (no
    // EEPROM poll).
    uint32_t peek(uint32_t offset) const;
    uint64_t reloads() const { return reloads_; }
    uint64_t resets() const { return resets_; }

  private:
    uint32_t read_dword(uint32_t offset);
    uint32_t value_of(uint32_t offset, bool eeprom_out) const;
    void write_dword(uint32_t offset, uint32_t value, uint32_t mask);
    void write_intcsr(uint32_t value, uint32_t mask);
    void write_cntrl(uint32_t value, uint32_t mask);
    void write_dma(uint32_t offset, uint32_t value, uint32_t mask);
    uint32_t intcsr_value() const;
    uint32_t intcsr_writable() const;
    bool dma_offset(uint32_t offset) const;
    void load_registers(bool reset);
    void drive_eeprom();
    void update_inputs(bool pins_moved);
    void update_interrupt();
    static void check_channel(unsigned channel);

    PlxBridgeConfig config_;
    // Taken from the configuration once: every access asks them.
    bool layout_9054_;
    uint32_t intcsr_at_;
    uint32_t cntrl_at_;
    uint32_t window_bytes_;
    MicrowireEeprom eeprom_;
    std::vector<uint32_t> regs_; // plain storage, and the stored bits of the special registers
    uint32_t intcsr_ = 0;
    uint32_t cntrl_ = 0;

    std::array<bool, 2> pin_{};         // local interrupt inputs
    std::array<bool, 2> asserted_in_{}; // after polarity
    std::array<bool, 2> edge_latch_{};
    PciFunction* function_ = nullptr;
    bool out_post_pending_ = false;
    std::array<bool, 2> dma_done_{true, true};
    std::array<bool, 2> dma_int_{};

    InterruptLine* line_ = nullptr;
    bool asserted_ = false;
    uint64_t reloads_ = 0;
    uint64_t resets_ = 0;
    uint64_t remap_writes_ = 0;

    std::function<void(uint32_t)> remap_hook_;
    std::function<void(bool)> reset_hook_;
    std::function<void()> reload_hook_;
    std::function<void(uint32_t, uint32_t)> dma_hook_;
};

} // namespace sim
