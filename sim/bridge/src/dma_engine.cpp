#include "sim/dma_engine.h"

#include <cstdio>
#include <stdexcept>

namespace sim
{

using namespace plx;

namespace
{

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t mode_offset(unsigned ch)
{
    return ch == 0 ? kDmaMode0 : kDmaMode1;
}
uint32_t dpr_offset(unsigned ch)
{
    return ch == 0 ? dma::kDpr0 : dma::kDpr1;
}

std::string hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

DmaEngine::DmaEngine(PlxBridge& bridge, PciBus& bus, LocalBus& local)
    : bridge_(bridge), bus_(bus), local_(local)
{
    if (!bridge_.config().dma_registers)
        throw std::invalid_argument("DMA engine on a bridge without DMA registers");
    bridge_.on_dma_write([this](uint32_t offset, uint32_t value) { on_write(offset, value); });
    bridge_.on_local_reset(
        [this](bool entering)
        {
            if (entering)
                reset();
        });
}

DmaEngine::~DmaEngine()
{
    bridge_.on_dma_write(nullptr);
    bridge_.on_local_reset(nullptr);
    for (unsigned ch = 0; ch < 2; ++ch)
        cancel_event(ch);
}

bool DmaEngine::running(unsigned channel) const
{
    if (channel > 1)
        throw std::out_of_range("bridge DMA channel is 0 or 1");
    return ch_[channel].running;
}

const DmaEngine::ChannelStats& DmaEngine::stats(unsigned channel) const
{
    if (channel > 1)
        throw std::out_of_range("bridge DMA channel is 0 or 1");
    return ch_[channel].stats;
}

void DmaEngine::on_write(uint32_t offset, uint32_t value)
{
    if (offset != kDmaCsr)
        return;
    for (unsigned ch = 0; ch < 2; ++ch)
    {
        const uint32_t lane = (value >> (8 * ch)) & 0xFF;
        if (lane & kDmaCsrAbort)
            request_abort(ch);
        else if (lane & kDmaCsrStart)
            start(ch);
    }
}

void DmaEngine::start(unsigned ch)
{
    Channel& c = ch_[ch];
    const uint32_t csr = bridge_.peek(kDmaCsr) >> (8 * ch);
    if (c.running || !(csr & kDmaCsrEnable))
        return;
    c.running = true;
    c.aborting = false;
    ++c.stats.starts;
    bridge_.set_dma_done(ch, false);
    if (transfer_latency_us_[ch] == 0)
    {
        run_chain(ch);
        end(ch, false);
        return;
    }
    c.event = bus_.schedule_in(transfer_latency_us_[ch],
                               [this, ch]
                               {
                                   ch_[ch].event = 0;
                                   run_chain(ch);
                                   end(ch, false);
                               });
}

void DmaEngine::request_abort(unsigned ch)
{
    Channel& c = ch_[ch];
    if (!c.running || c.aborting)
        return;
    c.aborting = true;
    cancel_event(ch);
    if (abort_latency_us_ == 0)
    {
        fetch_current_descriptor(ch);
        end(ch, true);
        return;
    }
    c.event = bus_.schedule_in(abort_latency_us_,
                               [this, ch]
                               {
                                   ch_[ch].event = 0;
                                   fetch_current_descriptor(ch);
                                   end(ch, true);
                               });
}

void DmaEngine::fetch_current_descriptor(unsigned ch)
{
    const uint32_t pointer = bridge_.peek(dpr_offset(ch));
    const uint64_t at = pointer & ~0xFu;
    if ((pointer & dma::kDescPciSpace) && !bus_.host_mapped(at, 16))
        fault(ch, "descriptor at bus address " + hex(at) + " is not in host memory");
}

void DmaEngine::run_chain(unsigned ch)
{
    Channel& c = ch_[ch];
    const uint32_t mode = bridge_.peek(mode_offset(ch));
    if (!(mode & dma::kModeScatterGather))
    {
        fault(ch, "start without scatter-gather mode (block mode is not modelled)");
        return;
    }
    uint32_t pointer = bridge_.peek(dpr_offset(ch));
    std::vector<uint8_t> data;
    for (unsigned n = 0;; ++n)
    {
        if (n >= kMaxDescriptors)
        {
            fault(ch,
                  "descriptor chain does not end within " + std::to_string(kMaxDescriptors) + " descriptors");
            return;
        }
        if (!(pointer & dma::kDescPciSpace))
        {
            fault(ch, "descriptor in local space (not modelled), pointer " + hex(pointer));
            return;
        }
        const uint64_t at = pointer & ~0xFu;
        if (!bus_.host_mapped(at, 16))
        {
            fault(ch, "descriptor at bus address " + hex(at) + " is not in host memory");
            return;
        }
        uint8_t d[16];
        bus_.read_host(at, d, sizeof d);
        const uint32_t pci = le32(d);
        const uint32_t local = le32(d + 4);
        const uint32_t count = le32(d + 8) & dma::kCountMask;
        const uint32_t next = le32(d + 12);
        ++c.stats.descriptors;

        if (count)
        {
            if (!bus_.host_mapped(pci, count))
            {
                fault(ch,
                      "host range " + hex(pci) + " + " + std::to_string(count) + " is not in host memory");
                return;
            }
            data.resize(count);
            if (next & dma::kDescLocalToPci)
            {
                if (!local_.local_read(local, data.data(), count))
                {
                    fault(ch,
                          "local range " + hex(local) + " + " + std::to_string(count) + " is not decoded");
                    return;
                }
                bus_.write_host(pci, data.data(), count);
                c.stats.bytes_to_pci += count;
            }
            else
            {
                bus_.read_host(pci, data.data(), count);
                if (!local_.local_write(local, data.data(), count))
                {
                    fault(ch,
                          "local range " + hex(local) + " + " + std::to_string(count) + " is not decoded");
                    return;
                }
                c.stats.bytes_to_local += count;
            }
        }
        if (next & dma::kDescEndOfChain)
            return;
        pointer = next;
    }
}

void DmaEngine::end(unsigned ch, bool aborted)
{
    Channel& c = ch_[ch];
    c.running = false;
    c.aborting = false;
    if (aborted)
        ++c.stats.aborts;
    else
        ++c.stats.completions;
    bridge_.set_dma_done(ch, true);
    const uint32_t mode = bridge_.peek(mode_offset(ch));
    if ((mode & dma::kModeDoneInterrupt) && (mode & dma::kModeRouteToPci))
        bridge_.set_dma_interrupt(ch, true);
}

void DmaEngine::cancel_event(unsigned ch)
{
    if (ch_[ch].event)
    {
        bus_.clock().cancel(ch_[ch].event);
        ch_[ch].event = 0;
    }
}

void DmaEngine::reset()
{
    for (unsigned ch = 0; ch < 2; ++ch)
    {
        cancel_event(ch);
        ch_[ch].running = false;
        ch_[ch].aborting = false;
    }
}

void DmaEngine::fault(unsigned ch, std::string text)
{
    faults_.push_back("DMA channel " + std::to_string(ch) + ": " + std::move(text));
}

} // namespace sim
