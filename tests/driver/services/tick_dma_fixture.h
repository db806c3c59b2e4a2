// A simulated DSP5502 board behind a 9054 (or a recorder with DMA behind its
// 9050) started by the driver, with board, span and channel records built by
// hand as the bring-up builds them, its DMA channels open and its tick on:
// machine.run_ticks runs the driver's own tick core, whose DMA moves bytes
// between the simulated DSPs' memory and the span buffers. The DMA
// completions are recorders that note what the buffer held when they ran.
#pragma once

#include "dsp_fixture.h"

#include "core/Dma.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "services/ServiceCores.h"

#include <cstring>
#include <string>
#include <vector>

namespace tick_test
{

struct Done
{
    std::string kind;
    unsigned span;
    USHORT value;
    // The board's tick-enable byte when the completion ran.
    uint8_t tickByte;
};

inline std::vector<Done> g_done;
inline sim::boards::Board* g_board = nullptr;

inline uint8_t TickByte()
{
    return g_board != nullptr && g_board->tick ? g_board->tick->enable_byte() : 0;
}
inline VOID DonePlay(PPCM p)
{
    g_done.push_back({"play", p->ucPcmId, 0, TickByte()});
}
inline VOID DoneRecord(PPCM p, USHORT v)
{
    g_done.push_back({"record", p->ucPcmId, v, TickByte()});
}
inline VOID DoneHdlc(PPCM p, USHORT v)
{
    g_done.push_back({"hdlc", p->ucPcmId, v, TickByte()});
}

inline bool operator==(const Done& a, const Done& b)
{
    return a.kind == b.kind && a.span == b.span && a.value == b.value && a.tickByte == b.tickByte;
}
inline void PrintTo(const Done& d, std::ostream* os)
{
    *os << d.kind << " span" << d.span << " value " << d.value << " tick byte " << unsigned(d.tickByte);
}

class TickDma : public dsp_test::DspFixture
{
  protected:
    void SetUp() override
    {
        static const DMA_COMPLETION_ROUTINES done = {DonePlay, DoneRecord, DoneHdlc, nullptr, nullptr};
        DmaCompletionsInstall(&done);
        g_done.clear();
    }

    // Boots the board and builds nSpans span records (work mode wm), each
    // with 30 channels on timeslots 1-15 and 17-31, voice DSP 4 + span.
    void Start(uint16_t code, unsigned nSpans, ULONG wm = 0, std::vector<std::string> options = {})
    {
        Boot(code, std::move(options));
        g_board = board.get();
        board->window->take_unmodelled();
        machine.bus().set_trace(false);
        pB->dwWorkMode = wm;
        pB->pQ_SysToDll = FIFO_Create(u"QSysToDll", 65536);
        pB->pQ_DllToSys = FIFO_Create(u"QDllToSys", 4096);
        pB->ucMaxPcm = UCHAR(nSpans);
        pB->wMaxBCh = USHORT(30 * nSpans);
        if (nSpans != 0)
        {
            pB->pPcm = Alloc<PCM>(nSpans);
            pB->pBCh = Alloc<CHANNEL>(30 * nSpans);
        }
        for (unsigned s = 0; s < nSpans; ++s)
            MakeSpan(s);
        const DMA_CHANNEL_DESC desc = {0x78002021, 0x0000000F, 0};
        ASSERT_EQ(DmaChannelOpen(pdx, 3, &desc), ULONG(ApiSuccess));
        ASSERT_EQ(DmaChannelOpen(pdx, 4, &desc), ULONG(ApiSuccess));
    }

    // The tick on, as a bring-up's last steps turn it on.
    void Serve()
    {
        pdx->dwIntCount = 0;
        IsrSynchronizedIntEnable(pdx);
        IsrServiceStart(pdx, BoardTickReg9054(pdx->Device.DeviceId), 0x0F);
    }

