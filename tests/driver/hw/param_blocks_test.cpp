// The channel DSP parameter blocks: the memory images each initialiser
// leaves on the channels' DSPs, built here from the section's word table, and
// the coefficient blocks from good, short and missing coefficient files.
#include "ch_fixture.h"
#include "hw/ParamBlocks.h"

#include <filesystem>
#include <fstream>

namespace
{

using ch_test::ChFixture;

class ParamBlocks : public ChFixture
{
  protected:
    // Configured values of a channel, distinct from each other.
    static void Configure(PCHANNEL c)
    {
        c->wCtrlWord = 0x0A11;
        for (USHORT i = 0; i < 6; ++i)
            c->wTaParaB[i] = USHORT(0x0101 * (i + 1));
        c->ucTaParaWord = 0x21;
        c->Rec.wGainWord = 0x0809;
        c->bFskAltMode = 1;
        c->ucEnergyDetPara = 0x33;
        c->wDspPara29 = 0x2929;
        c->ucDspPara30 = 1;
        c->ucDspPara31 = 1;
        c->HighAndLowFreqEnScale = 0x12;
        c->DualToneAndAllFreqEnScale = 0x34;
        c->ucDeferCtrl = 5;
        c->dwDeferCount = 5;
    }

    // The section of a configured channel, word by word.
    static std::vector<uint16_t> Section(uint16_t word29)
    {
        std::vector<uint16_t> w(32, 0);
        w[0] = 0x0A11;
        for (unsigned i = 0; i < 6; ++i)
            w[4 + i] = uint16_t(0x0101 * (i + 1));
        w[10] = 0x21;
        w[11] = 0x0809;
        w[24] = 3;
        w[28] = 0x33;
        w[29] = word29;
        w[30] = 1;
        w[31] = 0;
        return w;
    }

    sim::dsp::Dsp& DspOf(unsigned n) { return DspAtSel(Ch(n)->ucDspSel); }

    // The coefficient array of the board, as bring-up allocates it.
    void AllocCoefficients()
    {
        const size_t words = size_t(pB->ucAdjustParamLenOfChl) * pB->usMaxChlOnBoard;
        pB->pAdjustParam =
            static_cast<PUSHORT>(ExAllocatePoolWithTag(NonPagedPool, words * 2, BOARD_POOL_TAG));
        ASSERT_NE(pB->pAdjustParam, nullptr);
        std::memset(pB->pAdjustParam, 0xAB, words * 2);
    }

