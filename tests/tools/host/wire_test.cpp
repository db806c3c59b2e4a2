// The host against what a program may send, the safety of its socket, and
// the host's tick timing and debug log.
#include "host_fixture.h"

#include "kernel/debug.h"
#include "host/debug_log_file.h"
#include "host/tick_monitor.h"
#include "win32/host_protocol.h"
#include "win32/host_transport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hosttest
{
namespace
{

using namespace win32::hostwire;

// A raw connection that speaks the wire by hand.
class Raw
{
  public:
    explicit Raw(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~Raw() { ::close(fd_); }

    void send(uint16_t type, const std::vector<unsigned char>& payload, uint32_t length_override = UINT32_MAX)
    {
        ASSERT_TRUE(put(type, payload, length_override));
    }
    // Sends a message, or as much of it as the host takes before it closes.
    bool put(uint16_t type, const std::vector<unsigned char>& payload, uint32_t length_override = UINT32_MAX)
    {
        Header h = {length_override == UINT32_MAX ? uint32_t(payload.size()) : length_override, type, 0, 7};
        std::vector<unsigned char> all(sizeof h);
        std::memcpy(all.data(), &h, sizeof h);
        all.insert(all.end(), payload.begin(), payload.end());
        return put_bytes(all.data(), all.size());
    }
    bool put_bytes(const void* p, size_t n) { return ::send(fd_, p, n, MSG_NOSIGNAL) == ssize_t(n); }
    // Ends the connection from this side; a send blocked on it returns.
    void cut() { ::shutdown(fd_, SHUT_RDWR); }
    void hello()
    {
        send(kHello, bytes(HelloMsg{kMagic, kVersion, 0, 1}));
        ReplyMsg r;
        ASSERT_TRUE(reply(&r, nullptr));
    }
    // The next reply (skipping notices); false when the host closed.
    bool reply(ReplyMsg* r, std::vector<unsigned char>* rest)
    {
        for (;;)
        {
            Header h;
            if (!read(&h, sizeof h))
                return false;
            std::vector<unsigned char> p(h.length);
            if (!read(p.data(), p.size()))
                return false;
            if (h.type != kReply)
                continue;
            std::memcpy(r, p.data(), sizeof *r);
            if (rest)
                rest->assign(p.begin() + sizeof *r, p.end());
            return true;
        }
    }
    // Whether the host closes the connection within the time.
    bool closed_by_host(std::chrono::seconds within = std::chrono::seconds(5))
    {
        struct pollfd p = {fd_, POLLIN, 0};
        for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;)
        {
            if (::poll(&p, 1, 100) > 0)
            {
                char c;
                ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
                if (n == 0)
                    return true;
            }
        }
        return false;
    }
    template <class T> static std::vector<unsigned char> bytes(const T& v, const std::string& tail = {})
    {
        std::vector<unsigned char> out(sizeof v);
        std::memcpy(out.data(), &v, sizeof v);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }

  private:
    bool read(void* p, size_t n)
    {
        auto* c = static_cast<char*>(p);
        while (n)
        {
            struct pollfd pf = {fd_, POLLIN, 0};
            if (::poll(&pf, 1, 5000) <= 0)
                return false;
            ssize_t got = ::recv(fd_, c, n, 0);
            if (got <= 0)
                return false;
            c += got;
            n -= size_t(got);
        }
        return true;
    }
    int fd_ = -1;
};

using HostWire = HostFixture;

TEST_F(HostWire, MalformedMessagesDropTheConnectionAndNothingElse)
{
    struct Case
    {
        const char* what;
        bool greet;
        uint16_t type;
        std::vector<unsigned char> payload;
        uint32_t length = UINT32_MAX;
    };
    IoctlMsg big_in = {1, 0, kMaxBuffer + 1, 0, kBytes, kNone, 0};
    IoctlMsg bad_kind = {1, 0, 0, 0, 9, kNone, 0};
    IoctlMsg short_bytes = {1, 0, 16, 0, kBytes, kNone, 0};
    OpenMsg long_name = {0, 0, 3, 0, uint16_t(kMaxName + 1), 0};
    OpenMsg short_name = {0, 0, 3, 0, 10, 0};
    const std::vector<Case> cases = {
        {"request before the greeting", false, kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 4, 0}, "HT-0")},
        {"greeting with a wrong magic", false, kHello, Raw::bytes(HelloMsg{0x1234, kVersion, 0, 1})},
        {"greeting of another version", false, kHello, Raw::bytes(HelloMsg{kMagic, 99, 0, 1})},
        {"greeting whose name runs past the message", false, kHello,
         Raw::bytes(HelloMsg{kMagic, kVersion, 40, 1})},
        {"length above the limit", true, kIoctl, {}, kMaxPayload + 1},
        {"unknown message type", true, 0x7777, {}},
        {"reply type from a program", true, kReply, Raw::bytes(ReplyMsg{})},
        {"input buffer above the cap", true, kIoctl, Raw::bytes(big_in)},
        {"unknown buffer kind", true, kIoctl, Raw::bytes(bad_kind)},
        {"input shorter than its length", true, kIoctl, Raw::bytes(short_bytes, "abc")},
        {"device name above the limit", true, kOpen, Raw::bytes(long_name, std::string(kMaxName + 1, 'a'))},
        {"device name shorter than its length", true, kOpen, Raw::bytes(short_name, "HT")},
        {"close of a wrong length", true, kClose, {1, 2, 3}},
        {"query with a payload", true, kQueryTicks, {1}},
    };
    uint64_t errors = server_->protocol_errors();
    for (const auto& c : cases)
    {
        Raw raw(socket_);
        if (c.greet)
            raw.hello();
        raw.send(c.type, c.payload, c.length);
        EXPECT_TRUE(raw.closed_by_host()) << c.what;
        EXPECT_EQ(server_->protocol_errors(), ++errors) << c.what;
    }
    // The host still serves.
    Client a(socket_);
    EXPECT_EQ(a.ask("enum HT"), "ok 2 2");
}

