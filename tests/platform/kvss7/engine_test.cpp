#include "kvss7/engine.h"

#include "win32/dll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace
{

struct Drained
{
    std::map<int, int> types;
    std::vector<std::vector<uint8_t>> sent, received;
};

Drained drain(kvss7::Engine& e)
{
    Drained d;
    int link = 0;
    uint8_t* rec = nullptr;
    while (e.pop(&link, &rec))
    {
        ++d.types[rec[0]];
        if (rec[0] == SS7Q_MSU_SENT || rec[0] == SS7Q_MSU_RECEIVED)
        {
            const size_t n = rec[2] | rec[3] << 8;
            (rec[0] == SS7Q_MSU_SENT ? d.sent : d.received).emplace_back(rec + 4, rec + 4 + n);
        }
    }
    return d;
}

} // namespace

TEST(Kvss7EngineTest, LinksAlignComeIntoServiceAndRoutesOpen)
{
    kvss7::Engine e(kvss7::Config::defaults());
    ASSERT_TRUE(e.start(0));
    EXPECT_EQ(e.server()->ucLinkNum, 4);
    EXPECT_EQ(e.server()->ucLinkInService, 0);
    e.advance_to(1000);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.link_state(i), 2) << i;
    e.advance_to(5000);
    EXPECT_EQ(e.server()->ucLinkInService, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(+e.links()[i].nConnected, 1);
        EXPECT_EQ(e.links()[i].ucOutOfSync, 0);
        EXPECT_EQ(e.link_state(i), 5);
    }
    Drained d = drain(e);
    EXPECT_EQ(d.types[SS7Q_LINK_CONNECTED], 4);
    EXPECT_EQ(d.types[SS7Q_CLIENT_CONNECTED], 2);
    EXPECT_EQ(d.types[SS7Q_LINK_STATE], 16); // 2, 3, 4, 5 per link
    EXPECT_EQ(d.types[SS7Q_ROUTE_AVAILABLE], 2 + 3);
    EXPECT_EQ(d.types[SS7Q_SLTM_RESULT], 4);
    EXPECT_TRUE(d.sent.empty()); // show flags off: no MSU records
    EXPECT_GT(+e.links()[0].nSendMsu, 0);
}

TEST(Kvss7EngineTest, ShownMsusCarryCallFlowsInBothDirections)
{
    kvss7::Config c = kvss7::Config::defaults();
    c.traffic_ms = 100;
    kvss7::Engine e(c);
    ASSERT_TRUE(e.start(0));
    e.server()->nShowSendMsu = 1;
    e.server()->nShowRcvMsu = 1;
    e.advance_to(60000);
    Drained d = drain(e);
    std::map<std::pair<int, int>, int> seen; // (SI, message code)
    for (auto* list : {&d.sent, &d.received})
        for (auto& m : *list)
        {
            ASSERT_GE(m.size(), 8u);
            const int si = m[0] & 0x0F;
            const int code = si == 4 ? m[9] : si == 5 ? m[10] : m[8];
            ++seen[{si, code}];
        }
    for (auto key : {std::pair{4, 0x11},
                     {4, 0x14},
                     {4, 0x16},
                     {4, 0x46},
                     {4, 0x17},
                     {4, 0x21},
                     {4, 0x18},
                     {4, 0x98},
                     {5, 0x01},
                     {5, 0x06},
                     {5, 0x09},
                     {5, 0x0C},
                     {5, 0x10},
                     {5, 0x18},
                     {5, 0x17},
                     {1, 0x11},
                     {1, 0x21},
                     {0, 0x54}})
        EXPECT_GT(seen[key], 0) << key.first << "/" << std::hex << key.second;
    EXPECT_FALSE(d.sent.empty());
    EXPECT_FALSE(d.received.empty());
}

TEST(Kvss7EngineTest, FlappingLinkFailsAndRealigns)
{
    kvss7::Config c = kvss7::Config::defaults();
    c.flap_ms = 10000;
    kvss7::Engine e(c);
    ASSERT_TRUE(e.start(0));
    e.advance_to(10000);
    EXPECT_EQ(e.server()->ucLinkInService, 3);
    EXPECT_EQ(e.link_state(0), 1);
    EXPECT_EQ(+e.links()[0].nChangeoverMsu, 2);
    e.advance_to(15000);
    EXPECT_EQ(e.server()->ucLinkInService, 4);
}

