// Channel initialisation: each family's DSP selection and function blocks,
// its DSP word addresses, the DSP5502 command sections, monitoring and IP
// channels, fax channels and analog ports, the rings in the shared blocks,
// the common reset, and the refusal of every channel the board cannot serve.
#include "channel_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

using Channels = bringup_test::ChannelBoard;

const std::string kErrSpan = "fatalerror@InitBCh()channelwithoutspan!\n";
const std::string kErrTs = "fatalerror@InitBCh()channelwithouttimeslot!\n";
const std::string kErrRange = "fatalerror@InitBCh()channelnumberoutofrange!\n";
const std::string kErrFax = "fatalerror@InitBCh()faxchanneloutofrange!\n";
const std::string kErrIp = "fatalerror@InitBCh()ipchanneloutofrange!\n";

// Channel n on select value sel, function block id.
struct Sel
{
    unsigned n, sel, id;
};

void ExpectSel(Channels& t, std::initializer_list<Sel> cases)
{
    for (const Sel& c : cases)
    {
        EXPECT_EQ(t.Ch(c.n)->ucDspSel, c.sel) << "channel " << c.n;
        EXPECT_EQ(t.Ch(c.n)->wDspChFuncBlockId, c.id) << "channel " << c.n;
    }
}

// ---------------------------------------------------------------------------
// DSP selection of the host-port families.

TEST_F(Channels, DigitalBoardsServeFifteenChannelsADsp)
{
    // 120 channels: 0-59 on DSPs 0-3, then 8 to 11.
    TakeSpans(16, 4, 0, {2}, 120);
    Init();
    ExpectSel(*this, {{0, 0, 1},
                      {14, 0, 15},
                      {15, 1, 1},
                      {59, 3, 15},
                      {60, 8, 1},
                      {74, 8, 15},
                      {75, 9, 1},
                      {90, 10, 1},
                      {105, 11, 1},
                      {119, 11, 15}});
    // 60 channels of code 15: DSPs 0, 1, 8 and 9.
    TakeSpans(15, 2, 0, {2}, 60);
    Init();
    ExpectSel(*this, {{0, 0, 1}, {15, 1, 1}, {29, 1, 15}, {30, 8, 1}, {45, 9, 1}, {59, 9, 15}});
}

TEST_F(Channels, BargeInFollowsTheChannelsEnableOnDigitalBoards)
{
    TakeSpans(16, 1, 0, {2}, 30);
    Ch(3)->ucBIEnableCfg = 1;
    Init();
    EXPECT_EQ(Ch(3)->ucOpBIEnable, 1);
    EXPECT_EQ(Ch(3)->ucDetectMode, 2);
    EXPECT_EQ(Ch(4)->ucOpBIEnable, 0);
    EXPECT_EQ(Ch(4)->ucDetectMode, 0);
}

TEST_F(Channels, Board284ServesFourChannelsADspInTwoBanks)
{
    Take284();
    Init();
    ExpectSel(*this, {{0, 0, 0}, {3, 0, 3}, {4, 1, 0}, {15, 3, 3}, {16, 8, 0}, {17, 8, 1}, {31, 11, 3}});
    EXPECT_EQ(Ch(17)->ucOpBIEnable, 1);
    EXPECT_EQ(Ch(17)->ucDetectMode, 2);
}

TEST_F(Channels, RecordersServeSixteenChannelsADsp)
{
    TakeTb(293, 30, 2);
    Init();
    ExpectSel(*this, {{0, 0, 0}, {15, 0, 15}, {16, 1, 0}, {31, 1, 15}});
    EXPECT_EQ(Ch(31)->ucOpBIEnable, 1);
    EXPECT_TRUE(Logged("ch=20 wChStartAddr =  110"));
    EXPECT_TRUE(Logged("ch=20 state space wChStartAddr = 3840"));
}

TEST_F(Channels, VesxtkBoardsServeEightChannelsADsp)
{
    TakeTb(320, 16);
    Ch(9)->ucBIEnable2 = 1;
    Init();
    ExpectSel(*this, {{0, 0, 0}, {7, 0, 7}, {8, 1, 0}, {15, 1, 7}});
    EXPECT_EQ(Ch(9)->ucOpBIEnable, 1);
    EXPECT_EQ(Ch(10)->ucOpBIEnable, 0);
}

