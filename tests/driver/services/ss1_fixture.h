// A board with one SS1 span on its simulated framers: channel c on timeslot
// c + 1 (channels 0-14) or c + 2 (channels 15-29) of span 0, and the same
// again on the next span's timeslots from channel 30 on when the board has
// the channels; the channels' SS1 records initialised, the board's tone
// tables made, the commands through the ring and the tick count set by the
// test.
#pragma once

#include "line_fixture.h"

#include "bringup/BringUp.h"
#include "services/ChannelServices.h"
#include "services/ChannelSetup.h"
#include "services/IsrCore.h"

#include <functional>
#include <string>
#include <vector>

namespace ss1_test
{

using line_test::Message;

// The channel of timeslot t of an E1 span, counted from the span's first
// channel.
inline unsigned ChOfTs(unsigned t)
{
    return t < 16 ? t - 1 : t - 2;
}
inline unsigned TsOfCh(unsigned c)
{
    return c % 30 < 15 ? c % 30 + 1 : c % 30 + 2;
}

// A message and the tick it was posted at.
struct At
{
    ULONG tick;
    Message msg;
    bool operator==(const At&) const = default;
};

inline void PrintTo(const At& a, std::ostream* os)
{
    *os << "tick " << a.tick << " ";
    line_test::PrintTo(a.msg, os);
}

// A u32 payload, little-endian.
inline std::vector<uint8_t> U32(ULONG v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The DTMF receive events that the monitoring passes on (channel, event).
inline std::vector<std::pair<unsigned, unsigned>> g_dtmfEvents;

class Ss1Fixture : public line_test::LineFixture
{
  protected:
    void Ss1Board(uint16_t code, unsigned nChannels, unsigned nSpans = 1)
    {
        BootBoard(code, nChannels);
        spans.assign(nSpans, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = UCHAR(nSpans);
        for (size_t i = 0; i < BOARD_MAX_SPAN_MAP; ++i)
            pB->wPcm2Span[i] = USHORT(i);
        InitBoardToneTables(pB);
        PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
        const int data[4] = {16, 8, 18, 19};
        for (unsigned j = 0; j < nSpans; ++j)
        {
            PCM& s = spans[j];
            s.ucPcmId = UCHAR(j);
            s.ucSsx = 1;
            s.pBoard = pB;
            s.pDevExt = pdx;
            s.pQ_SysToDll = q;
            s.wLineStatus = 0xFFFF;
            s.pFramerAddrReg = base + 16;
            s.pFramerDataReg = base + data[j % 4];
            for (USHORT& e : s.wTsToCh)
                e = 0xFFFF;
        }
        for (unsigned n = 0; n < nChannels; ++n)
        {
            PCHANNEL c = Ch(n);
            const unsigned span = n / 30;
            c->ucPcmIdx = UCHAR(span);
            c->ucTs = UCHAR(TsOfCh(n));
            if (span < nSpans)
                spans[span].wTsToCh[c->ucTs] = USHORT(n);
            c->pR2FwdToneTable = pB->R2FwdTone;
            c->pR2BwdToneTable = pB->R2BwdTone;
            c->pR2DigitMap = pB->ucR2DigitMap;
            InitSs1Channel(pB, c);
            InitSs1SpyChannel(c);
        }
        g_dtmfEvents.clear();
        g_IsrCalls.DtmfRcvHandler = [](PCHANNEL p, USHORT e, USHORT)
        { g_dtmfEvents.emplace_back(p->wChNo, e); };
        kernel::clear_debug_log();
    }

    void TearDown() override
    {
        g_IsrCalls = IsrCallsDefault;
        LineFixture::TearDown();
    }

    PPCM Span(unsigned j = 0) { return &spans.at(j); }

    // A receiver fed at ticks first to last with the detector word of a table
    // of changes (tick, word from then on; 0 before the first): the messages
    // it posted, each with its tick.
    using Words = std::vector<std::pair<ULONG, USHORT>>;
    using Timed = std::vector<std::pair<ULONG, Message>>;
    Timed Detect(ULONG first, ULONG last, const Words& words, const std::function<void(USHORT)>& receiver)
    {
        USHORT w = 0;
        Timed out;
        for (const At& a : Ticks(first, last,
                                 [&](ULONG t)
                                 {
                                     for (const auto& [tick, v] : words)
                                         if (tick == t)
                                             w = v;
                                     receiver(w);
                                 }))
            out.emplace_back(a.tick, a.msg);
        return out;
    }

    // Runs fn at ticks first to last (the tick count set before each call)
    // and returns the messages posted, each with the tick it was posted at.
    std::vector<At> Ticks(ULONG first, ULONG last, const std::function<void(ULONG)>& fn)
    {
        std::vector<At> out;
        for (ULONG t = first; t <= last; ++t)
        {
            pB->dwIntCount = t;
            fn(t);
            for (const Message& m : Posted())
                out.push_back({t, m});
        }
        return out;
    }
};

} // namespace ss1_test
