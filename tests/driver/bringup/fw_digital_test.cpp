// The loader of the host-port digital boards: the roles of the ten DSP
// slots by the spans, the fax channels and the signalling DSPs that answer,
// the image of each slot by its span, and the failures when a span needs a
// signalling DSP that is not there.
#include "fw_fixture.h"

namespace
{

using fw_test::FwFixture;
using fw_test::Loaded;
using fw_test::On;
using fw_test::operator+;

struct DigitalCase
{
    const char* what;
    uint16_t code;
    unsigned spans;
    UCHAR ssx;   // of every span
    ULONG sigTs; // of every span
    ULONG workMode;
    ULONG spy;
    ULONG variant; // BOARD.dwHpiDspVariant
    ULONG fax;     // BOARD.nMaxFaxChNum
    USHORT channels;
    std::vector<unsigned> absent; // slots with no DSP
    Loaded loaded;
};

class DigitalLoader : public FwFixture, public ::testing::WithParamInterface<DigitalCase>
{
  protected:
    void Configure(const DigitalCase& c)
    {
        Boot(c.code);
        if (c.spans != 0)
            Spans(c.spans);
        for (unsigned p = 0; p < c.spans; ++p)
        {
            Span(p).ucSsx = c.ssx;
            Span(p).nSs7SignalingTS = c.sigTs;
        }
        pB->dwWorkMode = c.workMode;
        pB->bRunAsSS7Spy = c.spy;
        pB->dwHpiDspVariant = c.variant;
        pB->nMaxFaxChNum = c.fax;
        pB->wMaxBCh = c.channels;
        for (unsigned s : c.absent)
            Host(s).set_present(false);
    }
};

TEST_P(DigitalLoader, LoadsEachSlotByItsRoleAndSpan)
{
    const DigitalCase& c = GetParam();
    Configure(c);
    ASSERT_EQ(InitDigitalDsp(pB), 1u) << LastError();
    EXPECT_EQ(HostLoaded(), c.loaded);
    EXPECT_EQ(pB->ucCurDspSel, board->host_port->select()) << "the select cache follows the hardware";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DigitalLoader,
    ::testing::Values(
        DigitalCase{"SS7 on timeslot 16",
                    16,
                    1,
                    7,
                    16,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw07.dat")},
        DigitalCase{"SS7 on timeslot 1",
                    16,
                    1,
                    7,
                    1,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw17.dat") + On({1}, "fw15.dat") + On({4}, "fw09.dat")},
        DigitalCase{"SS7 spy",
                    16,
                    1,
                    7,
                    1,
                    0,
                    1,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw17.dat") + On({1}, "fw15.dat") + On({4}, "fw07.dat")},
        DigitalCase{"second voice variant",
                    16,
                    2,
                    1,
                    16,
                    0,
                    0,
                    2,
                    0,
                    60,
                    {},
                    On({0, 2}, "fw16.dat") + On({1, 3}, "fw14.dat") + On({4}, "fw06.dat")},
        DigitalCase{"monitoring SS7",
                    16,
                    1,
                    7,
                    16,
                    1,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw10.dat")},
        DigitalCase{"monitoring ISDN on timeslot 1",
                    16,
                    1,
                    0,
                    1,
                    1,
                    0,
                    1,
                    0,
                    54,
                    {},
                    On({0}, "fw17.dat") + On({1}, "fw15.dat") + On({4}, "fw12.dat")},
        DigitalCase{"ISDN user side",
                    16,
                    1,
                    0,
                    16,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw04.dat")},
        DigitalCase{"ISDN network side, 54 channels",
                    273,
                    1,
                    2,
                    16,
                    0,
                    0,
                    1,
                    0,
                    54,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw02.dat")},
        DigitalCase{"IP span: no signalling image",
                    16,
                    1,
                    8,
                    16,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat")},
        DigitalCase{"16 fax channels",
                    273,
                    1,
                    1,
                    16,
                    0,
                    0,
                    1,
                    16,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw06.dat") +
                        On({5, 6, 7, 8}, "fw18.dat")},
        DigitalCase{"24 fax channels",
                    277,
                    2,
                    1,
                    16,
                    0,
                    0,
                    1,
                    24,
                    60,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({2, 3, 5, 6, 7, 8}, "fw18.dat") +
                        On({4}, "fw06.dat")},
        DigitalCase{"32 fax channels take slot 4 out",
                    274,
                    1,
                    1,
                    16,
                    0,
                    0,
                    1,
                    32,
                    30,
                    {},
                    On({0, 1, 2, 3, 5, 6, 7, 8}, "fw18.dat")},
        DigitalCase{"16 fax channels are none on 274",
                    274,
                    1,
                    1,
                    16,
                    0,
                    0,
                    1,
                    16,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw06.dat")},
        DigitalCase{
            "fax board with no span", 273, 0, 0, 0, 0, 0, 1, 16, 16, {}, On({5, 6, 7, 8}, "fw18.dat")},
        DigitalCase{"code 15, two spans",
                    15,
                    2,
                    7,
                    16,
                    0,
                    0,
                    1,
                    0,
                    60,
                    {},
                    On({0, 5}, "fw16.dat") + On({1, 6}, "fw13.dat") + On({4, 9}, "fw07.dat")},
        DigitalCase{"code 15, one span: slot 9 has no span",
                    15,
                    1,
                    7,
                    16,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat") + On({4}, "fw07.dat")},
        DigitalCase{"four spans",
                    16,
                    4,
                    7,
                    16,
                    0,
                    0,
                    1,
                    0,
                    120,
                    {},
                    On({0, 2, 5, 7}, "fw16.dat") + On({1, 3, 6, 8}, "fw13.dat") + On({4, 9}, "fw07.dat")},
        DigitalCase{"SS1 without a signalling DSP",
                    16,
                    1,
                    1,
                    16,
                    0,
                    0,
                    1,
                    0,
                    30,
                    {4},
                    On({0}, "fw16.dat") + On({1}, "fw13.dat")}),
    fw_test::CaseName());

struct DigitalFailCase
{
    const char* what;
    uint16_t code;
    unsigned spans;
    UCHAR ssx;
    ULONG daughter; // BOARD.bSs7Daughter
    USHORT channels;
    unsigned absent;
    const char* text;
    Loaded stillRunning;
};

class DigitalFailures : public FwFixture, public ::testing::WithParamInterface<DigitalFailCase>
{
};

TEST_P(DigitalFailures, EndTheLoaderWithTheirTexts)
{
    const DigitalFailCase& c = GetParam();
    Boot(c.code);
    Spans(c.spans);
    for (unsigned p = 0; p < c.spans; ++p)
        Span(p).ucSsx = c.ssx;
    pB->bSs7Daughter = c.daughter;
    pB->wMaxBCh = c.channels;
    if (c.absent < 10)
        Host(c.absent).set_present(false);
    EXPECT_EQ(InitDigitalDsp(pB), 0u);
    EXPECT_EQ(LastError(), c.text);
    EXPECT_EQ(HostLoaded(), c.stillRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DigitalFailures,
    ::testing::Values(
        // A signalling DSP that does not answer is found before any DSP is loaded.
        DigitalFailCase{"SS7 without daughter board", 16, 1, 7, 0, 30, 4, "SignalDSPnotfound!", {}},
        DigitalFailCase{"ISDN", 16, 2, 2, 0, 60, 4, "SignalDSPnotfound!", {}},
        DigitalFailCase{"code 15, second span", 15, 2, 0, 0, 60, 9, "Signal DSP not found!", {}},
        DigitalFailCase{"three spans, third span", 16, 3, 7, 0, 90, 9, "Signal DSP not found!", {}},
        // An image choice that fails leaves the slots before it running.
        DigitalFailCase{"ISDN user side, 54 channels on 16", 16, 1, 0, 0, 54, 10,
                        "Cannot decide to upload which dat file!", On({0}, "fw16.dat") + On({1}, "fw13.dat")},
        DigitalFailCase{"ISDN network side, 76 channels on 274", 274, 1, 2, 0, 76, 10,
                        "Cannotdecidetouploadwhichbinfile!", On({0}, "fw16.dat") + On({1}, "fw13.dat")}),
    fw_test::CaseName());

TEST_F(FwFixture, AnSs7SpanWithTheDaughterBoardNeedsNoSignallingDsp)
{
    Boot(16);
    Spans(1);
    Span(0).ucSsx = 7;
    pB->bSs7Daughter = 1;
    pB->wMaxBCh = 30;
    Host(4).set_present(false);
    ASSERT_EQ(InitDigitalDsp(pB), 1u) << LastError();
    EXPECT_EQ(HostLoaded(), On({0}, "fw16.dat") + On({1}, "fw13.dat"));
}

TEST_F(FwFixture, DigitalTextsOfAMissingFileAndOfAWordThatDoesNotHold)
{
    Boot(16);
    Spans(1);
    Span(0).ucSsx = 1;
    pB->wMaxBCh = 30;
    RemoveFile("fw06.dat");
    EXPECT_EQ(InitDigitalDsp(pB), 0u);
    EXPECT_EQ(LastError(), "BinFilenotfound!");
    EXPECT_EQ(HostLoaded(), On({0}, "fw16.dat") + On({1}, "fw13.dat"));

    fwimage::write_programs(root);
    const fwimage::Image img = fwimage::program_image(*fwimage::find_program("fw13.dat"));
    Host(1).stick(img.entry, 0);
    EXPECT_EQ(InitDigitalDsp(pB), 0u);
    EXPECT_EQ(LastError(), "DSPprogramwrite-verifyingfailed!DSP=1");
}

} // namespace
