// A board with channel records for the tone, DTMF and barge-in services: the
// host-port digital board 273 (channel 0 on DSP select 0, function block 1:
// tone command words from 161, tone-analysis block from 164, mode word 182,
// deferred-control word 183) or the DSP5502 board 321 (channel 0 on voice
// DSP 3: command word 0 at 0x96C8, tone-analysis block at 0x96D2, tone block
// at 0x96DC), the board's tone tables reachable from every channel, and
// recorders in the play and record-stop slots of the operation table.
#pragma once

#include "bringup/BringUp.h"
#include "line_fixture.h"
#include "services/ChannelSetup.h"
#include "services/ServiceCores.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tone_test
{

using ch_test::Writes;
using line_test::Message;
using MsgList = std::vector<Message>;

// Command data: 16-bit and 32-bit values, low byte first.
inline std::vector<uint8_t> Words(std::initializer_list<uint16_t> w)
{
    std::vector<uint8_t> out;
    for (uint16_t v : w)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

inline std::vector<uint8_t> Dwords(std::initializer_list<uint32_t> d)
{
    std::vector<uint8_t> out;
    for (uint32_t v : d)
        for (unsigned b = 0; b < 4; ++b)
            out.push_back(uint8_t(v >> (8 * b)));
    return out;
}

// The calls into the play and record services, as "play 16 53" or
// "rec 53 64".
inline std::vector<std::string>* g_stops = nullptr;

inline VOID PlayRecorder(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam)
{
    g_stops->push_back("play ch" + std::to_string(pCh->wChNo) + " " + std::to_string(wEvent) + " " +
                       std::to_string(ucParam));
}

inline VOID RecStopRecorder(PCHANNEL pCh, UCHAR ucDigit, USHORT wValue)
{
    g_stops->push_back("rec ch" + std::to_string(pCh->wChNo) + " " + std::string(1, char(ucDigit)) + " " +
                       std::to_string(wValue));
}

class ToneFixture : public line_test::LineFixture
{
  protected:
    void Hpi(unsigned n = 2)
    {
        BootBoard(273, n);
        Tables(n);
    }

    void Hdc(unsigned n = 2)
    {
        BootBoard(321, n);
        Tables(n);
        for (unsigned i = 0; i < n; ++i)
        {
            PCHANNEL c = Ch(i);
            c->ucVoxDspSel = 3;
            c->wHdcCmdAddr = USHORT(0x96C8 + 0x40 * i);
            c->wHdcTaParaAddr = USHORT(0x96D2 + 0x40 * i);
            c->wHdcToneAddr = USHORT(0x96DC + 0x40 * i);
        }
    }

    // The host-port board, or the DSP5502 board.
    void Boot(bool bHdc)
    {
        bHdc ? Hdc() : Hpi();
        hdc = bHdc;
    }

    void Tables(unsigned n)
    {
        InitBoardToneTables(pB);
        for (unsigned i = 0; i < n; ++i)
        {
            PCHANNEL c = Ch(i);
            c->pToneTable = pB;
            c->pDigitMap = pB->szDigitMap;
            c->pEnergyTable = pB->dwEnergyTable;
            c->pLevelTable = pB->wLevelTable;
            c->pdwIntCount = &pB->dwIntCount;
            c->ucDtmfState = 1;
            InitToneSend(c);
        }
        g_stops = &stops;
        saved = pB->ops;
        pB->ops.PlayHandler = PlayRecorder;
        pB->ops.RecStopOnDtmf = RecStopRecorder;
        MarkAll();
    }

    void TearDown() override
    {
        if (pB != nullptr && g_stops == &stops)
            pB->ops = saved;
        g_stops = nullptr;
        LineFixture::TearDown();
    }

    // What the channel's DSP was written since the last call.
    Writes HpiWritten()
    {
        Writes w = DspAtSel(0).writes();
        DspAtSel(0).mark();
        return w;
    }
    Writes HdcWritten()
    {
        Writes w = board->dsp5502s[3]->writes();
        board->dsp5502s[3]->mark();
        return w;
    }

    Writes Written() { return hdc ? HdcWritten() : HpiWritten(); }

    // The play and record calls since the last call.
    std::vector<std::string> Stops()
    {
        std::vector<std::string> s;
        s.swap(stops);
        return s;
    }

    std::vector<std::string> stops;
    BOARD_OPS saved{};
    bool hdc = false; // the board Boot brought up
};

} // namespace tone_test
