// The DSP command sections: the words of each timeslot's section on the
// DSP5502 and 16E1 boards and of each channel's section on the 32-channel
// board, built here from the section tables; the timeslots without a
// channel, the signalling timeslot, the IP words and the read-back.
#include "ch_fixture.h"
#include "hw/CmdSection.h"
#include "hw/CtInterface.h"
#include "kernel/rtl.h"

namespace
{

using ch_test::ChFixture;

class TsSections : public dsp_test::DspFixture
{
  protected:
    // The board with spans whose timeslots carry no channel, and nChannels
    // channel records (placed by the tests).
    void Open(uint16_t code, unsigned spans, unsigned nChannels)
    {
        Boot(code);
        machine.bus().set_trace(false);
        InitCTInterfaceRegs(pB);
        pB->ucMaxPcm = UCHAR(spans);
        pB->pPcm =
            static_cast<PPCM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM) * spans, BOARD_POOL_TAG));
        ASSERT_NE(pB->pPcm, nullptr);
        std::memset(static_cast<void*>(pB->pPcm), 0, sizeof(PCM) * spans);
        for (unsigned p = 0; p < spans; ++p)
        {
            PCM& s = pB->pPcm[p];
            s.ucPcmId = UCHAR(p);
            s.ucSsx = 7;
            s.nSs7SignalingTS = 16;
            s.ucVoxDspSel = UCHAR(4 + p);
            s.pDevExt = pdx;
            s.pDspWin = &pB->DspWin;
            for (auto& t : s.wTsToCh)
                t = 0xFFFF;
        }
        pB->wMaxBCh = USHORT(nChannels);
        pB->pBCh = static_cast<PCHANNEL>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(CHANNEL) * nChannels, BOARD_POOL_TAG));
        ASSERT_NE(pB->pBCh, nullptr);
        std::memset(static_cast<void*>(pB->pBCh), 0, sizeof(CHANNEL) * nChannels);
    }
    void TearDown() override
    {
        if (pB != nullptr)
        {
            ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
            ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
            pB->pPcm = nullptr;
            pB->pBCh = nullptr;
        }
        DspFixture::TearDown();
    }
    // Channel c on timeslot t of span p, at the section address of the
    // board's layout, with configured values distinct from each other.
    PCHANNEL Place(unsigned c, unsigned p, unsigned t)
    {
        PCHANNEL ch = &pB->pBCh[c];
        ch->wChNo = USHORT(c);
        ch->pBoard = pB;
        ch->pDevExt = pdx;
        ch->pDspWin = &pB->DspWin;
        ch->ucVoxDspSel = pB->pPcm[p].ucVoxDspSel;
        ch->wHdcCmdAddr = USHORT(pB->DspLayout.wCmdSecBase + (t - 1) * pB->DspLayout.wCmdSecWords * 2);
        ch->ucEnergyCmd = 1;
        ch->ucTaParaWord = 0x35;
        ch->wHdcCmd1 = 0x0001;
        ch->wCmdCfgValue = 0x3F;
        ch->ucFlagA = 1;
        ch->ucFlagB = 0;
        ch->wHdcCtrlWord = 0x1234;
        ch->wHdcAgc = 0x0604;
        const UCHAR bytes[4] = {0x10, 0x20, 0x30, 0xF0};
        const USHORT words[4] = {0xA111, 0x0222, 0x0333, 0x0444};
        for (unsigned k = 0; k < 4; ++k)
        {
            ch->ucTaBytes[k] = bytes[k];
            ch->wTaWord[k] = words[k];
        }
        ch->wChGainWord = 0x5566;
        pB->pPcm[p].wTsToCh[t] = USHORT(c);
        return ch;
    }
    // The section of a channel Place made, with the board flag byte set.
    static std::vector<uint16_t> Section(unsigned words)
    {
        std::vector<uint16_t> w(words, 0);
        w[0] = 0x380D; // 13, energy bit 11, parameter A 0x35 >> 4 in bits 12-15
        w[1] = 0x09FD; // bit 0 kept; field 31 in bits 2-6; bit 7 (flag B 0); bit 8 (flag A); bit 11
        w[2] = 0x1234;
        w[3] = 0x0604;
        w[5] = 0x1111;
        w[6] = 0x2222;
        w[7] = 0x3333;
        w[8] = 0xF444;
        w[21] = 0x5566;
        return w;
    }
    sim::dsp::Dsp& D(unsigned n) { return *board->dsp5502s.at(n); }
};