// ---------------------------------------------------------------------------
// Host-port word addresses, per family, as the address table gives them.

// Ctrl, tone, TA, vox write, mixer, FFT, mode, deferred control, control mode,
// control bit, init, field 5, flag A, flag B, gain, FSK control, 450 Hz clear,
// FSK gate; status, play pointer, vox read, event, level 1, level 0, FSK
// status, caller ID; play ring, record ring, block.
using AddrRow = std::array<unsigned, 29>;

AddrRow AddrOf(const CHANNEL& c)
{
    return {c.wCtrlWordAddr,      c.UserTone.wToneCmdAddr,
            c.wTaParaAddr,        c.wVoxWrAddr,
            c.wMixerAddr,         c.wFFTModeAddr,
            c.wModeAddr,          c.wDeferCtrlAddr,
            c.wCtrlModeAddr,      c.wCtrlBitAddr,
            c.wInitWordAddr,      c.wCtrlField5Addr,
            c.wFlagAAddr,         c.wFlagBAddr,
            c.wGainAddr,          c.wFskCtrlAddr,
            c.w450HzClearAddr,    c.wFskMinGateAddr,
            c.wStatusAddr,        c.wPlayPntrAddr,
            c.wVoxRdAddr,         c.wEventAddr,
            c.wLevelAddr[1],      c.wLevelAddr[0],
            c.wFskStatusAddr,     c.wCallerIdAddr,
            c.Play.wDspRingStart, c.Rec.wDspRingStart,
            c.wBlockAddr};
}

TEST_F(Channels, DigitalWordsFollowTheFunctionBlock)
{
    // Channel 17: function block 3, S = 224, T = 14512.
    TakeSpans(16, 4, 0, {2}, 120);
    Init();
    EXPECT_EQ(AddrOf(*Ch(17)),
              (AddrRow{224, 225, 228, 235,   236,   249,   246,   247,   250,  251, 252, 253,  254,  255, 131,
                       0,   0,   0,   14512, 14522, 14523, 14524, 14514, 4384, 0,   0,   2688, 4768, 2328}));
    // Voice slot 17 is timeslot 19: sub-slot 3 of its G.729 DSP.
    EXPECT_EQ(Ch(17)->Rec.wG729SlotAddr, 1560);
}

TEST_F(Channels, RecorderWordsFollowTheFunctionBlock)
{
    // Channel 20: function block 4, S = 272, T = 14400.
    TakeTb(293, 30, 2);
    Init();
    EXPECT_EQ(AddrOf(*Ch(20)), (AddrRow{272,   273,   276,   283,   284,   297,   294,  295,  298,   299,
                                        300,   301,   302,   303,   0,     0,     0,    0,    14400, 14410,
                                        14411, 14412, 14402, 14634, 14944, 15360, 2816, 4896, 0}));
}

TEST_F(Channels, VesxtkWordsFollowTheFunctionBlock)
{
    // Channel 13: function block 5, S = 368, T = 752.
    TakeTb(320, 16);
    Init();
    EXPECT_EQ(AddrOf(*Ch(13)),
              (AddrRow{368, 369, 372, 379, 381, 380, 0,   0,   0, 395, 391, 0,    395,  395,  396,
                       397, 398, 399, 752, 766, 767, 754, 758, 0, 775, 776, 3008, 4544, 15848}));
}

