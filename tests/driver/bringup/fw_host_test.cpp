// The host-port firmware loaders: which image each DSP slot of each board
// runs after its loader, with which start-control word; the texts of a
// missing file, a refused type, a damaged image and a word that does not hold.
#include "fw_fixture.h"

#include "hw/HostPort.h"

namespace
{

using fw_test::FwFixture;
using fw_test::Loaded;
using fw_test::On;
using fw_test::operator+;

struct HostCase
{
    const char* what;
    uint16_t code;
    UCHAR usage;
    UCHAR startMode;
    ULONG (*loader)(PBOARD);
    Loaded loaded;
    uint16_t startControl; // word 0x7B at the start; 0: not written
    uint16_t control;      // the host-port control word
};

class HostLoaders : public FwFixture, public ::testing::WithParamInterface<HostCase>
{
};

TEST_P(HostLoaders, LoadVerifyAndStartEverySlotOfTheBoard)
{
    const HostCase& c = GetParam();
    Boot(c.code);
    if (c.usage != 0)
        UsageMode1();
    pB->ucDspStartMode = c.startMode;
    ASSERT_EQ(c.loader(pB), 1u) << LastError();
    EXPECT_EQ(HostLoaded(), c.loaded);
    for (const auto& [slot, image] : c.loaded)
    {
        EXPECT_EQ(Host(slot).program().start_control, c.startControl) << "slot " << slot;
        EXPECT_EQ(board->host_port->control(slot), c.control) << "slot " << slot;
        // The image's body: its last word carries the filling byte.
        const fwimage::Image img = fwimage::program_image(*fwimage::find_program(image));
        const auto& body = img.sections[1].bytes;
        EXPECT_EQ(Host(slot).word(img.sections[1].address + 18), body[36]) << "slot " << slot;
    }
    EXPECT_EQ(pB->ucCurDspSel, board->host_port->select()) << "the select cache follows the hardware";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, HostLoaders,
    ::testing::Values(
        HostCase{"Shv 282", 282, 0, 0, InitShvDsp, On({0, 1, 2, 3, 5, 6, 7, 8}, "fw01.dat"), 0, 0x1111},
        HostCase{"32-channel 284", 284, 0, 0, InitDsp284, On({0, 1, 2, 3, 5, 6, 7, 8}, "fw54.dat"), 0,
                 0x1111},
        HostCase{"recorder 293", 293, 0, 0, InitAnalogDsp, On({0}, "fw27.dat") + On({1}, "fw26.dat"), 24,
                 0x101},
        HostCase{"recorder 294", 294, 0, 7, InitAnalogDsp, On({0}, "fw27.dat"), 16, 0x101},
        HostCase{"recorder 402", 402, 0, 0, InitAnalogDsp, On({0}, "fw27.dat") + On({1}, "fw26.dat"), 24,
                 0x101},
        HostCase{"VESXTK 320", 320, 0, 0, InitVESXTKDsp, On({0, 1}, "fw25.bin"), 0, 0x1111},
        HostCase{"VESXTK 368", 368, 0, 0, InitVESXTKDsp, On({0}, "fw25.bin"), 0, 0x1111},
        HostCase{"CAS 274", 274, 1, 0, InitCasDsp, On({0}, "fw24.dat") + On({1}, "fw23.dat"), 24, 0x1111},
        HostCase{"CAS 15", 15, 1, 0, InitCasDsp, On({0, 2}, "fw24.dat") + On({1, 3}, "fw23.dat"), 24, 0x1111},
        HostCase{"CAS 303 as 16", 303, 1, 7, InitCasDsp,
                 On({0, 2, 5, 7}, "fw24.dat") + On({1, 3, 6, 8}, "fw23.dat"), 16, 0x1111}),
    fw_test::CaseName());

// One failure of a loader: what is done to the files or the DSPs before it
// runs, and the text it leaves.
struct FailCase
{
    const char* what;
    uint16_t code;
    UCHAR usage;
    ULONG (*loader)(PBOARD);
    const char* file;
    enum
    {
        Missing,
        Truncated,
        Type3,
        Type7,
        Stuck
    } damage;
    unsigned slot; // Stuck: the slot whose body word does not hold
    const char* text;
    Loaded stillRunning;
};

class HostFailures : public FwFixture, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(HostFailures, EndTheLoaderWithItsText)
{
    const FailCase& c = GetParam();
    Boot(c.code);
    if (c.usage != 0)
        UsageMode1();
    fwimage::Image img = fwimage::program_image(*fwimage::find_program(c.file));
    switch (c.damage)
    {
    case FailCase::Missing:
        RemoveFile(c.file);
        break;
    case FailCase::Truncated:
        Truncate(c.file, 40); // the body section's data cut short
        break;
    case FailCase::Type3:
    case FailCase::Type7:
        img.type = c.damage == FailCase::Type3 ? 3 : 7;
        PutImage(c.file, img);
        break;
    case FailCase::Stuck:
        Host(c.slot).stick(uint16_t(img.sections[1].address + 5), 0xBEEF);
        break;
    }
    BSetLastError(pdx, u"earlier text");
    EXPECT_EQ(c.loader(pB), 0u);
    EXPECT_EQ(LastError(), c.text);
    EXPECT_EQ(HostLoaded(), c.stillRunning);
    if (c.damage == FailCase::Stuck || !c.stillRunning.empty())
        return;
    for (auto& d : board->host_port_dsps)
    {
        if (d)
        {
            EXPECT_TRUE(d->writes().empty()) << "nothing of a refused image is written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostFailures,
    ::testing::Values(
        FailCase{
            "Shv missing", 282, 0, InitShvDsp, "fw01.dat", FailCase::Missing, 0, "Failedtoopenbinfile!", {}},
        FailCase{"Shv truncated",
                 282,
                 0,
                 InitShvDsp,
                 "fw01.dat",
                 FailCase::Truncated,
                 0,
                 "Failedtoopenbinfile!",
                 {}},
        FailCase{"Shv type 3",
                 282,
                 0,
                 InitShvDsp,
                 "fw01.dat",
                 FailCase::Type3,
                 0,
                 "FailedtouploadShvDSPprogram!",
                 {}},
        FailCase{"Shv slot 7", 282, 0, InitShvDsp, "fw01.dat", FailCase::Stuck, 7,
                 "ShvDSPprogramwrite-verifyingfailed!DSP=7", On({0, 1, 2, 3, 5, 6}, "fw01.dat")},
        FailCase{
            "CAS missing", 16, 1, InitCasDsp, "fw24.dat", FailCase::Missing, 0, "Bin File not found!", {}},
        FailCase{"CAS slot 7", 16, 1, InitCasDsp, "fw24.dat", FailCase::Stuck, 7,
                 "DSP program write-verifying failed! DSP= 7",
                 On({0, 2, 5}, "fw24.dat") + On({1, 3, 6}, "fw23.dat")},
        FailCase{"CAS second slot missing", 274, 1, InitCasDsp, "fw23.dat", FailCase::Missing, 0,
                 "Bin File not found!", On({0}, "fw24.dat")},
        FailCase{"VESXTK missing",
                 320,
                 0,
                 InitVESXTKDsp,
                 "fw25.bin",
                 FailCase::Missing,
                 0,
                 "Dsp5502-0 load Bin File fw25.bin failed!",
                 {}},
        FailCase{"VESXTK type 7",
                 320,
                 0,
                 InitVESXTKDsp,
                 "fw25.bin",
                 FailCase::Type7,
                 0,
                 "DSP program write-verifying failed! DSP5502= 0",
                 {}},
        FailCase{"VESXTK slot 1", 320, 0, InitVESXTKDsp, "fw25.bin", FailCase::Stuck, 1,
                 "DSP program write-verifying failed! DSP= 1", On({0}, "fw25.bin")},
        FailCase{"recorder missing", 293, 0, InitAnalogDsp, "fw26.dat", FailCase::Missing, 0,
                 "Bin File not found!", On({0}, "fw27.dat")},
        FailCase{"recorder slot 0",
                 293,
                 0,
                 InitAnalogDsp,
                 "fw27.dat",
                 FailCase::Stuck,
                 0,
                 "DSP program write-verifying failed! DSP= 0",
                 {}},
        FailCase{
            "284 missing", 284, 0, InitDsp284, "fw54.dat", FailCase::Missing, 0, "Bin File not found!", {}},
        FailCase{"284 type 7",
                 284,
                 0,
                 InitDsp284,
                 "fw54.dat",
                 FailCase::Type7,
                 0,
                 "Failed to upload DSP program!",
                 {}},
        FailCase{"284 truncated",
                 284,
                 0,
                 InitDsp284,
                 "fw54.dat",
                 FailCase::Truncated,
                 0,
                 "Bin File not found!",
                 {}}),
    fw_test::CaseName());

TEST_F(FwFixture, The284MismatchTextNamesReadValueFileValueAndSection)
{
    Boot(284);
    fwimage::Image img = fwimage::program_image(*fwimage::find_program("fw54.dat"));
    img.sections[1].bytes[10] = 0x34;
    img.sections[1].bytes[11] = 0x12;
    PutImage("fw54.dat", img);
    Host(2).stick(uint16_t(img.sections[1].address + 5), 0xBEEF);
    EXPECT_EQ(InitDsp284(pB), 0u);
    EXPECT_EQ(LastError(), "DSP program write-verifying failed! DSP= temp:48879data:4660BlockId:1");
}

TEST_F(FwFixture, AnOddSectionIsWrittenAndVerifiedAsWholeWords)
{
    Boot(294);
    fwimage::Image img;
    img.entry = 0x7000;
    img.sections = {{0x6000, {1, 0, 2, 0, 3, 0, 4}}, {0x7000, {}}};
    PutImage("fw27.dat", img);
    Host(0).mark();
    ASSERT_EQ(InitAnalogDsp(pB), 1u) << LastError();
    std::vector<sim::dsp::Dsp::Write> section;
    for (const auto& w : Host(0).writes())
        if (w.address >= 0x6000 && w.address < 0x7000)
            section.push_back(w);
    EXPECT_EQ(section,
              (std::vector<sim::dsp::Dsp::Write>{{0x6000, 1}, {0x6001, 2}, {0x6002, 3}, {0x6003, 4}}));
    EXPECT_TRUE(Host(0).running());
    EXPECT_EQ(Host(0).program().behaviour, sim::dsp::Behaviour::Unknown) << "no marker at the entry";
}

} // namespace

namespace
{

TEST_F(FwFixture, AHostPortLoaderOnABoardWithoutAHostPortTouchesNothing)
{
    Boot(32);
    for (ULONG (*loader)(PBOARD) : {InitShvDsp, InitDigitalDsp, InitDsp284})
    {
        EXPECT_EQ(loader(pB), 0u);
        EXPECT_EQ(LastError(), "DSP host port access on a board without a host port, nothing done");
    }
    EXPECT_EQ(Loaded5502(), Loaded{});
}

} // namespace