TEST_F(HostWire, RequestsThatAreWellFormedButWrongAreAnsweredWithAnError)
{
    Raw raw(socket_);
    raw.hello();
    struct Case
    {
        const char* what;
        uint16_t type;
        std::vector<unsigned char> payload;
        uint32_t error;
    } cases[] = {
        {"a name with a folder", kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 14, 0}, "..\\Device\\HT-0"), 2},
        {"a name with a slash", kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 6, 0}, "a/HT-0"), 2},
        {"an unknown name", kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 5, 0}, "HT-77"), 2},
        {"an unknown handle", kIoctl, Raw::bytes(IoctlMsg{99, 0, 0, 0, kNone, kNone, 0}), 6},
        {"closing an unknown handle", kClose, Raw::bytes(CloseMsg{99}), 6},
    };
    for (const auto& c : cases)
    {
        raw.send(c.type, c.payload);
        ReplyMsg r = {};
        ASSERT_TRUE(raw.reply(&r, nullptr)) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    EXPECT_EQ(server_->protocol_errors(), 0u);
}

// A program that sends requests and never reads their replies: the host reads
// its socket only as far as the connection's byte budget allows, serves other
// programs meanwhile, and drops it once its replies cannot be sent.
TEST_F(HostWire, AClientThatNeverReadsIsHeldToItsBudgetThenDropped)
{
    sim::host::ServerOptions o;
    o.max_held_bytes = size_t(16) << 20;
    o.reply_timeout_ms = 500;
    serve_with(o);
    Raw quiet(socket_);
    quiet.hello();
    quiet.send(kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 4, 0}, "HT-0"));
    ReplyMsg r = {};
    ASSERT_TRUE(quiet.reply(&r, nullptr));
    ASSERT_EQ(r.error, 0u);
    // Echoes of a full buffer: each reply is as large as its request.
    const auto echo = Raw::bytes(IoctlMsg{r.value, kEcho, kMaxBuffer, kMaxBuffer, kBytes, kSpace, 0},
                                 std::string(kMaxBuffer, 'e'));
    constexpr int kRequests = 64; // 64 MiB of requests, and as much in replies
    std::atomic<int> sent{0};
    std::atomic<bool> ended{false};
    std::thread sender(
        [&]
        {
            while (sent < kRequests && quiet.put(kIoctl, echo))
                ++sent;
            ended = true;
        });
    Client other(socket_);
    EXPECT_EQ(other.ask("enum HT"), "ok 2 2") << "another program is served meanwhile";
    EXPECT_TRUE(eventually([&] { return ended.load(); })) << "the host did not drop the program";
    quiet.cut();
    sender.join();
    EXPECT_LT(sent, kRequests) << "the host stopped reading from the program";
    EXPECT_LE(server_->held_bytes_peak(), o.max_held_bytes);
    EXPECT_EQ(other.ask("enum HT"), "ok 2 2");
}

