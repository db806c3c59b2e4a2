#include "sim/hdlc_line.h"

#include <spandsp.h>

#include <array>
#include <utility>

namespace sim::dsp
{

namespace
{

constexpr size_t kTickOctets = 64;

} // namespace

HdlcLine::HdlcLine(SamplePort* port, Sink sink) : port_(port), sink_(std::move(sink))
{
    tx_ = hdlc_tx_init(nullptr, 0, 1, 0, &HdlcLine::on_underflow, this);
    rx_ = hdlc_rx_init(nullptr, 0, 0, 1, &HdlcLine::on_frame, this);
    // Flags first, so that the far end sees the opening flag of the first
    // frame.
    hdlc_tx_flags(tx_, 2);
    free_ = false;
}

HdlcLine::~HdlcLine()
{
    hdlc_tx_free(tx_);
    hdlc_rx_free(rx_);
}

void HdlcLine::on_underflow(void* user)
{
    static_cast<HdlcLine*>(user)->free_ = true;
}

void HdlcLine::on_frame(void* user, const uint8_t* pkt, int len, int ok)
{
    if (len < 0 || !ok || pkt == nullptr)
        return; // a status report or a bad frame
    static_cast<HdlcLine*>(user)->sink_(pkt, size_t(len));
}

void HdlcLine::receive()
{
    if (port_ == nullptr)
        return;
    std::array<uint8_t, kTickOctets> buf{};
    while (const size_t n = port_->take(buf))
        hdlc_rx_put(rx_, buf.data(), int(n));
}

void HdlcLine::transmit(const Next& next)
{
    std::array<uint8_t, kTickOctets> out{};
    for (uint8_t& b : out)
    {
        if (free_ && next())
            free_ = false;
        b = uint8_t(hdlc_tx_get_byte(tx_));
    }
    if (port_ != nullptr)
        port_->send(out);
}

bool HdlcLine::queue(const uint8_t* frame, size_t len)
{
    return hdlc_tx_frame(tx_, frame, len) == 0;
}

bool signalling_spans(const ModelSite& site, unsigned& first, unsigned& count)
{
    if (site.dsp.kind() != DspKind::HostPort || (site.dsp_index != 4 && site.dsp_index != 9))
        return false;
    const uint16_t c = site.board_code;
    if (c != 15 && c != 16 && (c < 273 || c > 277) && c != 303 && c != 304)
        return false;
    const bool one_each = c == 15 || c == 304;
    count = one_each ? 1 : 2;
    first = site.dsp_index == 4 ? 0 : count;
    return true;
}

} // namespace sim::dsp