TEST_F(Channels, Board284WordsAndIpStreamsFollowTheFunctionBlock)
{
    // Channel 22: DSP 9, function block 2, S = 312, T = 505.
    Take284();
    Init();
    const CHANNEL& c = *Ch(22);
    EXPECT_EQ(c.ucDspSel, 9);
    EXPECT_EQ(AddrOf(c), (AddrRow{312, 313, 316, 323, 325, 324, 0,   0,   0, 338, 0,   0,    338,  338, 339,
                                  0,   0,   0,   505, 520, 521, 508, 512, 0, 526, 527, 2048, 2560, 0}));
    EXPECT_EQ(c.wHdcCtrlAddr, 312);
    EXPECT_EQ(c.wHdcPlayRingAddr, 2048);
    EXPECT_EQ(c.wHdcRecRingAddr, 2560);
    // Downstream, then upstream: ring base and end, DSP read and write
    // pointer words, control word.
    const IP_STREAM& d = c.IpStream[0];
    const IP_STREAM& u = c.IpStream[1];
    EXPECT_EQ((std::array<unsigned, 5>{d.wRingStart, d.wRingEnd, d.wRdPtrAddr, d.wWrPtrAddr, d.wCtrlAddr}),
              (std::array<unsigned, 5>{3936, 4064, 130, 154, 335}));
    EXPECT_EQ((std::array<unsigned, 5>{u.wRingStart, u.wRingEnd, u.wRdPtrAddr, u.wWrPtrAddr, u.wCtrlAddr}),
              (std::array<unsigned, 5>{7008, 7136, 170, 166, 340}));
    EXPECT_EQ(d.wWrPtr, 3936);
    EXPECT_EQ(u.wRdPtr, 7008);
    // Their rings in the two halves of the stream block: 400- and 240-byte
    // rings take 456 and 296 bytes.
    EXPECT_EQ(reinterpret_cast<PUCHAR>(d.pQ->pFifo), pB->Strm284.pDwnStrmBase + 456 * 22);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(u.pQ->pFifo), pB->Strm284.pUpStrmBase + 296 * 22);
    EXPECT_EQ(NameOf(d.pQ), "VQDwnStrm22");
    EXPECT_EQ(NameOf(u.pQ), "VQUpStrm22");
    EXPECT_EQ(d.pQ->pFifo->dwSize, 401u);
    EXPECT_EQ(u.pQ->pFifo->dwSize, 241u);
}

TEST_F(Channels, DigitalTrunkTypeFollowsTheSpanSignalling)
{
    // ISDN user side, SS1, ISDN network side, SS7.
    TakeSpans(16, 4, 0, {0, 1, 2, 7}, 120);
    Init();
    EXPECT_EQ(Ch(0)->ucChType, 0);
    EXPECT_EQ(Ch(30)->ucChType, 2);
    EXPECT_EQ(Ch(60)->ucChType, 1);
    EXPECT_EQ(Ch(90)->ucChType, 3);
}

// ---------------------------------------------------------------------------
// DSP5502 boards.

// Command word 0, command word 1, control, AGC, TA parameters, tone,
// mixer, gain, FFT mode; record ring, play ring.
using SectionRow = std::array<unsigned, 11>;

SectionRow SectionOf(const CHANNEL& c)
{
    return {c.wHdcCmdAddr,    c.wHdcCmd1Addr,    c.wHdcCtrlAddr,    c.wHdcAgcAddr,
            c.wHdcTaParaAddr, c.wHdcToneAddr,    c.wHdcMixerAddr,   c.wHdcGainAddr,
            c.wFFTModeAddr,   c.wHdcRecRingAddr, c.wHdcPlayRingAddr};
}

TEST_F(Channels, Dsp5502ChannelsUseTheCommandSectionOfTheirTimeslot)
{
    // 23-word sections from 0x96C8; channel 34 is timeslot 5 of span 1,
    // channel 15 timeslot 17 of span 0.
    TakeSpans(290, 4, 0, {2}, 120);
    Init();
    EXPECT_EQ(SectionOf(*Ch(34)),
              (SectionRow{38784, 38786, 38788, 38790, 38794, 38804, 38810, 38826, 38784, 27344, 21392}));
    EXPECT_EQ(SectionOf(*Ch(15)),
              (SectionRow{39336, 39338, 39340, 39342, 39346, 39356, 39362, 39378, 39336, 29648, 23696}));
    EXPECT_EQ(Ch(34)->ucDspSel, 11); // the span's voice DSP
    EXPECT_EQ(Ch(34)->ucVoxDspSel, 11);
    EXPECT_EQ(Ch(15)->ucDspSel, 10);
    EXPECT_EQ(Ch(34)->pDevExt, dev.get());
    EXPECT_EQ(Ch(34)->ucChType, 1);
    EXPECT_EQ(Ch(34)->wCtrlWordAddr, 0); // no host-port words

    // The 16E1 board: 22-word sections from 0xD0C8.
    TakeSpans(279, 16, 0, {2}, 480);
    Init();
    EXPECT_EQ(SectionOf(*Ch(34)),
              (SectionRow{53624, 53626, 53628, 53630, 53634, 53644, 53650, 53666, 53624, 27344, 21392}));
    EXPECT_EQ(Ch(34)->ucDspSel, 1);
}