// Connections that never greet hold no place against a program: when the
// host is full, the oldest of them gives way to each newcomer.
TEST_F(HostWire, SilentConnectionsGiveWayToPrograms)
{
    Client early(socket_);
    const std::string h = early.value("open HT-0");
    const std::string who = early.value("who " + h);
    std::vector<std::unique_ptr<Raw>> silent;
    for (unsigned i = 0; i < sim::host::ServerOptions{}.max_connections + 8; ++i)
        silent.push_back(std::make_unique<Raw>(socket_));
    Client late(socket_);
    EXPECT_EQ(late.ask("enum HT"), "ok 2 2") << "a new program is served";
    EXPECT_EQ(early.value("who " + h), who) << "one that greeted keeps its connection";
    EXPECT_TRUE(silent.front()->closed_by_host()) << "the oldest silent connection gave way";
}

// A greeting has a deadline, whatever part of it is missing; after the
// greeting a program may stay quiet as long as it likes.
TEST_F(HostWire, AGreetingThatDoesNotComeInTimeDropsTheConnection)
{
    sim::host::ServerOptions o;
    o.greeting_timeout_ms = 2000;
    serve_with(o);
    Raw greeted(socket_);
    greeted.hello();
    const auto hello = Raw::bytes(HelloMsg{kMagic, kVersion, 4, 1}, "prog");
    Header h = {uint32_t(hello.size()), kHello, 0, 7};
    struct Case
    {
        const char* what;
        size_t header_bytes;
        size_t payload_bytes;
    } cases[] = {
        {"nothing sent", 0, 0},
        {"half a header", sizeof h / 2, 0},
        {"a header without its payload", sizeof h, 0},
        {"a greeting short of its last byte", sizeof h, hello.size() - 1},
    };
    std::vector<std::unique_ptr<Raw>> raws;
    for (const auto& c : cases)
    {
        raws.push_back(std::make_unique<Raw>(socket_));
        ASSERT_TRUE(raws.back()->put_bytes(&h, c.header_bytes));
        ASSERT_TRUE(raws.back()->put_bytes(hello.data(), c.payload_bytes));
    }
    for (size_t i = 0; i < raws.size(); ++i)
        EXPECT_TRUE(raws[i]->closed_by_host(std::chrono::seconds(30))) << cases[i].what;
    EXPECT_TRUE(eventually([&] { return server_->connection_count() == 1; })) << server_->connection_count();
    greeted.send(kOpen, Raw::bytes(OpenMsg{0, 0, 3, 0, 4, 0}, "HT-0"));
    ReplyMsg r = {};
    ASSERT_TRUE(greeted.reply(&r, nullptr)) << "the program that greeted is still served";
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(server_->protocol_errors(), 0u) << "a late greeting breaks no format";
}

