// The firmware of the 16E1 boards: the numbered images of the voice and
// signalling DSPs, the link rate words by each span's kind and rate, the
// bridge's CNTRL around the upload, and the texts of its failures.
#include "fw_fixture.h"

#include "core/PlxRegs.h"

namespace
{

using fw_test::FwFixture;
using fw_test::Loaded;
using fw_test::On;
using fw_test::operator+;

class Fw16E1 : public FwFixture
{
  protected:
    void Boot16E1(uint16_t code, unsigned spans)
    {
        Boot(code);
        pB->ucDspStartMode = 7;
        Spans(spans);
        machine.bus().set_trace(true);
        machine.bus().clear_trace();
    }
    // The values written to the bridge's CNTRL (BAR 0 + 0x50).
    std::vector<uint32_t> Cntrl()
    {
        std::vector<uint32_t> out;
        for (const auto& a : Trace())
            if (a.dir == 'W' && a.bar == 0 && a.offset == 0x50)
                out.push_back(a.value);
        return out;
    }
};

TEST_F(Fw16E1, The278LoadsEightVoiceAndTwoSignallingDsps)
{
    Boot16E1(278, 8);
    Span(0).ucSsx = 7;
    Span(4).ucSsx = 1; // SS1: the SS7 image all the same
    ASSERT_EQ(InitDsp5502x20(pB), 1u) << LastError();
    EXPECT_EQ(Loaded5502(), On({0, 4}, "fw22_1.dat") + On({1, 5}, "fw22_2.dat") + On({2, 6}, "fw22_3.dat") +
                                On({3, 7}, "fw22_4.dat") + On({16}, "fw21_1.dat") + On({17}, "fw21_2.dat"));
    EXPECT_EQ(Cntrl(), (std::vector<uint32_t>{0x18788240, 0x18798340}));
    EXPECT_EQ(D5502(3).word(0xDCF0), 1);
}

TEST_F(Fw16E1, The279SignallingImagesAndRateWordsFollowTheSpans)
{
    Boot16E1(279, 16);
    Span(0).ucSsx = 7;
    Span(0).dwBaudRate = 56;
    Span(1).ucSsx = 7;
    Span(2).ucSsx = 7;
    Span(2).dwBaudRate = 48; // no words
    Span(4).ucSsx = 0;
    Span(5).ucSsx = 2;
    Span(5).dwBaudRate = 56;
    Span(8).ucSsx = 2;
    Span(12).ucSsx = 8; // IP: the SS7 image, no words
    ASSERT_EQ(InitDsp5502x20(pB), 1u) << LastError();
    const Loaded sig =
        On({16}, "fw21_1.dat") + On({17}, "fw20_2.dat") + On({18}, "fw19_1.dat") + On({19}, "fw21_2.dat");
    Loaded all = sig;
    for (unsigned n = 0; n < 16; ++n)
        all.emplace_back(n, "fw22_" + std::to_string((n & 3) + 1) + ".dat");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Loaded5502(), all);
    EXPECT_EQ(D5502(16).words(0x9100, 4), (std::vector<uint16_t>{7, 8, 0, 0}));
    EXPECT_EQ(D5502(16).words(0x9108, 4), (std::vector<uint16_t>{0xFE, 0xFF, 0, 0}));
    EXPECT_EQ(D5502(17).words(0x2A28, 4), (std::vector<uint16_t>{0xFF, 0xFE, 0, 0}));
    EXPECT_EQ(D5502(18).words(0x2A28, 4), (std::vector<uint16_t>{0xFF, 0, 0, 0}));
    EXPECT_EQ(D5502(19).words(0x9100, 4), (std::vector<uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(D5502(16).word(0xDCF0), 0) << "signalling DSPs get no start mode";
}

TEST_F(Fw16E1, SpansTheBoardDoesNotHaveCountAsNoSignalling)
{
    Boot16E1(279, 4);
    Span(0).ucSsx = 0;
    ASSERT_EQ(InitDsp5502x20(pB), 1u) << LastError();
    EXPECT_EQ(D5502(16).program().image, "fw20_1.dat");
    for (unsigned n : {17u, 18u, 19u})
    {
        EXPECT_EQ(D5502(n).program().image, "fw21_" + std::to_string((n & 1) + 1) + ".dat");
        EXPECT_EQ(D5502(n).words(0x9100, 4), (std::vector<uint16_t>{0, 0, 0, 0}));
    }
}

struct Fail16E1Case
{
    const char* what;
    void (*damage)(FwFixture&);
    const char* text;
    Loaded running;
};

class Failures16E1 : public Fw16E1, public ::testing::WithParamInterface<Fail16E1Case>
{
};

TEST_P(Failures16E1, EndTheLoadWithTheirTextsAndLeaveCntrlAsSetFirst)
{
    Boot16E1(278, 8);
    GetParam().damage(*this);
    EXPECT_EQ(InitDsp5502x20(pB), 0u);
    EXPECT_EQ(LastError(), GetParam().text);
    EXPECT_EQ(Loaded5502(), GetParam().running);
    EXPECT_EQ(Cntrl(), (std::vector<uint32_t>{0x18788240}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Failures16E1,
    ::testing::Values(Fail16E1Case{"run word",
                                   [](FwFixture& f) { f.D5502(0).stick(0xC0, 0); },
                                   "Failed to run DSP: fw22_1.dat.",
                                   {}},
                      Fail16E1Case{"missing", [](FwFixture& f) { f.RemoveFile("fw22_2.dat"); },
                                   "Load Bin File fw22_2.dat failed!", On({0}, "fw22_1.dat")},
                      Fail16E1Case{"truncated", [](FwFixture& f) { f.Truncate("fw21_1.dat", 50); },
                                   "Load Bin File fw21_1.dat failed!",
                                   On({0, 4}, "fw22_1.dat") + On({1, 5}, "fw22_2.dat") +
                                       On({2, 6}, "fw22_3.dat") + On({3, 7}, "fw22_4.dat")},
                      Fail16E1Case{"a word that does not hold",
                                   [](FwFixture& f) { f.D5502(2).stick(0xE204, 0xBEEF); },
                                   "DSP program write-verifying failed! DSP5502= 2",
                                   On({0}, "fw22_1.dat") + On({1}, "fw22_2.dat")}),
    fw_test::CaseName());

} // namespace
