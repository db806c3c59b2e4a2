// The wire between programs and the machine host.
//
// A program that has no machine of its own reaches the devices of the machine
// host over one unix stream socket per process. Every message is a Header
// followed by `length` bytes of payload; numbers are in the host's byte order
// (both ends run on one computer). The program sends requests, each with a
// sequence number of its choice; the host answers each with one Reply of the
// same sequence number. Before a Reply the host may send Map and Unmap notices
// (sequence 0): a Map carries one file descriptor (SCM_RIGHTS, attached to the
// notice's header) of pages that the driver mapped into the program, to be
// mapped at exactly `address`; an Unmap says that the driver unmapped them.
//
// The host checks every length against the payload and the limits below and
// drops a connection that breaks the format. Handles are the host's numbers
// for the program's open devices, valid only on their own connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct iovec;

namespace win32::hostwire
{

constexpr uint32_t kMagic = 0x484D564BU; // "KVMH"
constexpr uint16_t kVersion = 1;

// Largest input or output buffer of one device control.
constexpr uint32_t kMaxBuffer = 1U << 20;
// Largest device name after "\\.\".
constexpr uint32_t kMaxName = 64;
// Largest program name given in Hello.
constexpr uint32_t kMaxProgramName = 64;
// Largest payload of any message: an ioctl with both buffers, or a reply with
// its data and the addresses it depends on.
constexpr uint32_t kMaxPayload = 2 * kMaxBuffer + 64 * 1024;
// Largest number of addresses a reply may say it depends on.
constexpr uint32_t kMaxDepends = 4096;

enum Type : uint16_t
{
    // program -> host
    kHello = 1,
    kOpen = 2,
    kIoctl = 3,
    kClose = 4,
    kQueryTicks = 5,
    kStop = 6,
    // host -> program
    kReply = 16,
    kMap = 17,
    kUnmap = 18,
};

// How an ioctl buffer travels.
enum BufferKind : uint8_t
{
    kNone = 0,     // the caller passed no buffer (a null pointer)
    kBytes = 1,    // its bytes follow
    kSameAsIn = 2, // (output only) the caller passed one buffer for both
    kSpace = 3,    // (output only) a buffer of out_length bytes whose content
                   // does not matter (buffered controls)
};

#pragma pack(push, 1)

struct Header
{
    uint32_t length; // payload bytes after the header
    uint16_t type;
    uint16_t reserved;
    uint32_t sequence;
};
static_assert(sizeof(Header) == 12);
static_assert(offsetof(Header, type) == 4);
static_assert(offsetof(Header, sequence) == 8);

// The first message of a connection. The name (name_length bytes, no
// terminator) is shown in the host's log.
struct HelloMsg
{
    uint32_t magic;
    uint16_t version;
    uint16_t name_length;
    uint32_t pid;
};
static_assert(sizeof(HelloMsg) == 12);

// Opens "\\.\NAME"; the name (name_length bytes) follows.
struct OpenMsg
{
    uint32_t access;
    uint32_t share;
    uint32_t disposition;
    uint32_t flags;
    uint16_t name_length;
    uint16_t reserved;
};
static_assert(sizeof(OpenMsg) == 20);

// A device control. The input bytes (in_length, when in_kind is kBytes)
// follow, then the output bytes (out_length, when out_kind is kBytes: the
// caller's buffer as it stands, for controls that read it). With kSameAsIn
// the one buffer is max(in_length, out_length) bytes and travels as input.
struct IoctlMsg
{
    uint64_t handle;
    uint32_t code;
    uint32_t in_length;
    uint32_t out_length;
    uint8_t in_kind;
    uint8_t out_kind;
    uint16_t reserved;
};
static_assert(sizeof(IoctlMsg) == 24);
static_assert(offsetof(IoctlMsg, in_kind) == 20);

struct CloseMsg
{
    uint64_t handle;
};
static_assert(sizeof(CloseMsg) == 8);

// The answer to every request. depends_count addresses (uint64_t each)
// follow: user mappings that appeared while the request ran, which must be in
// place before the request counts as done; then data_length bytes of data
// (the output buffer of an ioctl, the tick records of a query).
struct ReplyMsg
{
    uint32_t status; // the kernel's status
    uint32_t error;  // the Win32 error it stands for (0: success)
    uint64_t value;  // Hello: the process id; Open: the handle; Ioctl: the bytes returned
    uint32_t depends_count;
    uint32_t data_length;
};
static_assert(sizeof(ReplyMsg) == 24);

// Pages to map at address (page-aligned): length bytes of the passed
// descriptor from offset.
struct MapMsg
{
    uint64_t address;
    uint64_t length;
    uint64_t offset;
};
static_assert(sizeof(MapMsg) == 24);

struct UnmapMsg
{
    uint64_t address;
    uint64_t length;
};
static_assert(sizeof(UnmapMsg) == 16);

// One board's tick timing, as the reply to kQueryTicks carries it.
struct TickRecord
{
    uint32_t slot;
    uint32_t reserved;
    uint64_t ticks;           // ticks served
    uint64_t late;            // served later than the lateness limit
    uint64_t missed;          // deadlines that passed with no tick served
    uint64_t max_lateness_us; // worst lateness seen
};
static_assert(sizeof(TickRecord) == 40);

// After the boards' records the reply to kQueryTicks carries two of the same
// size: the lateness over every tick the host served, then that of the bare
// sleep loop it runs beside them on the same grid.
constexpr uint32_t kLatenessMarker = 0xFFFFFFFFu; // where a TickRecord has its slot
struct LatenessRecord
{
    uint32_t marker; // kLatenessMarker
    uint32_t reserved;
    uint64_t samples;
    uint64_t p50_us;
    uint64_t p99_us;
    uint64_t max_us;
};
static_assert(sizeof(LatenessRecord) == sizeof(TickRecord));

#pragma pack(pop)

// The socket path: the environment's KV_MACHINE_SOCKET when set, else
// "kvmachine.sock" in $XDG_RUNTIME_DIR when that is a folder of this user's,
// else "kvmachine-<uid>/kvmachine.sock" in the temporary folder.
std::string socket_path();

// How long a side that has just sent waits for the other side's next
// message without sleeping, in microseconds: a small request and its reply
// come well within it, and are then taken without the wake-up of a sleeping
// thread (which costs far more on a processor that has gone idle).
constexpr unsigned kAwaitUs = 30;

// Looks for bytes on fd (or its end) for up to spin_us without sleeping;
// whether any came. The read that follows blocks as before when none did.
// Between looks the thread offers its processor to any other that is ready
// to run: on a machine with more runnable threads than processors the other
// side may be waiting for this very processor.
bool await_bytes(int fd, unsigned spin_us = kAwaitUs);

// Sends every byte of up to four parts, the descriptor pass_fd (when not -1)
// with the first bytes; retries after interruptions. False when the peer is
// gone. With before_blocking, that is called once before the send first has
// to wait for room.
bool send_all(int fd, const struct iovec* parts, int count, int pass_fd = -1,
              void (*before_blocking)() = nullptr);

} // namespace win32::hostwire
