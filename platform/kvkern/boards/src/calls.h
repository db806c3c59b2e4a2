// Call control of the span channels: the call record every channel keeps,
// and the table of signalling protocols the KvdChl_ calls dispatch to by the
// channel's type.
//
// How a protocol plugs in:
// - write its operations (CallOps below) in a file of its own, define one
//   const CallOps object per channel type it serves, declare it here under
//   "The protocols", and put it into the table in calls.cpp (CallOpsOf);
// - everything runs with g_mutex held: the calls on the caller's thread, the
//   messages and the tick on the service thread;
// - a protocol moves its channels through the states of KvdChl_GetState
//   with SetState (which posts KVD_EVT_CHSTAT_CHG with the new state) and
//   keeps the call record up to date; CallReceived and CallEnded below do
//   the common parts of an incoming call and of a call the far end ended.
//
// What the calls do before they reach a protocol (calls.cpp):
// - KvdChl_CallOut checks the numbers (digits 0-9, *, #, A-D; at most 99),
//   refuses a channel that is not idle, fills the record (direction out,
//   the numbers, no reason, progress "dialling") and calls callOut; a
//   failing callOut leaves the channel idle;
// - KvdChl_Pickup and KvdChl_AnswerCall call answer on a channel with an
//   incoming call (states 12, 13 and 16); on an idle channel they do
//   nothing and return 0, so that a call out may follow;
// - KvdChl_ClearCall calls clear on any channel that is not idle (also
//   with a call the far end ended, state 3) and frees a channel that
//   KvdChl_SearchIdleChCallout handed out; on an idle channel it returns 0;
// - KvdChl_LocalBlock calls block (null: not served by the protocol);
// - KvdChl_SetAcm / SetAcmEx store the indicator and call acm (null: the
//   protocol sends none) while an incoming call waits for it (state 16);
//   KvdChl_GetAcm returns the indicator last set (0 at start);
// - KvdChl_SubsequentAddr checks the digits, appends them to the called
//   number of an outgoing call and calls moreDigits (null: not served);
// - KvdChl_SearchIdleChCallout hands out idle channels whose protocol says
//   ready, each once until a call out or a clear on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvkern::lib
{

struct Channel;

// The call record of a channel (Channel::call).
struct Call
{
    int dir = -1;           // KVD_DIR_IN or KVD_DIR_OUT of the call, -1 before the first
    std::string callee;     // called number: dialled, or received
    std::string caller;     // calling number: sent, or received
    std::string rxOriginal; // original called number received with the call
    int disconnect = 0;     // KvdChl_DisconnectReasonGet: why the call ended (0 none)
    int failReason = 1;     // KvdChl_GetCallFailReason: 1 none, 2 cancelled, 3 no answer in time
    int progress = 0;       // KvdChl_QueryCallOutProc: 0 idle, 1 dialling, 2 ringback, 4 busy,
                            // 6 no answer, 7 failed, 8 vacant number
    // Settings of the channel, kept across calls.
    std::string localNumber;    // KvdChl_SetLocalNumber: the calling number when a call out gives none
    std::string originalNumber; // KvdChl_SetOriginalNumber: sent with the calls out that follow
    bool noCaller = false;      // KvdChl_ClearCallerNumber: the next call out sends no calling number
    int acm = 0;                // KvdChl_SetAcmEx indicator (KvdChl_SetAcm sets 1)
    bool autoAcm = true;        // KvdChl_SetAutoSendAcm
    bool handedOut = false;     // given by KvdChl_SearchIdleChCallout, not yet called out or cleared
    // The protocol's own words for the call in progress (zero when idle).
    int step = 0;                              // its call state
    uint32_t ref = 0;                          // its call reference or circuit word
    std::chrono::steady_clock::time_point due; // when its timer runs out
    bool timing = false;                       // the timer runs
};

// The D channel of an ISDN span (Span::isdn), kept by the ISDN protocol.
struct IsdnLink
{
    int state = 0;        // the LAPD link state last reported: 0 released, 1 establishing, 2 established
    bool shown = false;   // the span's channels show that state (unavailable unless established)
    int owedFrames = 0;   // receive credits the driver is still to be given
    int owedStatus = 0;   // status credits the driver is still to be given
    uint16_t lastRef = 0; // the call reference given to the last call out
};

// The operations of one signalling protocol. Every pointer may be null
// except callOut, answer and clear; an operation that fails returns -1 with
// the last error set (Fail), else 0.
struct CallOps
{
    // Places the call the record describes (callee, caller, originalNumber
    // already set; dir is KVD_DIR_OUT) and moves the channel to 9.
    int (*callOut)(Channel* c);
    // Answers the incoming call of the channel (states 12, 13, 16).
    int (*answer)(Channel* c);
    // Ends the call in whatever state it is, or frees a call the far end
    // ended (state 3); the channel goes idle now or when the far end confirms.
    int (*clear)(Channel* c);
    // Blocks the idle channel locally (state 7).
    int (*block)(Channel* c);
    // Sends the address-complete indication of an incoming call (state 16).
    int (*acm)(Channel* c);
    // Sends more digits of the called number of an outgoing call.
    int (*moreDigits)(Channel* c, const std::string& digits);
    // The channel can take a call out now (its signalling is in service).
    bool (*ready)(const Channel& c);
    // A message of the driver from board `board` (wPara is `para`): true
    // when the protocol took it. Offered before the library's own serving.
    bool (*message)(size_t board, uint8_t code, uint16_t para, const uint8_t* data, uint16_t len);
    // Every pass of the service thread (every 4 ms): timers, link upkeep.
    void (*tick)();
};

// The protocols (library.h includes this header: Channel holds a Call).
extern const CallOps kIsdnCalls; // channel types 0 (user side) and 1 (network side)
extern const CallOps kSs7Calls;  // channel types 3 (TUP) and 4 (ISUP)
extern const CallOps kSs1Calls;  // channel type 2

// The operations of a channel type, or null when no protocol serves it.
const CallOps* CallOpsOf(int type);

// Offers a driver message to the protocols; true when one took it.
bool ServeCallMessage(size_t board, uint8_t code, uint16_t para, const uint8_t* data, uint16_t len);
// Runs every protocol's tick.
void TickCalls();

// The library's number of a channel.
uint32_t NumberOf(const Channel& c);
// The span (index into Spans()) that carries a span board's channel, -1 for
// a channel of a board without spans. The channels split evenly over the
// board's spans, in order.
int SpanOf(const Channel& c);
// The bearer timeslot of a span channel: the channels of a span take the
// timeslots from 1 in order, passing over the span's signalling timeslot.
int TimeslotOf(const Channel& c);
// The channel of a span that a timeslot carries, or null.
Channel* ChannelAt(int span, int timeslot);

// An incoming call arrived on an idle channel with its numbers: fills the
// record (direction in, no reason), posts KVD_EVT_PHONUM_RCV with the length
// of the called number and moves the channel to `state`.
void CallReceived(Channel* c, const std::string& callee, const std::string& caller,
                  const std::string& original, int state);
// The far end ended the call: the reason and the call-out progress are kept
// and the channel waits to be cleared (state 3).
void CallEnded(Channel* c, int disconnect, int progress);
// The protocol's timer of the call: runs out t from now.
void StartTimer(Channel* c, std::chrono::milliseconds t);
// Calls expired for each channel of the protocol's types (of) whose timer
// has run out.
void ExpireCalls(bool (*of)(int type), void (*expired)(Channel* c));

// What a release cause (Q.850) means for the call: the reason of
// KvdChl_DisconnectReasonGet (16 and 31 41, 1 45, 17, 34 and 42 46, 44 47,
// 18 and 19 52, 21 53, others 41) and the call-out progress of a call that
// did not connect (17 busy 4, 1 vacant 8, 18 and 19 no answer 6, others
// failed 7).
int ReasonOf(int cause);
int ProgressOf(int cause);
// The call is over: the protocol's words are reset and the channel goes
// idle (or to `state`, e.g. unavailable when its signalling is down).
void CallIdle(Channel* c, int state = 0);

} // namespace kvkern::lib
