// The board library's own state, shared by its families of calls: the boards
// enabled with their queues, one record per channel with what the driver has
// reported of it and the play and record the library feeds, the event target
// and the last error. One lock guards all of it; the service thread takes it
// for each pass and every call for its whole run.
#pragma once

#include "calls.h"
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

// What the driver reported of an SS1 channel's line signalling.
struct Ss1Line
{
    int rxCas = 0;          // the ABCD last received
    int rxR2 = 0;           // the R2 signal being received, 0 for none
    bool sendingR2 = false; // an R2 signal is being sent
    // Call control (ss1_calls.cpp).
    bool lineUp = false;  // idle has been sent
    int phase = 0;        // the register phase: called number, calling number, group B
    int next = 0;         // calling side: the digit of the number to send next
    int heard = 0;        // calling side: the backward signal heard, until it ends
    int answered = 0;     // called side: the backward signal sent, until the forward one ends
    std::string rxCallee; // called side: the numbers received so far
    std::string rxCaller;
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
    Ss1Line ss1;
    Call call; // the call in progress and the channel's call settings
};

struct Span
{
    int board = 0;    // index into Boards()
    int boardPcm = 0; // the span's number on its board
    SpanSettings settings;
    int status = 0; // the line status the driver last reported
    IsdnLink isdn;  // the D channel of an ISDN span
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

// Events: queued under the lock, handed to the target by the service thread.
void QueueEvent(int code, uint32_t channel, uint32_t value);
void SetState(Channel* c, uint32_t ch, int state);

// Serves an SS1 message of the channel (ch its number); false when the code
// is not one.
bool Ss1Message(Channel* c, uint32_t ch, uint8_t code, const uint8_t* d, uint16_t len);
// The SS1 commands of a channel: the ABCD to send, an R2 signal to send for
// ticks (kR2UntilStopped: until stopped), R2 detection in a direction on or
// off. False with the last error set when the queue has no room.
constexpr uint32_t kR2UntilStopped = 0xFFFFFFFFu; // the largest duration the driver takes
bool Ss1SendCas(const Channel& c, uint8_t abcd);
bool Ss1SendR2(const Channel& c, bool forward, uint8_t signal, uint32_t ticks);
bool Ss1DetectR2(const Channel& c, bool forward, bool on);
// The call control of SS1 channels hears a change of the received ABCD, an
// R2 signal found and the end of an R2 signal.
void Ss1CallLine(Channel* c);
void Ss1CallR2(Channel* c, int signal);
void Ss1CallR2Off(Channel* c);

// Takes every message waiting on the board's message queue and serves it.
void ServeMessages(size_t board);

// The service thread of the enabled boards: started after an enable,
// stopped (and joined, without the lock held) before the boards go down.
void StartService();
// Called without g_mutex held.
void StopService();

} // namespace kvkern::lib