TEST(Kvss7EngineTest, SettingsAndTheirErrors)
{
    kvss7::Config c = kvss7::Config::parse(
        "[Server]\nIpAddress=10.1.2.3\nPointCodeLength=14\nLinkCount=3\n"
        "LinkSetCount=1\nDpcCount=1\n[Link0]\nLinkSet=0\n[Link1]\nLinkSet=0\n[Link2]\nLinkSet=0\n"
        "[Dpc0]\nPointCode=1.2.3\nLinkSets=0\n");
    kvss7::Engine e(c);
    ASSERT_TRUE(e.start(0)) << e.error_text();
    EXPECT_EQ(+e.server()->dwServerIp, 0x0302010Au);
    EXPECT_EQ(+e.server()->nPcLength, 14);
    EXPECT_EQ(e.server()->ucLinkNum, 3);
    EXPECT_EQ(+e.linksets()[0].nLinkNum, 3);
    EXPECT_EQ(e.dpcs()[0].ucPc[0] | e.dpcs()[0].ucPc[1] << 8, 1 << 11 | 2 << 3 | 3);

    struct Bad
    {
        const char* ini;
        const char* text;
    } bad[] = {{"[Server]\nLinkCount=17\n", "17 signalling links"},
               {"[Server]\nLinkCount=1\n[Link0]\nLinkSet=5\n", "link 0 belongs to link set 5"},
               {"[Dpc0]\nLinkSets=9\n", "destination 0 routes over link set 9"}};
    for (auto& b : bad)
    {
        kvss7::Engine f(kvss7::Config::parse(b.ini));
        EXPECT_FALSE(f.start(0));
        EXPECT_NE(std::string(f.error_text()).find(b.text), std::string::npos) << f.error_text();
    }
}

TEST(Kvss7EngineTest, FourteenBitLabels)
{
    kvss7::Config c = kvss7::Config::parse("[Server]\nPointCodeLength=14\n");
    kvss7::Engine e(c);
    ASSERT_TRUE(e.start(0));
    const auto l = e.label(0x05, 0x2A5B, 0x1234, 9);
    const uint32_t v = l[1] | l[2] << 8 | l[3] << 16 | uint32_t(l[4]) << 24;
    EXPECT_EQ(v, 0x2A5Bu | 0x1234u << 14 | 9u << 28);
    const auto t = e.tup_label(0x04, 1, 2, 0x145);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[4] >> 4, 0x5);
    EXPECT_EQ(t[5], 0x14);
}

TEST(Kvss7EngineTest, GatewaySwitchTakesASecond)
{
    kvss7::Engine e(kvss7::Config::defaults());
    ASSERT_TRUE(e.start(0));
    EXPECT_EQ(e.gw_switch(), 1);
    EXPECT_EQ(e.gw_switch(), 0);
    e.advance_to(1000);
    EXPECT_EQ(e.gw_switch(), 1);
    kvss7::Engine n(kvss7::Config::parse("[Server]\nGatewayCapable=0\n"));
    ASSERT_TRUE(n.start(0));
    EXPECT_EQ(n.gw_switch(), 0);
}

TEST(Kvss7EngineTest, ARestartIsAFreshStartInTheSameRecords)
{
    kvss7::Config c = kvss7::Config::defaults();
    c.traffic_ms = 100;
    c.flap_ms = 7000;
    auto run = [](kvss7::Engine& e)
    {
        EXPECT_TRUE(e.start(0));
        e.server()->nShowSendMsu = 1;
        e.advance_to(30000);
        Drained d = drain(e);
        return std::make_pair(d.types, d.sent);
    };
    kvss7::Engine fresh(c);
    const auto expected = run(fresh);

    kvss7::Engine e(kvss7::Config::defaults());
    SS7_SERVER_INFO* server = e.server();
    SS7_LINK_INFO* links = e.links();
    run(e);
    e.close();
    e.configure(c);
    EXPECT_EQ(run(e), expected) << "nothing of the first run is left";
    EXPECT_EQ(e.server(), server);
    EXPECT_EQ(e.links(), links);
}

// The library's exports, resolved by name.
struct Exports
{
    HMODULE module = nullptr;
    PFN_StartSs7Svr start = nullptr;
    PFN_CloseSs7Svr close = nullptr;
    PFN_GetServerInfo server = nullptr;
    PFN_GetSs7LinkInfo links = nullptr;
    PFN_GetMsuQueue queue = nullptr;
    PFN_GwSwitch gw_switch = nullptr;

