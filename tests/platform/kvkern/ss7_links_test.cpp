// The board library's MTP2 links over the driver and two host-port boards in
// this process: every span of both boards has signalling 7, spans 0 and 1 of
// one board are cabled to spans 0 and 1 of the other, and the signalling
// DSPs run their MTP2 firmware. The test drives the machine's time; the
// library serves the driver's messages as it runs.
#include "boards_machine_fixture.h"
#include "core/Board.h"
#include "core/DevExt.h"
#include "sim/description.h"
#include "sim/tdm_fabric.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The cabled spans' point codes: span 0 (board 0) and span 4 (board 1) talk
// TUP, spans 1 and 5 ISUP; span 2 has point codes but no cable.
const char* kSs7Section = "Opc[0]=100\nDpc[0]=200\nOpc[4]=200\nDpc[4]=100\n"
                          "Opc[1]=101\nDpc[1]=201\nIsup[1]=1\nOpc[5]=201\nDpc[5]=101\nIsup[5]=1\n"
                          "Opc[2]=102\nDpc[2]=202\n";

class Ss7Links : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kvkern-ss7-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        machine = std::make_unique<sim::Machine>(sim::parse_description("[Machine]\nRoot=root\n"
                                                                        "[Slot0]\nBoard=16\nSerial=7001\n"
                                                                        "[Slot1]\nBoard=16\nSerial=7002\n"
                                                                        "[Cable0]\nA=0:0\nB=1:0\n"
                                                                        "[Cable1]\nA=0:1\nB=1:1\n",
                                                                        dir));
        boards = sim::boards::plug_described_boards(*machine);
        fabric = std::make_unique<sim::tdm::Fabric>(
            *machine, std::vector<sim::boards::Board*>{boards[0].get(), boards[1].get()});
        std::ofstream(dir / "prompt.ini") << "[System]\nMaxIndexSeg=20\n";
        Configure(kSs7Section);
        fs::create_directories(dir / "root" / "system32" / "drivers");
        fwimage::write_programs(dir / "root");
        kernel::set_system_root((dir / "root").string(), machine->kernel());
        host = std::make_unique<sim::DriverHost>(*machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        devices = std::make_unique<sim::LocalDevices>(*machine, "cardbench");
        // The events of the test go to its own target from the start.
        KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &kvkern_machine_test::Target::Post, &target};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
        ASSERT_EQ(Enable(), 0);
    }
    // kvcfg.ini of both boards, every span of signalling 7, with that SS7
    // section.
    void Configure(const std::string& ss7)
    {
        std::ofstream(dir / "kvcfg.ini") << "[BaseSet]\nTotalCards=2\nSysIntOnCard=0\nSysClkOnCard=0\n"
                                            "MultiProcess=0\n"
                                            "[Board0]\nCardType=TEFOUK\nCardSN=7001\nMaxChOnBoard=120\n" +
                                                kvkern_machine_test::Spans(4, {7, 7, 7, 7}) +
                                                "[Board1]\nCardType=TEFOUK\nCardSN=7002\nMaxChOnBoard=120\n" +
                                                kvkern_machine_test::Spans(4, {7, 7, 7, 7}) + "[SS7]\n" + ss7;
    }
    int Enable() { return KvdSys_EnableBoardEx((dir / "kvcfg.ini").c_str(), (dir / "prompt.ini").c_str()); }
    void TearDown() override
    {
        KvdSys_DisableBoard();
        devices.reset();
        if (host)
            host->unload();
        fabric.reset();
        fs::remove_all(dir);
    }

    // Runs the machine a tick at a time, serving both boards' messages after
    // each, until done says so: the links align in about 10 ticks, but what
    // the service thread does in its own time (the events, the credit it
    // gives back) may take longer on a loaded machine: at least 400 ticks
    // and a minute.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int t = 0;; ++t)
        {
            if (done())
                return true;
            if (t >= 400 && std::chrono::steady_clock::now() > until)
                return false;
            machine->run_ticks(1);
            for (size_t b = 0; b < 2; ++b)
            {
                kvkern::BoardMessages got;
                kvkern::DrainBoardMessages(b, &got);
            }
        }
    }

    bool InService(std::initializer_list<int> links)
    {
        for (int l : links)
            if (KvdSs7_GetMtp2State(l) != 5)
                return false;
        return true;
    }

    // The service thread has posted an MSU event of that link.
    bool PostedFor(uint32_t link)
    {
        for (const kvkern_machine_test::Posted& e : target.Of(KVD_EVT_SS7MSU_RCV))
            if (e.channel == 0xFFFFFFFFu && e.value == link)
                return true;
        return false;
    }

    // The receive credit the driver of board n has left for its span k.
    unsigned DriverCredit(size_t n, unsigned k)
    {
        kernel::Kernel::Scope scope(machine->kernel());
        auto* pdx =
            static_cast<PDEVICE_EXTENSION>(host->devices().at(n).pdo->AttachedDevice->DeviceExtension);
        return pdx->pBoard->pPcm[k].Ss7Link[0].wRcvMsuCredit;
    }

    std::string LastError()
    {
        char text[300] = {};
        KvdSys_GetLastErrMsg(text);
        return text;
    }

    fs::path dir;
    std::unique_ptr<sim::Machine> machine;
    std::vector<std::unique_ptr<sim::boards::Board>> boards;
    std::unique_ptr<sim::tdm::Fabric> fabric;
    std::unique_ptr<sim::DriverHost> host;
    std::unique_ptr<sim::LocalDevices> devices;
    kvkern_machine_test::Target target; // the library's event target
};

