// The board library's monitored circuits over the driver and the default
// machine in this process: board 1 (code 16) monitors its four spans as two
// pairs, as kvcfg.ini's KvrSpy section lists them. The monitoring messages
// come as the driver posts them (the signalling DSPs run no monitoring
// program), between ticks the test drives.
#include "boards_machine_fixture.h"
#include "kvkern/ss7_messages.h"
#include "kvsysmsg.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using kvkern_machine_test::Spans;

// Boards 0 and 1 of the default machine, board 1 monitoring.
std::string SpyConfig(const std::string& spy)
{
    std::string spans = Spans(4, {7, 7, 7, 7});
    spans.replace(spans.find("WorkWithKvr=0"), 13, "WorkWithKvr=1");
    std::string pcm = "[PcmSet]\nTotalPcm=8\n";
    for (int g = 0; g < 8; ++g)
        pcm += "Pcm[" + std::to_string(g) + "]=" + std::to_string(g / 4) + "," + std::to_string(g % 4) + "\n";
    return "[BaseSet]\nTotalCards=2\nSysIntOnCard=0\nSysClkOnCard=0\nMultiProcess=0\n"
           "[Board0]\nCardType=TFFOUK\nCardSN=20240001\nMaxChOnBoard=120\n" +
           Spans(4) + "[Board1]\nCardType=TEFOUK\nCardSN=20240002\nMaxChOnBoard=120\n" + spans + pcm +
           "[KvrSpy]\n" + spy;
}

const char* kTwoPairs =
    "TotalSpyPcm=2\nTotalAppSpyCIC=60\nSpyPcm[0]=Pcm[4],Pcm[5]\nAppSpyCIC[0]=SpyPcm[0],0..29\n"
    "SpyPcm[1]=Pcm[6],Pcm[7]\nAppSpyCIC[30]=SpyPcm[1],0..29\n";

class Spy : public BoardLibraryOnTheMachine
{
  protected:
    void Configure(const std::string& spy) { std::ofstream(dir / "kvcfg.ini") << SpyConfig(spy); }
    // A frame the monitoring program caught on board 1's span `span`: the
    // signal unit's BSN, FSN and LI, then the MSU.
    void Monitor(uint16_t span, const kvkern::CallMessage& m)
    {
        std::vector<uint8_t> d = {0x10, 0x80, 0x81, 0x3F};
        const std::vector<uint8_t> msu = kvkern::EncodeCallMessage(m);
        d.insert(d.end(), msu.begin(), msu.end());
        PostFromDriver(1, SYS_SPY_MSG, span, d);
    }

    // Waits until circuit cic is in that state (served by the library's
    // thread in its own time; generous, for a loaded machine).
    bool WaitState(int cic, int state)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (KvdSpy_GetState(cic) != state && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return KvdSpy_GetState(cic) == state;
    }

    std::string Number(int (*get)(int, char*), int cic)
    {
        char text[KVD_NUMBER_SIZE] = "x";
        const int r = get(cic, text);
        return std::to_string(r) + ":" + text;
    }
};

kvkern::CallMessage Isup(kvkern::CallMsg type, uint16_t cic, const char* called = "",
                         const char* calling = "", int cause = 16)
{
    kvkern::CallMessage m;
    m.type = type;
    m.dpc = 0x010101;
    m.opc = 0x020202;
    m.cic = cic;
    m.called = called;
    m.calling = calling;
    m.cause = cause;
    return m;
}

// Sixty circuits, thirty a pair: circuit 15 is timeslot 17 of spans 4 and 5,
// carried by channels 135 and 165; circuit 45 the same timeslot of spans 6
// and 7.
TEST_F(Spy, CircuitsComeFromThePairsOfTheConfiguration)
{
    Configure(kTwoPairs);
    ASSERT_EQ(Enable(), 0);
    EXPECT_EQ(KvdSpy_GetMaxCic(), 60);
    struct Case
    {
        int cic, in, out;
    } cases[] = {{0, 120, 150}, {14, 134, 164}, {15, 135, 165}, {29, 149, 179}, {45, 195, 225}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(KvdSpy_GetCallInCh(c.cic), c.in) << c.cic;
        EXPECT_EQ(KvdSpy_GetCallOutCh(c.cic), c.out) << c.cic;
        EXPECT_EQ(KvdSpy_GetState(c.cic), 0) << c.cic;
    }
    EXPECT_EQ(KvdSpy_GetState(60), -1);
    EXPECT_EQ(KvdSpy_StartRecToFile(3, 0, "003.wav", 17, 0, -1, -1, 0), -1);
}

