// A board with channel records, its queues and the command pump (the line
// fixture), each channel given its record FIFO "VQSysToDll%d" as channel
// initialisation lays it out; helpers that read the FIFO back as the library
// would and that give the DSP5502 channels their command words.
#pragma once

#include "line_fixture.h"
#include "services/ChannelFifo.h"
#include "services/Record.h"

#include <vector>

namespace rec_test
{

using line_test::Message;

class RecordFixture : public line_test::LineFixture
{
  protected:
    // The board and nChannels channels with record FIFOs of fifoBytes.
    void BootRecord(uint16_t code, unsigned nChannels, USHORT fifoBytes = 1024)
    {
        BootBoard(code, nChannels);
        slots.assign(nChannels, std::vector<uint8_t>(FIFO_HEADER_SIZE + fifoBytes + 1));
        for (unsigned n = 0; n < nChannels; ++n)
            InitRecordFIFO(Ch(n), slots[n].data(), fifoBytes);
        kernel::clear_debug_log();
    }

    // A DSP5502 channel on timeslot ts of span 0, its command word at the
    // section's byte offset 4 and its record gain word at offset 6.
    void Place5502(unsigned n, UCHAR ts, UCHAR dsp = 3)
    {
        PCHANNEL c = Ch(n);
        c->ucPcmIdx = 0;
        c->ucTs = ts;
        c->ucVoxDspSel = dsp;
        const USHORT section = USHORT(0x96C8 + (ts - 1) * 46);
        c->wHdcCtrlAddr = USHORT(section + 4);
        c->wHdcAgcAddr = USHORT(section + 6);
        spans[0].wTsToCh[ts] = USHORT(n);
    }

    // What the library reads from channel n's record FIFO.
    std::vector<uint8_t> Recorded(unsigned n)
    {
        std::vector<uint8_t> out(FIFO_QueryBytes(Ch(n)->Rec.pQ));
        if (!out.empty())
            out.resize(FIFO_Read(Ch(n)->Rec.pQ, out.data(), ULONG(out.size())));
        return out;
    }

    sim::dsp::Dsp& Dsp5502(unsigned n) { return *board->dsp5502s.at(n); }

    std::vector<std::vector<uint8_t>> slots;
};

inline Message RecMsg(UCHAR code, USHORT ch, std::vector<uint8_t> data = {})
{
    return Message{code, ch, std::move(data)};
}

// A u16 payload, low byte first.
inline std::vector<uint8_t> U16(unsigned v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}

} // namespace rec_test