    Exports()
    {
        ::setenv("KV_MODULE_PATH", KVSS7_LIBRARY_DIR, 1);
        module = LoadLibraryA("Kvss7.DLL");
        if (!module)
            return;
        bind(&start, "StartSs7Svr");
        bind(&close, "CloseSs7Svr");
        bind(&server, "GetServerInfo");
        bind(&links, "GetSs7LinkInfo");
        bind(&queue, "GetMsuQueue");
        bind(&gw_switch, "GwSwitch");
    }
    ~Exports()
    {
        if (module)
            FreeLibrary(module);
    }
    template <typename F> void bind(F* fn, const char* name)
    {
        *fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    bool ok() const { return module && start && close && server && links && queue && gw_switch; }
};

TEST(Kvss7LibraryTest, RecordsStayValidAcrossARestart)
{
    const std::filesystem::path ini = std::filesystem::path(testing::TempDir()) / "kvss7-restart.ini";
    std::ofstream(ini) << "[Server]\nLinkCount=2\nLinkSetCount=1\nDpcCount=1\n";
    ::setenv("KVSS7_INI", ini.c_str(), 1);
    Exports x;
    ASSERT_TRUE(x.ok());
    ASSERT_NE(x.start(), 0);
    SS7_SERVER_INFO* server = x.server();
    SS7_LINK_INFO* links = x.links();
    EXPECT_EQ(server->ucLinkNum, 2);

    // The restart reads the settings again: sixteen links, two per unit.
    std::ofstream(ini) << "[Server]\nLinkCount=16\nLinkSetCount=8\nDpcCount=1\n";
    ASSERT_NE(x.start(), 0);
    EXPECT_EQ(x.server(), server);
    EXPECT_EQ(x.links(), links);
    EXPECT_EQ(server->ucLinkNum, 16);
    EXPECT_EQ(links[15].ucIpNo, 7);
    EXPECT_EQ(links[15].ucPcmNo, 1);
    x.close();
    EXPECT_EQ(server->ucLinkNum, 16) << "a closed engine keeps its records";
    std::filesystem::remove(ini);
}

TEST(Kvss7LibraryTest, TwoThreadsMayCallTheExportsAtOnce)
{
    ::setenv("KVSS7_INI", "/nonexistent/kvss7.ini", 1);
    Exports x;
    ASSERT_TRUE(x.ok());
    auto caller = [&x]
    {
        for (int i = 0; i < 200; ++i)
        {
            x.start();
            int link = 0;
            uint8_t* record = nullptr;
            while (x.queue(&link, &record))
            {
            }
            x.gw_switch();
            x.close();
        }
    };
    std::thread other(caller);
    caller();
    other.join();
    ASSERT_NE(x.start(), 0);
    EXPECT_EQ(x.server()->ucLinkNum, 4);
    x.close();
}

// The engine library loaded by its Windows name.
TEST(Kvss7LibraryTest, LoadsByNameAndStarts)
{
    EXPECT_EQ(win32::module_library_name("Kvss7.DLL"), "libkvss7.so");
    EXPECT_EQ(win32::module_library_name("..\\sub\\kvkern.dll"), "libkvkern.so");
    EXPECT_EQ(win32::module_library_name("plain"), "libplain.so");
    ::setenv("KV_MODULE_PATH", KVSS7_LIBRARY_DIR, 1);
    ::setenv("KVSS7_INI", "/nonexistent/kvss7.ini", 1);
    HMODULE m = LoadLibraryA("Kvss7.DLL");
    ASSERT_NE(m, nullptr);
    auto start = reinterpret_cast<PFN_StartSs7Svr>(reinterpret_cast<void*>(GetProcAddress(m, "StartSs7Svr")));
    auto server =
        reinterpret_cast<PFN_GetServerInfo>(reinterpret_cast<void*>(GetProcAddress(m, "GetServerInfo")));
    auto close = reinterpret_cast<PFN_CloseSs7Svr>(reinterpret_cast<void*>(GetProcAddress(m, "CloseSs7Svr")));
    ASSERT_TRUE(start && server && close);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(start(), 0);
    EXPECT_EQ(server()->ucLinkNum, 4);
    close();
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("NoSuchModule.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}
