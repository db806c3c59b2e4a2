// The bridge's two DMA channels in scatter-gather mode, as the 9054 has them
// (and the 9050 variant with DMA registers that the recorder boards carry).
//
// The engine listens to the bridge's DMA register writes (PlxBridge::
// on_dma_write). A channel starts when its command byte (DMACSR byte lane:
// 0xA8 for channel 0, 0xA9 for channel 1) is written with the start bit while
// the channel's enable bit is set and the channel is done. Writes that reach a
// lane without the start or abort bit change nothing for that channel, so a
// write to one channel's command byte never disturbs the other channel.
//
// Scatter-gather walk: the descriptor pointer (DMADPR) gives the first
// descriptor, bit 0 set = in PCI space. Each descriptor is 16 bytes of host
// memory, little-endian: PCI address, local address, byte count (23 bits),
// next. In the next field bit 0 = the next descriptor is in PCI space, bit 1 =
// end of chain, bit 3 = this descriptor moves local to PCI (else PCI to
// local), bits 4-31 the next descriptor's bus address. Host memory is reached
// through the bus by bus address; the local side through a LocalBus.
//
// Timing in machine time: with a transfer latency of 0 the whole chain moves
// inside the start write; otherwise it moves, and the channel becomes done,
// that many microseconds after the start. An abort (the abort bit written to
// a running channel's lane) stops the chain after the abort latency at the
// descriptor the channel is on: the engine still fetches that descriptor
// (the one DMADPR points to) when the abort takes effect, nothing of the
// chain moves, and the channel becomes done. A descriptor that is no longer
// in host memory then is a fault. Clearing the enable bit alone does not
// pause a running channel in this model.
//
// At the end of a chain or of an abort: the channel's done bit is set and, when
// its DMAMODE has the done-interrupt bit (10) and the route-to-PCI bit (17),
// its interrupt-active bit in INTCSR (the bridge gates it onto the PCI line
// with the enable bits 18/19 and the PCI enable). With bit 17 clear the
// interrupt would go to the local side, which is not modelled.
//
// Faults (a start without scatter-gather mode, a descriptor in local space, a
// host range that is not mapped, a local address that is not decoded, a chain
// of more than kMaxDescriptors) are recorded in faults(); the chain stops
// there and the channel ends done as after a completed chain.
//
// A software reset of the bridge ends a running channel without a done
// interrupt (the bridge's registers start over). Like every device model the
// engine runs under the bus's lock. It must not outlive the bus.
#pragma once

#include "sim/pci.h"
#include "sim/plx_bridge.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim
{

// The bridge's local bus, as a DMA channel reaches it.
class LocalBus
{
  public:
    virtual ~LocalBus() = default;
    // Copies n bytes between local addresses [addr, addr + n) and buf. False
    // when the range is not decoded as a whole; nothing is moved then.
    virtual bool local_read(uint32_t addr, void* buf, size_t n) = 0;
    virtual bool local_write(uint32_t addr, const void* buf, size_t n) = 0;
};

namespace dma
{
constexpr uint32_t kModeScatterGather = 1u << 9;
constexpr uint32_t kModeDoneInterrupt = 1u << 10;
constexpr uint32_t kModeRouteToPci = 1u << 17;
constexpr uint32_t kDpr0 = 0x90;
constexpr uint32_t kDpr1 = 0xA4;
constexpr uint32_t kDescPciSpace = 1u << 0;
constexpr uint32_t kDescEndOfChain = 1u << 1;
constexpr uint32_t kDescLocalToPci = 1u << 3;
constexpr uint32_t kCountMask = 0x007FFFFF;
} // namespace dma

class DmaEngine
{
  public:
    static constexpr unsigned kMaxDescriptors = 65536;

    struct ChannelStats
    {
        uint64_t starts = 0;
        uint64_t completions = 0; // chains that ran to their end
        uint64_t aborts = 0;      // chains stopped by an abort
        uint64_t descriptors = 0;
        uint64_t bytes_to_local = 0;
        uint64_t bytes_to_pci = 0;
    };

    // Hooks itself into the bridge's DMA register writes and its software
    // reset (replacing hooks set there before).
    DmaEngine(PlxBridge& bridge, PciBus& bus, LocalBus& local);
    ~DmaEngine();
    DmaEngine(const DmaEngine&) = delete;
    DmaEngine& operator=(const DmaEngine&) = delete;

    // Both channels, or one.
    void set_transfer_latency_us(uint64_t us) { transfer_latency_us_ = {us, us}; }
    void set_transfer_latency_us(unsigned channel, uint64_t us) { transfer_latency_us_.at(channel) = us; }
    uint64_t transfer_latency_us(unsigned channel) const { return transfer_latency_us_.at(channel); }
    void set_abort_latency_us(uint64_t us) { abort_latency_us_ = us; }
    uint64_t abort_latency_us() const { return abort_latency_us_; }

    // A chain has started and not yet ended.
    bool running(unsigned channel) const;
    const ChannelStats& stats(unsigned channel) const;
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    struct Channel
    {
        bool running = false;
        bool aborting = false;
        kernel::Clock::Id event = 0; // completion or abort due, 0 when none
        ChannelStats stats;
    };

    void on_write(uint32_t offset, uint32_t value);
    void start(unsigned ch);
    void request_abort(unsigned ch);
    void run_chain(unsigned ch);
    void fetch_current_descriptor(unsigned ch);
    void end(unsigned ch, bool aborted);
    void cancel_event(unsigned ch);
    void reset();
    void fault(unsigned ch, std::string text);

    PlxBridge& bridge_;
    PciBus& bus_;
    LocalBus& local_;
    std::array<uint64_t, 2> transfer_latency_us_{};
    uint64_t abort_latency_us_ = 0;
    std::array<Channel, 2> ch_{};
    std::vector<std::string> faults_;
};

} // namespace sim