// A call monitored on circuit 15 (CIC 17 of pair 0): the set-up seen on one
// span brings the numbers, the answers and the release the other's; each
// state posts its change; the release's completion clears the numbers and
// keeps the cause.
TEST_F(Spy, AMonitoredCallMovesItsCircuit)
{
    Configure(kTwoPairs);
    ASSERT_EQ(Enable(), 0);
    using kvkern::CallMsg;
    Monitor(0, Isup(CallMsg::Setup, 17, "8001", "13912345678"));
    ASSERT_TRUE(WaitState(15, 12));
    EXPECT_EQ(Number(KvdSpy_GetCallerId, 15), "1:13912345678");
    EXPECT_EQ(Number(KvdSpy_GetCalleeId, 15), "1:8001");
    EXPECT_EQ(Number(KvdSpy_GetCallerId, 14), "0:") << "a circuit without a call";
    Monitor(1, Isup(CallMsg::Alerting, 17));
    ASSERT_TRUE(WaitState(15, 13));
    Monitor(1, Isup(CallMsg::Answer, 17));
    ASSERT_TRUE(WaitState(15, 2));
    Monitor(1, Isup(CallMsg::Release, 17, "", "", 17));
    ASSERT_TRUE(WaitState(15, 3));
    EXPECT_EQ(KvdSpy_GetReleaseCause(15), 17);
    Monitor(0, Isup(CallMsg::ReleaseComplete, 17));
    ASSERT_TRUE(WaitState(15, 0));
    EXPECT_EQ(Number(KvdSpy_GetCallerId, 15), "0:");
    EXPECT_EQ(KvdSpy_GetReleaseCause(15), 17);
    EXPECT_EQ(KvdSpy_GetState(45), 0) << "the same CIC of the other pair";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (target.Of(KVD_EVT_SPYSTAT_CHG).size() < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint32_t change = KVD_EVT_BASE + KVD_EVT_SPYSTAT_CHG;
    EXPECT_EQ(target.Of(KVD_EVT_SPYSTAT_CHG), (std::vector<kvkern_machine_test::Posted>{
                                                  {change, 15, 12},
                                                  {change, 15, 13},
                                                  {change, 15, 2},
                                                  {change, 15, 3},
                                                  {change, 15, 0},
                                              }));
}

// The link state the driver reports for a span of a pair: 1 up, any other
// state 0; a frame that is no call message moves nothing.
TEST_F(Spy, LinkStatesAreKeptPerDirection)
{
    Configure(kTwoPairs);
    ASSERT_EQ(Enable(), 0);
    PostFromDriver(1, SYS_SPY_MSG, 3, {1});
    PostFromDriver(1, SYS_SPY_MSG, 0, {0x10, 0x80, 0x81, 0x3F, 0x81, 1, 1, 1, 2, 2, 2, 0, 0x11, 0x10, 0});
    PostFromDriver(1, SYS_SPY_MSG, 2, {2});
    kvkern::BoardMessages got;
    ASSERT_TRUE(kvkern::DrainBoardMessages(1, &got)); // served when it returns
    EXPECT_EQ(KvdSpy_GetLinkStatus(1, 1), 1);
    EXPECT_EQ(KvdSpy_GetLinkStatus(1, 0), 0);
    EXPECT_EQ(KvdSpy_GetLinkStatus(0, 0), 0);
    EXPECT_EQ(KvdSpy_GetLinkStatus(2, 0), -1);
    EXPECT_EQ(KvdSpy_GetLinkStatus(0, 2), -1);
    for (int cic = 0; cic < 60; ++cic)
        EXPECT_EQ(KvdSpy_GetState(cic), 0) << cic;
}

// A section that does not hold fails the enable with the key it names.
TEST_F(Spy, AConfigurationThatDoesNotHoldFailsTheEnable)
{
    struct Case
    {
        const char* section;
        const char* error;
    } cases[] = {
        {"TotalSpyPcm=1\nTotalAppSpyCIC=30\nSpyPcm[0]=Pcm[4],Pcm[9]\nAppSpyCIC[0]=SpyPcm[0],0..29\n",
         "kvcfg.ini: [KvrSpy] SpyPcm[0]=Pcm[4],Pcm[9] does not name two spans of the boards (Pcm[a],Pcm[b])"},
        {"TotalSpyPcm=1\nTotalAppSpyCIC=31\nSpyPcm[0]=Pcm[4],Pcm[5]\nAppSpyCIC[0]=SpyPcm[0],0..29\n",
         "kvcfg.ini: [KvrSpy] TotalAppSpyCIC=31 is not a number of circuits of the pairs"},
        {"TotalSpyPcm=1\nTotalAppSpyCIC=30\nSpyPcm[0]=Pcm[4],Pcm[5]\nAppSpyCIC[0]=SpyPcm[0],0..19\n",
         "kvcfg.ini: [KvrSpy] AppSpyCIC[20] is missing"},
        {"TotalSpyPcm=1\nTotalAppSpyCIC=30\nSpyPcm[0]=Pcm[4],Pcm[5]\nAppSpyCIC[0]=SpyPcm[1],0..29\n",
         "kvcfg.ini: [KvrSpy] AppSpyCIC[0]=SpyPcm[1],0..29 is not a run of positions 0 to 29 of a pair "
         "(SpyPcm[i],x..y)"},
    };
    for (const Case& c : cases)
    {
        Configure(c.section);
        EXPECT_NE(Enable(), 0) << c.error;
        char text[300] = {};
        KvdSys_GetLastErrMsg(text);
        EXPECT_STREQ(text, c.error);
        EXPECT_EQ(KvdSpy_GetMaxCic(), -1) << "nothing stays enabled";
    }
}

} // namespace