// An ISUP-sized MSU: SIO 0x85, a routing label and some SIF.
std::vector<uint8_t> Msu(uint8_t first, size_t n)
{
    std::vector<uint8_t> msu = {0x85};
    for (size_t k = 1; k < n; ++k)
        msu.push_back(uint8_t(first + k));
    return msu;
}

// Links 0 to 3 are board 0's spans, 4 to 7 board 1's: span 0 of one board
// with span 0 of the other (links 0 and 4) and span 1 with span 1 (1 and 5)
// come in service over their cables; spans 2 and 3 stay in alignment.
TEST_F(Ss7Links, CabledLinksComeInServiceAndTheOthersKeepAligning)
{
    EXPECT_EQ(KvdSs7_GetMaxMtp2Link(), 8);
    EXPECT_EQ(KvdSs7_GetMtp2State(0), 0) << "nothing reported before the links start";
    ASSERT_TRUE(RunUntil([&] { return InService({0, 4, 1, 5}); }));
    for (int l : {2, 3, 6, 7})
        EXPECT_EQ(KvdSs7_GetMtp2State(l), 2) << "link " << l << ": initial alignment";
    EXPECT_EQ(KvdSs7_GetMtp2State(8), -1);
    EXPECT_EQ(LastError(), "link 8 is not an MTP2 link of the boards (0 to 7)");
    EXPECT_EQ(KvdSs7_GetMtp2State(-1), -1);
}

// An MSU sent on link 0 arrives on link 4 only, whole; the far library posts
// the event with the link's number. A buffer too small for it fails and
// leaves it queued.
TEST_F(Ss7Links, AnMsuSentOnOneLinkArrivesOnTheCabledFarLink)
{
    ASSERT_TRUE(RunUntil([&] { return InService({0, 4}); }));
    const std::vector<uint8_t> msu = Msu(0x30, 21);
    ASSERT_EQ(KvdSs7_SendMtp2Msu(0, msu.data(), int(msu.size())), 0);
    uint8_t buf[300] = {};
    int got = 0;
    ASSERT_TRUE(RunUntil([&] { return (got = KvdSs7_GetMtp2Msu(4, buf, 20)) != 0; }));
    EXPECT_EQ(got, -1) << "21 bytes do not fit in 20";
    EXPECT_EQ(LastError(), "the next MSU of link 4 has 21 bytes, more than the buffer's 20");
    EXPECT_EQ(KvdSs7_GetMtp2Msu(5, buf, sizeof buf), 0) << "nothing on the other link";
    EXPECT_EQ(KvdSs7_GetMtp2Msu(0, buf, sizeof buf), 0) << "nothing back on the sending link";
    ASSERT_EQ(KvdSs7_GetMtp2Msu(4, buf, 21), 21);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 21), msu);
    EXPECT_EQ(KvdSs7_GetMtp2Msu(4, buf, sizeof buf), 0) << "taken once";
    EXPECT_TRUE(RunUntil([&] { return PostedFor(4); })) << "the event names the link";
}

