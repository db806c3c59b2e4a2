// Programs against one machine host: opens, process identity, a client's
// death, shared blocks across the boundary, METHOD_NEITHER, the host going
// away and concurrent requests.
#include "host_fixture.h"

#include "kernel/mdl.h"

#include <sstream>

namespace hosttest
{
namespace
{

uint64_t hex(const std::string& s)
{
    return std::stoull(s, nullptr, 16);
}

std::string hexs(uint64_t v)
{
    std::ostringstream o;
    o << std::hex << v;
    return o.str();
}

uint64_t pattern_sum(size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += pattern(i);
    return sum;
}

using HostTwoClients = HostFixture;

TEST_F(HostTwoClients, BothEnumerateAndOpenAsTheDriverAllows)
{
    Client a(socket_), b(socket_);
    EXPECT_EQ(a.ask("enum HT"), "ok 2 2") << "two devices, then file not found";
    EXPECT_EQ(b.ask("enum HT"), "ok 2 2");
    EXPECT_EQ(a.ask("open KVdev-9"), "err 2") << "a name the host does not know";

    std::string ha = a.value("open HT-0");
    std::string hb = b.value("open HT-0");
    std::string who_a = a.value("who " + ha);
    std::string who_b = b.value("who " + hb);
    EXPECT_NE(who_a, who_b) << "each program is a process of its own";
    EXPECT_EQ(a.value("who " + ha), who_a) << "and stays the same process";

    EXPECT_EQ(a.ask("open HT-1").rfind("ok", 0), 0u);
    EXPECT_EQ(b.ask("open HT-1"), "err 5") << "the exclusive device refuses a second process";
    EXPECT_EQ(a.ask("open HT-1").rfind("ok", 0), 0u) << "but not its owner";
    EXPECT_EQ(a.value("echo " + ha + " hello"), "hello");
}

TEST_F(HostTwoClients, AKilledClientsHandlesGetCleanupAndClose)
{
    Client a(socket_), b(socket_);
    std::string h = a.value("open HT-1");
    a.value("map " + h + " 4096");
    ASSERT_EQ(live_mappings(), 1u);
    EXPECT_EQ(b.ask("open HT-1"), "err 5");

    a.kill();
    EXPECT_TRUE(eventually([&] { return g_cleanups == 1 && g_closes == 1; }))
        << "cleanups " << g_cleanups << " closes " << g_closes;
    EXPECT_EQ(live_mappings(), 0u) << "the driver unmapped in its cleanup";
    EXPECT_EQ(b.ask("open HT-1").rfind("ok", 0), 0u) << "the owner's death freed the device";
}

using HostSharedBlock = HostFixture;

TEST_F(HostSharedBlock, DriverAndClientSeeEachOthersWrites)
{
    Client a(socket_);
    std::string h = a.value("open HT-0");
    const size_t size = 3 * 4096 + 100;
    uint64_t address = hex(a.value("map " + h + " " + std::to_string(size)));
    auto m = kernel::find_user_mapping(reinterpret_cast<void*>(address), machine_.kernel());
    ASSERT_TRUE(m) << "the reported address is the driver's user mapping";

    EXPECT_EQ(a.value("sum " + hexs(address) + " " + std::to_string(size)), std::to_string(pattern_sum(size)))
        << "the client reads what the driver wrote, at the reported address";
    a.value("fill " + hexs(address) + " " + std::to_string(size) + " 3");
    EXPECT_EQ(a.value("check " + h), std::to_string(3 * size)) << "the driver reads what the client wrote";

    a.value("unmap " + h);
    EXPECT_EQ(a.value("mapped " + hexs(address)), "no") << "the client's pages go with the driver's unmap";
    EXPECT_EQ(live_mappings(), 0u);

    // A second block after the first works the same.
    uint64_t again = hex(a.value("map " + h + " 4096"));
    EXPECT_EQ(a.value("sum " + hexs(again) + " 4096"), std::to_string(pattern_sum(4096)));
}

TEST_F(HostSharedBlock, AnAddressTheClientCannotGiveFailsTheRequestCleanly)
{
    Client a(socket_);
    std::string h = a.value("open HT-0");
    // The client holds memory of its own where the driver's next mapping will
    // probably be (the host reuses the address it just gave back).
    bool hit = false;
    for (int attempt = 0; attempt < 8 && !hit; ++attempt)
    {
        uint64_t address = hex(a.value("map " + h + " 4096"));
        a.value("unmap " + h);
        ASSERT_EQ(a.ask("squat " + hexs(address)), "ok");
        std::string r = a.ask("map " + h + " 4096");
        if (r == "err 8 " + hexs(address))
        {
            hit = true;
            EXPECT_EQ(a.value("mapped " + hexs(address)), "yes") << "the client's own memory stays";
            a.value("unmap " + h);
            EXPECT_EQ(a.value("mapped " + hexs(address)), "yes") << "the driver's unmap leaves it alone too";
        }
        else
        {
            ASSERT_EQ(r.rfind("ok", 0), 0u) << r;
            a.value("unmap " + h);
        }
    }
    if (!hit)
        GTEST_SKIP() << "the host never reused an address";
    EXPECT_EQ(a.value("echo " + h + " still"), "still") << "the connection lives on";
}

using HostMethodNeither = HostFixture;

TEST_F(HostMethodNeither, BuffersTravelByValueAndProbesSeeOnlyTheCallersMemory)
{
    Client a(socket_);
    std::string h = a.value("open HT-0");
    struct Case
    {
        const char* command;
        const char* answer;
    } cases[] = {
        {"plusone %s abc", "ok bcd"},      // separate input and output buffers
        {"plusone-same %s xyz", "ok yz{"}, // one buffer for both
        {"poke %s stack", "err 998"},      // a pointer into the client's memory is no host address
        {"poke %s 10", "err 998"},         // nor is a low one
    };
    for (const auto& c : cases)
    {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, c.command, h.c_str());
        EXPECT_EQ(a.ask(cmd), c.answer) << cmd;
    }
    // A pointer into the client's shared block is one the driver may write.
    uint64_t address = hex(a.value("map " + h + " 4096"));
    EXPECT_EQ(a.ask("poke " + h + " " + hexs(address + 64)), "ok 0");
    EXPECT_EQ(a.value("peek " + hexs(address + 64)), std::to_string(kPokeValue));
}

using HostGoingAway = HostFixture;

TEST_F(HostGoingAway, StoppingTheHostEndsItsClientsCleanly)
{
    Client a(socket_), b(socket_);
    std::string ha = a.value("open HT-0");
    std::string hb = b.value("open HT-1");
    uint64_t address = hex(a.value("map " + ha + " 4096"));

    server_->stop();
    EXPECT_EQ(g_cleanups, 2u);
    EXPECT_EQ(g_closes, 2u);
    EXPECT_EQ(live_mappings(), 0u);

    EXPECT_EQ(a.ask("echo " + ha + " x"), "err 1167") << "the device is gone";
    EXPECT_EQ(b.ask("who " + hb), "err 1167");
    EXPECT_EQ(a.value("sum " + hexs(address) + " 4096"), std::to_string(pattern_sum(4096)))
        << "a block already mapped stays readable";
    EXPECT_EQ(a.ask("open HT-0"), "err 2") << "no host, no device";
    EXPECT_EQ(a.ask("close " + ha), "ok");
}

using HostConcurrency = HostFixture;

TEST_F(HostConcurrency, ManyRequestsFromTwoClientsAtOnceAlongsideTheClock)
{
    Client a(socket_), b(socket_);
    std::string ha = a.value("open HT-0");
    std::string hb = b.value("open HT-0");
    // Both clients' threads at once; each request checks its own answer.
    std::string cmd_a = "stress " + ha + " 4 100";
    std::string cmd_b = "stress " + hb + " 4 100";
    std::string ra, rb;
    std::thread t([&] { ra = a.ask(cmd_a); });
    rb = b.ask(cmd_b);
    t.join();
    EXPECT_EQ(ra, "ok 0");
    EXPECT_EQ(rb, "ok 0");
    EXPECT_EQ(a.value("close " + ha), "");
    EXPECT_EQ(g_cleanups, 1u);
}

TEST_F(HostConcurrency, ARequestThatWaitsLetsTheNextOneOnItsConnectionThrough)
{
    Client a(socket_);
    std::string ha = a.value("open HT-0");
    // The release can only reach the driver while the hold still waits.
    EXPECT_EQ(a.ask("holdrelease " + ha), "ok");
    EXPECT_EQ(a.value("close " + ha), "");
}

} // namespace
} // namespace hosttest