TEST_F(Channels, Dsp5502TypeFollowsTheSpanSignalling)
{
    TakeSpans(300, 6, 0, {0, 1, 2, 7, 9, 1}, 180);
    Init();
    EXPECT_EQ(Ch(0)->ucChType, 0);
    EXPECT_EQ(Ch(30)->ucChType, 2);
    EXPECT_EQ(Ch(60)->ucChType, 1);
    EXPECT_EQ(Ch(90)->ucChType, 3);
    EXPECT_EQ(Ch(120)->ucChType, 22);
}

TEST_F(Channels, WorkMode3MakesEveryChannelAMonitoringChannel)
{
    TakeSpans(290, 4, 3, {7}, 60);
    Init();
    for (unsigned n : {0u, 3u, 4u, 59u})
    {
        const CHANNEL& c = *Ch(n);
        EXPECT_EQ(c.ucChType, 9) << n;
        EXPECT_EQ((std::array<unsigned, 4>{c.wHdcParamCtrlAddr, c.wHdcParamBlockAddr, c.wHdlcCtrlRdAddr,
                                           c.wHdlcCtrlWrAddr}),
                  (std::array<unsigned, 4>{3072, 3200, 3084, 3086}))
            << n;
        EXPECT_EQ(c.wHdcCmdAddr, 0) << n;
        EXPECT_EQ(c.ucDspSel, 0) << n; // kept
    }
    EXPECT_EQ(Ch(3)->ucVoxDspSel, 13); // one channel a span: channel 3 on span 3
    EXPECT_EQ(Ch(4)->ucVoxDspSel, 10);

    // The span-map board, in every work mode.
    TakeSpans(289, 8, 0, {1});
    Init();
    const CHANNEL& c = *Ch(3);
    EXPECT_EQ(c.ucChType, 9);
    EXPECT_EQ((std::array<unsigned, 4>{c.wHdcParamCtrlAddr, c.wHdcParamBlockAddr, c.wHdlcCtrlRdAddr,
                                       c.wHdlcCtrlWrAddr}),
              (std::array<unsigned, 4>{3072, 3076, 3084, 3086}));
    EXPECT_EQ(c.ucDspSel, 0);
    EXPECT_EQ(c.ucVoxDspSel, 13);
    EXPECT_TRUE(Logged("ch=3,ucVoxDspSel=13,ucPcmId=3,ucPcmIdx=3"));
}

TEST_F(Channels, PairBoardsTakeTheSecondVoiceDspFromTimeslot16)
{
    // Work mode 1: voice DSPs 12 and 13 for spans 0 and 1.
    TakeSpans(295, 2, 1, {1}, 60);
    Init();
    EXPECT_EQ(Ch(0)->ucDspSel, 12);
    EXPECT_EQ(Ch(18)->ucDspSel, 13); // timeslot 20
    EXPECT_EQ(Ch(18)->ucVoxDspSel, 13);
    EXPECT_EQ(Ch(30)->ucDspSel, 12);
    EXPECT_EQ(Ch(18)->wHdcCtrlAddr, 0x3338);
    EXPECT_EQ(Ch(18)->wHdcAgcAddr, 0x3358);
    EXPECT_EQ(Ch(18)->ucChType, 2);

    TakeSpans(295, 2, 3, {1}, 2);
    Init();
    EXPECT_EQ(Ch(1)->ucChType, 9);
    EXPECT_EQ(Ch(1)->wHdcParamBlockAddr, 3200);
}

