#include "sim/plx_bridge.h"

#include <algorithm>
#include <stdexcept>

namespace sim
{

using namespace plx;

namespace
{

constexpr uint32_t kEepromPins = kEepromClock | kEepromSelect | kEepromDataIn;
constexpr uint32_t kCntrlReadOnly = kEepromDataOut | kEepromPresent;

// 9030, 9050, 9052: the INTCSR bits that keep what is written.
constexpr uint32_t kIntcsr9050Writable = kLint1Enable | kLint1Polarity | kLint2Enable | kLint2Polarity |
                                         kPciIntEnable9050 | kSoftwareInt | kLint1Edge | kLint2Edge;
// 9054: bits 0-12 and 16-19; the status bits above are read-only.
constexpr uint32_t kIntcsr9054Writable = 0x000F1FFF;

constexpr uint32_t kDmaCsrEnables = kDmaCsrEnable | kDmaCsrEnable << 8;

uint32_t byte_mask(unsigned bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

uint32_t merge(uint32_t old, uint32_t value, uint32_t mask)
{
    return (old & ~mask) | (value & mask);
}

} // namespace

PlxBridgeConfig PlxBridgeConfig::preset(PlxChip chip, bool with_dma)
{
    PlxBridgeConfig c;
    c.chip = chip;
    switch (chip)
    {
    case PlxChip::Plx9030:
        c.pci.device_id = 0x9030;
        c.pci.revision = 1;
        c.pci.capability_pointer = 0x40;
        c.eeprom_kind = MicrowireEeprom::Kind::Words256;
        break;
    case PlxChip::Plx9050:
        c.pci.device_id = 0x9050;
        c.pci.revision = 1;
        c.eeprom_kind = MicrowireEeprom::Kind::Words64;
        break;
    case PlxChip::Plx9052:
        c.pci.device_id = 0x9050;
        c.pci.revision = 2;
        c.eeprom_kind = MicrowireEeprom::Kind::Words64;
        break;
    case PlxChip::Plx9054:
        c.pci.device_id = 0x9054;
        c.pci.revision = 0x0C;
        c.pci.bar0_size = 256;
        c.eeprom_kind = MicrowireEeprom::Kind::Words256;
        c.dma_registers = true;
        c.remap_writable = 0xFFFFFFFF;
        c.hard_id = 0x905410B5;
        c.hard_revision = 12;
        c.eeprom_present_bit = true;
        c.load_values = {{kOutPostMask, kOutPostInt}};
        return c;
    }
    // The range register at offset 4 holds bits 0-27 only. The boards'
    // serial EEPROMs set local input 1 enabled, active high, edge mode.
    c.pci.bar0_size = with_dma ? 256 : 128;
    c.dma_registers = with_dma;
    c.remap_writable = 0x0FFFFFFF;
    c.load_values = {{kIntcsr9050, kLint1Enable | kLint1Polarity | kLint1Edge}};
    return c;
}

PlxBridge::PlxBridge(PlxBridgeConfig config)
    : config_(std::move(config)), layout_9054_(config_.chip == PlxChip::Plx9054),
      intcsr_at_(layout_9054_ ? kIntcsr9054 : kIntcsr9050), cntrl_at_(layout_9054_ ? kCntrl9054 : kCntrl9050),
      window_bytes_(config_.pci.bar0_size / 4 * 4), eeprom_(config_.eeprom_kind),
      regs_(config_.pci.bar0_size / 4, 0)
{
    // The window must hold every register the layout gives a meaning to.
    const uint32_t least = layout_9054() || config_.dma_registers ? 256 : 128;
    if (config_.pci.bar0_size < least || config_.pci.bar0_size % 4 != 0)
        throw std::invalid_argument("bridge register window too small for its registers");
    load_registers(true);
    for (const auto& [offset, value] : config_.load_values)
        if (offset == cntrl_offset())
            cntrl_ = value & 0x00FFFFFF;
}

// ---- access ---------------------------------------------------------------------

uint32_t PlxBridge::read(uint32_t offset, unsigned width)
{
    // Mostly a whole register, INTCSR most of all.
    if (__builtin_expect(width == 4 && (offset & 3) == 0, 1))
    {
        if (offset == intcsr_offset())
            return intcsr_value();
        return offset < window_size() ? read_dword(offset) : 0;
    }
    uint32_t result = 0;
    for (unsigned done = 0; done < width;)
    {
        const uint32_t at = offset + done;
        const unsigned shift = (at & 3) * 8;
        const unsigned bytes = std::min(width - done, 4 - (at & 3));
        const uint32_t dw = at & ~3u;
        const uint32_t v = dw < window_size() ? read_dword(dw) : 0;
        result |= ((v >> shift) & byte_mask(bytes)) << (8 * done);
        done += bytes;
    }
    return result;
}

void PlxBridge::write(uint32_t offset, unsigned width, uint32_t value)
{
    if (__builtin_expect(width == 4 && (offset & 3) == 0, 1))
    {
        if (offset < window_size())
            write_dword(offset, value, 0xFFFFFFFFu);
        return;
    }
    for (unsigned done = 0; done < width;)
    {
        const uint32_t at = offset + done;
        const unsigned shift = (at & 3) * 8;
        const unsigned bytes = std::min(width - done, 4 - (at & 3));
        const uint32_t dw = at & ~3u;
        if (dw < window_size())
        {
            const uint32_t part = (value >> (8 * done)) & byte_mask(bytes);
            write_dword(dw, part << shift, byte_mask(bytes) << shift);
        }
        done += bytes;
    }
}

inline uint32_t PlxBridge::read_dword(uint32_t offset)
{
    if (offset == cntrl_offset())
        return value_of(offset, eeprom_.poll());
    return value_of(offset, false);
}

uint32_t PlxBridge::peek(uint32_t offset) const
{
    offset &= ~3u;
    if (offset >= window_size())
        return 0;
    return value_of(offset, eeprom_.data_out());
}

inline uint32_t PlxBridge::value_of(uint32_t offset, bool eeprom_out) const
{
    if (offset == intcsr_offset())
        return intcsr_value();
    if (offset == cntrl_offset())
    {
        uint32_t v = cntrl_;
        if (eeprom_out)
            v |= kEepromDataOut;
        if (config_.eeprom_present_bit && !eeprom_.absent())
            v |= kEepromPresent;
        return v;
    }
    if (dma_offset(offset) && offset == kDmaCsr)
    {
        uint32_t v = regs_[kDmaCsr / 4] & kDmaCsrEnables;
        if (dma_done_[0])
            v |= kDmaCsrDone;
        if (dma_done_[1])
            v |= kDmaCsrDone << 8;
        return v;
    }
    if (layout_9054())
    {
        switch (offset)
        {
        case kOutPostStatus:
            return out_post_pending_ ? kOutPostInt : 0;
        case kHardId:
            return config_.hard_id;
        case kHardRevision:
            return config_.hard_revision;
        default:
            break;
        }
    }
    return regs_[offset / 4];
}

inline void PlxBridge::write_dword(uint32_t offset, uint32_t value, uint32_t mask)
{
    if (offset == intcsr_offset())
    {
        write_intcsr(value, mask);
        return;
    }
    if (offset == cntrl_offset())
    {
        write_cntrl(value, mask);
        return;
    }
    if (dma_offset(offset))
    {
        write_dma(offset, value, mask);
        return;
    }
    uint32_t& reg = regs_[offset / 4];
    if (offset == kRemap)
    {
        reg = merge(reg, value, mask) & config_.remap_writable;
        ++remap_writes_;
        if (remap_hook_)
            remap_hook_(reg);
        return;
    }
    if (layout_9054())
    {
        switch (offset)
        {
        case kOutPostStatus:
        case kHardId:
        case kHardRevision:
            return; // read-only
        case kOutPostMask:
            reg = merge(reg, value, mask & kOutPostInt);
            update_interrupt();
            return;
        case kPciToLocalDoorbell:
            reg |= value & mask;
            return;
        case kLocalToPciDoorbell:
            reg &= ~(value & mask);
            update_interrupt();
            return;
        default:
            break;
        }
    }
    reg = merge(reg, value, mask);
}

// ---- INTCSR ---------------------------------------------------------------------

inline uint32_t PlxBridge::intcsr_writable() const
{
    if (layout_9054())
        return kIntcsr9054Writable;
    return kIntcsr9050Writable | (config_.dma_registers ? kDma0IntEnable | kDma1IntEnable : 0);
}

inline uint32_t PlxBridge::intcsr_value() const
{
    uint32_t v = intcsr_;
    if (layout_9054())
    {
        if (regs_[kLocalToPciDoorbell / 4] != 0)
            v |= kDoorbellActive;
        if (function_ &&
            (function_->status() & (pci::kStatusReceivedTargetAbort | pci::kStatusReceivedMasterAbort)))
            v |= kAbortActive;
        if (asserted_in_[0])
            v |= kLocalIntActive;
        if (regs_[kPciToLocalDoorbell / 4] != 0)
            v |= kLocalDoorbellActive;
    }
    else
    {
        const bool edge1 = (intcsr_ & kLint1Edge) != 0;
        const bool edge2 = (intcsr_ & kLint2Edge) != 0;
        if (edge1 ? edge_latch_[0] : asserted_in_[0])
            v |= kLint1Active;
        if (edge2 ? edge_latch_[1] : asserted_in_[1])
            v |= kLint2Active;
    }
    if (config_.dma_registers)
    {
        if (dma_int_[0])
            v |= kDma0IntActive;
        if (dma_int_[1])
            v |= kDma1IntActive;
    }
    return v;
}

inline void PlxBridge::write_intcsr(uint32_t value, uint32_t mask)
{
    intcsr_ = merge(intcsr_, value, mask & intcsr_writable());
    if (!layout_9054())
    {
        const uint32_t clear = value & mask;
        if (clear & kLint1EdgeClear)
            edge_latch_[0] = false;
        if (clear & kLint2EdgeClear)
            edge_latch_[1] = false;
    }
    update_inputs(false);
    update_interrupt();
}

// ---- CNTRL ----------------------------------------------------------------------

void PlxBridge::drive_eeprom()
{
    eeprom_.set_pins((cntrl_ & kEepromSelect) != 0, (cntrl_ & kEepromClock) != 0,
                     (cntrl_ & kEepromDataIn) != 0);
}

void PlxBridge::write_cntrl(uint32_t value, uint32_t mask)
{
    const uint32_t old = cntrl_;
    cntrl_ = merge(cntrl_, value, mask & ~kCntrlReadOnly);
    if ((old ^ cntrl_) & kEepromPins)
        drive_eeprom();

    const uint32_t rising = cntrl_ & ~old;
    const uint32_t falling = old & ~cntrl_;
    if (rising & kSoftwareReset)
    {
        ++resets_;
        load_registers(true);
        if (reset_hook_)
            reset_hook_(true);
    }
    else if (falling & kSoftwareReset)
    {
        if (reset_hook_)
            reset_hook_(false);
    }
    if (rising & kReload)
    {
        ++reloads_;
        // The bridge takes the pins to read the part, then gives them back.
        eeprom_.set_pins(false, false, false);
        load_registers(false);
        drive_eeprom();
        if (reload_hook_)
            reload_hook_();
    }
}

void PlxBridge::load_registers(bool reset)
{
    if (reset)
    {
        std::fill(regs_.begin(), regs_.end(), 0);
        intcsr_ = 0;
        edge_latch_ = {};
        dma_done_ = {true, true};
        dma_int_ = {};
    }
    for (const auto& [offset, value] : config_.load_values)
    {
        const uint32_t at = offset & ~3u;
        if (at >= window_size())
            continue;
        if (at == cntrl_offset())
        {
            if (!reset)
                cntrl_ = (cntrl_ & 0xFF000000) | (value & 0x00FFFFFF);
        }
        else if (at == intcsr_offset())
            intcsr_ = value & intcsr_writable();
        else if (at == kRemap)
            regs_[at / 4] = value & config_.remap_writable;
        else if (dma_offset(at) && at == kDmaCsr)
            regs_[at / 4] = value & kDmaCsrEnables;
        else if (layout_9054() && at == kOutPostMask)
            regs_[at / 4] = value & kOutPostInt;
        else
            regs_[at / 4] = value;
    }
    update_inputs(false);
    update_interrupt();
    if (remap_hook_)
        remap_hook_(regs_[kRemap / 4]);
}

// ---- DMA room -------------------------------------------------------------------

inline bool PlxBridge::dma_offset(uint32_t offset) const
{
    return config_.dma_registers && offset >= kDmaFirst && offset <= kDmaLast && offset < window_size();
}

void PlxBridge::write_dma(uint32_t offset, uint32_t value, uint32_t mask)
{
    uint32_t& reg = regs_[offset / 4];
    if (offset == kDmaCsr)
    {
        reg = merge(reg, value, mask & kDmaCsrEnables);
        const uint32_t cmd = value & mask;
        if (cmd & kDmaCsrClearInt)
            dma_int_[0] = false;
        if (cmd & (kDmaCsrClearInt << 8))
            dma_int_[1] = false;
        update_interrupt();
    }
    else
        reg = merge(reg, value, mask);
    if (dma_hook_)
        dma_hook_(offset, value & mask);
}

void PlxBridge::check_channel(unsigned channel)
{
    if (channel > 1)
        throw std::out_of_range("bridge DMA channel is 0 or 1");
}

void PlxBridge::set_dma_done(unsigned channel, bool done)
{
    check_channel(channel);
    dma_done_[channel] = done;
}

bool PlxBridge::dma_done(unsigned channel) const
{
    check_channel(channel);
    return dma_done_[channel];
}

void PlxBridge::set_dma_interrupt(unsigned channel, bool active)
{
    check_channel(channel);
    dma_int_[channel] = active;
    update_interrupt();
}

bool PlxBridge::dma_interrupt(unsigned channel) const
{
    check_channel(channel);
    return dma_int_[channel];
}

// ---- local side -----------------------------------------------------------------

void PlxBridge::set_local_interrupt(unsigned n, bool level)
{
    if (n < 1 || n > (layout_9054() ? 1u : 2u))
        throw std::out_of_range("no such local interrupt input on this bridge");
    pin_[n - 1] = level;
    update_inputs(true);
    update_interrupt();
}

bool PlxBridge::local_interrupt(unsigned n) const
{
    if (n < 1 || n > 2)
        throw std::out_of_range("no such local interrupt input on this bridge");
    return pin_[n - 1];
}

uint32_t PlxBridge::mailbox(unsigned n) const
{
    if (!layout_9054() || n >= kMailboxCount)
        throw std::out_of_range("no such mailbox on this bridge");
    return regs_[(kMailbox0 + 4 * n) / 4];
}

void PlxBridge::set_mailbox(unsigned n, uint32_t value)
{
    if (!layout_9054() || n >= kMailboxCount)
        throw std::out_of_range("no such mailbox on this bridge");
    regs_[(kMailbox0 + 4 * n) / 4] = value;
}

void PlxBridge::ring_pci_doorbell(uint32_t bits)
{
    if (!layout_9054())
        throw std::out_of_range("no doorbells on this bridge");
    regs_[kLocalToPciDoorbell / 4] |= bits;
    update_interrupt();
}

void PlxBridge::clear_local_doorbell(uint32_t bits)
{
    if (!layout_9054())
        throw std::out_of_range("no doorbells on this bridge");
    regs_[kPciToLocalDoorbell / 4] &= ~bits;
}

void PlxBridge::receive_master_abort()
{
    if (!function_)
        throw std::logic_error("the bridge has no PCI function for its status register");
    function_->set_status_bits(pci::kStatusReceivedMasterAbort);
    update_interrupt();
}

void PlxBridge::set_outbound_post_pending(bool on)
{
    out_post_pending_ = on;
    update_interrupt();
}

// ---- interrupt gating -----------------------------------------------------------

inline void PlxBridge::update_inputs(bool pins_moved)
{
    for (unsigned i = 0; i < 2; ++i)
    {
        bool active = pin_[i];
        if (!layout_9054())
        {
            const uint32_t polarity = i == 0 ? kLint1Polarity : kLint2Polarity;
            const uint32_t edge = i == 0 ? kLint1Edge : kLint2Edge;
            active = pin_[i] == ((intcsr_ & polarity) != 0);
            // Only the pin makes an edge; a change of polarity or a reset
            // does not.
            if (pins_moved && active && !asserted_in_[i] && (intcsr_ & edge))
                edge_latch_[i] = true;
        }
        asserted_in_[i] = active;
    }
}

inline void PlxBridge::update_interrupt()
{
    // Each source's active bit in INTCSR lies a fixed distance above its
    // enable bit: 4 for the 9054's doorbell, abort and local inputs, 2 for
    // the 9050 family's local inputs, 3 for the DMA channels on both.
    constexpr uint32_t kDmaEnables = kDma0IntEnable | kDma1IntEnable;
    const uint32_t v = intcsr_value();
    bool level;
    if (layout_9054())
    {
        const bool out_post = out_post_pending_ && (regs_[kOutPostMask / 4] & kOutPostInt) == 0;
        level =
            (v & kPciIntEnable9054) && ((v & (v >> 4) & (kDoorbellEnable | kAbortEnable | kLocalIntEnable)) ||
                                        (v & (v >> 3) & kDmaEnables) || out_post);
    }
    else
        level = (v & kPciIntEnable9050) && ((v & (v >> 2) & (kLint1Enable | kLint2Enable)) ||
                                            (v & kSoftwareInt) || (v & (v >> 3) & kDmaEnables));
    // The line hears of a change only: it keeps the level each source drives.
    const bool changed = level != asserted_;
    asserted_ = level;
    if (line_ && changed)
        line_->set(this, level);
}

void PlxBridge::attach_function(PciFunction* fn)
{
    if (function_)
        function_->on_config_write(nullptr);
    function_ = fn;
    if (function_)
        function_->on_config_write([this](unsigned, unsigned) { update_interrupt(); });
    update_interrupt();
}

void PlxBridge::attach_interrupt(InterruptLine* line)
{
    if (line_ && line_ != line)
        line_->lower(this);
    line_ = line;
    update_interrupt();
    if (line_)
        line_->set(this, asserted_);
}

} // namespace sim
