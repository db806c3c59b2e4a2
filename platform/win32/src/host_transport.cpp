// The client side of the machine host's wire (host_protocol.h).
#include "win32/host_transport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <system_error>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace win32
{

namespace hostwire
{

std::string socket_path()
{
    if (const char* env = std::getenv("KV_MACHINE_SOCKET"); env && *env)
        return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
    {
        struct stat st;
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return std::string(run) + "/kvmachine.sock";
    }
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec || tmp.empty())
        tmp = P_tmpdir;
    return tmp + "/kvmachine-" + std::to_string(::geteuid()) + "/kvmachine.sock";
}

} // namespace hostwire

namespace
{

using namespace hostwire;

constexpr DWORD kNotConnected = ERROR_DEVICE_NOT_CONNECTED;
// The largest block the host may ask to map.
constexpr uint64_t kMaxMapping = uint64_t(1) << 32;

// Reads exactly n bytes; descriptors that come with them are appended to fds.
bool recv_all(int fd, void* buffer, size_t n, std::vector<int>* fds)
{
    char* p = static_cast<char*>(buffer);
    while (n > 0)
    {
        struct iovec iov = {p, n};
        struct msghdr msg = {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t got = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i)
            {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (fds)
                    fds->push_back(passed);
                else
                    ::close(passed);
            }
        }
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

int connect_to(const std::string& path)
{
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0)
    {
        ::close(fd);
        return -1;
    }
    // Only a host of this user is talked to.
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string program_name()
{
    char buf[256];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "program";
    std::string s(buf, size_t(n));
    auto slash = s.rfind('/');
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    return s.substr(0, kMaxProgramName);
}

} // namespace

// One connection to the host: the requests in flight and the blocks mapped on
// the host's word. There is no reader thread: a caller waiting for its reply
// reads the host's messages itself while no other caller does, hands each
// reply to the caller it belongs to, and gives the reading over to another
// waiting caller once its own reply has come. A single caller thus sees its
// reply without a hand-off between threads.
class HostTransport::Session
{
  public:
    struct Answer
    {
        ReplyMsg reply = {};
        std::vector<uint64_t> depends;
        std::vector<unsigned char> data;
    };

    explicit Session(int fd) : fd_(fd), pid_(::getpid()) {}

    ~Session()
    {
        ::shutdown(fd_, SHUT_RDWR);
        {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait(g, [&] { return !reading_; });
        }
        ::close(fd_);
        for (auto& [address, m] : mappings_)
            if (m.mapped)
                ::munmap(reinterpret_cast<void*>(address), m.length);
    }