TEST_F(Channels, ModuleBoardTypesFollowItsModuleKind)
{
    TearDown();
    Open(341);
    ASSERT_EQ(InitBoardMode(pB), 1);
    rec = kvtest::MakeTbCfg(8);
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
    BReadConfig(pB, rec.data());
    pB->ucMaxPcm = 1;
    AllocArrays();
    pB->pPcm[0].ucSsx = 10;
    pB->pPcm[0].nSs7SignalingTS = 16;
    pB->ucModuleKind = 9;
    pB->dwWorkMode = 3; // its words follow the timeslot in every work mode
    TBChReadConfigModule(pB, rec.data());
    HookAdapter();
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Init();
    EXPECT_EQ(Ch(0)->ucChType, 7);
    EXPECT_EQ(Ch(3)->ucChType, 6);
    EXPECT_EQ(Ch(3)->ucDspSel, 4);
    EXPECT_EQ(SectionOf(*Ch(3)),
              (SectionRow{38738, 38740, 38742, 38744, 38748, 38758, 38764, 38780, 38738, 27152, 21200}));
}

// IP channels are numbered across the board in channel order and take the
// slots of the IP block in that order.
TEST_F(Channels, IpChannelsAreNumberedAcrossTheBoard)
{
    Take(32, 3, 0, {1}, 2, 90);
    pB->pPcm[1].ucSsx = 8;
    pB->pPcm[2].ucSsx = 8;
    pB->ucIpEnable = 1;
    pB->wIpChNum = 60;
    pB->wIpPlayBufSize = 300;
    pB->wIpRecBufSize = 200;
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Init();
    struct Ip
    {
        unsigned n, k, dsp, rcv, snd;
    };
    for (const Ip& c : {Ip{30, 0, 2, 8330, 8202}, Ip{45, 15, 2, 8362, 8234}, Ip{60, 30, 2, 8394, 8266},
                        Ip{89, 59, 2, 8454, 8326}})
    {
        const CHANNEL& ch = *Ch(c.n);
        EXPECT_EQ(ch.ucChType, 5) << c.n;
        EXPECT_EQ(ch.dwIpChNo, c.k) << c.n;
        EXPECT_EQ(ch.ucIpDspSel, c.dsp) << c.n;
        EXPECT_EQ(ch.wRcvCmdAddr, c.rcv) << c.n;
        EXPECT_EQ(ch.wSndCmdAddr, c.snd) << c.n;
        // 300- and 200-byte rings take 356 and 256 bytes.
        EXPECT_EQ(reinterpret_cast<PUCHAR>(ch.pIpDllToSysQ->pFifo), pB->pIpDllToSysBase + 356 * c.k) << c.n;
        EXPECT_EQ(reinterpret_cast<PUCHAR>(ch.pIpSysToDllQ->pFifo), pB->pIpSysToDllBase + 256 * c.k) << c.n;
        EXPECT_EQ(NameOf(ch.pIpDllToSysQ), "pIP_DllToSys" + std::to_string(c.n)) << c.n;
        EXPECT_EQ(NameOf(ch.pIpSysToDllQ), "pIP_SysToDll" + std::to_string(c.n)) << c.n;
        EXPECT_EQ(ch.pIpDllToSysQ->pFifo->dwSize, 301u);
        EXPECT_EQ(ch.pIpSysToDllQ->pFifo->dwSize, 201u);
    }
    EXPECT_EQ(Ch(29)->ucChType, 2);
    EXPECT_EQ(Ch(29)->pIpDllToSysQ, nullptr);
}

// ---------------------------------------------------------------------------
// Fax channels and analog ports.