TEST_F(TsSections, Dsp5502ChannelEmptyAndSignallingTimeslots)
{
    Open(321, 2, 4);
    pB->ucHdcCtrlOpt = 1;
    Place(0, 0, 1);
    Place(1, 0, 31);
    pB->pPcm[1].wTsToCh[5] = 200; // not a channel of the board
    PCHANNEL noSection = Place(2, 1, 3);
    noSection->wHdcCmdAddr = 0; // the monitoring boards in work mode 1
    MarkAll();
    EXPECT_EQ(InitDigitalCmdSection8et(pB), 1u);
    EXPECT_EQ(D(4).words(0x96C8, 23), Section(23));
    EXPECT_EQ(D(4).words(0x9C2C, 23), Section(23));
    EXPECT_EQ(pB->pBCh[0].wHdcCmdWord, 0x380D);
    EXPECT_EQ(pB->pBCh[0].wHdcCmd1, 0x09FD);
    EXPECT_EQ(D(4).word(0x96C8 + 46 + 2), 2) << "timeslot 2: no channel";
    EXPECT_EQ(D(4).word(0x96C8 + 15 * 46 + 2), 2) << "the signalling timeslot";
    EXPECT_EQ(D(5).word(0x96C8 + 4 * 46 + 2), 2) << "timeslot 5 names no channel of the board";
    EXPECT_TRUE(Logged("--8et_debug--:ucPcm=0[0],Dsp=4,ssTs=16"));
    for (const auto& w : D(5).writes())
        EXPECT_GE(w.address, 0x96C8u) << "nothing below the command sections";
    // 29 single words (no channel) and two sections of 23 on span 0; 30 on span 1.
    EXPECT_EQ(D(4).write_count(), 29u + 2 * 23);
    EXPECT_EQ(D(5).write_count(), 30u);
}

TEST_F(TsSections, The16E1SectionIs22WordsLong)
{
    Open(279, 1, 1);
    Place(0, 0, 31);
    pB->ucHdcCtrlOpt = 1;
    MarkAll();
    InitDigitalCmdSection8et(pB);
    EXPECT_EQ(D(4).words(0xD5F0, 22), Section(22));
    size_t inSection = 0;
    for (const auto& w : D(4).writes())
        inSection += w.address >= 0xD5F0 && w.address < 0xD5F0 + 46;
    EXPECT_EQ(inSection, 22u);
}

TEST_F(TsSections, WorkMode4WritesNothing)
{
    Open(321, 1, 1);
    Place(0, 0, 1);
    pB->dwWorkMode = 4;
    MarkAll();
    InitDigitalCmdSection8et(pB);
    for (auto& d : board->dsp5502s)
        if (d)
        {
            EXPECT_EQ(d->write_count(), 0u);
        }
}

TEST_F(TsSections, TheBoardFlagByteClearsBit11AndTheMinimumLevelGives29)
{
    Open(321, 1, 1);
    PCHANNEL ch = Place(0, 0, 1);
    ch->wHdcCmd1 = 0xFFFF;
    ch->ucEnergyCmd = 0;
    pB->dwDtmfMinLevel = 5;
    InitDigitalCmdSection8et(pB);
    EXPECT_EQ(ch->wHdcCmd1, 0xF7FF); // bits 2-8 rebuilt, bit 11 cleared, the rest kept
    EXPECT_EQ(ch->wHdcCmdWord, 0x301D);
}

TEST_F(TsSections, IpSpanWordsAreWrittenAndReadBack)
{
    Open(321, 1, 1);
    PCM& s = pB->pPcm[0];
    s.ucSsx = 8;
    s.ucIpDspSel = 2;
    s.IpWords.wIpSysWRAddr = 0x2000;
    s.IpWords.wIpSysWRPntr = 0x11;
    s.IpWords.wSysSndedNumAddr = 0x2002;
    s.IpWords.wSysSendPacketNum = 0x22;
    PCHANNEL ch = Place(0, 0, 1);
    ch->ucIpDspSel = 2;
    ch->wSndCmdAddr = 0x2008;
    ch->wSndCmd = 0x33;
    ch->wRcvCmdAddr = 0x2088;
    ch->wRcvCmd = 0x44;
    D(2).stick(0x2002, 0);
    kernel::clear_debug_log();
    InitDigitalCmdSection8et(pB);
    EXPECT_EQ(D(2).word(0x2000), 0x11);
    EXPECT_EQ(D(2).word(0x2008), 0x33);
    EXPECT_EQ(D(2).word(0x2088), 0x44);
    EXPECT_TRUE(Logged("IP DSP-2 word 0x2002: written 0x0022, read 0x0000"));
    EXPECT_EQ(D(4).words(0x96C8, 23)[2], 0x1234) << "the IP channel's section too";
}