// KvdSs7_SendMsu needs a link in service and then sends towards the MSU's
// DPC, or on the lowest link in service: link 0, whose far end is link 4.
// KvdSs7_GetMsu hands out the MSUs of all links in the order they came.
TEST_F(Ss7Links, RoutedMsusGoOutOnTheFirstLinkInServiceAndComeInOrder)
{
    const std::vector<uint8_t> sltm = {0x81, 0x11, 0x01, 0x01, 0x02, 0x02, 0x02, 0x00, 0x11, 0x10, 0x00};
    EXPECT_EQ(KvdSs7_SendMsu(uint16_t(sltm.size()), sltm.data()), -1);
    EXPECT_EQ(LastError(), "no SS7 link is in service");
    ASSERT_TRUE(RunUntil([&] { return InService({0, 4, 1, 5}); }));
    ASSERT_EQ(KvdSs7_SendMsu(uint16_t(sltm.size()), sltm.data()), 0);
    uint8_t buf[300] = {};
    ASSERT_TRUE(RunUntil([&] { return KvdSs7_GetMtp2Msu(4, buf, sizeof buf) == 11; }));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 11), sltm);

    // DPC 201 is the far end of span 1: link 1, whose far end is link 5. (An
    // SCCP MSU: no message of the calls.)
    const std::vector<uint8_t> toSpan1 = {0x83, 201, 0, 0, 101, 0, 0, 0, 0x09, 0x00, 0x03, 0x0E};
    ASSERT_EQ(KvdSs7_SendMsu(uint16_t(toSpan1.size()), toSpan1.data()), 0);
    ASSERT_TRUE(RunUntil([&] { return KvdSs7_GetMtp2Msu(5, buf, sizeof buf) == 12; }));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 12), toSpan1);

    const std::vector<uint8_t> first = Msu(0x50, 9), second = Msu(0x60, 12);
    ASSERT_EQ(KvdSs7_SendMtp2Msu(1, first.data(), int(first.size())), 0);
    ASSERT_TRUE(RunUntil([&] { return PostedFor(5); })) << "the first has come on link 5";
    ASSERT_EQ(KvdSs7_SendMsu(uint16_t(second.size()), second.data()), 0);
    const uint8_t* p = nullptr;
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            int n = 0;
            while ((n = KvdSs7_GetMsu(&p)) > 0)
                got.emplace_back(p, p + n);
            return got.size() >= 2;
        }));
    EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{first, second}));
    EXPECT_EQ(KvdSs7_GetMsu(&p), 0);
}

// A program that takes nothing stops the link's delivery once 320 MSUs wait
// in the library: the driver's receive credit is spent and the rest wait on
// the DSP. Taking 32 gives their credit back, and every MSU comes, in order.
TEST_F(Ss7Links, DeliveryWaitsForTheProgramToTakeTheMsus)
{
    ASSERT_TRUE(RunUntil([&] { return InService({0, 4}); }));
    const int kSent = 330;
    for (int i = 0; i < kSent;)
    {
        const uint8_t msu[5] = {0x85, 0x00, uint8_t(i), uint8_t(i >> 8), 0x00};
        if (KvdSs7_SendMtp2Msu(0, msu, sizeof msu) == 0)
            ++i;
        else
            machine->run_ticks(1); // the command queue is full: the driver takes it
    }
    ASSERT_TRUE(RunUntil([&] { return DriverCredit(1, 0) == 0; }));
    for (int t = 0; t < 100; ++t)
        machine->run_ticks(1); // the rest reach the far DSP and wait there
    EXPECT_EQ(DriverCredit(1, 0), 0u);
    std::vector<int> got;
    uint8_t buf[8];
    for (int k = 0; k < 32; ++k)
        if (KvdSs7_GetMtp2Msu(4, buf, sizeof buf) == 5)
            got.push_back(buf[2] | buf[3] << 8);
    ASSERT_EQ(got.size(), 32u);
    ASSERT_TRUE(RunUntil(
        [&]
        {
            while (KvdSs7_GetMtp2Msu(4, buf, sizeof buf) == 5)
                got.push_back(buf[2] | buf[3] << 8);
            return int(got.size()) >= kSent;
        }));
    for (int i = 0; i < kSent; ++i)
        ASSERT_EQ(got[size_t(i)], i);
}

