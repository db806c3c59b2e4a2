#include "fake_engine.h"

#include "sigdesk/console.h"
#include "sigdesk/strings.h"
#include "watchdog/watchdog.h"
#include "win32/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <unistd.h>

using namespace sigdesk;
namespace fs = std::filesystem;

namespace
{

class RecordingUi : public ConsoleUi
{
  public:
    void message_box(const std::string& text, const std::string&, BoxIcon) override { boxes.push_back(text); }
    void set_server_address(const std::string& text) override { address = text; }
    void enable_gateway_button(bool enable) override { gateway_enabled = enable; }
    void set_clock_text(const std::string& text) override { clock = text; }
    void tray_step() override { ++tray_steps; }
    std::vector<std::string> boxes;
    std::string address, clock;
    bool gateway_enabled = false;
    int tray_steps = 0;
};

class ConsoleTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        set_text_language(kLangEnglish);
        fake::reset();
        root_ = fs::temp_directory_path() / ("sigdesk_console_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cwd");
        fs::create_directories(root_ / "prog");
        fs::create_directories(root_ / "win");
        write_config("");
        network(4);
    }
    void TearDown() override
    {
        console_.reset();
        watchdog::uninstall();
        win32::reset_service_table();
        fs::remove_all(root_);
        set_text_language(kLangEnglish);
    }

    void write_config(const std::string& text, const char* folder = "prog")
    {
        std::ofstream(root_ / folder / "kvcfg.ini") << text;
    }

    // links links in two link sets (the last link in none), two clients,
    // two destinations.
    void network(int links)
    {
        auto& e = fake::engine();
        e.server.dwServerIp = 0x0A00A8C0;
        e.server.ucLinkNum = uint8_t(links);
        e.server.ucLinkSetNum = 2;
        e.server.ucClientNum = 2;
        e.server.ucDpcNum = 2;
        e.server.nPcLength = 24;
        e.server.nGatewayCapable = 1;
        e.server.ucGatewayState = 2;
        for (int i = 0; i < links; ++i)
        {
            e.links[i].ucIpNo = uint8_t(i / 2);
            e.links[i].ucPcmNo = uint8_t(i % 2);
            e.links[i].nConnected = 1;
            e.links[i].ucOutOfSync = 1;
        }
        e.linksets[0].nLinkNum = 2;
        e.linksets[0].nLink[0] = 0;
        e.linksets[0].nLink[1] = 1;
        e.linksets[1].nLinkNum = links > 2 ? 1 : 0;
        e.linksets[1].nLink[0] = 2;
        e.clients[0].dwClientIp = 0x1400A8C0;
        e.clients[0].nConnected = 1;
        e.clients[1].dwClientIp = 0x1500A8C0;
        e.dpcs[0].ucPc[0] = 3;
        e.dpcs[0].ucPc[1] = 2;
        e.dpcs[0].ucPc[2] = 1;
        e.dpcs[0].nLinkSetNum = 2;
        e.dpcs[0].nLinkSet[0] = 0;
        e.dpcs[0].nLinkSet[1] = 1;
        e.dpcs[1].nLinkSetNum = 1;
        e.dpcs[1].nLinkSet[0] = 1;
    }

    Console& make()
    {
        Environment env;
        env.current_directory = (root_ / "cwd").string();
        env.program_folder = (root_ / "prog").string();
        env.windows_folder = (root_ / "win").string();
        env.clock = [this] { return now_; };
        env.seconds = [this] { return seconds_; };
        env.file_date = [this](const std::string&) -> std::optional<Date> {
            return Date{now_.year, now_.month, now_.day};
        };
        env.sleep = [this](int ms) { slept_ += ms; };
        console_ = std::make_unique<Console>(fake::modules(), env);
        console_->bind(&links_, &rx_, &tx_, &events_, &clients_, &dpcs_, &ui_);
        return *console_;
    }

    Console& started()
    {
        Console& c = make();
        StartResult r = c.start();
        EXPECT_TRUE(r.ok) << r.text;
        return c;
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            console_->on_tick();
    }

    std::vector<std::string> log_lines() const
    {
        return std::vector<std::string>(console_->run_log().begin(), console_->run_log().end());
    }

    fs::path root_;
    LocalTime now_{2014, 3, 1, 10, 20, 30, 456};
    time_t seconds_ = 1000000;
    int slept_ = 0;
    ListModel links_, rx_, tx_, events_, clients_, dpcs_;
    RecordingUi ui_;
    std::unique_ptr<Console> console_;
};

} // namespace

