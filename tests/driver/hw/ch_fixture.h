// The DSP doors' board and BOARD (dsp_fixture.h) with channel records placed
// on its DSPs as channel initialisation places them: select value, function
// block and the DSP word addresses of the board family, transcribed here from
// the system's address table.
#pragma once

#include "dsp_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ch_test
{

using Writes = std::vector<sim::dsp::Dsp::Write>;

// The DSP slot a select value reaches: 0-4 and 8-12.
inline unsigned SlotOfSel(unsigned sel)
{
    return sel < 5 ? sel : sel - 3;
}

class ChFixture : public dsp_test::DspFixture
{
  protected:
    // Boots the board, identifies it in the usage mode and gives it
    // nChannels channel records, placed.
    void Boot(uint16_t code, unsigned nChannels, UCHAR usage = 0, std::vector<std::string> options = {})
    {
        DspFixture::Boot(code, std::move(options));
        if (usage != 0)
        {
            pB->ucUsageMode = usage;
            ASSERT_EQ(InitBoardMode(pB), 1);
            board->window->take_unmodelled();
        }
        machine.bus().set_trace(false);
        pB->ucCurDspSel = 255;
        pB->pHpiReg.ucOneHotSel = 255;
        pB->nChPerPcm = 30;
        pB->wMaxBCh = USHORT(nChannels);
        q = FIFO_Create(u"QSysToDll", 4096);
        ASSERT_NE(q, nullptr);
        pB->pBCh = static_cast<PCHANNEL>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(CHANNEL) * nChannels, BOARD_POOL_TAG));
        ASSERT_NE(pB->pBCh, nullptr);
        std::memset(static_cast<void*>(pB->pBCh), 0, sizeof(CHANNEL) * nChannels);
        for (unsigned n = 0; n < nChannels; ++n)
            Place(n);
    }

    void TearDown() override
    {
        if (pB != nullptr)
        {
            if (pB->pBCh != nullptr)
                ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
            if (pB->pAdjustParam != nullptr)
                ExFreePoolWithTag(pB->pAdjustParam, BOARD_POOL_TAG);
            pB->pBCh = nullptr;
            pB->pAdjustParam = nullptr;
        }
        if (q != nullptr)
            FIFO_Free(q);
        q = nullptr;
        DspFixture::TearDown();
    }

    // Channel n where channel initialisation puts it on this board code.
    void Place(unsigned n)
    {
        PCHANNEL c = &pB->pBCh[n];
        c->wChNo = USHORT(n);
        c->pBoard = pB;
        c->pHpiReg = &pB->pHpiReg;
        c->pQ_SysToDll = q;
        c->pDevExt = pdx;
        c->pDspWin = &pB->DspWin;
        unsigned sel = 0, id = 0;
        switch (Kind())
        {
        case Placement::RSeries:
            sel = n < 16 ? 0 : 1;
            id = n < 16 ? n : n - 16;
            break;
        case Placement::Vesxtk:
            sel = n / 8;
            id = n % 8;
            break;
        case Placement::Code284:
            sel = n < 16 ? n / 4 : n / 4 + 4;
            id = n % 4;
            break;
        case Placement::Shv:
            sel = n / 30 + (n / 30 >= 4 ? 4 : 0);
            id = n % 30;
            break;
        case Placement::Digital:
        {
            unsigned d = n / 15 + (n >= 60 ? 1 : 0);
            if (d >= 5)
                d += 3;
            sel = d;
            id = n % 15 + 1;
            break;
        }
        }
        c->ucDspSel = UCHAR(sel);
        c->wDspChFuncBlockId = USHORT(id);
        Addresses(c, n);
    }

    // How the board places its channels on its DSPs, by the device's code.
    enum class Placement
    {
        Digital, // the host-port digital boards
        Shv,     // the Shv analog boards 282 and 283
        Code284,
        RSeries,
        Vesxtk,
    };
    Placement Kind() const
    {
        switch (pB->pDevExt->Device.DeviceId)
        {
        case 293:
        case 294:
        case 297:
        case 400:
        case 401:
        case 402:
            return Placement::RSeries;
        case 320:
        case 368:
            return Placement::Vesxtk;
        case 284:
            return Placement::Code284;
        case 282:
        case 283:
            return Placement::Shv;
        default:
            return Placement::Digital;
        }
    }

    // The family's DSP word addresses of channel n: S and T are the bases
    // of its control and state words; an offset of -1 leaves the word 0.
    struct AddressColumn
    {
        unsigned sMul, sBase, tMul, tBase;
        int ctrl, tone, ta, voxWr, mixer, fft, mode, defer, ctrlBit, init, gain, fskCtrl, hz450, fskGate;
        int status, playPntr, voxRd, event, level1;
    };
    void Addresses(PCHANNEL c, unsigned n)
    {
        static const AddressColumn kDigital = {32, 128, 64, 14320, 0,  1,  4, 11, 12, 25, 22, 23,
                                               27, 28,  -1, -1,    -1, -1, 0, 10, 11, 12, 2};
        static const AddressColumn kRSeries = {36, 128, 16, 14336, 0,  1,  4, 11, 12, 25, 22, 23,
                                               27, 28,  -1, -1,    -1, -1, 0, 10, 11, 12, 2};
        static const AddressColumn kVesxtk = {48, 128, 48, 512, 0,  1,  4, 11, 13, 12, -1, -1,
                                              27, 23,  28, 29,  30, 31, 0, 14, 15, 2,  6};
        static const AddressColumn k284 = {48, 216, 48, 409, 0,  1,  4, 11, 13, 12, -1, -1,
                                           26, -1,  27, -1,  -1, -1, 0, 15, 16, 3,  7};
        const unsigned id = c->wDspChFuncBlockId;
        const AddressColumn* a = &kDigital;
        switch (Kind())
        {
        case Placement::RSeries:
            a = &kRSeries;
            c->wLevelAddr[0] = USHORT(id * 10 + 14594);
            break;
        case Placement::Vesxtk:
            a = &kVesxtk;
            c->wBlockAddr = USHORT(id * 8 + 15808);
            break;
        case Placement::Code284:
            a = &k284;
            break;
        case Placement::Shv: // addressed as the host-port digital boards
        case Placement::Digital:
            c->wLevelAddr[0] = USHORT(id * 10 + 4354);
            c->wGainAddr = USHORT(n % 15 + 129);
            c->wBlockAddr = USHORT(id * 8 + 2304);
            c->Rec.wDspRingStart = USHORT(id * 128 + 4384);
            break;
        }
        const unsigned S = id * a->sMul + a->sBase, T = id * a->tMul + a->tBase;
        auto at = [](unsigned base, int off) { return off < 0 ? USHORT(0) : USHORT(base + off); };
        c->wCtrlWordAddr = at(S, a->ctrl);
        c->UserTone.wToneCmdAddr = at(S, a->tone);
        c->wTaParaAddr = at(S, a->ta);
        c->wVoxWrAddr = at(S, a->voxWr);
        c->wMixerAddr = at(S, a->mixer);
        c->wFFTModeAddr = at(S, a->fft);
        c->wModeAddr = at(S, a->mode);
        c->wDeferCtrlAddr = at(S, a->defer);
        c->wCtrlBitAddr = at(S, a->ctrlBit);
        c->wInitWordAddr = at(S, a->init);
        if (a->gain >= 0)
            c->wGainAddr = at(S, a->gain);
        c->wFskCtrlAddr = at(S, a->fskCtrl);
        c->w450HzClearAddr = at(S, a->hz450);
        c->wFskMinGateAddr = at(S, a->fskGate);
        c->wStatusAddr = at(T, a->status);
        c->wPlayPntrAddr = at(T, a->playPntr);
        c->wVoxRdAddr = at(T, a->voxRd);
        c->wEventAddr = at(T, a->event);
        c->wLevelAddr[1] = at(T, a->level1);
        if (a == &k284)
            c->wHdcCtrlAddr = c->wCtrlWordAddr;
    }

    PCHANNEL Ch(unsigned n) { return &pB->pBCh[n]; }

    sim::dsp::Dsp& DspAtSel(unsigned sel)
    {
        auto& d = board->host_port_dsps.at(SlotOfSel(sel));
        EXPECT_NE(d, nullptr) << "select " << sel;
        return *d;
    }

    // The words written since MarkAll, by slot.
    std::vector<std::pair<unsigned, Writes>> WrittenBySlot()
    {
        std::vector<std::pair<unsigned, Writes>> out;
        for (unsigned s = 0; s < board->host_port_dsps.size(); ++s)
            if (board->host_port_dsps[s] && !board->host_port_dsps[s]->writes().empty())
                out.emplace_back(s, board->host_port_dsps[s]->writes());
        return out;
    }

    // The messages in the board queue, each as code, target and payload.
    struct Msg
    {
        UCHAR code;
        USHORT para;
        std::vector<uint8_t> data;
    };
    std::vector<Msg> Messages()
    {
        std::vector<Msg> out;
        while (PFIFO_ITEM p = FIFO_PeekMsg(q))
        {
            const uint8_t* d = reinterpret_cast<const uint8_t*>(p) + FIFO_ITEM_HEAD_SIZE;
            out.push_back(Msg{p->Head.ucCmd, p->Head.wPara, std::vector<uint8_t>(d, d + p->Head.wLen)});
            FIFO_RemoveMsg(q);
        }
        return out;
    }

    PFIFO_CTRL q = nullptr;
};

} // namespace ch_test