// What the library refuses before anything reaches the driver.
TEST_F(Ss7Links, MsusOutsideThreeTo274BytesAreRefused)
{
    const std::vector<uint8_t> big(275, 0x85);
    struct Case
    {
        int link, length;
        const uint8_t* msu;
        const char* error;
    } cases[] = {
        {0, 2, big.data(), "an MSU of 2 bytes cannot be sent (3 to 274)"},
        {0, 275, big.data(), "an MSU of 275 bytes cannot be sent (3 to 274)"},
        {0, 11, nullptr, "the MSU is missing"},
        {9, 11, big.data(), "link 9 is not an MTP2 link of the boards (0 to 7)"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KvdSs7_SendMtp2Msu(c.link, c.msu, c.length), -1) << c.error;
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(KvdSs7_SendMtp2Msu(0, big.data(), 274), 0);
}

// The SS7 section gives the spans' user parts: the channels of spans 1 and 5
// (30 to 59, 150 to 179) are ISUP, the others TUP. A section that does not
// hold fails the enable with the key it names.
TEST_F(Ss7Links, TheSs7SectionGivesTheUserPartsAndIsChecked)
{
    struct Type
    {
        int ch, type;
    } types[] = {{0, 3}, {29, 3}, {30, 4}, {59, 4}, {60, 3}, {150, 4}, {179, 4}, {180, 3}};
    for (const Type& t : types)
        EXPECT_EQ(KvdChl_GetType(t.ch), t.type) << t.ch;
    struct Case
    {
        const char* section;
        const char* error;
    } cases[] = {
        {"Opc[0]=100\n", "kvcfg.ini: [SS7] Dpc[0] is missing"},
        {"Opc[2]=16777216\nDpc[2]=1\n",
         "kvcfg.ini: [SS7] Opc[2]=16777216 is not a number from 0 to 16777215"},
        {"Opc[3]=1\nDpc[3]=2\nIsup[3]=2\n", "kvcfg.ini: [SS7] Isup[3]=2 is not a number from 0 to 1"},
        {"Dpc[7]=x\n", "kvcfg.ini: [SS7] Dpc[7]=x is not a number from 0 to 16777215"},
    };
    for (const Case& c : cases)
    {
        KvdSys_DisableBoard();
        Configure(c.section);
        EXPECT_NE(Enable(), 0) << c.error;
        EXPECT_EQ(LastError(), c.error);
    }
}

// A basic call over the cabled spans, each way and with each side clearing
// first: TUP on spans 0 and 4 (channels 0 to 29 and 120 to 149), ISUP on
// spans 1 and 5 (30 to 59, 150 to 179). The caller calls out (9), hears
// ringback (11) once the far channel rings (13) with the numbers, both talk
// (2) when it answers; the side that clears first waits for the release
// (4) while the other is released by the far end (3), and both are idle
// once that one has cleared too.
TEST_F(Ss7Links, ABasicCallGoesBothWaysOverTheCable)
{
    struct Case
    {
        const char* name;
        int from, to;
        bool callerClears;
    } cases[] = {
        {"ISUP, the caller clears", 30, 150, true},
        {"ISUP, the called side clears", 151, 31, false},
        {"TUP, the caller clears", 120, 0, true},
        {"TUP, the called side clears", 1, 121, false},
    };
    ASSERT_TRUE(RunUntil(
        [&]
        {
            return InService({0, 1, 4, 5}) && KvdChl_GetState(0) == 0 && KvdChl_GetState(30) == 0 &&
                   KvdChl_GetState(120) == 0 && KvdChl_GetState(150) == 0;
        }));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KvdChl_CallOut(c.from, "8001", "13912345678"), 0);
        EXPECT_EQ(KvdChl_GetState(c.from), 9);
        ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(c.to) == 13 && KvdChl_GetState(c.from) == 11; }));
        char text[KVD_NUMBER_SIZE];
        EXPECT_EQ(KvdChl_CalleeNumberGet(c.to, text), 1);
        EXPECT_STREQ(text, "8001");
        EXPECT_EQ(KvdChl_CallerNumberGet(c.to, text), 1);
        EXPECT_STREQ(text, "13912345678");
        ASSERT_EQ(KvdChl_AnswerCall(c.to), 0);
        EXPECT_EQ(KvdChl_GetState(c.to), 2);
        ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(c.from) == 2; }));
        const int first = c.callerClears ? c.from : c.to, second = c.callerClears ? c.to : c.from;
        ASSERT_EQ(KvdChl_ClearCall(first), 0);
        EXPECT_EQ(KvdChl_GetState(first), 4);
        ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(second) == 3; }));
        EXPECT_EQ(KvdChl_DisconnectReasonGet(second), 41) << "the far end cleared";
        ASSERT_EQ(KvdChl_ClearCall(second), 0);
        ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(first) == 0 && KvdChl_GetState(second) == 0; }));
    }
    const uint8_t* p = nullptr;
    EXPECT_EQ(KvdSs7_GetMsu(&p), 0) << "the calls' messages are the library's own";
}

