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
#include <deque>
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
    uint32_t tick = 0;        // the interrupt count of the last tick message served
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
    std::vector<uint8_t> owned;    // the bytes of a list or prompt play, read at its start
    bool paused = false;           // stopped by a pause; the source is kept for the restart
};

// A file of a channel's play list.
struct ListedFile
{
    std::string path;
    int format = -1;
    int start = 0;
    int maxBytes = -1;
};

// What the library keeps of a channel's voice besides its play and record:
// the play list, the stop conditions, the DTMF wait, the settings sent to
// the driver and the measures it reports (voice_lists.cpp,
// voice_settings.cpp).
struct Vox
{
    std::vector<ListedFile> files;
    bool stopOnRelease = false; // the play stops when the line is released
    // The DTMF wait: -1 none begun, 0 waiting, 1 timed out, 2 ended.
    int waitState = -1;
    std::string waitEnd;    // characters that end it
    std::string waitDigits; // digits received in it
    size_t waitMax = 0;
    bool waitTimed = false;
    Clock::time_point waitUntil;
    int dtmfSens = 0; // 1 to 6 as last set, 0 none set
    int agc = 0;
    int recStep = 0;
    int bidirOn = 0;
    int bidirStep = 0;
    int playStep = 0;
    bool tonePara = false; // the tone generator's frequencies and volumes were set
    int freq1 = 0, volume1 = 0, freq2 = 0, volume2 = 0;
    bool ignoreVoltage = false;
    // Energy: asked of the driver at the first call that needs it.
    bool energyAsked = false;
    bool energyKnown = false;
    uint32_t energy = 0;
    int64_t minVoice = 1000000;
    bool sound = false;
    Clock::time_point silentSince;
    // Tone analysis: asked of the driver at the first call that needs it.
    bool analysisAsked = false;
    bool peakAsked = false;
    bool analysisKnown = false;
    uint16_t analysis[8] = {};
    // The tone found: whether the analysed tone is on, the tick its on or
    // off period began, the lengths of the last on and off periods (ticks)
    // and the result (GetToneAnalyzeResult's codes).
    bool toneOn = false;
    uint32_t toneSince = 0;
    uint32_t lastOn = 0, lastOff = 0;
    bool changing = false; // the tone has changed since changeSince, for less than the gap
    uint32_t changeSince = 0;
    int tone = 0;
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
    Vox vox;
    Call call; // the call in progress and the channel's call settings
    // Bus links (links.cpp): what the channel listens to (a channel, or a
    // CT-bus timeslot of its own choosing, -1 none) at which volume step, and
    // the CT-bus timeslot it was sent to by KvdLnk_LinkToCTBus (-1 none).
    int listenCh = -1;
    int listenSlot = -1;
    int volume = 0;
    int sentToSlot = -1;
    int conference = 0; // the conference of which it is a member, 0 none
};

// An MSU received on a link, numbered in the order the library took it.
struct Msu
{
    uint64_t seq = 0;
    std::vector<uint8_t> bytes;
};

// The MTP2 link of an SS7 span as the driver reports it, and the MSUs
// received on it that no call has taken yet.
struct Mtp2Link
{
    int number = -1;         // the link's number for KvdSs7_, -1: the span has none
    uint16_t status[7] = {}; // Link_Status, L2_Obstacle, Poc_Obstacle, Link_Error, CFSN, Error_Type,
                             // Change_Move_Completed, as last reported
    bool reported = false;   // a status came since the enable
    std::deque<Msu> received;
    int rcvCredit = 0;    // receive credit to give back (MSUs taken from the library's queue)
    int statusCredit = 0; // status credit to give back (statuses served)
    int choCredit = 0;    // changeover credit to give back
    // Call control: kvcfg.ini's point codes of the span ([SS7] Opc[g], Dpc[g]).
    bool pointCodes = false;
    uint32_t opc = 0, dpc = 0;
    int shown = -1; // the link state the span's channels show: 1 in service, 0 not, -1 none yet
};