    // Whether a call found the connection failed (a call on a connection the
    // host has closed fails as well).
    bool broken() const { return broken_; }
    // Whether the connection has failed, or the host has closed it since the
    // last call: before a connection is used again for a new device.
    bool gone()
    {
        if (broken_)
            return true;
        struct pollfd p = {fd_, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        {
            std::lock_guard<std::mutex> g(m_);
            fail_locked();
        }
        return broken_;
    }
    pid_t pid() const { return pid_; }
    uint64_t process_id() const { return process_id_; }
    void set_process_id(uint64_t id) { process_id_ = id; }

    // Sends one request and waits for its reply. False when the connection
    // failed (then *answer is untouched).
    bool call(uint16_t type, const void* a, size_t alen, const void* b, size_t blen, const void* c,
              size_t clen, Answer* answer)
    {
        auto slot = std::make_shared<Pending>();
        uint32_t seq;
        {
            std::lock_guard<std::mutex> g(m_);
            if (broken_)
                return false;
            seq = next_seq_++;
            if (next_seq_ == 0)
                next_seq_ = 1;
            pending_[seq] = slot;
        }
        Header h = {uint32_t(alen + blen + clen), type, 0, seq};
        struct iovec parts[4] = {{&h, sizeof h},
                                 {const_cast<void*>(a), alen},
                                 {const_cast<void*>(b), blen},
                                 {const_cast<void*>(c), clen}};
        bool sent;
        {
            std::lock_guard<std::mutex> g(send_m_);
            sent = send_all(fd_, parts, 4);
        }
        std::unique_lock<std::mutex> g(m_);
        if (!sent)
        {
            pending_.erase(seq);
            fail_locked();
            return false;
        }
        while (!slot->done)
        {
            if (reading_)
            {
                cv_.wait(g);
                continue;
            }
            reading_ = true;
            g.unlock();
            const bool ok = read_one();
            g.lock();
            reading_ = false;
            if (!ok)
                fail_locked();
        }
        cv_.notify_all(); // a waiting caller takes the reading over (no call when none waits)
        if (!slot->ok)
            return false;
        *answer = std::move(slot->answer);
        return true;
    }

    // Whether every block the reply depends on is in place.
    bool mappings_in_place(const std::vector<uint64_t>& depends)
    {
        std::lock_guard<std::mutex> g(map_m_);
        for (uint64_t address : depends)
        {
            auto it = find_mapping(address);
            if (it != mappings_.end() && !it->second.mapped)
                return false;
        }
        return true;
    }

  private:
    struct Pending
    {
        bool done = false;
        bool ok = false;
        Answer answer;
    };
    struct Mapping
    {
        uint64_t length = 0;
        bool mapped = false; // false: the address could not be had
    };

    std::map<uint64_t, Mapping>::iterator find_mapping(uint64_t address)
    {
        auto it = mappings_.upper_bound(address);
        if (it == mappings_.begin())
            return mappings_.end();
        --it;
        return address - it->first < it->second.length ? it : mappings_.end();
    }

    void fail_locked()
    {
        broken_ = true;
        for (auto& [seq, p] : pending_)
            p->done = true;
        pending_.clear();
        cv_.notify_all();
    }

    // Reads and handles one message of the host; false when the connection
    // failed or the host broke the protocol.
    bool read_one()
    {
        Header h;
        std::vector<int> fds;
        await_bytes(fd_); // the reply to a small request comes at once
        bool ok = recv_all(fd_, &h, sizeof h, &fds) && h.length <= kMaxPayload;
        if (ok)
        {
            std::vector<unsigned char> payload(h.length);
            ok = recv_all(fd_, payload.data(), payload.size(), nullptr) && handle(h, payload, fds);
        }
        for (int f : fds)
            ::close(f);
        return ok;
    }

    bool handle(const Header& h, const std::vector<unsigned char>& payload, const std::vector<int>& fds)
    {
        switch (h.type)
        {
        case kMap:
        {
            if (payload.size() != sizeof(MapMsg) || fds.size() != 1)
                return false;
            MapMsg m;
            std::memcpy(&m, payload.data(), sizeof m);
            const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
            if (m.address % page || m.offset % page || m.length == 0 || m.length % page ||
                m.length > kMaxMapping || m.address + m.length < m.address)
                return false;
            std::lock_guard<std::mutex> g(map_m_);
            // A range that overlaps one already known is refused, not mapped
            // over.
            auto next = mappings_.lower_bound(m.address);
            bool overlaps = (next != mappings_.end() && next->first < m.address + m.length) ||
                            find_mapping(m.address) != mappings_.end();
            bool mapped = false;
            if (!overlaps)
            {
                void* want = reinterpret_cast<void*>(m.address);
                void* p = ::mmap(want, m.length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE,
                                 fds[0], off_t(m.offset));
                if (p != MAP_FAILED && p != want)
                    ::munmap(p, m.length); // a kernel that took the address as a hint only
                mapped = p == want;
                mappings_[m.address] = Mapping{m.length, mapped};
            }
            return true;
        }
        case kUnmap:
        {
            if (payload.size() != sizeof(UnmapMsg) || !fds.empty())
                return false;
            UnmapMsg u;
            std::memcpy(&u, payload.data(), sizeof u);
            std::lock_guard<std::mutex> g(map_m_);
            auto it = mappings_.find(u.address);
            if (it != mappings_.end() && it->second.length == u.length)
            {
                // Only pages mapped on the host's word go; an address that
                // could not be had belongs to someone else here.
                if (it->second.mapped)
                    ::munmap(reinterpret_cast<void*>(u.address), u.length);
                mappings_.erase(it);
            }
            return true;
        }
        case kReply:
        {
            if (!fds.empty() || payload.size() < sizeof(ReplyMsg))
                return false;
            Answer a;
            std::memcpy(&a.reply, payload.data(), sizeof a.reply);
            const size_t dep_bytes = size_t(a.reply.depends_count) * sizeof(uint64_t);
            if (a.reply.depends_count > kMaxDepends ||
                payload.size() != sizeof(ReplyMsg) + dep_bytes + a.reply.data_length)
                return false;
            a.depends.resize(a.reply.depends_count);
            if (dep_bytes)
                std::memcpy(a.depends.data(), payload.data() + sizeof(ReplyMsg), dep_bytes);
            a.data.assign(payload.begin() + long(sizeof(ReplyMsg) + dep_bytes), payload.end());
            std::lock_guard<std::mutex> g(m_);
            auto it = pending_.find(h.sequence);
            if (it == pending_.end())
                return false;
            it->second->answer = std::move(a);
            it->second->ok = true;
            it->second->done = true;
            pending_.erase(it);
            cv_.notify_all();
            return true;
        }
        default:
            return false;
        }
    }

    const int fd_;
    const pid_t pid_;
    uint64_t process_id_ = 0;
    bool reading_ = false; // a caller reads the host's messages; guarded by m_
    std::mutex send_m_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<uint32_t, std::shared_ptr<Pending>> pending_;
    uint32_t next_seq_ = 1;
    std::atomic<bool> broken_{false};
    std::mutex map_m_;
    std::map<uint64_t, Mapping> mappings_; // by page address
};

namespace
{

using Session = HostTransport::Session;

std::shared_ptr<Session> open_session(const std::string& path, uint64_t* process_id)
{
    int fd = connect_to(path);
    if (fd < 0)
        return nullptr;
    auto s = std::make_shared<Session>(fd);
    std::string name = program_name();
    HelloMsg hello = {kMagic, kVersion, uint16_t(name.size()), uint32_t(::getpid())};
    Session::Answer a;
    if (!s->call(kHello, &hello, sizeof hello, name.data(), name.size(), nullptr, 0, &a) ||
        a.reply.error != 0)
        return nullptr;
    s->set_process_id(a.reply.value);
    if (process_id)
        *process_id = a.reply.value;
    return s;
}

class HostConnection : public DeviceConnection
{
  public:
    HostConnection(std::shared_ptr<Session> s, uint64_t handle) : s_(std::move(s)), handle_(handle) {}
    ~HostConnection() override { close(); }

