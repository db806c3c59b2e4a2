// Call control of SS1 channels (channel type 2): the line signals on the
// channel's ABCD bits and the called and calling numbers by compelled R2
// register signalling. The driver only sends and reports bits and tones
// (ss1.cpp); everything here is the library's.
//
// Line signals (C = 0, D = 1 in both directions):
//   forward (from the calling side): idle and clear-forward 1001, seizure
//   0001;
//   backward (from the called side): idle 1001, seizure acknowledged 1101,
//   answer 0101, clear-back 1101.
// Every SS1 channel sends idle once the library runs. A call out needs the
// far end idle (it receives 1001).
//
// Register signals, compelled (each signal stays on until the other side's
// answer to it is heard; a signal ends when the answer to it ends):
//   the calling side sends the called number's digits (digit d as forward
//   signal d, 0 as 10), then 15 (end of number); the called side answers
//   each digit with A-1 (send the next) and the 15 with A-5 (send the
//   calling number); the calling side then sends the calling number's digits
//   the same way and 15, which the called side answers with A-3 (address
//   complete, change to group B); the calling side sends its category II-1
//   (ordinary subscriber) and the called side answers B-6 (subscriber free).
//   When B-6 ends, the called channel rings (state 13, the numbers in the
//   call record) and the calling channel hears ringback (state 11).
//
// The rest of the call: the called side's answer makes both sides talk (2);
// a clear-back makes the calling side wait to be cleared (3) and its clear
// sends clear-forward, which the called side answers with idle; a
// clear-forward makes the called side wait to be cleared (3), and its clear
// sends idle. A call the called side clears before it answered is refused
// with idle (the calling side waits to be cleared). A call out whose
// seizure is not acknowledged within 5 s, and a register signal not answered
// within 15 s, fail (progress 7, state 3).
#include "calls.h"
#include "library.h"

#include "kvdllcmd.h"

#include <string>

