// One HDLC line of a signalling model on a DSP channel's sample port: one
// octet a sample, 64 a tick, with flags, bit stuffing and the 16-bit frame
// check sequence (spandsp's transmitter and receiver). Frames received with
// a good check sequence go to the sink; the transmitter asks for the next
// frame whenever it is free and sends flags while it gets none.
#pragma once

#include "sim/firmware_model.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct hdlc_tx_state_s;
struct hdlc_rx_state_s;

namespace sim::dsp
{

class HdlcLine
{
  public:
    using Sink = std::function<void(const uint8_t* frame, size_t len)>;
    // Queues the next frame with queue(); false when there is none.
    using Next = std::function<bool()>;

    HdlcLine(SamplePort* port, Sink sink);
    ~HdlcLine();
    HdlcLine(const HdlcLine&) = delete;
    HdlcLine& operator=(const HdlcLine&) = delete;

    // Every sample the port received, through the receiver.
    void receive();
    // One tick of octets out of the port.
    void transmit(const Next& next);
    // Hands a frame to the transmitter; false while it is busy.
    bool queue(const uint8_t* frame, size_t len);

  private:
    static void on_underflow(void* user);
    static void on_frame(void* user, const uint8_t* pkt, int len, int ok);

    SamplePort* port_;
    Sink sink_;
    hdlc_tx_state_s* tx_ = nullptr;
    hdlc_rx_state_s* rx_ = nullptr;
    bool free_ = true;
};

// The spans whose signalling a host-port signalling DSP carries: on the
// host-port digital boards slot 4 serves spans 0 and 1 (links 0 and 1), slot
// 9 spans 2 and 3; on codes 15 and 304 slot 4 serves span 0 and slot 9 span
// 1, one link each. False on any other DSP.
bool signalling_spans(const ModelSite& site, unsigned& first, unsigned& count);

} // namespace sim::dsp