    template <class T> T* Alloc(unsigned n)
    {
        auto* p = static_cast<T*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(T) * n, BOARD_POOL_TAG));
        std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
        return p;
    }

    PUCHAR Buffer(PLX_PHYSICAL_MEM* mem, ULONG size)
    {
        mem->Size = size;
        EXPECT_TRUE(PlxPciPhysicalMemoryAllocate(&pdx->Kit, mem, FALSE));
        mems.push_back(mem);
        return static_cast<PUCHAR>(mem->pKernelVa);
    }

    void MakeSpan(unsigned s)
    {
        PPCM p = &pB->pPcm[s];
        p->ucPcmId = UCHAR(s);
        p->pBoard = pB;
        p->pDevExt = pdx;
        p->pDspWin = &pB->DspWin;
        p->pQ_SysToDll = pB->pQ_SysToDll;
        p->pdwWorkMode = &pB->dwWorkMode;
        p->wStsBlockAddr = 0xDCE0;
        p->wStsRingAddr = 0xA760;
        p->ucVoxDspSel = UCHAR(4 + s);
        p->ucSsx = 7;
        p->nSs7SignalingTS = 16;
        p->wHdlcCtrlRdAddr = 3084;
        p->wHdlcCtrlWrAddr = 3086;
        for (USHORT& e : p->wTsToCh)
            e = 0xFFFF;
        unsigned c = 30 * s;
        for (unsigned t = 1; t <= 31; ++t)
        {
            if (t == 16)
                continue;
            p->wTsToCh[t] = USHORT(c);
            PCHANNEL ch = &pB->pBCh[c];
            ch->wChNo = USHORT(c);
            ch->ucPcmIdx = UCHAR(s);
            ch->ucTs = UCHAR(t);
            ch->pBoard = pB;
            ch->pDevExt = pdx;
            ch->pQ_SysToDll = pB->pQ_SysToDll;
            ch->ucVoxDspSel = p->ucVoxDspSel;
            ++c;
        }
        p->pPlayDmaBuf = Buffer(&p->PlayDmaMem, 7200);
        p->pRecDmaBuf = Buffer(&p->RecDmaMem, 4216);
        p->pHdlcDmaBuf = Buffer(&p->HdlcDmaMem, 16384);
    }

    // The span's voice DSP memory.
    sim::dsp::Dsp& Vox(unsigned s) { return *board->local->dsp(pB->pPcm[s].ucVoxDspSel); }

    // A channel plays format `format` from a play FIFO holding `bytes`.
    void Play(unsigned c, UCHAR format, const std::vector<uint8_t>& bytes, UCHAR state = 1)
    {
        PCHANNEL ch = &pB->pBCh[c];
        if (ch->Play.pQ == nullptr)
        {
            ch->Play.pQ = FIFO_Create(u"VQDllToSys", 8192);
            fifos.push_back(ch->Play.pQ);
        }
        ch->Play.ucFormat = format;
        ch->ucPlayState = state;
        if (!bytes.empty())
        {
            ASSERT_EQ(FIFO_Append(ch->Play.pQ, ULONG(bytes.size()), bytes.data()), 1u);
        }
        pB->pPcm[ch->ucPcmIdx].dwPlayTsMask |= 1UL << (ch->ucTs - 1);
    }

    // Status block words 0 to 3 of a span, as its DSP writes them.
    void Status(unsigned s, USHORT play, USHORT rec, USHORT queue, USHORT consumed)
    {
        Vox(s).set_words(0xDCE0, {play, rec, queue, consumed, 0});
    }

    std::vector<uint8_t> Host(PUCHAR p, ULONG from, ULONG n)
    {
        return std::vector<uint8_t>(p + from, p + from + n);
    }

    // Messages of the board queue: code, target, payload.
    std::vector<std::vector<unsigned>> Messages(UCHAR code)
    {
        std::vector<std::vector<unsigned>> out;
        while (PFIFO_ITEM it = FIFO_PeekMsg(pB->pQ_SysToDll))
        {
            if (it->Head.ucCmd == code)
            {
                std::vector<unsigned> m = {it->Head.wPara};
                const UCHAR* d = reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE;
                for (ULONG i = 0; i < it->Head.wLen; ++i)
                    m.push_back(d[i]);
                out.push_back(m);
            }
            FIFO_RemoveMsg(pB->pQ_SysToDll);
        }
        return out;
    }

    void TearDown() override
    {
        if (pdx != nullptr)
        {
            pdx->bService = 0;
            for (ULONG ch = 3; ch <= 4; ++ch)
                if (pdx->DmaChannel[ch - 3].bOpen)
                    DmaChannelClose(pdx, ch, 1);
        }
        for (PLX_PHYSICAL_MEM* m : mems)
            PlxPciPhysicalMemoryFree(&pdx->Kit, m);
        mems.clear();
        for (PFIFO_CTRL q : fifos)
            FIFO_Free(q);
        fifos.clear();
        if (pB != nullptr)
        {
            if (pB->pQ_SysToDll)
                FIFO_Free(pB->pQ_SysToDll);
            if (pB->pQ_DllToSys)
                FIFO_Free(pB->pQ_DllToSys);
            if (pB->pPcm)
                ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
            if (pB->pBCh)
                ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
            pB->pPcm = nullptr;
            pB->pBCh = nullptr;
        }
        DspFixture::TearDown();
        DmaCompletionsInstall(nullptr);
        g_board = nullptr;
    }

    std::vector<PLX_PHYSICAL_MEM*> mems;
    std::vector<PFIFO_CTRL> fifos;
};

} // namespace tick_test
