// The switch steps of the bring-ups: which start-up or layout each board
// gets and the bring-up's text when it fails.
#include "switch_fixture.h"

#include "bringup/SwitchSetup.h"

namespace switch_test
{
namespace
{

struct SetupCase
{
    const char* name;
    uint16_t code;
    ULONG (*step)(PBOARD);
    ULONG master;
    // "" none, "busy" an 812 that stays busy, "reset" a CT interface stuck in
    // reset, "local" a CT interface whose mode register does not read back
    const char* fault;
    ULONG result;
    std::string lastError;
    std::string firstText;
};

void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchSetup : public SwitchFixture, public ::testing::WithParamInterface<SetupCase>
{
};

TEST_P(SwitchSetup, RunsTheBoardsStepAndSetsTheBringUpText)
{
    const SetupCase& c = GetParam();
    Boot(c.code);
    pB->bClockMaster = c.master;
    Spans(2);
    if (std::string(c.fault) == "busy")
        board->switch812->set_never_ready(true);
    if (std::string(c.fault) == "reset")
        board->ct_interface->set_reset_stuck(true);
    if (std::string(c.fault) == "local")
        board->ct_interface->set_register_fault(0, 0x0002);
    Texts();
    EXPECT_EQ(c.step(pB), c.result);
    EXPECT_EQ(LastError(), c.lastError);
    const auto texts = Texts();
    if (!c.firstText.empty())
    {
        EXPECT_EQ(texts.at(0), c.firstText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SwitchSetup,
    ::testing::Values(
        SetupCase{"Master812", 273, SwitchSetup812, 1, "", 1, "", "Init_812 \n"},
        SetupCase{"Slave812", 16, SwitchSetup812, 0, "", 1, "", "Init_812_Slaver \n"},
        SetupCase{"Master812Fails", 273, SwitchSetup812, 1, "busy", 0, "Init_812Error!", "Init_812 \n"},
        SetupCase{"Slave812Fails", 320, SwitchSetup812, 0, "busy", 0, "Init_812_SlaverError!", ""},
        SetupCase{"No812", 293, SwitchSetup812, 1, "", 1, "", ""},
        SetupCase{"CtInterface16E1", 279, SwitchSetup16E1, 1, "", 1, "", ""},
        SetupCase{"CtInterface16E1Fails", 278, SwitchSetup16E1, 1, "reset", 0, "InitCTInterfaceError!", ""},
        SetupCase{"CtInterface", 32, SwitchSetupCtInterface, 0, "", 1, "", ""},
        SetupCase{"CtInterfaceFails", 341, SwitchSetupCtInterface, 0, "reset", 0, "InitCTInterface Error!",
                  ""},
        SetupCase{"LocalLink", 289, SwitchSetupLocalLink, 0, "", 1, "", ""},
        SetupCase{"LocalLinkOfTheModuleBoard", 341, SwitchSetupLocalLink, 0, "", 1, "",
                  "Voice stream Addr=2401 Data=1000\n"},
        SetupCase{"LocalModeFails", 32, SwitchSetupLocalLink, 0, "local", 0,
                  "CTInterface __Stbus_Local_Link return  Error!", ""},
        SetupCase{"LayoutSkipped", 280, SwitchSetupLocalLink, 0, "", 1, "", ""}),
    [](const ::testing::TestParamInfo<SetupCase>& i) { return std::string(i.param.name); });

TEST_F(SwitchFixture, TheStreamStepFollowsTheRow)
{
    for (uint16_t code : {325, 384})
    {
        SCOPED_TRACE(code);
        ASSERT_NE(BoardCodeRow(code)->ucSwitchFlags & (SW_F_STREAM_120E | SW_F_STREAM_32E), 0);
    }
    Boot(384);
    Spans(1);
    SwitchSetupStream(pB);
    EXPECT_EQ(board->stream_switch->source_port(4094), 4094) << "the 32e's port set-up ran";
    EXPECT_EQ(board->stream_switch->source_port(2305), 4) << "span 0 timeslot 1 to its voice DSP";
}

} // namespace
} // namespace switch_test