TEST_F(HostWire, TheSocketIsTheOwnersAlone)
{
    struct stat st;
    ASSERT_EQ(::lstat(socket_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second host on the same socket is refused while the first serves.
    sim::host::ServerOptions o;
    o.socket_path = socket_;
    EXPECT_THROW(sim::host::Server(machine_, o), std::runtime_error);
}

TEST_F(HostWire, TheTickQueryCarriesEachBoardAndTheLatenessBesideTheSleepLoop)
{
    sim::host::TickMonitor ticks(machine_, {1, 5});
    ticks.start();
    ASSERT_TRUE(
        eventually([&] { return ticks.counts()[1].ticks >= 3 && ticks.reference_lateness().samples >= 3; }));
    sim::host::ServerOptions o;
    o.ticks = &ticks;
    serve_with(o);
    std::vector<win32::HostTickFigures> boards;
    win32::HostLateness served, loop;
    DWORD error = 0;
    ASSERT_TRUE(win32::query_host_ticks(&boards, &error, socket_, &served, &loop));
    ticks.stop();
    ASSERT_EQ(boards.size(), 2u) << "the lateness records are not taken for boards";
    EXPECT_EQ(boards[0].slot, 1u);
    EXPECT_EQ(boards[1].slot, 5u);
    EXPECT_GE(served.samples, boards[0].ticks + boards[1].ticks);
    EXPECT_GE(loop.samples, 3u);
    EXPECT_GE(served.max_us, served.p99_us);
    EXPECT_GE(loop.max_us, loop.p99_us);
}

TEST(HostSocketFolder, OnlyAPrivateFolderOfTheUserIsTaken)
{
    std::string base = (std::filesystem::temp_directory_path() / "kvhost-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    ::chmod(base.c_str(), 0700);
    std::string open_dir = base + "/open";
    ::mkdir(open_dir.c_str(), 0700);
    ::chmod(open_dir.c_str(), 0777);
    std::string file = base + "/file";
    std::ofstream(file) << "x";

    EXPECT_EQ(sim::host::prepare_socket_folder(base + "/new/s.sock"), "");
    struct stat st;
    ASSERT_EQ(::stat((base + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder it makes is private";
    EXPECT_NE(sim::host::prepare_socket_folder(open_dir + "/s.sock"), "") << "others may write there";
    EXPECT_NE(sim::host::prepare_socket_folder(file + "/s.sock"), "") << "not a folder";
    EXPECT_NE(sim::host::prepare_socket_folder("relative.sock"), "");
    EXPECT_NE(sim::host::prepare_socket_folder("/" + std::string(200, 'a')), "") << "too long for a socket";

    // A path that exists and is no socket is never replaced.
    sim::Machine machine;
    sim::host::ServerOptions o;
    o.socket_path = base + "/new/s.sock";
    std::ofstream(o.socket_path) << "keep";
    EXPECT_THROW(sim::host::Server(machine, o), std::runtime_error);
    std::ifstream back(o.socket_path);
    std::string content;
    back >> content;
    EXPECT_EQ(content, "keep");
    std::filesystem::remove_all(base);
}

TEST(HostTicks, ATickThatCannotBeServedInTimeCountsAsMissed)
{
    sim::Machine machine;
    sim::host::TickMonitor ticks(machine, {0, 3});
    machine.start_live();
    ticks.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The clock thread is held up for five tick periods.
    machine.clock().schedule_in(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ticks.stop();
    machine.stop_live();
    auto counts = ticks.counts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].slot, 3u);
    for (const auto& c : counts)
    {
        EXPECT_GT(c.ticks, 3u);
        EXPECT_GE(c.missed, 3u) << "a 40 ms hold-up passes at least four 8 ms deadlines";
        EXPECT_GE(c.late, 1u);
        EXPECT_GE(c.max_lateness_us, 8000u);
    }
    EXPECT_GE(ticks.max_lateness_us(), ticks.lateness_quantile(0.5));
    EXPECT_GT(ticks.reference_lateness().samples, 0u) << "the sleep loop ran beside the ticks";
    EXPECT_EQ(ticks.report().size(), 3u) << "a line per board and the comparison with the sleep loop";
}

TEST(HostTicks, EachCallbackIsPlannedOnTheGridWhateverTheLastOnesLateness)
{
    sim::Machine machine; // not live: the test moves both clocks
    const uint64_t start = 1'000'000;
    uint64_t wall = start;
    sim::host::TickMonitor ticks(machine, {2});
    ticks.use_wall_clock([&] { return wall; });
    ticks.start();
    machine.advance(0); // the grid starts on the clock's next step
    EXPECT_EQ(machine.clock().next_due(), 8000u);
    struct
    {
        const char* what;
        uint64_t wall_at_callback; // after start
        uint64_t next_due;         // machine time
    } steps[] = {
        {"300 us late", 8300, 16000},
        {"2500 us late", 18500, 24000},
        {"two deadlines passed (24 and 32 ms)", 40100, 48000},
        {"the machine ran 4 ms ahead of the wall", 44000, 52000},
        {"its own deadline, 50 us late", 48050, 56000},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        wall = start + s.wall_at_callback;
        machine.advance(machine.clock().next_due() - machine.clock().now_us());
        EXPECT_EQ(machine.clock().next_due(), s.next_due);
    }
    ticks.stop();
    auto counts = ticks.counts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].ticks, 4u);
    EXPECT_EQ(counts[0].late, 2u);
    EXPECT_EQ(counts[0].missed, 2u);
    EXPECT_EQ(counts[0].max_lateness_us, 16100u);
    const auto l = ticks.lateness();
    EXPECT_EQ(l.samples, 4u);
    EXPECT_EQ(l.p50_us, 310u) << "300 us, at the end of its 10 us bucket";
    EXPECT_EQ(l.max_us, 16100u);
    EXPECT_EQ(ticks.reference_lateness().samples, 0u) << "no sleep loop beside a test's clock";
}

TEST(HostDebugLog, EntriesAndNotesGoToTheFileInOrder)
{
    std::string base = (std::filesystem::temp_directory_path() / "kvhost-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const std::string path = base + "/debug.log";
    sim::Machine machine;
    {
        sim::host::DebugLogFile log(machine.kernel(), path, nullptr);
        log.start();
        {
            kernel::Kernel::Scope scope(machine.kernel());
            DbgPrint("kvd: first %d\n", 1);
        }
        log.note("between");
        {
            kernel::Kernel::Scope scope(machine.kernel());
            DbgPrint("kvd: second\n");
        }
    }
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "kvd: first 1\nkvmachine: between\nkvd: second\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(base);
}

// A log that keeps growing between flushes: each flush takes only the new
// entries, the machine keeps a bounded tail in memory, and what fell out of
// it before a flush is told in the file.
TEST(HostDebugLog, FlushesTakeOnlyWhatIsNewFromABoundedLog)
{
    std::string base = (std::filesystem::temp_directory_path() / "kvhost-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const std::string path = base + "/debug.log";
    constexpr size_t kEntryBytes = 18; // "kvd: entry NNNNNN\n"
    const size_t kept_entries = sim::host::DebugLogFile::kKeptBytes / kEntryBytes;
    sim::Machine machine;
    std::string expected;
    unsigned next = 0;
    {
        sim::host::DebugLogFile log(machine.kernel(), path, nullptr);
        kernel::Kernel::Scope scope(machine.kernel());
        auto print = [&](size_t n, bool kept)
        {
            for (size_t i = 0; i < n; ++i, ++next)
            {
                DbgPrint("kvd: entry %06u\n", next);
                char text[32];
                std::snprintf(text, sizeof text, "kvd: entry %06u\n", next);
                if (kept)
                    expected += text;
            }
        };
        // Three times the bound, a note after every thousand entries.
        const size_t rounds = 3 * kept_entries / 1000 + 1;
        for (size_t r = 0; r < rounds; ++r)
        {
            print(1000, true);
            log.note("round " + std::to_string(r));
            expected += "kvmachine: round " + std::to_string(r) + "\n";
        }
        EXPECT_EQ(log.bytes_taken(), rounds * 1000 * kEntryBytes) << "every entry taken once, none again";
        size_t held = 0;
        for (const auto& e : kernel::debug_log(machine.kernel()))
            held += e.size();
        EXPECT_LE(held, sim::host::DebugLogFile::kKeptBytes) << "the machine's log stays within its bound";

        // Twice the bound with no flush in between: only the newest are kept.
        const size_t lost = kept_entries;
        print(lost, false);
        expected += "kvmachine: " + std::to_string(lost) + " debug log entries were lost\n";
        print(kept_entries, true);
    }
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_TRUE(all.str() == expected)
        << "the file has " << all.str().size() << " bytes, not " << expected.size();
    std::filesystem::remove_all(base);
}

// Notes come from the connections' threads while the driver keeps logging
// and the poller flushes: every entry still reaches the file exactly once.
TEST(HostDebugLog, NotesFromManyThreadsNeverRepeatAnEntry)
{
    std::string base = (std::filesystem::temp_directory_path() / "kvhost-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const std::string path = base + "/debug.log";
    constexpr int kEntries = 3000;
    constexpr int kNoters = 3;
    constexpr int kNotes = 300;
    // The overlap is a matter of timing: a few rounds make it all but certain.
    for (int round = 0; round < 4 && !HasFailure(); ++round)
    {
        SCOPED_TRACE(round);
        std::filesystem::remove(path);
        sim::Machine machine;
        {
            sim::host::DebugLogFile log(machine.kernel(), path, nullptr);
            log.start();
            std::vector<std::thread> threads;
            threads.emplace_back(
                [&]
                {
                    kernel::Kernel::Scope scope(machine.kernel());
                    for (int i = 0; i < kEntries; ++i)
                        DbgPrint("kvd: entry %d\n", i);
                });
            for (int t = 0; t < kNoters; ++t)
                threads.emplace_back(
                    [&log, t]
                    {
                        for (int i = 0; i < kNotes; ++i)
                            log.note("note " + std::to_string(t) + "." + std::to_string(i));
                    });
            for (auto& th : threads)
                th.join();
        }
        std::ifstream in(path);
        std::map<std::string, int> seen;
        for (std::string line; std::getline(in, line);)
            ++seen[line];
        EXPECT_EQ(seen.size(), size_t(kEntries + kNoters * kNotes));
        int repeated = 0;
        for (const auto& [line, n] : seen)
            repeated += n > 1;
        EXPECT_EQ(repeated, 0);
    }
    std::filesystem::remove_all(base);
}

} // namespace
} // namespace hosttest