class Sections284 : public ChFixture
{
  protected:
    sim::dsp::Dsp& DspOf(unsigned n) { return DspAtSel(Ch(n)->ucDspSel); }
};

TEST_F(Sections284, EveryChannelButFaxGetsItsSectionAndAFailureIsReported)
{
    Boot(284, 6);
    for (unsigned n = 0; n < 6; ++n)
    {
        PCHANNEL c = Ch(n);
        c->wCtrlWord = USHORT(0x0A00 + n);
        const USHORT ta[4] = {0x1001, 0x1002, 0x1003, 0x1004};
        for (unsigned k = 0; k < 4; ++k)
        {
            c->wTaWord[k] = ta[k];
            c->ucTaBytes[k] = UCHAR(0x10 * (k + 1));
        }
        c->ucTaParaWord = 0x21;
        c->Rec.wGainWord = 0x0809;
        c->Play.dwStopOptB = 0x00010001;
        c->ucFlagA = 1;
        c->ucFlagB = 1;
        c->wHdcGainValue = 0x1234;
    }
    Ch(1)->ucChType = 11; // fax
    MarkAll();
    EXPECT_EQ(InitChCmdSection(pB), 1u);
    auto section = [](unsigned n)
    {
        std::vector<uint16_t> w(30, 0);
        w[0] = uint16_t(0x0A00 + n);
        w[4] = 0x1001;
        w[5] = 0x1002;
        w[6] = 0x1003;
        w[7] = 0x1004;
        w[8] = 0x2010;
        w[9] = 0x4030;
        w[10] = 0x21;
        w[11] = 0x0809;
        w[24] = 1;
        w[26] = 12; // flag A x 8 | flag B x 4
        w[27] = 0x1234;
        return w;
    };
    // Channel n: DSP n / 4 (slot), function block n % 4, section at 48 x id + 216.
    for (unsigned n : {0u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(DspOf(n).words(48 * (n % 4) + 216, 30), section(n)) << "channel " << n;
    EXPECT_EQ(DspOf(1).word(48 + 216), 0) << "a fax channel has no section";
    EXPECT_EQ(Ch(0)->wCtrlBitWord, 12);

    // A word of channel 2 that does not hold: the others are still written.
    DspOf(2).stick(48 * 2 + 216 + 9, 0);
    Ch(5)->wCtrlWord = 0x0B05;
    kernel::clear_debug_log();
    EXPECT_EQ(InitChCmdSection(pB), 0u);
    EXPECT_EQ(kernel::utf8_from_utf16(pdx->LastError.Buffer, pdx->LastError.Length / 2),
              "Init Cmd Section Error!");
    EXPECT_TRUE(
        Logged("Init Cmd Section Error:[Addr(0X0141)-DSPSel:0X0, Channel:0X2][Write-0X4030][Read-0X0000]"));
    EXPECT_EQ(DspOf(5).word(48 + 216), 0x0B05);
}

} // namespace

namespace
{

TEST_F(TsSections, TheSignallingTimeslotIsConnectedBothWaysOn16E1Boards)
{
    Open(279, 10, 1);
    pB->pPcm[9].nSs7SignalingTS = 1;
    ASSERT_EQ(InitCTInterface16E1(pB), 1u);
    InitDigitalCmdSection8et(pB);
    using sim::switches::local_port;
    auto sourceOf = [&](uint32_t port) { return board->ct_interface->source_of(local_port(port)); };
    // Span 0, timeslot 16: port 16 with stream 16 slot 1 (2049).
    EXPECT_EQ(sourceOf(2049), local_port(16));
    EXPECT_EQ(sourceOf(16), local_port(2049));
    // Span 9, timeslot 1: port 9 x 128 + 1 (1153) with stream 17 slot 3 (2179).
    EXPECT_EQ(sourceOf(2179), local_port(1153));
    EXPECT_EQ(sourceOf(1153), local_port(2179));
}

TEST_F(TsSections, Code280ConnectsItsSignallingTimeslots)
{
    Open(280, 1, 1);
    ASSERT_EQ(InitCTInterface(pB), 1);
    InitDigitalCmdSection8et(pB);
    using sim::switches::local_port;
    EXPECT_EQ(board->ct_interface->source_of(local_port(2049)), local_port(16));
    EXPECT_EQ(board->ct_interface->source_of(local_port(16)), local_port(2049));
}

TEST_F(TsSections, OtherDsp5502BoardsConnectNoSignallingTimeslot)
{
    Open(321, 1, 1);
    ASSERT_EQ(InitCTInterface(pB), 1);
    const auto before = board->ct_interface->connections();
    InitDigitalCmdSection8et(pB);
    EXPECT_EQ(board->ct_interface->connections(), before);
}

} // namespace