namespace kvkern::lib
{
namespace
{

using std::chrono::milliseconds;

constexpr uint8_t kIdle = 0x9, kSeize = 0x1, kSeizeAck = 0xD, kAnswer = 0x5, kClearBack = 0xD;
// Bits A and B of what the far end sends (11: seizure acknowledged, or
// clear-back).
constexpr int kAbIdle = 2, kAbSeize = 0, kAbAnswer = 1, kAbAcknowledged = 3;
constexpr int kEndOfNumber = 15, kCategory = 1;
constexpr int kA1NextDigit = 1, kA3Complete = 3, kA5CallingNumber = 5, kB6Free = 6;
constexpr milliseconds kSeizeTime{5000}, kSignalTime{15000}, kReleaseTime{5000};
// The clear cause kept when the far end ends the call.
constexpr int kNormalClearing = 16;

// The call steps (Call::step).
enum Step
{
    kNone = 0,
    kSeizing,     // out: seizure sent
    kSending,     // out: register signals
    kRingback,    // out: B-6 heard
    kTalkingOut,  // out: answered
    kCalledIn,    // in: seizure acknowledged, register signals
    kRinging,     // in: the numbers received
    kTalkingIn,   // in: answered
    kClearedBack, // in: clear-back sent
    kFarEnded,    // the far end ended the call
    kReleasing,   // out: clear-forward sent, waiting for idle
};

// The register phases (Ss1Line::phase).
enum Phase
{
    kCalled = 0,
    kCalling,
    kGroupB,
};

int Ab(int abcd)
{
    return (abcd >> 2) & 3;
}

bool Tone(Channel* c, bool forward, int signal)
{
    if (!Ss1SendR2(*c, forward, uint8_t(signal), kR2UntilStopped))
        return false;
    c->ss1.sendingR2 = true;
    return true;
}

void ToneOff(Channel* c)
{
    if (c->ss1.sendingR2 && SendCommand(*c, E_DLLCMD_STOPSENDR2, nullptr, 0))
        c->ss1.sendingR2 = false;
}

// The register signals end: no tone, no detection.
void RegisterOff(Channel* c, bool forward)
{
    ToneOff(c);
    Ss1DetectR2(*c, forward, false);
}

// The forward signal of a digit 0-9.
int DigitSignal(char d)
{
    return d == '0' ? 10 : d - '0';
}

// The digit of a forward signal 1-10, or 0.
char SignalDigit(int s)
{
    return s == 10 ? '0' : s >= 1 && s <= 9 ? char('0' + s) : 0;
}

// The calling side sends its next register signal.
void SendNext(Channel* c)
{
    Ss1Line& l = c->ss1;
    const std::string& number = l.phase == kCalled ? c->call.callee : c->call.caller;
    int signal = kCategory;
    if (l.phase != kGroupB)
        signal = size_t(l.next) < number.size() ? DigitSignal(number[size_t(l.next)]) : kEndOfNumber;
    Tone(c, true, signal);
    StartTimer(c, kSignalTime);
}

// The call out failed or the far end refused it.
void OutFailed(Channel* c, int progress)
{
    RegisterOff(c, false);
    c->call.step = kFarEnded;
    CallEnded(c, kNormalClearing, progress);
}

// The calling side heard the end of the backward signal it was answered
// with.
void BackwardEnded(Channel* c)
{
    Ss1Line& l = c->ss1;
    const int b = l.heard;
    l.heard = 0;
    if (l.phase == kGroupB)
    {
        if (b != kB6Free)
            return OutFailed(c, 7);
        RegisterOff(c, false);
        c->call.step = kRingback;
        c->call.timing = false;
        c->call.progress = 2;
        SetState(c, NumberOf(*c), KVD_CH_RINGBACK);
        return;
    }
    switch (b)
    {
    case kA1NextDigit:
        ++l.next;
        break;
    case kA5CallingNumber:
        l.phase = kCalling;
        l.next = 0;
        break;
    case kA3Complete:
        l.phase = kGroupB;
        break;
    default:
        return OutFailed(c, 7);
    }
    SendNext(c);
}

// The called side answers a forward signal.
void ForwardHeard(Channel* c, int f)
{
    Ss1Line& l = c->ss1;
    int answer = kA1NextDigit;
    if (l.phase == kGroupB)
        answer = kB6Free;
    else if (f == kEndOfNumber)
    {
        answer = l.phase == kCalled ? kA5CallingNumber : kA3Complete;
        l.phase = l.phase == kCalled ? kCalling : kGroupB;
    }
    else if (const char d = SignalDigit(f); d != 0)
    {
        std::string& number = l.phase == kCalled ? l.rxCallee : l.rxCaller;
        if (number.size() < KVD_NUMBER_SIZE - 1)
            number += d;
    }
    l.answered = answer;
    Tone(c, false, answer);
    StartTimer(c, kSignalTime);
}

// The called side heard the end of the forward signal it answered.
void ForwardEnded(Channel* c)
{
    Ss1Line& l = c->ss1;
    ToneOff(c);
    if (l.answered != kB6Free || l.phase != kGroupB)
        return;
    Ss1DetectR2(*c, true, false);
    c->call.step = kRinging;
    c->call.timing = false;
    CallReceived(c, l.rxCallee, l.rxCaller, "", KVD_CH_RINGING);
}

void Seized(Channel* c)
{
    Ss1Line& l = c->ss1;
    if (!Ss1SendCas(*c, kSeizeAck) || !Ss1DetectR2(*c, true, true))
        return;
    l.phase = kCalled;
    l.rxCallee.clear();
    l.rxCaller.clear();
    l.answered = 0;
    c->call.dir = KVD_DIR_IN;
    c->call.step = kCalledIn;
    StartTimer(c, kSignalTime);
    SetState(c, NumberOf(*c), KVD_CH_WAITING_10);
}

bool Ss1(const Channel& c)
{
    return c.type == KVD_CHTYPE_SS1;
}

void Tick()
{
    const Clock::time_point now = Clock::now();
    for (Channel& c : Channels())
    {
        if (!Ss1(c))
            continue;
        if (!c.ss1.lineUp && Ss1SendCas(c, kIdle))
            c.ss1.lineUp = true;
        if (!c.call.timing || now < c.call.due)
            continue;
        c.call.timing = false;
        if (c.call.step == kReleasing)
            CallIdle(&c);
        else if (c.call.step == kSeizing || c.call.step == kSending)
            OutFailed(&c, 7);
        else if (c.call.step == kCalledIn)
        {
            RegisterOff(&c, true);
            Ss1SendCas(c, kIdle);
            CallIdle(&c);
        }
    }
}

bool Ready(const Channel& c)
{
    return c.ss1.lineUp && Ab(c.ss1.rxCas) == kAbIdle && c.call.step == kNone;
}

int CallOut(Channel* c)
{
    for (const std::string* n : {&c->call.callee, &c->call.caller})
        for (char d : *n)
            if (d < '0' || d > '9')
                return Fail(kErrArgument, std::string("R2 carries the digits 0-9 only, not '") + d + "'");
    if (!Ss1SendCas(*c, kSeize) || !Ss1DetectR2(*c, false, true))
        return -1;
    Ss1Line& l = c->ss1;
    l.phase = kCalled;
    l.next = 0;
    l.heard = 0;
    c->call.step = kSeizing;
    StartTimer(c, kSeizeTime);
    SetState(c, NumberOf(*c), KVD_CH_CALLING_OUT);
    return 0;
}

int Answer(Channel* c)
{
    if (c->call.step != kRinging)
        return Fail(kErrBusy, "channel " + std::to_string(NumberOf(*c)) + " has no call to answer");
    if (!Ss1SendCas(*c, kAnswer))
        return -1;
    c->call.step = kTalkingIn;
    SetState(c, NumberOf(*c), KVD_CH_TALKING);
    return 0;
}

int Clear(Channel* c)
{
    const uint32_t ch = NumberOf(*c);
    switch (c->call.step)
    {
    case kSeizing:
    case kSending:
    case kRingback:
    case kTalkingOut:
        RegisterOff(c, false);
        [[fallthrough]];
    case kFarEnded:
        // Clear-forward, or the called side's idle after a clear-forward;
        // the calling side waits for the far end's idle.
        if (!Ss1SendCas(*c, kIdle))
            return -1;
        if (c->call.dir == KVD_DIR_IN || Ab(c->ss1.rxCas) == kAbIdle)
        {
            CallIdle(c);
            return 0;
        }
        c->call.step = kReleasing;
        StartTimer(c, kReleaseTime);
        SetState(c, ch, KVD_CH_WAIT_RELEASE1);
        return 0;
    case kCalledIn:
    case kRinging:
        RegisterOff(c, true);
        if (!Ss1SendCas(*c, kIdle))
            return -1;
        CallIdle(c);
        return 0;
    case kTalkingIn:
        if (!Ss1SendCas(*c, kClearBack))
            return -1;
        c->call.step = kClearedBack;
        c->call.timing = false;
        SetState(c, ch, KVD_CH_WAIT_RELEASE1);
        return 0;
    default: // idle, or already clearing
        if (c->call.step == kNone)
            CallIdle(c);
        return 0;
    }
}

} // namespace

void Ss1CallLine(Channel* c)
{
    const int ab = Ab(c->ss1.rxCas);
    switch (c->call.step)
    {
    case kNone:
        if (ab == kAbSeize && c->state == KVD_CH_IDLE && c->ss1.lineUp)
            Seized(c);
        return;
    case kSeizing:
        if (ab == kAbAcknowledged)
        {
            c->call.step = kSending;
            SendNext(c);
        }
        return;
    case kSending:
    case kRingback:
        if (ab == kAbIdle)
            OutFailed(c, 7);
        else if (ab == kAbAnswer && c->call.step == kRingback)
        {
            c->call.step = kTalkingOut;
            SetState(c, NumberOf(*c), KVD_CH_TALKING);
        }
        return;
    case kTalkingOut:
        if (ab == kAbAcknowledged || ab == kAbIdle)
        {
            c->call.step = kFarEnded;
            CallEnded(c, kNormalClearing, 0);
        }
        return;
    case kCalledIn:
    case kRinging:
    case kTalkingIn:
        if (ab == kAbIdle)
        {
            RegisterOff(c, true);
            c->call.step = kFarEnded;
            CallEnded(c, kNormalClearing, 0);
        }
        return;
    case kClearedBack:
        if (ab == kAbIdle && Ss1SendCas(*c, kIdle))
            CallIdle(c);
        return;
    case kReleasing:
        if (ab == kAbIdle)
            CallIdle(c);
        return;
    default:
        return;
    }
}

void Ss1CallR2(Channel* c, int signal)
{
    if (c->call.step == kSending)
    {
        c->ss1.heard = signal;
        ToneOff(c);
    }
    else if (c->call.step == kCalledIn)
        ForwardHeard(c, signal);
}

void Ss1CallR2Off(Channel* c)
{
    if (c->call.step == kSending && c->ss1.heard != 0)
        BackwardEnded(c);
    else if (c->call.step == kCalledIn && c->ss1.answered != 0)
        ForwardEnded(c);
}

const CallOps kSs1Calls = {
    CallOut, Answer, Clear, nullptr, nullptr, nullptr, Ready, nullptr, Tick,
};

} // namespace kvkern::lib