TEST_F(Channels, FaxChannelsAreFourADspAfterTheVoiceDsps)
{
    // 60 channels, the last 8 fax: 52-55 on DSP 3, 56-59 on DSP 8.
    Take(273, 2, 0, {2}, 2, 60);
    pB->nMaxFaxChNum = 8;
    for (unsigned n = 52; n < 60; ++n)
        Ch(n)->ucChType = 11;
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Share();
    // Data left in the slots: the fax rings are cleared, a voice record ring
    // is not.
    std::memset(pB->pRecFifoBase + 536 * 51 + 52, 0x5A, 481);
    std::memset(pB->pRecFifoBase + 536 * 52 + 52, 0x5A, 481);
    ASSERT_EQ(InitBCh(pB), 1u) << LastError();
    ExpectSel(*this, {{51, 3, 7}, {52, 3, 0}, {53, 3, 1}, {55, 3, 3}, {56, 8, 0}, {59, 8, 3}});

    const CHANNEL& f = *Ch(52);
    ASSERT_NE(f.pFaxRxQ, nullptr);
    ASSERT_NE(f.pFaxTxQ, nullptr);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(f.pFaxRxQ->pFifo), pB->pRecFifoBase + 536 * 52);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(f.pFaxTxQ->pFifo), pB->pPlayFifoBase + 856 * 52);
    EXPECT_EQ(NameOf(f.pFaxRxQ), "FaxRxQ52");
    EXPECT_EQ(NameOf(f.pFaxTxQ), "FaxTxQ52");
    EXPECT_EQ(f.pFaxRxQ->pFifo->dwSize, 481u);
    EXPECT_EQ(f.pFaxTxQ->pFifo->dwSize, 801u);
    const UCHAR* data = pB->pRecFifoBase + 536 * 52 + 52;
    EXPECT_EQ(std::count(data, data + 481, 0), 481);
    EXPECT_EQ(pB->pRecFifoBase[536 * 51 + 52], 0x5A);
    // Nothing else: no voice ring, no DSP word, no service set-up.
    EXPECT_EQ(f.Rec.pQ, nullptr);
    EXPECT_EQ(f.Play.pQ, nullptr);
    EXPECT_EQ(f.wCtrlWordAddr, 0);
    EXPECT_EQ(f.ucDtmfState, 1);
    EXPECT_EQ(f.pQ_SysToDll, pB->pQ_SysToDll);
    EXPECT_EQ(f.pCtIfRegs, nullptr);

    // 30 channels of code 274, the last 8 fax: 22-25 on DSP 1, 26-29 on 2.
    Take(274, 1, 0, {2}, 2, 30);
    pB->nMaxFaxChNum = 8;
    for (unsigned n = 22; n < 30; ++n)
        Ch(n)->ucChType = 11;
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Init();
    ExpectSel(*this, {{22, 1, 0}, {25, 1, 3}, {26, 2, 0}, {29, 2, 3}});
}

TEST_F(Channels, AnalogPortsAreThirtyADsp)
{
    Take(282, 0, 0, {}, 2, 240);
    for (unsigned n = 0; n < 240; ++n)
        Ch(n)->ucChType = 16;
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Init();
    ExpectSel(*this, {{0, 0, 0}, {95, 3, 5}, {125, 8, 5}, {239, 11, 29}});
    EXPECT_EQ(Ch(95)->wInitWordAddr, 613);
    EXPECT_EQ(Ch(239)->wInitWordAddr, 637);
    EXPECT_EQ(Ch(95)->pHpiReg, &pB->pHpiReg);
    EXPECT_EQ(Ch(95)->pQ_SysToDll, pB->pQ_SysToDll);
    EXPECT_EQ(Ch(95)->Play.pQ, nullptr);
    EXPECT_EQ(Ch(95)->wCtrlWordAddr, 0);
    EXPECT_EQ(Ch(95)->ucDtmfState, 0);
}

// ---------------------------------------------------------------------------
// Rings, pointers and first states.

