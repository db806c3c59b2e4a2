#include "host/host_server.h"

#include "kernel/except.h"
#include "kernel/io.h"
#include "kernel/mdl.h"
#include "kernel/process.h"
#include "host/tick_monitor.h"
#include "win32/host_protocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim::host
{

using namespace win32::hostwire;

namespace
{

using Clock = std::chrono::steady_clock;

// What the connections tell the server.
struct Counters
{
    std::atomic<uint64_t> protocol_errors{0};
    std::atomic<uint64_t> held_peak{0};

    void held(uint64_t bytes)
    {
        for (uint64_t peak = held_peak; bytes > peak && !held_peak.compare_exchange_weak(peak, bytes);)
        {
        }
    }
};

// The reading of the connection whose request runs on this thread, while the
// thread may still give it over (a Connection::Reader).
thread_local void* t_reader = nullptr;

// The buffers of the request running on this thread: what the driver may
// probe besides the process's own user mappings.
thread_local std::vector<std::pair<uintptr_t, size_t>> t_request_buffers;

struct RequestBuffers
{
    RequestBuffers() { t_request_buffers.clear(); }
    ~RequestBuffers() { t_request_buffers.clear(); }
    void add(const void* p, size_t n)
    {
        if (p && n)
            t_request_buffers.emplace_back(reinterpret_cast<uintptr_t>(p), n);
    }
};

// Descriptors a program might attach are discarded (and closed) by recv.
// False when the peer is gone, or when a deadline is given and the bytes have
// not all come by then.
bool recv_all(int fd, void* buffer, size_t n, std::optional<Clock::time_point> deadline = {})
{
    char* p = static_cast<char*>(buffer);
    while (n > 0)
    {
        if (deadline)
        {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            struct pollfd pf = {fd, POLLIN, 0};
            int ready = ::poll(&pf, 1, int(std::min<long long>(left, INT32_MAX)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Device names are plain names: letters, digits and "-_.", never a path.
bool valid_device_name(const std::string& name)
{
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c)
                       {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       });
}

std::string printable(const unsigned char* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
    return s.empty() ? "program" : s;
}

struct MappingView
{
    uint64_t page = 0;   // start of the mapped pages
    uint64_t length = 0; // whole pages
    uint64_t offset = 0;
    int fd = -1;
};

std::map<uint64_t, MappingView> mappings_of(kernel::Kernel& k, uint64_t process_id)
{
    std::map<uint64_t, MappingView> out;
    for (const auto& m : kernel::user_mappings(k))
    {
        if (m.process_id != process_id)
            continue;
        uint64_t page = reinterpret_cast<uintptr_t>(m.user_address) - m.byte_offset;
        out[page] = MappingView{page, m.length, m.offset, m.fd};
    }
    return out;
}

} // namespace

std::string prepare_socket_folder(const std::string& socket_path)
{
    if (socket_path.empty() || socket_path[0] != '/')
        return "the socket path must be absolute: '" + socket_path + "'";
    if (socket_path.size() >= sizeof(sockaddr_un::sun_path))
        return "the socket path is too long: '" + socket_path + "'";
    std::string dir = socket_path.substr(0, socket_path.rfind('/'));
    if (dir.empty())
        dir = "/";
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
    {
        if (errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0 || ::lstat(dir.c_str(), &st) != 0)
            return "cannot make the socket folder " + dir + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return "the socket folder " + dir + " is not a folder";
    if (st.st_uid != ::geteuid())
        return "the socket folder " + dir + " belongs to another user";
    if (st.st_mode & 022)
        return "the socket folder " + dir + " may be written by other users";
    return {};
}

// ---- one connection -----------------------------------------------------------

class Server::Connection
{
  public:
    Connection(Machine& machine, const ServerOptions& options, Counters& counters, int fd, pid_t pid)
        : machine_(machine), options_(options), counters_(counters), fd_(fd), peer_pid_(pid),
          greeting_deadline_(Clock::now() + std::chrono::milliseconds(options.greeting_timeout_ms))
    {
    }

    ~Connection()
    {
        if (reader_.joinable())
            reader_.join();
        ::close(fd_);
    }

    void start()
    {
        reader_ = std::thread([this] { read_loop(); });
    }
    // Ends the connection: the program sees the end at once, no request is
    // read or started any more.
    void disconnect()
    {
        ::shutdown(fd_, SHUT_RDWR);
        std::lock_guard<std::mutex> g(queue_m_);
        stopping_ = true;
        role_cv_.notify_all();
        queue_cv_.notify_all();
    }
    // Drops the connection if it has not greeted yet; whether it did.
    bool drop_if_silent()
    {
        State s = State::kSilent;
        if (finished_ || !state_.compare_exchange_strong(s, State::kDropped))
            return false;
        note("client " + std::to_string(peer_pid_) + " gave way to a new connection before its greeting");
        disconnect();
        return true;
    }
    bool finished() const { return finished_; }
    // Counts towards the host's connections: alive and not dropped.
    bool holds_a_place() const { return !finished_ && state_ != State::kDropped; }
    void join()
    {
        if (reader_.joinable())
            reader_.join();
    }

  private:
    enum class State
    {
        kSilent, // not greeted yet
        kGreeted,
        kDropped, // before its greeting
    };
    struct Request
    {
        uint16_t type = 0;
        uint32_t sequence = 0;
        std::vector<unsigned char> payload;
        size_t cost = 0; // bytes held for it until it is answered
    };
    struct Handle
    {
        kernel::UserHandle kernel_handle = kernel::kInvalidUserHandle;
        unsigned in_flight = 0;
        bool closing = false;
    };
    struct Outcome
    {
        ReplyMsg reply = {};
        std::vector<unsigned char> data;
    };

    void note(const std::string& text)
    {
        if (options_.log)
            options_.log(text);
    }

    void protocol_error(const char* what)
    {
        ++counters_.protocol_errors;
        note("client " + std::to_string(peer_pid_) + ": " + what + "; connection dropped");
    }

    // The connection's first thread. The threads of a connection take turns
    // at reading: the one that reads a request serves it and goes on reading,
    // unless the request is about to block (a wait in the kernel layer, a
    // reply that waits for room): then it first gives the reading over to an
    // idle thread (or a new one), so that a request that waits never stops the
    // next one from being read. When reading fails the connection ends here,
    // once the requests running are done.
    void read_loop()
    {
        lead_and_serve();
        // The program sees the end at once; the descriptor itself goes with
        // the connection object.
        ::shutdown(fd_, SHUT_RDWR);
        drain();
        if (hello_)
        {
            kernel::Kernel::Scope scope(machine_.kernel());
            kernel::end_process(process_);
            note("client " + std::to_string(peer_pid_) + " (" + process_.name + ") gone");
        }
        finished_ = true;
    }

    void work() { lead_and_serve(); }

    // The reading, as the thread holding it sees it.
    struct Reader
    {
        Connection* connection;
        bool holds = false;
    };

    void lead_and_serve()
    {
        Reader me{this};
        for (;;)
        {
            if (!me.holds)
            {
                std::unique_lock<std::mutex> g(queue_m_);
                ++idle_;
                role_cv_.wait(g, [&] { return stopping_ || !reading_; });
                --idle_;
                if (stopping_)
                    return;
                reading_ = true;
                me.holds = true;
            }
            Request r;
            const bool got = read_request(r);
            {
                std::unique_lock<std::mutex> g(queue_m_);
                if (got)
                {
                    // The connection's budget: wait for room before the
                    // next request is read.
                    r.cost = cost_of(r);
                    queue_cv_.wait(
                        g,
                        [&] { return stopping_ || held_ == 0 || held_ + r.cost <= options_.max_held_bytes; });
                }
                if (!got || stopping_)
                {
                    reading_ = false;
                    stopping_ = true;
                    ::shutdown(fd_, SHUT_RDWR);
                    role_cv_.notify_all();
                    queue_cv_.notify_all();
                    return;
                }
                held_ += r.cost;
                counters_.held(held_);
            }
            t_reader = &me;
            kernel::on_next_block(&Connection::give_reading, &me);
            serve(r);
            kernel::on_next_block(nullptr, nullptr);
            t_reader = nullptr;
            std::lock_guard<std::mutex> g(queue_m_);
            held_ -= r.cost;
            queue_cv_.notify_all();
        }
    }

    // Before the thread serving a request blocks: another thread reads on.
    static void give_reading(void* context)
    {
        auto* me = static_cast<Reader*>(context);
        if (!me->holds)
            return;
        me->holds = false;
        Connection& c = *me->connection;
        bool wake;
        {
            std::lock_guard<std::mutex> g(c.queue_m_);
            c.reading_ = false;
            wake = c.idle_ > 0;
            if (!wake && !c.stopping_ && c.workers_.size() < std::max(1u, c.options_.max_workers))
                c.workers_.emplace_back([&c] { c.work(); });
        }
        if (wake) // outside the lock, which the woken thread takes at once
            c.role_cv_.notify_one();
    }
    // Blocking code of the host itself (a reply waiting for room, a close
    // waiting for the requests on its handle) gives the reading over first.
    static void reader_before_block()
    {
        if (t_reader)
            give_reading(t_reader);
    }

    // Reads the next request to serve, answering the greeting on the way;
    // false when the connection ends.
    bool read_request(Request& r)
    {
        for (;;)
        {
            // The greeting has a deadline; requests after it do not.
            std::optional<Clock::time_point> deadline;
            if (!hello_)
                deadline = greeting_deadline_;
            Header h;
            if (!deadline)
                await_bytes(fd_); // a program's next request often follows at once
            if (!recv_all(fd_, &h, sizeof h, deadline))
            {
                if (!hello_ && state_ == State::kSilent && Clock::now() >= greeting_deadline_)
                    note("client " + std::to_string(peer_pid_) +
                         " sent no greeting in time; connection dropped");
                return false;
            }
            if (h.length > kMaxPayload)
            {
                protocol_error("message too long");
                return false;
            }
            r.type = h.type;
            r.sequence = h.sequence;
            if (!hello_ && h.type != kHello)
            {
                protocol_error("no valid greeting");
                return false;
            }
            r.payload.resize(h.length);
            if (!recv_all(fd_, r.payload.data(), r.payload.size(), deadline))
                return false;
            if (!hello_)
            {
                if (!valid_hello(r))
                {
                    protocol_error("no valid greeting");
                    return false;
                }
                State s = State::kSilent;
                if (!state_.compare_exchange_strong(s, State::kGreeted) || !take_hello(r))
                    return false;
                hello_ = true;
                continue;
            }
            if (const char* bad = check(r))
            {
                protocol_error(bad);
                return false;
            }
            return true;
        }
    }

    static bool valid_hello(const Request& r)
    {
        HelloMsg m;
        if (r.payload.size() < sizeof m)
            return false;
        std::memcpy(&m, r.payload.data(), sizeof m);
        return m.magic == kMagic && m.version == kVersion && m.name_length <= kMaxProgramName &&
               r.payload.size() == sizeof m + m.name_length;
    }

    bool take_hello(const Request& r)
    {
        HelloMsg m;
        std::memcpy(&m, r.payload.data(), sizeof m);
        process_ = kernel::make_process(printable(r.payload.data() + sizeof m, m.name_length));
        note("client " + std::to_string(peer_pid_) + " (" + process_.name + ") is process " +
             std::to_string(process_.id));
        Outcome o;
        o.reply.value = process_.id;
        return send_reply(r.sequence, o, {});
    }

    // The format of a request, before any of it is used.
    static const char* check(const Request& r)
    {
        const size_t n = r.payload.size();
        switch (r.type)
        {
        case kOpen:
        {
            OpenMsg m;
            if (n < sizeof m)
                return "open request too short";
            std::memcpy(&m, r.payload.data(), sizeof m);
            if (m.name_length == 0 || m.name_length > kMaxName || n != sizeof m + m.name_length)
                return "open request of a wrong length";
            return nullptr;
        }
        case kIoctl:
        {
            IoctlMsg m;
            if (n < sizeof m)
                return "device control too short";
            std::memcpy(&m, r.payload.data(), sizeof m);
            if (m.in_length > kMaxBuffer || m.out_length > kMaxBuffer)
                return "device control buffer too large";
            size_t want = sizeof m;
            if (m.out_kind == kSameAsIn)
            {
                if (m.in_kind != kBytes)
                    return "device control with a shared buffer that is not sent";
                want += std::max(m.in_length, m.out_length);
            }
            else
            {
                if (m.in_kind == kBytes)
                    want += m.in_length;
                else if (m.in_kind != kNone)
                    return "device control with an unknown input kind";
                if (m.out_kind == kBytes)
                    want += m.out_length;
                else if (m.out_kind != kNone && m.out_kind != kSpace)
                    return "device control with an unknown output kind";
            }
            return n == want ? nullptr : "device control of a wrong length";
        }
        case kClose:
            return n == sizeof(CloseMsg) ? nullptr : "close request of a wrong length";
        case kQueryTicks:
        case kStop:
            return n == 0 ? nullptr : "query of a wrong length";
        default:
            return "unknown message type";
        }
    }

    // What a request holds of the host's memory until it is answered: its
    // payload and, for a device control, the copies of its buffers and the
    // reply's data.
    static size_t cost_of(const Request& r)
    {
        size_t n = r.payload.size();
        if (r.type == kIoctl)
        {
            IoctlMsg m;
            std::memcpy(&m, r.payload.data(), sizeof m);
            n += 2 * (size_t(m.in_length) + m.out_length);
        }
        return n;
    }

    // Stops the other threads once the requests running have finished.
    void drain()
    {
        {
            std::lock_guard<std::mutex> g(queue_m_);
            stopping_ = true;
            role_cv_.notify_all();
            queue_cv_.notify_all();
        }
        for (auto& t : workers_)
            t.join();
        workers_.clear();
    }

    void serve(const Request& r)
    {
        kernel::Kernel::Scope kscope(machine_.kernel());
        kernel::ProcessScope pscope(process_);
        const auto before = mappings_of(machine_.kernel(), process_.id);
        Outcome o;
        bool stop_after = false;
        switch (r.type)
        {
        case kOpen:
            o = open(r);
            break;
        case kIoctl:
            o = ioctl(r);
            break;
        case kClose:
            o = close(r);
            break;
        case kQueryTicks:
            o = ticks();
            break;
        case kStop:
            stop_after = true;
            break;
        }
        std::set<uint64_t> before_pages;
        for (auto& [page, m] : before)
            before_pages.insert(page);
        if (!send_reply(r.sequence, o, before_pages))
            disconnect();
        if (stop_after && options_.on_stop)
        {
            note("client " + std::to_string(peer_pid_) + " asked the host to stop");
            options_.on_stop();
        }
    }

    static Outcome failure(uint32_t status)
    {
        Outcome o;
        o.reply.status = status;
        o.reply.error = win32_error_of(status);
        return o;
    }

    Outcome open(const Request& r)
    {
        OpenMsg m;
        std::memcpy(&m, r.payload.data(), sizeof m);
        std::string name(reinterpret_cast<const char*>(r.payload.data() + sizeof m), m.name_length);
        if (!valid_device_name(name))
            return failure(uint32_t(STATUS_OBJECT_NAME_NOT_FOUND)); // no device has such a name
        kernel::UserHandle h = kernel::kInvalidUserHandle;
        NTSTATUS st = kernel::user_open(("\\\\.\\" + name).c_str(), m.access, m.share, m.disposition, &h);
        Outcome o = failure(uint32_t(st));
        if (NT_SUCCESS(st))
        {
            std::lock_guard<std::mutex> g(handles_m_);
            uint64_t id = next_handle_++;
            handles_[id].kernel_handle = h;
            o.reply.value = id;
        }
        return o;
    }

    // Takes a handle for a request; null when it is unknown or closing.
    Handle* acquire(uint64_t id)
    {
        std::lock_guard<std::mutex> g(handles_m_);
        auto it = handles_.find(id);
        if (it == handles_.end() || it->second.closing)
            return nullptr;
        ++it->second.in_flight;
        return &it->second;
    }

    void release(Handle* h)
    {
        std::lock_guard<std::mutex> g(handles_m_);
        --h->in_flight;
        handles_cv_.notify_all();
    }

    Outcome ioctl(const Request& r)
    {
        IoctlMsg m;
        std::memcpy(&m, r.payload.data(), sizeof m);
        Handle* h = acquire(m.handle);
        if (!h)
            return failure(uint32_t(STATUS_INVALID_HANDLE));
        const unsigned char* p = r.payload.data() + sizeof m;
        const bool neither = METHOD_FROM_CTL_CODE(m.code) == METHOD_NEITHER;
        std::vector<unsigned char> in_buf, out_buf;
        void* in = nullptr;
        void* out = nullptr;
        if (m.out_kind == kSameAsIn)
        {
            in_buf.assign(p, p + std::max(m.in_length, m.out_length));
            in = out = in_buf.data();
        }
        else
        {
            if (m.in_kind == kBytes)
            {
                // A buffer of length 0 still has an address.
                in_buf.assign(p, p + m.in_length);
                in_buf.reserve(1);
                in = in_buf.data();
                p += m.in_length;
            }
            if (m.out_kind == kBytes)
                out_buf.assign(p, p + m.out_length);
            else if (m.out_kind == kSpace)
                out_buf.assign(m.out_length, 0);
            if (m.out_kind != kNone)
            {
                out_buf.reserve(1);
                out = out_buf.data();
            }
        }
        RequestBuffers buffers;
        buffers.add(in, m.out_kind == kSameAsIn ? in_buf.size() : m.in_length);
        buffers.add(out, m.out_kind == kSameAsIn ? in_buf.size() : m.out_length);
        ULONG_PTR info = 0;
        NTSTATUS st = kernel::user_device_io_control(h->kernel_handle, m.code, in, m.in_length, out,
                                                     m.out_length, &info);
        release(h);
        Outcome o = failure(uint32_t(st));
        o.reply.value = info;
        if (m.out_kind == kSameAsIn)
            o.data = std::move(in_buf);
        else if (neither && m.out_kind == kBytes)
            o.data = std::move(out_buf); // written in place, whatever the status
        else if (out && NT_SUCCESS(st))
            o.data.assign(out_buf.begin(), out_buf.begin() + long(std::min<ULONG_PTR>(info, m.out_length)));
        return o;
    }

    Outcome close(const Request& r)
    {
        CloseMsg m;
        std::memcpy(&m, r.payload.data(), sizeof m);
        kernel::UserHandle kh;
        {
            std::unique_lock<std::mutex> g(handles_m_);
            auto it = handles_.find(m.handle);
            if (it == handles_.end() || it->second.closing)
                return failure(uint32_t(STATUS_INVALID_HANDLE));
            it->second.closing = true;
            // Cleanup and close come once the requests on the handle are done.
            if (it->second.in_flight != 0)
            {
                g.unlock();
                reader_before_block();
                g.lock();
                it = handles_.find(m.handle);
            }
            handles_cv_.wait(g, [&] { return it->second.in_flight == 0; });
            kh = it->second.kernel_handle;
            handles_.erase(it);
        }
        return failure(uint32_t(kernel::user_close(kh)));
    }

    Outcome ticks()
    {
        Outcome o;
        if (!options_.ticks)
            return o;
        auto append = [&](const auto& record)
        {
            const auto* b = reinterpret_cast<const unsigned char*>(&record);
            o.data.insert(o.data.end(), b, b + sizeof record);
        };
        for (const auto& c : options_.ticks->counts())
            append(TickRecord{c.slot, 0, c.ticks, c.late, c.missed, c.max_lateness_us});
        for (const auto& l : {options_.ticks->lateness(), options_.ticks->reference_lateness()})
            append(LatenessRecord{kLatenessMarker, 0, l.samples, l.p50_us, l.p99_us, l.max_us});
        return o;
    }

    // Tells the program about mappings that came and went, then replies.
    // Pages that appeared since `before` are the reply's dependencies.
    bool send_reply(uint32_t sequence, Outcome& o, const std::set<uint64_t>& before)
    {
        std::lock_guard<std::mutex> g(out_m_);
        if (dead_)
            return false;
        std::vector<uint64_t> depends;
        if (process_.id != 0)
        {
            kernel::Kernel& k = machine_.kernel();
            auto now = mappings_of(k, process_.id);
            for (auto it = announced_.begin(); it != announced_.end();)
            {
                if (now.count(it->first) && now[it->first].length == it->second)
                {
                    ++it;
                    continue;
                }
                UnmapMsg u = {it->first, it->second};
                if (!send(kUnmap, 0, &u, sizeof u, nullptr, 0, nullptr, 0, -1))
                    return fail();
                it = announced_.erase(it);
            }
            for (auto& [page, v] : now)
            {
                if (announced_.count(page))
                {
                    if (!before.count(page))
                        depends.push_back(page);
                    continue;
                }
                // The kernel owns the descriptor while the mapping lives: take
                // a copy, then make sure the mapping was alive all along.
                int fd = ::fcntl(v.fd, F_DUPFD_CLOEXEC, 0);
                if (fd < 0)
                    continue;
                auto again = kernel::find_user_mapping(reinterpret_cast<void*>(page), k);
                if (!again || again->fd != v.fd || again->offset != v.offset || again->length != v.length ||
                    again->process_id != process_.id)
                {
                    ::close(fd);
                    continue;
                }
                MapMsg mm = {page, v.length, v.offset};
                bool ok = send(kMap, 0, &mm, sizeof mm, nullptr, 0, nullptr, 0, fd);
                ::close(fd);
                if (!ok)
                    return fail();
                announced_[page] = v.length;
                if (!before.count(page))
                    depends.push_back(page);
            }
            if (depends.size() > kMaxDepends)
                depends.resize(kMaxDepends);
        }
        o.reply.depends_count = uint32_t(depends.size());
        o.reply.data_length = uint32_t(o.data.size());
        if (!send(kReply, sequence, &o.reply, sizeof o.reply, depends.data(),
                  depends.size() * sizeof(uint64_t), o.data.data(), o.data.size(), -1))
            return fail();
        return true;
    }

    bool fail()
    {
        dead_ = true;
        return false;
    }

    bool send(uint16_t type, uint32_t sequence, const void* a, size_t alen, const void* b, size_t blen,
              const void* c, size_t clen, int pass_fd)
    {
        Header h = {uint32_t(alen + blen + clen), type, 0, sequence};
        struct iovec iov[4] = {{&h, sizeof h},
                               {const_cast<void*>(a), alen},
                               {const_cast<void*>(b), blen},
                               {const_cast<void*>(c), clen}};
        return win32::hostwire::send_all(fd_, iov, 4, pass_fd, &Connection::reader_before_block);
    }

    Machine& machine_;
    const ServerOptions& options_;
    Counters& counters_;
    const int fd_;
    const pid_t peer_pid_;
    const Clock::time_point greeting_deadline_;
    std::atomic<State> state_{State::kSilent};
    kernel::Process process_;
    std::thread reader_;
    std::atomic<bool> finished_{false};

    std::mutex queue_m_;
    std::condition_variable queue_cv_; // room in the budget, the end
    std::condition_variable role_cv_;  // the reading is free, the end
    std::vector<std::thread> workers_; // the threads besides the first
    unsigned idle_ = 0;                // threads waiting to read
    bool reading_ = false;             // a thread reads the next request
    bool hello_ = false;               // the greeting was taken (by the reading thread)
    size_t held_ = 0;                  // the costs of the requests running
    bool stopping_ = false;

    std::mutex handles_m_;
    std::condition_variable handles_cv_;
    std::map<uint64_t, Handle> handles_;
    uint64_t next_handle_ = 1;

    std::mutex out_m_;                       // one message at a time, and the mapping record
    std::map<uint64_t, uint64_t> announced_; // page -> length, as the program was told
    bool dead_ = false;
};

// ---- the server ----------------------------------------------------------------

struct Server::Impl
{
    Machine& machine;
    int listen_fd = -1;
    int wake[2] = {-1, -1};
    ino_t socket_inode = 0;
    dev_t socket_dev = 0;
    std::thread acceptor;
    mutable std::mutex m;
    std::list<std::unique_ptr<Connection>> connections;
    Counters counters;
    bool started = false;
    bool stopped = false;

    explicit Impl(Machine& mm) : machine(mm) {}

    // Whether a new connection may come in. When the host is full, the
    // oldest connection that has not greeted yet gives way: the newcomer may
    // be a program.
    bool make_room_locked(size_t max_connections)
    {
        reap_locked();
        size_t places = 0;
        for (auto& c : connections)
            places += c->holds_a_place() ? 1 : 0;
        if (places < max_connections)
            return true;
        for (auto& c : connections)
            if (c->drop_if_silent())
                return true;
        return false;
    }

    void reap_locked()
    {
        for (auto it = connections.begin(); it != connections.end();)
        {
            if ((*it)->finished())
                it = connections.erase(it);
            else
                ++it;
        }
    }
};

Server::Server(Machine& machine, ServerOptions options)
    : impl_(new Impl(machine)), options_(std::move(options))
{
    const std::string& path = options_.socket_path;
    if (std::string why = prepare_socket_folder(path); !why.empty())
        throw std::runtime_error(why);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
    {
        if (!S_ISSOCK(st.st_mode))
            throw std::runtime_error(path + " exists and is not a socket");
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (answered)
            throw std::runtime_error("a machine host already serves on " + path);
        ::unlink(path.c_str()); // left behind by a host that ended
    }
    impl_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl_->listen_fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(impl_->listen_fd, 16) != 0)
    {
        std::string why = std::strerror(errno);
        ::close(impl_->listen_fd);
        throw std::runtime_error("cannot serve on " + path + ": " + why);
    }
    if (::lstat(path.c_str(), &st) == 0)
    {
        impl_->socket_inode = st.st_ino;
        impl_->socket_dev = st.st_dev;
    }
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0)
    {
        ::close(impl_->listen_fd);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }

    // Probes of user buffers see only what the current request may reach.
    kernel::Kernel& k = machine.kernel();
    kernel::set_user_buffer_validator(k,
                                      [&k](const volatile void* address, size_t length, bool)
                                      {
                                          const uintptr_t a = reinterpret_cast<uintptr_t>(address);
                                          if (a + length < a)
                                              return false;
                                          for (auto& [p, n] : t_request_buffers)
                                              if (a >= p && a + length <= p + n)
                                                  return true;
                                          auto m =
                                              kernel::find_user_mapping(const_cast<const void*>(address), k);
                                          if (!m || m->process_id != kernel::current_process().id)
                                              return false;
                                          const uintptr_t page =
                                              reinterpret_cast<uintptr_t>(m->user_address) - m->byte_offset;
                                          return a + length <= page + m->length;
                                      });
}

Server::~Server()
{
    stop();
    kernel::set_user_buffer_validator(impl_->machine.kernel(), {});
    for (int fd : impl_->wake)
        if (fd >= 0)
            ::close(fd);
}

void Server::start()
{
    std::lock_guard<std::mutex> g(impl_->m);
    if (impl_->started || impl_->stopped)
        return;
    impl_->started = true;
    impl_->acceptor = std::thread(
        [this]
        {
            for (;;)
            {
                struct pollfd fds[2] = {{impl_->listen_fd, POLLIN, 0}, {impl_->wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (fds[1].revents)
                    break;
                if (!(fds[0].revents & POLLIN))
                    continue;
                int fd = ::accept4(impl_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                struct ucred cred;
                socklen_t len = sizeof cred;
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
                {
                    ::close(fd);
                    continue;
                }
                const unsigned ms = options_.reply_timeout_ms;
                struct timeval tv = {time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                std::lock_guard<std::mutex> lock(impl_->m);
                if (!impl_->make_room_locked(options_.max_connections))
                {
                    ::close(fd);
                    if (options_.log)
                        options_.log("too many clients; a connection was refused");
                    continue;
                }
                auto c =
                    std::make_unique<Connection>(impl_->machine, options_, impl_->counters, fd, cred.pid);
                c->start();
                impl_->connections.push_back(std::move(c));
            }
        });
}

void Server::stop()
{
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (impl_->stopped)
            return;
        impl_->stopped = true;
    }
    if (impl_->acceptor.joinable())
    {
        char b = 1;
        while (::write(impl_->wake[1], &b, 1) < 0 && errno == EINTR)
        {
        }
        impl_->acceptor.join();
    }
    ::close(impl_->listen_fd);
    impl_->listen_fd = -1;
    // The socket goes only when it is still the one made here.
    struct stat st;
    if (::lstat(options_.socket_path.c_str(), &st) == 0 && st.st_ino == impl_->socket_inode &&
        st.st_dev == impl_->socket_dev)
        ::unlink(options_.socket_path.c_str());
    std::list<std::unique_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        all.swap(impl_->connections);
    }
    for (auto& c : all)
        c->disconnect();
    for (auto& c : all)
        c->join();
}

size_t Server::connection_count() const
{
    std::lock_guard<std::mutex> g(impl_->m);
    size_t n = 0;
    for (auto& c : impl_->connections)
        n += c->finished() ? 0 : 1;
    return n;
}

uint64_t Server::protocol_errors() const
{
    return impl_->counters.protocol_errors;
}

uint64_t Server::held_bytes_peak() const
{
    return impl_->counters.held_peak;
}

} // namespace sim::host
