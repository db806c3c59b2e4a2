// Sending and awaiting on the machine host's socket, shared by the host and
// its clients.
#include "win32/host_protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace win32::hostwire
{

bool await_bytes(int fd, unsigned spin_us)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us);
    do
    {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 0)
            return true; // bytes, the end or a fault: the read that follows tells
        ::sched_yield();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool send_all(int fd, const struct iovec* parts, int count, int pass_fd, void (*before_blocking)())
{
    struct iovec iov[4];
    std::copy(parts, parts + count, iov);
    struct iovec* cur = iov;
    int left = count;
    bool first = true;
    while (left > 0)
    {
        struct msghdr msg = {};
        msg.msg_iov = cur;
        msg.msg_iovlen = size_t(left);
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        if (first && pass_fd >= 0)
        {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
        }
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | (before_blocking ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && before_blocking && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            before_blocking();
            before_blocking = nullptr;
            continue;
        }
        if (n <= 0)
            return false;
        first = false;
        size_t done = size_t(n);
        while (left > 0 && done >= cur->iov_len)
        {
            done -= cur->iov_len;
            ++cur;
            --left;
        }
        if (left > 0)
        {
            cur->iov_base = static_cast<char*>(cur->iov_base) + done;
            cur->iov_len -= done;
        }
    }
    return true;
}

} // namespace win32::hostwire