// ---- start-up --------------------------------------------------------------

TEST_F(ConsoleTest, StartUpFailuresShowTheirTexts)
{
    struct Case
    {
        const char* what;
        std::function<void(ConsoleTest&)> arrange;
        std::string text;
    } cases[] = {
        {"no log folder", [](ConsoleTest& t) { std::ofstream(t.root_ / "cwd" / "log") << "a file"; },
         "Fail to create log folder"},
        {"no kvcfg.ini", [](ConsoleTest& t) { fs::remove(t.root_ / "prog" / "kvcfg.ini"); },
         "SS7 server initialization: fail to find configuration file \\kvcfg.ini"},
        {"no engine", [](ConsoleTest&) { fake::engine().kvss7_present = false; },
         "Fail to start SS7 server: load of signaling processing module is unsuccessful\\\"Kvss7.DLL\\\"!"},
        {"engine refuses", [](ConsoleTest&) { fake::engine().start_result = 0; }, "engine refused"},
    };
    for (auto& c : cases)
    {
        SetUp();
        c.arrange(*this);
        StartResult r = make().start();
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        console_.reset();
    }
}

TEST_F(ConsoleTest, EachMissingEngineExportNamesItselfAndFreesTheLibrary)
{
    const char* names[10] = {"StartSs7Svr",    "CloseSs7Svr",    "GetServerInfo",  "GetClientInfo",
                             "GetSs7LinkInfo", "GetLinkSetInfo", "GetDpcLinkInfo", "GetSs7ErrMsg",
                             "GetMsuQueue",    "GwSwitch"};
    for (int i = 0; i < 10; ++i)
    {
        for (bool in_english : {true, false})
        {
            fake::reset();
            network(4);
            set_text_language(in_english ? kLangEnglish : kLangChinese);
            fake::engine().missing = {names[i]};
            StartResult r = make().start();
            ASSERT_FALSE(r.ok);
            const std::string quoted = std::string("\\\"") + names[i] + "()\\\" not found! DLL=Kvss7.DLL!";
            const std::string head =
                in_english ? (i == 7 ? "fail to start SS7 server: " : "Fail to start SS7 server: ")
                           : "启动No.7信令服务器失败: ";
            EXPECT_EQ(r.text, head + quoted);
            EXPECT_EQ(fake::engine().starts, 0);
            EXPECT_EQ(fake::engine().frees, 1);
            console_.reset();
        }
    }
}

TEST_F(ConsoleTest, GatewayModeFailuresEndTheStartAndCloseTheEngine)
{
    struct Case
    {
        std::function<void()> arrange;
        std::string text;
    } cases[] = {
        {[] { fake::engine().kvkern_present = false; },
         "启动语音卡硬件设备驱动程序失败: 无法加载kvkern.dll模块!"},
        {[] { fake::engine().missing = {"KvdSys_DisableBoard"}; },
         "启动语音卡硬件设备驱动程序失败: \"KvdSys_DisableBoard()\" not found! DLL=kvkern.DLL!"},
        {[] { fake::engine().missing = {"KvdSys_GetLastErrMsg"}; },
         "启动语音卡硬件设备驱动程序失败: \"KvdSys_GetLastErrMsg()\" not found! DLL=kvkern.DLL!"},
        {[] { fake::engine().enable_result = -1; }, "no boards"},
    };
    for (auto& c : cases)
    {
        fake::reset();
        network(4);
        write_config("[Monitor]\nConfigAsGateway=1\n");
        c.arrange();
        Console& console = make();
        StartResult r = console.start();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.text);
        console.shutdown();
        EXPECT_EQ(fake::engine().closes, 1);
        EXPECT_EQ(fake::engine().disables, 0);
        console_.reset();
    }
}

TEST_F(ConsoleTest, GatewayModeEnablesAndDisablesTheBoards)
{
    write_config("[Monitor]\nConfigAsGateway=1\n");
    Console& c = started();
    EXPECT_EQ(c.enable_result(), 0);
    EXPECT_EQ(fake::engine().enables, 1);
    c.shutdown();
    EXPECT_EQ(fake::engine().disables, 1);
    EXPECT_EQ(fake::engine().closes, 1);
}

TEST_F(ConsoleTest, WithoutGatewayTheBoardLibraryIsNeverLoaded)
{
    Console& c = started();
    c.shutdown();
    for (const auto& name : fake::engine().loaded_names)
        EXPECT_NE(name, "kvkern.DLL");
    EXPECT_EQ(fake::engine().disables, 0);
}