TEST_F(Channels, VoiceChannelsGetTheirRingsPointersAndFirstStates)
{
    TakeSpans(16, 1, 0, {2}, 30);
    PCHANNEL c = Ch(7);
    c->ucPlayState = 3;
    c->ucDtmfState = 0;
    c->ucDetectUsers = 7;
    c->ucCtrlBit0 = 1;
    c->wIsr9054Word = 5;
    c->bRecAgc = 1;
    Init();
    // 800- and 480-byte rings take 856 and 536 bytes.
    EXPECT_EQ(reinterpret_cast<PUCHAR>(c->Play.pQ->pFifo), pB->pPlayFifoBase + 856 * 7);
    EXPECT_EQ(reinterpret_cast<PUCHAR>(c->Rec.pQ->pFifo), pB->pRecFifoBase + 536 * 7);
    EXPECT_EQ(NameOf(c->Play.pQ), "VQDllToSys7");
    EXPECT_EQ(NameOf(c->Rec.pQ), "VQSysToDll7");
    EXPECT_EQ(c->Play.pQ->pFifo->dwSize, 801u);
    EXPECT_EQ(c->Rec.pQ->pFifo->dwSize, 481u);
    const ULONG64 data = c->Play.pQ->pFifo->pData; // a packed member, copied
    EXPECT_EQ(data, ULONG64(reinterpret_cast<uintptr_t>(pB->pPlayFifoBase + 856 * 7 + 52)));

    EXPECT_EQ(c->wChNo, 7);
    EXPECT_EQ(c->pBoard, pB);
    EXPECT_EQ(c->ucDtmfState, 1);
    EXPECT_EQ(c->ucPlayState, 0);
    EXPECT_EQ(c->ucDetectUsers, 0);
    EXPECT_EQ(c->ucCtrlBit0, 0);
    EXPECT_EQ(c->wIsr9054Word, 0);
    EXPECT_EQ(c->bRecAgc, 0u);
    EXPECT_EQ(c->bLineFirst, 1);
    EXPECT_EQ(c->ucLastHookCas, 255);
    EXPECT_EQ(c->ucLineCount, 5);

    EXPECT_EQ(c->pCtIfRegs, &pB->bCTInterface);
    EXPECT_EQ(c->pDspWin, &pB->DspWin);
    EXPECT_EQ(c->pHpiReg, &pB->pHpiReg);
    EXPECT_EQ(c->pQ_SysToDll, pB->pQ_SysToDll);
    EXPECT_EQ(c->pRecAgcTable, pB->RecAgcTable);
    EXPECT_EQ(c->pdwIntCount, &pB->dwIntCount);
    EXPECT_EQ(c->pToneTable, static_cast<PVOID>(pB));
    EXPECT_EQ(c->pR2FwdToneTable, pB->R2FwdTone);
    EXPECT_EQ(c->pR2BwdToneTable, pB->R2BwdTone);
    EXPECT_EQ(c->pEnergyTable, pB->dwEnergyTable);
    EXPECT_EQ(c->pLevelTable, pB->wLevelTable);
    EXPECT_EQ(c->pDigitMap, pB->szDigitMap);
    EXPECT_EQ(c->pR2DigitMap, pB->ucR2DigitMap);
}

// ---------------------------------------------------------------------------
// Channels the board cannot serve.

TEST_F(Channels, Board284RefusesAChannelBeyondItsTwoBanks)
{
    Open(284);
    ASSERT_EQ(InitBoardMode(pB), 1);
    rec = kvtest::Make284Cfg(33);
    EXPECT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LastError(), "fatalerror@BReadConfig()channelcountoutofrange!\n");

    // A board that got one anyway.
    Take284();
    FreeArrays();
    pB->wMaxBCh = 33;
    AllocArrays();
    Share();
    EXPECT_EQ(InitBCh(pB), 0u);
    EXPECT_EQ(LastError(), kErrRange);
    EXPECT_TRUE(Logged("Channelnumberoutofrange:32"));
}

TEST_F(Channels, Dsp5502ChannelWithoutASpanIsRefused)
{
    Take(290, 1, 0, {2}, 2, 30);
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    pB->ucMaxPcm = 0;
    Share();
    EXPECT_EQ(InitBCh(pB), 0u);
    EXPECT_EQ(LastError(), kErrSpan);
    pB->ucMaxPcm = 1; // so that the span's link handler is freed
}

TEST_F(Channels, ChannelLeftWithoutATimeslotIsRefused)
{
    // Two E1 spans carry 60 channels; channel 60 has no timeslot.
    TakeSpans(32, 2, 0, {2}, 70);
    Share();
    EXPECT_EQ(InitBCh(pB), 0u);
    EXPECT_EQ(LastError(), kErrTs);

    // The 32e path places no channel on a T1 span.
    TakeSpans(384, 2, 0, {2}, 48, 1);
    Share();
    EXPECT_EQ(InitBCh(pB), 0u);
    EXPECT_EQ(LastError(), kErrTs);

    // Work mode 4 places none and carries no voice: its channels keep no
    // command section.
    TakeSpans(290, 2, 4, {7}, 60);
    Init();
    EXPECT_EQ(Ch(0)->ucChType, 3);
    EXPECT_EQ(Ch(0)->wHdcCmdAddr, 0);
}

TEST_F(Channels, FaxChannelBeforeTheLastOnesIsRefused)
{
    Take(273, 2, 0, {2}, 2, 60);
    pB->nMaxFaxChNum = 8;
    Ch(40)->ucChType = 11;
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Share();
    EXPECT_EQ(InitBCh(pB), 0u);
    EXPECT_EQ(LastError(), kErrFax);
}

