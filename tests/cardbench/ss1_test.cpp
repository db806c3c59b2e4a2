// The SS1 page's logic: the controls' values as the calls' arguments on the
// program's current channel, and the span of the loop-back.
#include "cardbench/ss1.h"

#include "page_fixture.h"

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class Ss1 : public PageTest
{
  protected:
    Ss1Core core_{hooks_};
};

} // namespace

TEST_F(Ss1, ControlValuesBecomeTheCallArguments)
{
    // Before any radio button is chosen, the pairs pass -1.
    core_.SetDetectR2Mode();
    core_.StartTxR2("15");
    g_nCurCh = 7;
    core_.rx_mode = 1;
    core_.rx_switch = 0;
    core_.tx_mode = 0;
    core_.SetDetectR2Mode();
    core_.TxCas("256");
    core_.TxCas("15");
    core_.StartTxR2("257");
    core_.StopTxR2();
    core_.loop_back = 1;
    core_.SetPcmLoopBack("1");
    core_.SetPcmLoopBack(" 0 ");
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdSs1_SetDetectR2Mode(0, -1, -1)",
                                "KvdSs1_StartTxR2(0, -1, 15)",
                                "KvdSs1_SetDetectR2Mode(7, 1, 0)",
                                "KvdSs1_TxCas(7, 0)",
                                "KvdSs1_TxCas(7, 15)",
                                "KvdSs1_StartTxR2(7, 0, 1)",
                                "KvdSs1_StopTxR2(7)",
                                "KvdSys_GetMaxPcm()",
                                "KvdTrk_SetPcmLoopBack(1, 1)",
                                "KvdSys_GetMaxPcm()",
                                "KvdTrk_SetPcmLoopBack(0, 1)",
                            }));
    EXPECT_TRUE(hooks_.boxes.empty());
}

TEST_F(Ss1, TypedSpanOutsideTheSpansIsRefused)
{
    for (const char* typed : {"2", "-1", "x", "", "1a"})
    {
        core_.SetPcmLoopBack(typed);
        EXPECT_TRUE(fake::calls("KvdTrk_SetPcmLoopBack").empty()) << typed;
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>(5, kBadSpan));
}

TEST_F(Ss1, FailuresShowTheBoxWithTheErrorNumber)
{
    fake::script("KvdSs1_GetRxR2")
        .then({.result = 4})
        .then({.result = -1, .error = "no R2", .error_code = 9});
    EXPECT_EQ(core_.GetRxR2("old"), "4");
    EXPECT_EQ(core_.GetRxR2("4"), "4");
    fake::script("KvdSs1_GetRxCas")
        .then({.result = 0xd})
        .then({.result = -1, .error = "no CAS", .error_code = 3});
    EXPECT_EQ(core_.GetRxCas(), "0xd");
    EXPECT_EQ(core_.GetRxCas(), "0xffffffff");
    fake::script("KvdSs1_StopTxR2").then({.result = -1, .error = "idle", .error_code = 2});
    core_.StopTxR2();
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"no R2 ErrorCode=9", "no CAS ErrorCode=3", "idle ErrorCode=2"}));
}