TEST_F(ConsoleTest, ConfigurationNextToTheProgramWinsAndKeysDefault)
{
    write_config("[Monitor]\nTxMsuListMaxItem=7\n");
    write_config("[Monitor]\nTxMsuListMaxItem=9\nRcvMsuListMaxItem=3\n", "win");
    Console& c = started();
    EXPECT_EQ(c.settings().tx_list_max, 7);
    EXPECT_EQ(c.settings().rx_list_max, 50);
    EXPECT_EQ(c.settings().log_list_max, 50);
    console_.reset();
    fs::remove(root_ / "prog" / "kvcfg.ini");
    Console& d = started();
    EXPECT_EQ(d.settings().tx_list_max, 9);
    EXPECT_EQ(d.settings().rx_list_max, 3);
}

TEST_F(ConsoleTest, ShowFlagsStartOffAndFollowTheOptions)
{
    fake::engine().server.nShowRcvMsu = 5;
    fake::engine().server.nShowSendMsu = 5;
    Console& c = started();
    EXPECT_EQ(int{fake::engine().server.nShowRcvMsu}, 0);
    EXPECT_EQ(int{fake::engine().server.nShowSendMsu}, 0);
    DisplayOptions o;
    o.show_sent = true;
    c.apply_options(o);
    EXPECT_EQ(int{fake::engine().server.nShowSendMsu}, 1);
    EXPECT_EQ(int{fake::engine().server.nShowRcvMsu}, 0);
}

// ---- watchdog --------------------------------------------------------------

TEST_F(ConsoleTest, WatchdogArmsOnlyWithAddressAndNonZeroLowByte)
{
    watchdog::install([this] { return static_cast<uint64_t>(seconds_) * 1000; });
    struct Case
    {
        const char* ini;
        bool on;
    } cases[] = {
        {"[Watchdog]\nEnableWatchdog=1\nPortAddress=0x443\nPortValue=256\n", false},
        {"[Watchdog]\nEnableWatchdog=1\nPortAddress=0\nPortValue=5\n", false},
        {"[Watchdog]\nEnableWatchdog=0\nPortAddress=1091\nPortValue=5\n", false},
        {"[Watchdog]\nEnableWatchdog=1\nPortAddress=1091\nPortValue=261\n", true},
    };
    for (auto& c : cases)
    {
        write_config(c.ini);
        Console& console = started();
        EXPECT_EQ(console.watchdog_on(), c.on) << c.ini;
        if (c.on)
        {
            EXPECT_EQ(console.watchdog_port().PortValue, 5u);
            EXPECT_TRUE(watchdog::state().armed);
        }
        console_.reset();
        EXPECT_FALSE(watchdog::state().armed);
        EXPECT_FALSE(win32::query_service("WatchDogDev").exists);
    }
}