TEST_F(Channels, IpChannelBeyondTheIpBlockIsRefused)
{
    struct Case
    {
        const char* name;
        UCHAR enable;
        USHORT ipChannels;
    };
    for (const Case& c : {Case{"one IP channel too many", 1, 59}, Case{"no IP block", 0, 60}})
    {
        Take(32, 3, 0, {1}, 2, 90);
        pB->pPcm[1].ucSsx = 8;
        pB->pPcm[2].ucSsx = 8;
        pB->ucIpEnable = 1;
        pB->wIpChNum = c.ipChannels;
        pB->wIpPlayBufSize = 300;
        pB->wIpRecBufSize = 200;
        ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
        pB->ucIpEnable = c.enable;
        Share();
        EXPECT_EQ(InitBCh(pB), 0u) << c.name;
        EXPECT_EQ(LastError(), kErrIp) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Every family the builder makes, in the work modes its record may carry.

struct FamilyMode
{
    kvtest::CfgFamily family;
    uint32_t wm;
};

void PrintTo(const FamilyMode& c, std::ostream* os)
{
    *os << kvtest::CfgFamilyOf(c.family).name << " in work mode " << c.wm;
}

class EveryFamily : public Channels, public ::testing::WithParamInterface<FamilyMode>
{
};

TEST_P(EveryFamily, EveryChannelIsSetUp)
{
    const FamilyMode& c = GetParam();
    const auto& info = kvtest::CfgFamilyOf(c.family);
    Open(info.code, info.usageMode);
    ASSERT_EQ(InitBoardMode(pB), 1);
    rec = kvtest::MakeCfg(c.family);
    if (rec.size() >= sizeof(B_CFG) && pB->wBoardMode != 284)
        rec.b()->dwWorkMode = c.wm;
    ASSERT_EQ(BCheckConfig(pB, rec.data(), rec.size()), STATUS_SUCCESS) << LastError();
    if (pB->wBoardMode == 341)
        pB->ucModuleKind = 8;
    ReadRecord(rec);
    if (pB->wBoardMode == 341)
    {
        // The module board's one span, as its bring-up gives it.
        FreeArrays();
        pB->ucMaxPcm = 1;
        AllocArrays();
        TBChReadConfigModule(pB, rec.data());
        pB->pPcm[0].ucSsx = 10;
        pB->pPcm[0].nSs7SignalingTS = 16;
    }
    if (pB->ucBoardCaps == 170)
        for (unsigned n = 0; n < pB->wMaxBCh; ++n)
            Ch(n)->ucChType = 16;
    HookAdapter();
    ASSERT_EQ(InitBPcm(pB), 1u) << LastError();
    Init();
    for (unsigned n = 0; n < pB->wMaxBCh; ++n)
    {
        const CHANNEL& ch = *Ch(n);
        EXPECT_EQ(ch.wChNo, n);
        EXPECT_EQ(ch.pBoard, pB);
        EXPECT_EQ(ch.pQ_SysToDll, pB->pQ_SysToDll) << n;
        if (ch.ucChType == 16)
            continue;
        ASSERT_NE(ch.Play.pQ, nullptr) << n;
        ASSERT_NE(ch.Rec.pQ, nullptr) << n;
        EXPECT_EQ(NameOf(ch.Play.pQ), "VQDllToSys" + std::to_string(n));
        EXPECT_EQ(ch.ucDtmfState, 1) << n;
        EXPECT_EQ(ch.pToneTable, static_cast<PVOID>(pB)) << n;
    }
}

std::vector<FamilyMode> FamilyModes()
{
    std::vector<FamilyMode> out;
    for (const auto& f : kvtest::AllCfgFamilies())
    {
        const bool dsp5502 = f.code == 290 || f.code == 279 || f.code == 325 || f.code == 384;
        for (uint32_t wm : {0u, 1u, 2u, 3u, 4u, 7u})
            if (wm == 0 || dsp5502)
                out.push_back({f.family, wm});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Builder, EveryFamily, ::testing::ValuesIn(FamilyModes()));

} // namespace