    // A coefficient file of nWords words 1, 2, 3 ... in the drivers folder.
    void WriteCoefFile(const std::string& name, size_t nWords)
    {
        root = std::filesystem::temp_directory_path() / ("kv-param-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        kernel::set_system_root(root.string(), machine.kernel());
        if (nWords == 0)
            return;
        std::ofstream f(root / "system32" / "drivers" / name, std::ios::binary);
        for (size_t i = 0; i < nWords; ++i)
        {
            const uint16_t w = uint16_t(i + 1);
            f.put(char(w & 0xFF)).put(char(w >> 8));
        }
    }

    void TearDown() override
    {
        ChFixture::TearDown();
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
};

TEST_F(ParamBlocks, DigitalBoardSectionAndScaleWordAndFaxBlockWords)
{
    Boot(16, 2);
    Configure(Ch(0));
    Ch(1)->ucChType = 11; // fax: function block 2
    WriteCoefFile("none", 0);
    AllocCoefficients();
    MarkAll();
    EXPECT_EQ(InitChDspParaAecFax(pB), 1u);
    sim::dsp::Dsp& d = DspOf(0);
    EXPECT_EQ(d.words(160, 32), Section(0x2929));
    EXPECT_EQ(d.word(129), 0x1234); // channel 0: word 0 mod 15 + 129
    EXPECT_EQ(Ch(0)->ucDeferCtrl, 0);
    EXPECT_EQ(Ch(0)->dwDeferCount, 0u);
    // The fax channel: its block number at 2573 + 2 and 2577 + 2, nothing else.
    EXPECT_EQ(d.word(2575), 2);
    EXPECT_EQ(d.word(2579), 2);
    size_t faxWords = 0;
    for (const auto& w : d.writes())
        faxWords += w.address < 160 || w.address >= 192 ? w.address != 129 : 0;
    EXPECT_EQ(faxWords, 2u);
}

TEST_F(ParamBlocks, RSeriesSectionOnly)
{
    Boot(293, 21);
    Configure(Ch(20)); // block 4 on DSP 1: section from 272
    MarkAll();
    EXPECT_EQ(InitChDspPara(pB), 1u);
    EXPECT_EQ(DspOf(20).words(272, 32), Section(0));
    for (const auto& w : DspOf(20).writes())
        EXPECT_TRUE(w.address >= 128 && w.address < 128 + 16 * 36) << w.address;
}

struct CoefCase
{
    const char* name;
    size_t fileWords; // 0: no file
    std::vector<uint16_t> ch0, ch1;
};

void PrintTo(const CoefCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<uint16_t> Words(uint16_t from, size_t n, size_t zeros = 0)
{
    std::vector<uint16_t> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(uint16_t(from + i));
    v.resize(n + zeros, 0);
    return v;
}

class CoefFile : public ParamBlocks, public ::testing::WithParamInterface<CoefCase>
{
};

// Usage mode 1 on code 16: class 4, 120 channels of 48 coefficient words.
TEST_P(CoefFile, FillsTheCoefficientBlocks)
{
    const CoefCase& c = GetParam();
    Boot(16, 2, 1);
    ASSERT_EQ(pB->ucBoardCaps & 15, 4);
    pdx->SerialNumber = 1234;
    WriteCoefFile("aecoef101234.dat", c.fileWords);
    AllocCoefficients();
    Configure(Ch(0));
    DspOf(0).set_words(15344, std::vector<uint16_t>(96, 0xEEEE));
    EXPECT_EQ(InitChDspParaAec(pB), 1u);
    EXPECT_EQ(DspOf(0).words(160, 32), Section(0));
    EXPECT_EQ(DspOf(0).words(15344, 48), c.ch0); // block 1: 15296 + 48
    EXPECT_EQ(DspOf(1).words(15392, 48), c.ch1); // block 2
    EXPECT_EQ(DspOf(0).word(129), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(Files, CoefFile,
                         ::testing::Values(CoefCase{"whole", 5760, Words(1, 48), Words(49, 48)},
                                           CoefCase{"100 bytes", 50, Words(1, 48), Words(49, 2, 46)},
                                           CoefCase{"longer", 6000, Words(1, 48), Words(49, 48)},
                                           CoefCase{"missing", 0, Words(0, 0, 48), Words(0, 0, 48)}));

TEST_F(ParamBlocks, ChannelsBeyondTheCoefficientArrayGetZeroBlocks)
{
    Boot(16, 2, 1);
    pdx->SerialNumber = 1234;
    WriteCoefFile("aecoef101234.dat", 96);
    pB->usMaxChlOnBoard = 1; // the array holds channel 0 only
    AllocCoefficients();
    DspOf(1).set_words(15392, std::vector<uint16_t>(48, 0xEEEE));
    InitChDspParaAec(pB);
    EXPECT_EQ(DspOf(0).words(15344, 48), Words(1, 48));
    EXPECT_EQ(DspOf(1).words(15392, 48), Words(0, 0, 48));
}

TEST_F(ParamBlocks, VesxtkSectionsKeepOneLayoutAndSkipFaxChannels)
{
    Boot(320, 3);
    pB->ucModuleDspParam = 0x44;
    for (unsigned n = 0; n < 2; ++n)
    {
        PCHANNEL c = Ch(n);
        Configure(c);
        c->ucDspPara31 = 0;
        c->ucFxoPara = 0x19;
        c->ucModulePara = 0x55;
        c->ucFskCtrl = 0x66;
        c->uc450HzClear = 0x77;
        c->wFskMinGate = 0x0888;
    }
    Ch(0)->ucChType = 19;
    Ch(1)->ucChType = 17;
    // A fax channel has no DSP word addresses.
    PCHANNEL fax = Ch(2);
    std::memset(&fax->wStatusAddr, 0, offsetof(CHANNEL, wFskCtrlAddr) + 2 - offsetof(CHANNEL, wStatusAddr));
    fax->ucChType = 11;
    WriteCoefFile("none", 0);
    AllocCoefficients();
    MarkAll();
    EXPECT_EQ(InitChDspParaVESXTK(pB), 1u);
    for (unsigned n = 0; n < 2; ++n)
    {
        std::vector<uint16_t> w(32, 0);
        w[0] = 0x0A11;
        for (unsigned i = 0; i < 6; ++i)
            w[4 + i] = uint16_t(0x0101 * (i + 1));
        w[10] = 0x21;
        w[11] = 0x0809;
        w[12] = n == 0 ? 0x19 : 0; // the analog trunk's FXO word
        w[25] = 0x55;
        w[26] = 0x44;
        w[27] = 12;     // flags at the control-bit word: 8 | 4
        w[28] = 0x1234; // scale at the gain word
        w[29] = 0x66;
        w[30] = 0x77;
        w[31] = 0x0888;
        EXPECT_EQ(DspOf(0).words(128 + 48 * n, 32), w) << "channel " << n;
        EXPECT_EQ(Ch(n)->wDspFlags, 12);
    }
    for (const auto& w : DspOf(0).writes())
        EXPECT_GE(w.address, 128u) << "the fax channel's DSP low memory";
    EXPECT_EQ(Logged("sys#0 Init VESXTK 450HZClear 119"), 1u);
    EXPECT_EQ(Logged("sys#1 Init VESXTK FSKMinGate 2184"), 1u);
}

TEST_F(ParamBlocks, ShvBoardsGetTheirInitWords)
{
    Boot(282, 31);
    Ch(0)->wHdcTaCache[5] = 0x0077;  // wInitWord
    Ch(30)->wHdcTaCache[5] = 0x0078; // block 0 on DSP 1
    MarkAll();
    EXPECT_EQ(InitChDspWordAll(pB), 1u);
    EXPECT_EQ(DspAtSel(0).word(156), 0x0077); // block 0: 128 + 28
    EXPECT_EQ(DspAtSel(1).word(156), 0x0078);
}

} // namespace