TEST_F(ConsoleTest, WatchdogIsServedEveryTickAndRemovedAtExit)
{
    watchdog::install([this] { return static_cast<uint64_t>(seconds_) * 1000; });
    write_config("[Watchdog]\nEnableWatchdog=1\nPortAddress=1091\nPortValue=2\n");
    started();
    const auto info = win32::query_service("WatchDogDev");
    EXPECT_TRUE(info.running);
    EXPECT_EQ(info.service_type, SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(info.start_type, SERVICE_DEMAND_START);
    ticks(11);
    EXPECT_EQ(watchdog::state().kicks, 11u);
    seconds_ += 3; // no kick for longer than the 2 s timeout
    EXPECT_EQ(watchdog::state().fired, 1u);
    console_->shutdown();
    EXPECT_EQ(watchdog::state().disarms, 1u);
    EXPECT_FALSE(win32::query_service("WatchDogDev").exists);
}

// A watchdog of one second outlives the 2000 ms wait of a confirmed close,
// and the shutdown disarms it.
TEST_F(ConsoleTest, WatchdogIsServedThroughTheCloseWait)
{
    watchdog::install([this] { return static_cast<uint64_t>(slept_); });
    write_config("[Watchdog]\nEnableWatchdog=1\nPortAddress=1091\nPortValue=1\n");
    started();
    ticks(1);
    console_->close_confirmed();
    EXPECT_EQ(slept_, 2000);
    EXPECT_EQ(watchdog::state().fired, 0u);
    console_->shutdown();
    EXPECT_EQ(watchdog::state().disarms, 1u);
    EXPECT_EQ(watchdog::state().fired, 0u);
}

TEST_F(ConsoleTest, StoppedWatchdogServiceIsTakenOverARunningOneIsNot)
{
    watchdog::install();
    SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE s = CreateServiceA(m, "WatchDogDev", "WatchDogDev", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "x/WatchDog.sys", nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    write_config("[Watchdog]\nEnableWatchdog=1\nPortAddress=1091\nPortValue=9\n");
    EXPECT_TRUE(started().watchdog_on());
    console_.reset();

    SC_HANDLE again = CreateServiceA(m, "WatchDogDev", "WatchDogDev", SERVICE_ALL_ACCESS,
                                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     "x/WatchDog.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    CloseServiceHandle(s); // the deleted one leaves with its last handle
    if (again == nullptr)
    {
        again = CreateServiceA(m, "WatchDogDev", "WatchDogDev", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                               SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "x/WatchDog.sys", nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    }
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(StartServiceA(again, 0, nullptr));
    EXPECT_FALSE(started().watchdog_on());
    CloseServiceHandle(again);
    CloseServiceHandle(m);
}

// ---- views -----------------------------------------------------------------

TEST_F(ConsoleTest, ListsAreBuiltFromTheRecords)
{
    started();
    ASSERT_EQ(links_.columns.size(), 11u);
    EXPECT_EQ(links_.columns[2].title, "Link@physical position");
    EXPECT_EQ(links_.columns[2].width, 150);
    ASSERT_EQ(links_.row_count(), 4);
    EXPECT_EQ(links_.cell(0, 0), "0");
    EXPECT_EQ(links_.cell(0, 2), "  0 @ IP[0]:PCM[0]");
    EXPECT_EQ(links_.cell(1, 2), "  1 @ IP[0]:PCM[1]");
    EXPECT_EQ(links_.cell(2, 0), "1");
    EXPECT_EQ(links_.cell(2, 2), "  2 @ IP[1]:PCM[0]");
    EXPECT_EQ(links_.cell(2, 3), "Connected");
    EXPECT_EQ(links_.cell(2, 7), "0");
    EXPECT_EQ(links_.cell(3, 2), ""); // link 3 is in no link set
    EXPECT_EQ(ui_.address, "192.168.0.10");

    ASSERT_EQ(clients_.row_count(), 2);
    EXPECT_EQ(clients_.cell(0, 1), "192.168.0.20");
    EXPECT_EQ(clients_.cell(0, 2), "Connected");
    EXPECT_EQ(clients_.cell(1, 2), "Disconnected");

    ASSERT_EQ(dpcs_.row_count(), 2);
    EXPECT_EQ(dpcs_.cell(0, 1), "1.2.3");
    EXPECT_EQ(dpcs_.cell(0, 3), "0 + 1");
    EXPECT_EQ(dpcs_.cell(1, 3), "1");
    EXPECT_EQ(events_.columns[0].title, "lnk# 状态 原因 处理机故障");
    EXPECT_EQ(tx_.columns[0].width, 1600);
    EXPECT_TRUE(ui_.gateway_enabled);
}

TEST_F(ConsoleTest, TimerWritesCountsOnChangeAndSyncWhileConnected)
{
    started();
    auto& e = fake::engine();
    e.links[0].nSendMsu = 5;
    ticks(1);
    EXPECT_EQ(links_.cell(0, 8), "5");
    EXPECT_EQ(links_.cell(0, 4), "ASync");
    EXPECT_EQ(links_.cell(3, 8), ""); // no row: never written
    links_.set_text(0, 8, "scribbled");
    ticks(1);
    EXPECT_EQ(links_.cell(0, 8), "scribbled"); // unchanged count: not rewritten
    e.links[0].nSendMsu = 6;
    e.links[0].ucOutOfSync = 0;
    ticks(1);
    EXPECT_EQ(links_.cell(0, 8), "6");
    EXPECT_EQ(links_.cell(0, 4), "Sync");
    EXPECT_EQ(ui_.clock, "10:20:30");
}

TEST_F(ConsoleTest, DisconnectShowsPlaceholdersOnTheFifthTick)
{
    started();
    auto& e = fake::engine();
    ticks(1);
    e.links[1].nConnected = 0;
    e.clients[0].nConnected = 0;
    ticks(3);
    EXPECT_EQ(links_.cell(1, 3), "Connected");
    ticks(1);
    EXPECT_EQ(links_.cell(1, 3), "111");
    EXPECT_EQ(links_.cell(1, 4), "222");
    EXPECT_EQ(clients_.cell(0, 2), "000");
    e.links[1].nConnected = 1;
    ticks(5);
    EXPECT_EQ(links_.cell(1, 3), "Connected");
    EXPECT_EQ(links_.cell(1, 4), "222");
    ticks(1);
    EXPECT_EQ(links_.cell(1, 4), "ASync");
}

TEST_F(ConsoleTest, StateTimeFormats)
{
    started();
    struct Case
    {
        time_t ago;
        const char* text;
    } cases[] = {{3661, "01:01:01"}, {90061, "  1:01:01:01"}, {0, "00:00:00"}};
    for (auto& c : cases)
    {
        seconds_ += c.ago;
        ticks(5);
        EXPECT_EQ(links_.cell(0, 6), c.text);
        seconds_ -= c.ago;
    }
}

// ---- drain -----------------------------------------------------------------

TEST_F(ConsoleTest, RunLogLinesOfEachRecordType)
{
    started();
    auto& e = fake::engine();
    struct Case
    {
        std::vector<uint8_t> rec;
        int link;
        const char* line;
    } cases[] = {
        {{3, 0}, 2, "03/01/14 10:20:30: 2# client is connected to server!"},
        {{6, 0}, 1, "03/01/14 10:20:30: 1# signaling link is connected to server !"},
        {{7, 0}, 1, "03/01/14 10:20:30: 1# signaling link is disconnected from server !"},
        {{9, 4},
         1,
         "03/01/14 10:20:30: stream control:1# client request server to start sending L2-MSU! to local 4# "
         "link!"},
        {{10, 4},
         1,
         "03/01/14 10:20:30: stream control:1# client request server to stop sending L2-MSU! to local 4# "
         "link!"},
        {{16, 2, 9, 7},
         0,
         "03/01/14 10:20:30: Error:TUP message without route information received on DPC[7]! PCM:TS=2:9"},
        {{17, 3, 8},
         1,
         "03/01/14 10:20:30: Error: Error:controlling circuit is not configured in the server! "
         "IpID=1,PCM=3,TS=8"},
        {{39, 0},
         1,
         "03/01/14 10:20:30: stream control:all transmission operations on  1# client are prohibited!"},
        {{40, 0}, 1, "03/01/14 10:20:30: stream control:allow 1# client for all transmission operations!"},
        {{41, 6}, 1, "03/01/14 10:20:30: stream control:Pauseclient IP[1] send L4MSU to DPC[6]"},
        {{42, 6}, 1, "03/01/14 10:20:30: stream control:Resumeclient IP[1] send L4MSU to DPC[6]"},
        {{45, 0}, 2, "03/01/14 10:20:30: stream control:prohibit  2# signaling link MTP2 to send L2-MSU!"},
        {{46, 0}, 2, "03/01/14 10:20:30: stream control:permit  2# signaling link MTP2 to send L2-MSU!"},
        {{51, 3}, 1, "03/01/14 10:20:30: Error:message is received on undefined signaling link (IP[1]:3#)"},
        {{53, 1, 2, 3},
         4,
         "03/01/14 10:20:30: Error:TUP fail to set mapping  \\\"DPC[1]:CicPcm[2] <==> "
         "LocalPcm[3]@IP[4]\\\" "},
        {{64, 1, 2, 3},
         4,
         "03/01/14 10:20:30: Error:ISUP fail to set mapping \\\"DPC[1]:CicPcm[2] <==> "
         "LocalPcm[3]@IP[4]\\\" "},
        {{66, 2, 0},
         2,
         "03/01/14 10:20:30: Information:Normal ACK to signal link test message(SLTM) sent on local 2# link "
         "returned from remote switch !"},
        {{66, 2, 1},
         2,
         "03/01/14 10:20:30: Error:No ACK to signal link test message(SLTM) sent on local 2# link  returned "
         "from remote switch !"},
        {{2, 0}, 0, "10:20:30: ??? unexpected ucType=2"},
        {{43, 1}, 1, "03/01/14 10:20:30: route to DPC[1]Available"},
        {{44, 0}, 1, "03/01/14 10:20:30: route to DPC[0]Unavailable"},
    };
    for (auto& c : cases)
    {
        e.push(c.link, c.rec);
        ticks(1);
        ASSERT_FALSE(console_->run_log().empty());
        EXPECT_EQ(console_->run_log().back(), c.line);
    }
    EXPECT_EQ(dpcs_.cell(1, 2), "Service open");
    EXPECT_EQ(dpcs_.cell(0, 2), "Service interrupt");
}

TEST_F(ConsoleTest, RunLogInChinese)
{
    set_text_language(kLangChinese);
    started();
    fake::engine().push(2, {3, 0});
    ticks(1);
    EXPECT_EQ(console_->run_log().back(), "03/01/14 10:20:30: 2# 客户端连接到服务器!");
}

TEST_F(ConsoleTest, Mtp2StateRemembersAndJoinsPhrases)
{
    started();
    auto& e = fake::engine();
    e.push_words(0, 0, 1, {1, 0, 1, 0, 0, 0});
    ticks(1);
    EXPECT_EQ(console_->run_log().back(), "03/01/14 10:20:30: MTP3 send signaling link release command to  "
                                          "1# =\\\"Initiate MTP2Mark processor fialure\\\"");
    const size_t n = console_->run_log().size();
    e.push_words(0, 0, 1, {1, 0, 1, 0, 0, 0});
    ticks(1);
    EXPECT_EQ(console_->run_log().size(), n);
    e.push_words(0, 0, 1, {1, 0, 1, 1, 7, 42});
    ticks(1);
    EXPECT_EQ(console_->run_log().back(),
              "03/01/14 10:20:30: MTP3 send signaling link release command to  1# "
              "=\\\"Start normal switchover of FSN=42??7??\\\"");
    e.push_words(0, 0, 2, {2, 0, 0, 0, 0, 0});
    e.push_words(0, 0, 3, {1, 5, 0, 0, 0, 0});
    ticks(1);
    auto lines = log_lines();
    EXPECT_EQ(lines[lines.size() - 2],
              "03/01/14 10:20:30: MTP3 send signaling link release command to  2# =\\\"Terminate MTP2\\\"");
    EXPECT_EQ(lines.back(),
              "03/01/14 10:20:30: MTP3 send signaling link release command to  3# =\\\"??5??\\\"");
}

TEST_F(ConsoleTest, LinkStatesAndInServiceCount)
{
    started();
    auto& e = fake::engine();
    struct Step
    {
        uint8_t state;
        const char* column5;
        const char* column7;
    } steps[] = {{2, "Initial positioning", "0"},
                 {3, "Positioning/Rdy", "0"},
                 {4, "Positioning/...", "0"},
                 {5, "Service open", "1"},
                 {6, "Processor failure", "1"},
                 {5, "Service open", "1"},
                 {1, "Service interrupt", "1"},
                 {5, "Service open", "2"},
                 {9, "?9", "2"},
                 {0, "", "2"}};
    for (auto& s : steps)
    {
        e.push(0, {50, s.state});
        ticks(1);
        EXPECT_EQ(links_.cell(0, 5), s.column5);
        EXPECT_EQ(links_.cell(0, 7), s.column7);
    }
    e.push(0, {43, 1});
    e.push(0, {44, 0});
    e.push(0, {43, 40});  // no such link set: nothing
    e.push(200, {50, 5}); // no such link: nothing
    ticks(1);
    EXPECT_EQ(links_.cell(2, 1), "Service open");
    EXPECT_EQ(links_.cell(0, 1), "Service interrupt");
}

TEST_F(ConsoleTest, LinkEventsFillTheirListUpTo200Rows)
{
    started();
    auto& e = fake::engine();
    seconds_ += 100;
    e.push_words(13, 0, 1, {5, 0x1f, 0});
    ticks(1);
    EXPECT_EQ(events_.cell(0, 0), "1#:   5   1f     0 ");
    EXPECT_EQ(console_->run_log().back(), "03/01/14 10:20:30: 1#:   5   1f     0 ");
    for (int i = 0; i < 200; ++i)
        e.push_words(13, 0, 2, {1, 0, 0});
    ticks(1);
    EXPECT_EQ(events_.row_count(), 1);
    EXPECT_EQ(events_.visible, 0);
}

TEST_F(ConsoleTest, MsuLinesNumbersAndListLimit)
{
    write_config("[Monitor]\nTxMsuListMaxItem=50\n");
    Console& c = started();
    auto& e = fake::engine();
    const std::vector<uint8_t> rlc{0x85, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x07, 0x45, 0x01, 0x10, 0x00};
    const std::vector<uint8_t> snm{0x80, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x00, 0x17};
    DisplayOptions o;
    o.show_snm = false;
    c.apply_options(o);
    e.push_msu(1, 2, rlc);
    e.push_msu(1, 2, snm); // filtered: uses number 1
    e.push_msu(1, 2, rlc);
    e.push_msu(11, 3, rlc);
    e.push_msu(12, 3, rlc);
    ticks(1);
    ASSERT_EQ(tx_.row_count(), 2);
    EXPECT_EQ(tx_.cell(0, 0), "10:20:30 0 2#: ISUP RLC   SLS=07, CIC=10:5 00");
    EXPECT_EQ(tx_.cell(1, 0), "10:20:30 2 2#: ISUP RLC   SLS=07, CIC=10:5 00");
    ASSERT_EQ(rx_.row_count(), 2);
    EXPECT_EQ(rx_.cell(1, 0), "10:20:30 1 3#: ISUP RLC   SLS=07, CIC=10:5 00");

    for (int i = 0; i < 49; ++i)
        e.push_msu(1, 0, rlc);
    ticks(1);
    EXPECT_EQ(tx_.row_count(), 1); // the 51st line empties the list
    EXPECT_EQ(tx_.visible, 0);

    c.clear_lists();
    EXPECT_EQ(tx_.row_count(), 0);
    EXPECT_EQ(rx_.row_count(), 0);
    e.push_msu(11, 0, rlc);
    ticks(1);
    ASSERT_EQ(rx_.row_count(), 1);
    EXPECT_EQ(rx_.cell(0, 0).substr(0, 13), "10:20:30 2 0#");

    o.auto_translate = false;
    c.apply_options(o);
    e.push_msu(1, 0, {0x80, 0x01});
    ticks(1);
    EXPECT_EQ(tx_.cell(tx_.row_count() - 1, 0), "10:20:30 52 0#:  80 01");
}

TEST_F(ConsoleTest, FourteenBitEnginesMsusAreConverted)
{
    fake::engine().server.nPcLength = 14;
    fake::engine().dpcs[0].ucPc[0] = 0x5B; // 0x2A5B, the DPC of the MSU below
    fake::engine().dpcs[0].ucPc[1] = 0x2A;
    fake::engine().dpcs[0].ucPc[2] = 0;
    Console& c = started();
    EXPECT_EQ(dpcs_.cell(0, 1), "5.75.3"); // as the MSU line shows it
    const uint32_t l = 0x2A5Bu | 0x1234u << 14 | 9u << 28;
    const std::vector<uint8_t> msu{
        0x85, uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24), 0x45, 0x01, 0x10};
    DisplayOptions o;
    o.point_codes = true;
    o.show_sent = true;
    o.write_to_file = true;
    ASSERT_TRUE(c.apply_options(o));
    fake::engine().push_msu(1, 0, msu);
    ticks(1);
    EXPECT_EQ(tx_.cell(0, 0), "10:20:30 0 0#: DPC=5.75.3 OPC=2.70.4 ISUP RLC   SLS=09, CIC=10:5");
    c.shutdown();
    std::ifstream in(root_ / "cwd" / "log" / "201431.msu", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 576u + 7u + 11u); // the converted MSU
    EXPECT_EQ(file[576] | (file[577] & 0x0F) << 8, 11);
}

TEST_F(ConsoleTest, DailyFileTakesOnlyShownDirections)
{
    Console& c = started();
    auto& e = fake::engine();
    const std::vector<uint8_t> rlc{0x85, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x07, 0x45, 0x01, 0x10, 0x00};
    DisplayOptions o;
    o.write_to_file = true;
    o.show_received = true;
    ASSERT_TRUE(c.apply_options(o));
    e.push_msu(1, 0, rlc);  // sent: not shown, not written
    e.push_msu(11, 3, rlc); // received: written
    ticks(1);
    const fs::path file = root_ / "cwd" / "log" / "201431.msu";
    c.shutdown();
    EXPECT_EQ(fs::file_size(file), 576u + 19u);
}

TEST_F(ConsoleTest, DailyFileRollsOverAtMidnight)
{
    now_ = LocalTime{2014, 3, 1, 23, 59, 59, 900};
    Console& c = started();
    const std::vector<uint8_t> rlc{0x85, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x07, 0x45, 0x01, 0x10, 0x00};
    DisplayOptions o;
    o.write_to_file = true;
    o.show_sent = true;
    ASSERT_TRUE(c.apply_options(o));
    fake::engine().push_msu(1, 0, rlc);
    ticks(1);
    now_ = LocalTime{2014, 3, 2, 0, 0, 0, 100};
    fake::engine().push_msu(1, 0, rlc);
    ticks(1);
    c.shutdown();
    EXPECT_EQ(fs::file_size(root_ / "cwd" / "log" / "201431.msu"), 576u + 19u);
    EXPECT_EQ(fs::file_size(root_ / "cwd" / "log" / "201432.msu"), 576u + 19u);
}

// Each index entry counts the bytes written in its own ten-minute slot,
// whichever minute the first tick of a slot comes in.
TEST_F(ConsoleTest, EachSlotEntryCountsOnlyItsOwnRecords)
{
    const std::vector<uint8_t> rlc{0x85, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x07, 0x45, 0x01, 0x10, 0x00};
    struct Case
    {
        LocalTime first, second;
        std::map<size_t, uint32_t> entries;
    } cases[] = {
        {{2014, 3, 1, 10, 15, 0}, {2014, 3, 1, 10, 21, 0}, {{61, 19}, {62, 19}}}, // no tick in 10:20
        {{2014, 3, 1, 10, 25, 0}, {2014, 3, 1, 11, 5, 0}, {{62, 19}, {66, 19}}},
        {{2014, 3, 1, 10, 20, 0}, {2014, 3, 1, 10, 29, 59}, {{62, 38}}},
    };
    for (auto& c : cases)
    {
        console_.reset();
        SetUp();
        now_ = c.first;
        Console& console = started();
        DisplayOptions o;
        o.write_to_file = true;
        o.show_sent = true;
        ASSERT_TRUE(console.apply_options(o));
        fake::engine().push_msu(1, 0, rlc);
        ticks(1);
        now_ = c.second;
        fake::engine().push_msu(1, 0, rlc);
        ticks(1);
        console.shutdown();
        std::ifstream in(root_ / "cwd" / "log" / "201431.msu", std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(file.size(), 576u + 38u);
        for (size_t k = 0; k < 144; ++k)
        {
            const uint32_t entry =
                file[4 * k] | file[4 * k + 1] << 8 | file[4 * k + 2] << 16 | uint32_t(file[4 * k + 3]) << 24;
            EXPECT_EQ(entry, c.entries.count(k) ? c.entries.at(k) : 0u) << "entry " << k;
        }
    }
}

TEST_F(ConsoleTest, RetranslationOfHexRows)
{
    Console& c = started();
    std::string line;
    EXPECT_EQ(c.retranslate("10:20:30 0 0#:  85", &line), Retranslation::AutoOn);
    DisplayOptions o;
    o.auto_translate = false;
    c.apply_options(o);
    fake::engine().push_msu(1, 0, {0x85, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x07, 0x45, 0x01, 0x10, 0x00});
    ticks(1);
    ASSERT_EQ(c.retranslate(tx_.cell(0, 0), &line), Retranslation::Done);
    EXPECT_EQ(line, "10:20:30 0 0#:  ISUP RLC   SLS=07, CIC=10:5 00");
}

TEST_F(ConsoleTest, GatewayButtonAndSwitch)
{
    Console& c = started();
    auto& e = fake::engine();
    e.server.ucGatewayState = 1;
    ticks(1);
    EXPECT_FALSE(ui_.gateway_enabled);
    e.server.ucGatewayState = 2;
    ticks(1);
    EXPECT_TRUE(ui_.gateway_enabled);
    e.switch_result = 0;
    EXPECT_FALSE(c.gateway_switch());
    c.close_confirmed();
    EXPECT_EQ(e.switches, 2);
    EXPECT_EQ(slept_, 2000);
    EXPECT_EQ(ui_.tray_steps, 2);
}

TEST(TrayBlinkerTest, BlinksUntilAllLinksAreInService)
{
    TrayBlinker t;
    std::vector<int> icons;
    for (int i = 0; i < 7; ++i)
        icons.push_back(t.step(3, 4));
    EXPECT_EQ(icons, (std::vector<int>{0, 140, 0, 0, 139, 0, 0}));
    EXPECT_EQ(t.step(4, 4), 134);
    EXPECT_EQ(t.step(4, 4), 0);
    TrayBlinker none;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(none.step(0, 0), 0); // the program's icon stays
}

TEST(LanguageTest, LocaleNamesToLanguages)
{
    struct Case
    {
        const char* name;
        uint16_t lcid;
    } cases[] = {{"zh_CN.UTF-8", 0x0804},
                 {"zh_CN", 0x0804},
                 {"zh_SG.GB2312", 0x0804},
                 {"zh_TW.UTF-8", 0x0404},
                 {"en_US.UTF-8", 0x0409},
                 {"ja_JP.UTF-8", 0x0411},
                 {"C", 0x0409},
                 {"", 0x0409}};
    for (auto& c : cases)
        EXPECT_EQ(lcid_from_locale_name(c.name), c.lcid) << c.name;
    set_text_language(0x0411);
    EXPECT_TRUE(english());
    EXPECT_STREQ(S(104), "Alarm");
    set_text_language(0x0804);
    EXPECT_STREQ(S(104), "警告");
    set_text_language(kLangEnglish);
}