    BOOL ioctl(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned,
               DWORD* error) override
    {
        *returned = 0;
        if (closed_ || s_->broken() || s_->pid() != ::getpid())
        {
            *error = kNotConnected;
            return FALSE;
        }
        if (in_len > kMaxBuffer || out_len > kMaxBuffer)
        {
            *error = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        const bool neither = (code & 3) == 3;
        IoctlMsg m = {handle_, code, in_len, out_len, kNone, kNone, 0};
        const void* in_bytes = nullptr;
        size_t in_size = 0;
        const void* out_bytes = nullptr;
        size_t out_size = 0;
        size_t back_size = 0; // bytes the reply may put back
        void* back = nullptr;
        if (in && neither && in == out)
        {
            m.in_kind = kBytes;
            m.out_kind = kSameAsIn;
            in_bytes = in;
            in_size = std::max(in_len, out_len);
            back = in;
            back_size = in_size;
        }
        else
        {
            if (in)
            {
                m.in_kind = kBytes;
                in_bytes = in;
                in_size = in_len;
            }
            if (out)
            {
                m.out_kind = neither ? kBytes : kSpace;
                if (neither)
                {
                    out_bytes = out;
                    out_size = out_len;
                }
                back = out;
                back_size = out_len;
            }
        }
        Session::Answer a;
        if (!s_->call(kIoctl, &m, sizeof m, in_bytes, in_size, out_bytes, out_size, &a))
        {
            *error = kNotConnected;
            return FALSE;
        }
        if (a.data.size() > back_size)
        {
            *error = ERROR_GEN_FAILURE;
            return FALSE;
        }
        if (!a.data.empty())
            std::memcpy(back, a.data.data(), a.data.size());
        *returned = DWORD(a.reply.value);
        if (!s_->mappings_in_place(a.depends))
        {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return FALSE;
        }
        *error = a.reply.error;
        return a.reply.error == 0 ? TRUE : FALSE;
    }

    void close() override
    {
        if (closed_)
            return;
        closed_ = true;
        if (s_->broken() || s_->pid() != ::getpid())
            return;
        CloseMsg m = {handle_};
        Session::Answer a;
        s_->call(kClose, &m, sizeof m, nullptr, 0, nullptr, 0, &a);
    }

  private:
    std::shared_ptr<Session> s_;
    uint64_t handle_;
    bool closed_ = false;
};

// The kSpace buffer kind travels as a length only.
static_assert(kSpace != kNone && kSpace != kBytes && kSpace != kSameAsIn);

bool simple_request(uint16_t type, const std::string& path, Session::Answer* a, DWORD* error)
{
    auto s = open_session(path.empty() ? socket_path() : path, nullptr);
    if (!s)
    {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!s->call(type, nullptr, 0, nullptr, 0, nullptr, 0, a))
    {
        *error = kNotConnected;
        return false;
    }
    *error = a->reply.error;
    return a->reply.error == 0;
}

} // namespace

struct HostTransport::State
{
    mutable std::mutex m;
    std::shared_ptr<Session> session;
    uint64_t process_id = 0;
};

HostTransport::HostTransport(std::string socket_path) : path_(std::move(socket_path)), state_(new State) {}

HostTransport::~HostTransport() = default;

std::shared_ptr<HostTransport::Session> HostTransport::session(DWORD* error)
{
    std::lock_guard<std::mutex> g(state_->m);
    auto& s = state_->session;
    if (s && s->pid() != ::getpid())
    {
        // A child of a connected program: the connection is its parent's.
        // The copy of the state is left as it is (its thread does not exist
        // here), and the child gets a connection of its own.
        new std::shared_ptr<Session>(std::move(s));
        s.reset();
    }
    if (!s || s->gone())
    {
        s = open_session(path_.empty() ? socket_path() : path_, &state_->process_id);
        if (!s)
        {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
    }
    return s;
}

std::unique_ptr<DeviceConnection> HostTransport::open(const std::string& name, DWORD access, DWORD share,
                                                      DWORD disposition, DWORD flags, DWORD* error)
{
    *error = ERROR_FILE_NOT_FOUND;
    if (name.empty() || name.size() > kMaxName)
        return nullptr;
    std::shared_ptr<Session> s = session(error);
    if (!s)
        return nullptr;
    OpenMsg m = {access, share, disposition, flags, uint16_t(name.size()), 0};
    Session::Answer a;
    if (!s->call(kOpen, &m, sizeof m, name.data(), name.size(), nullptr, 0, &a))
    {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (a.reply.error != 0)
    {
        *error = a.reply.error;
        return nullptr;
    }
    auto c = std::make_unique<HostConnection>(s, a.reply.value);
    if (!s->mappings_in_place(a.depends))
    {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr; // the connection's close gives the handle back
    }
    return c;
}

uint64_t HostTransport::process_id() const
{
    std::lock_guard<std::mutex> g(state_->m);
    return state_->process_id;
}

bool HostTransport::connected() const
{
    std::lock_guard<std::mutex> g(state_->m);
    return state_->session && !state_->session->gone();
}

HostTransport& machine_host_transport()
{
    static HostTransport* t = new HostTransport(); // lives to the end of the process
    return *t;
}

bool query_host_ticks(std::vector<HostTickFigures>* figures, DWORD* error, const std::string& socket_path,
                      HostLateness* ticks, HostLateness* sleep_loop)
{
    Session::Answer a;
    if (!simple_request(kQueryTicks, socket_path, &a, error))
        return false;
    if (a.data.size() % sizeof(TickRecord))
    {
        *error = ERROR_GEN_FAILURE;
        return false;
    }
    figures->clear();
    HostLateness* lateness[] = {ticks, sleep_loop};
    size_t next_lateness = 0;
    for (size_t off = 0; off < a.data.size(); off += sizeof(TickRecord))
    {
        TickRecord r;
        std::memcpy(&r, a.data.data() + off, sizeof r);
        if (r.slot != kLatenessMarker)
        {
            figures->push_back(HostTickFigures{r.slot, r.ticks, r.late, r.missed, r.max_lateness_us});
            continue;
        }
        LatenessRecord l;
        std::memcpy(&l, a.data.data() + off, sizeof l);
        if (next_lateness < std::size(lateness) && lateness[next_lateness])
            *lateness[next_lateness] = HostLateness{l.samples, l.p50_us, l.p99_us, l.max_us};
        ++next_lateness;
    }
    return true;
}

bool request_host_stop(DWORD* error, const std::string& socket_path)
{
    Session::Answer a;
    return simple_request(kStop, socket_path, &a, error);
}

} // namespace win32