// The channels of a span whose link is not in service are unavailable and
// take no call; an initial address to the channel of a call in progress is
// refused.
TEST_F(Ss7Links, ChannelsOfALinkOutOfServiceTakeNoCall)
{
    ASSERT_TRUE(RunUntil(
        [&] {
            return InService({1, 5}) && KvdChl_GetState(60) == 1 && KvdChl_GetState(30) == 0;
        }));
    EXPECT_EQ(KvdChl_CallOut(60, "8001", ""), -1);
    ASSERT_EQ(KvdChl_CallOut(30, "8001", ""), 0);
    ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(150) == 13; }));
    ASSERT_EQ(KvdChl_CallOut(150, "5", ""), -1) << "not idle";
}

// A pulled cable takes both links out of service: the call on them ends
// (3, reason 14) and the idle channels of both spans are unavailable (1),
// as is the call's channel once cleared; plugged again, the links come back
// and the channels are idle.
TEST_F(Ss7Links, APulledCableEndsTheCallAndTheChannelsWaitForTheLink)
{
    ASSERT_TRUE(RunUntil(
        [&] {
            return InService({0, 4}) && KvdChl_GetState(0) == 0 && KvdChl_GetState(120) == 0;
        }));
    ASSERT_EQ(KvdChl_CallOut(0, "8001", ""), 0);
    ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(120) == 13; }));
    ASSERT_EQ(KvdChl_AnswerCall(120), 0);
    ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(0) == 2; }));
    fabric->cables().at(0)->set_plugged(false);
    ASSERT_TRUE(RunUntil([&] { return KvdChl_GetState(0) == 3 && KvdChl_GetState(120) == 3; }));
    EXPECT_EQ(KvdChl_DisconnectReasonGet(0), 14);
    EXPECT_EQ(KvdChl_GetState(1), 1);
    EXPECT_EQ(KvdChl_GetState(121), 1);
    ASSERT_EQ(KvdChl_ClearCall(0), 0);
    EXPECT_EQ(KvdChl_GetState(0), 1);
    fabric->cables().at(0)->set_plugged(true);
    ASSERT_TRUE(RunUntil(
        [&] { return KvdChl_GetState(0) == 0 && KvdChl_GetState(1) == 0 && KvdChl_GetState(121) == 0; }));
    EXPECT_EQ(KvdChl_GetState(120), 3) << "its call still waits to be cleared";
}

} // namespace
