// The board library's own state, shared by its families of calls: the boards
// enabled with their queues, one record per channel with what the driver has
// reported of it and the play and record the library feeds, the event target
// and the last error. One lock guards all of it; the service thread takes it
// for each pass and every call for its whole run.
#pragma once

#include "kvkern.h"
#include "kvkern/board_settings.h"
#include "kvkern/boards.h"
#include "kvring.h"
#include "win32/device.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kvkern::lib
{

using Clock = std::chrono::steady_clock;

enum ErrCode
{
    kErrNone = 0,
    kErrNotEnabled = 1,
    kErrConfig = 2,
    kErrDevice = 3,
    kErrBringUp = 4,
    kErrArgument = 5,
    kErrQueues = 6,
    kErrBusy = 7,
    kErrFile = 8,
    kErrNotAvailable = 9,
};

struct Board
{
    HANDLE h = INVALID_HANDLE_VALUE;
    EnabledBoard info;
    KVRING_PRODUCER commands; // the library's copy of the command queue's read index
    BoardMessages counted;    // what the service took and DrainBoardMessages has not handed out
    bool broken = false;      // the message queue held an item that cannot be
};

// The play the library feeds into a channel's play ring.
struct Play
{
    bool active = false;
    bool dataEnd = false;          // the end of the data was sent
    int result = 1;                // KVD_PLAY_INFO.nResult of the last play (1 until a play ran)
    int format = 6;                // the driver's format code
    const uint8_t* data = nullptr; // memory source, or null
    std::FILE* file = nullptr;     // file source, or null
    uint64_t total = 0;            // bytes of the play
    uint64_t fed = 0;              // bytes put into the ring
    uint64_t played = 0;           // bytes the driver took from the ring
    int stopsInFlight = 0;         // stops sent that the driver has not answered yet
    std::vector<uint8_t> pending;  // file bytes read and not yet put into the ring
};

// The record the library takes from a channel's record ring.
struct Rec
{
    bool active = false;
    bool stopSent = false;
    int format = 6;
    uint8_t* data = nullptr; // memory destination, or null
    std::FILE* file = nullptr;
    uint64_t limit = 0;  // bytes to record at most
    uint64_t taken = 0;  // bytes recorded
    uint64_t offset = 0; // memory: where the next byte goes
};

struct Channel
{
    int board = 0;      // index into Boards()
    uint16_t local = 0; // the channel's number on its board
    int type = KVD_CHTYPE_RECORD;
    bool digital = false;
    int state = KVD_CH_IDLE;
    Clock::time_point since = Clock::now();
    int hook = 0;         // 1 off hook
    int lineVoltage = -1; // the last line voltage the driver measured
    int bargeIn = 0;
    std::string digits; // received DTMF digits
    std::string toSend; // DTMF digits still to send
    bool sending = false;
    int dtmfOnMs = 100; // the DTMF send times
    int dtmfOffMs = 100;
    bool dtmfTimesSent = false;
    bool toneOn = false;
    Play play;
    Rec rec;
    // Bus links (links.cpp): what the channel listens to (a channel, or a
    // CT-bus timeslot of its own choosing, -1 none) at which volume step, and
    // the CT-bus timeslot it was sent to by KvdLnk_LinkToCTBus (-1 none).
    int listenCh = -1;
    int listenSlot = -1;
    int volume = 0;
    int sentToSlot = -1;
    int conference = 0; // the conference of which it is a member, 0 none
};

struct Span
{
    int board = 0;    // index into Boards()
    int boardPcm = 0; // the span's number on its board
    SpanSettings settings;
    int status = 0; // the line status the driver last reported
};

extern std::mutex g_mutex;

// Everything below is called with g_mutex held.
bool Enabled();
std::vector<Board>& Boards();
std::vector<Channel>& Channels();
std::vector<Span>& Spans();

// Sets the last error; returns -1.
int Fail(int code, const std::string& text);
// The channel nCh of a running library, or null with the last error set.
Channel* ChannelOf(int nCh);
// Puts one command item into the command queue of the channel's board; false
// with the last error set when the queue has no room.
bool SendCommand(const Channel& c, uint8_t code, const void* data, uint16_t len);
bool SendBoardCommand(int board, uint8_t code, uint16_t para, const void* data, uint16_t len);

// Feeds the running play into its ring as far as the ring has room; with
// sendEnd, the end of the data follows the last byte.
void FeedPlay(Channel* c, bool sendEnd);

// Ends a play or a record the library feeds (closing its file) without
// telling the driver.
void ForgetPlay(Channel* c);
void ForgetRec(Channel* c);
// Forgets the conferences and the bus-link records of a disable.
void ForgetLinks();

// Events: queued under the lock, handed to the target by the service thread.
void QueueEvent(int code, uint32_t channel, uint32_t value);
void SetState(Channel* c, uint32_t ch, int state);

// Takes every message waiting on the board's message queue and serves it.
void ServeMessages(size_t board);

// The service thread of the enabled boards: started after an enable,
// stopped (and joined, without the lock held) before the boards go down.
void StartService();
// Called without g_mutex held.
void StopService();

} // namespace kvkern::lib