struct Span
{
    int board = 0;    // index into Boards()
    int boardPcm = 0; // the span's number on its board
    SpanSettings settings;
    int status = 0; // the line status the driver last reported
    Mtp2Link mtp2;
    std::deque<Msu> frames; // HDLC frames captured for the span and not yet taken
    IsdnLink isdn;          // the D channel of an ISDN span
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

// Sends the start of a play whose source is set, fed bytes of it put into
// the ring already and played of them taken by the driver: the next bytes
// go into the ring before the start, so that the driver's prefill finds
// them.
int StartPlay(Channel* c, int format, uint64_t fed = 0, uint64_t played = 0);

// Feeds the running play into its ring as far as the ring has room; with
// sendEnd, the end of the data follows the last byte.
void FeedPlay(Channel* c, bool sendEnd);

// The voice calls' share of the service (voice_lists.cpp,
// voice_settings.cpp): the driver's messages they follow, the DTMF wait's
// time, the play volume applied to the bytes fed (src itself, or scaled into
// buf, at most 4096 bytes of the n, which it lowers to what it scaled), the
// prompt segments of prompt.ini and the library's memory list.
void VoxMessage(Channel* c, uint8_t code, const uint8_t* d, uint16_t len);
void VoxTick(Channel* c);
const uint8_t* ScalePlay(const Channel& c, const uint8_t* src, uint32_t* n, uint8_t* buf);
void SetPromptSegments(int n);
void ClearVoiceLists();

// Opens a voice file for reading: where its voice lies (the WAVE data, or
// the whole file) and the format nFormat names (-1: the WAVE format tag,
// A-law for a file that is no WAVE file); null with the last error set.
std::FILE* OpenVoice(const char* path, int nFormat, int* format, uint64_t* offset, uint64_t* size);
// The bytes a play takes from a source of `size` bytes.
bool PlayWindow(uint64_t size, int nStart, int nMaxBytes, uint64_t* total);
bool DriverFormat(int format);

// Ends a play or a record the library feeds (closing its file) without
// telling the driver.
void ForgetPlay(Channel* c);
void ForgetRec(Channel* c);
// Forgets the conferences and the bus-link records of a disable.
void ForgetLinks();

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

// SS7: numbers the MTP2 links of the board's SS7 spans and starts them
// (after the board's bring-up); serves the driver's SS7 messages of a span;
// gives the driver back the credits the library owes it.
void StartMtp2Links(int board, bool monitoring);
// Reads kvcfg.ini's SS7 section (point codes and user parts of the spans);
// false with the text in *error.
bool ReadSs7Settings(const std::string& file, std::string* error);
// The link is in service (Link_Status 3, no processor outage).
bool LinkInService(const Mtp2Link& l);
// Sends an MSU on the span's link; -1 with the last error set.
int SendMsu(const Span& s, const uint8_t* msu, int len);
// SS7 call control (ss7_calls.cpp): an MSU received on the link of span
// `span`; true when it was a message of the span's calls.
bool ServeSs7Call(int span, const uint8_t* msu, uint16_t len);
void ServeSs7Message(Span* s, uint8_t code, const uint8_t* d, uint16_t len);
void GiveSs7Credits();
// The span whose queue of messages (the one queue picks) holds the oldest,
// or null when they are all empty.
template <typename Queue> Span* OldestSpan(Queue queue)
{
    Span* oldest = nullptr;
    for (Span& s : Spans())
        if (!queue(s).empty() && (!oldest || queue(s).front().seq < queue(*oldest).front().seq))
            oldest = &s;
    return oldest;
}

// Monitored circuits: read from kvcfg.ini's KvrSpy section at the enable
// (false with the text in *error), forgotten at the disable; the driver's
// monitoring messages of a span.
bool ReadMonitoredCircuits(const std::string& file, std::string* error);
void ForgetMonitoredCircuits();
void ServeSpyMessage(int span, const uint8_t* d, uint16_t len);

// The host-port boards (codes 15, 16, 273 to 277, 303 and 304), whose DSPs
// the driver reaches through the host port; the others are DSP5502 boards.
bool HostPortBoard(int board);

// HDLC: a frame the driver captured for a span without an MTP2 link.
void ServeHdlcFrame(Span* s, const uint8_t* d, uint16_t len);

// The service thread of the enabled boards: started after an enable,
// stopped (and joined, without the lock held) before the boards go down.
void StartService();
// Called without g_mutex held.
void StopService();

} // namespace kvkern::lib

// Opens a call on channel nCh: the lock held, c the channel; -1 (with the
// last error) when there is no such channel.
#define KVD_CHANNEL(c)                                                                                       \
    std::lock_guard<std::mutex> lock(g_mutex);                                                               \
    Channel* c = ChannelOf(nCh);                                                                             \
    if (!c)                                                                                                  \
        return -1;
