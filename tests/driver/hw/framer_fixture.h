// A simulated board with its framers, started by the driver, and a BOARD
// with span records whose messages go to one queue that the test reads.
#pragma once

#include "dsp_fixture.h"

#include "core/Fifo.h"
#include "kernel/debug.h"
#include "kvsysmsg.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace framer_test
{

using dsp_test::Access;
using dsp_test::R;
using dsp_test::W;

// One SYS_PCM_STATUS: the span and its status.
struct Status
{
    USHORT span;
    USHORT status;
    bool operator==(const Status&) const = default;
};

inline void PrintTo(const Status& s, std::ostream* os)
{
    *os << "span " << s.span << " status 0x" << std::hex << s.status;
}

class FramerFixture : public dsp_test::DspFixture
{
  protected:
    // n zeroed span records as span set-up leaves them: identity, board
    // pointers, the status never reported.
    void Spans(unsigned n)
    {
        queue_ = FIFO_Create(u"QSysToDll", 4096);
        ASSERT_NE(queue_, nullptr);
        spans_.assign(n, PCM{});
        for (unsigned j = 0; j < n; ++j)
        {
            PCM& p = spans_[j];
            p.ucPcmId = UCHAR(j);
            p.wLineStatus = 0xFFFF;
            p.pBoard = pB;
            p.pDevExt = pdx;
            p.pQ_SysToDll = queue_;
            p.pdwSs7Module = &pB->bSs7Daughter;
        }
        pB->pPcm = spans_.data();
        pB->ucMaxPcm = UCHAR(n);
    }

    PPCM Span(unsigned j) { return &spans_.at(j); }

    // A four-span host-port digital board (code 16) with its framer ports:
    // the address port at +16, the data ports at +16, +8, +18 and +19.
    void Mt9075Board()
    {
        Boot(16);
        Spans(4);
        PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
        const int data[4] = {16, 8, 18, 19};
        for (unsigned j = 0; j < 4; ++j)
        {
            Span(j)->pFramerAddrReg = base + 16;
            Span(j)->pFramerDataReg = base + data[j];
        }
    }

    // The statuses posted since the last call.
    std::vector<Status> Statuses()
    {
        std::vector<Status> out;
        while (PFIFO_ITEM item = FIFO_PeekMsg(queue_))
        {
            FIFO_ITEM_HEAD head;
            std::memcpy(&head, item, sizeof head);
            const unsigned code = head.ucCmd, len = head.wLen;
            const USHORT span = head.wPara;
            EXPECT_EQ(code, unsigned(SYS_PCM_STATUS));
            EXPECT_EQ(len, 2u);
            USHORT v;
            std::memcpy(&v, item->Msg.ucData, 2);
            out.push_back({span, v});
            FIFO_RemoveMsg(queue_);
        }
        return out;
    }

    // The lines of the debug log that contain text.
    unsigned LoggedWith(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& line : kernel::debug_log())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // The device's last-error string.
    std::string LastErrorText() const
    {
        return kernel::utf8_from_utf16(pdx->LastError.Buffer, pdx->LastError.Length / 2);
    }

    void TearDown() override
    {
        if (pB != nullptr)
        {
            pB->pPcm = nullptr;
            pB->ucMaxPcm = 0;
        }
        if (queue_ != nullptr)
            FIFO_Free(queue_);
        queue_ = nullptr;
        DspFixture::TearDown();
    }

    PFIFO_CTRL queue_ = nullptr;
    std::vector<PCM> spans_;
};

} // namespace framer_test
