// SS7 call control of the span channels (types 3, TUP, and 4, ISUP): the
// basic call, its messages (kvkern/ss7_messages.h) carried as MSUs by the
// span's MTP2 link (ss7.cpp).
//
// The circuits: a channel's circuit is its span and timeslot (TimeslotOf),
// and its CIC that timeslot. The point codes of a span come from kvcfg.ini,
// section SS7: Opc[g] (the span's own) and Dpc[g] (the far end's), decimal,
// g the span's number; Isup[g]=1 makes the span's channels ISUP (type 4),
// else they are TUP (type 3). A span without both point codes takes no
// calls. An MSU of the span's link is a message of its calls when it is a
// TUP or ISUP call-control message from the span's DPC to its OPC; the
// library then takes it and KvdSs7_GetMsu does not see it.
//
// While a span's link is not in service its idle channels are unavailable
// (1) and a call in progress ends (3, reason 14); the library takes a link
// that has reported nothing to be out of service.
//
// The call, on the side that places it: the initial address message (ISUP
// IAM, TUP IAI with the calling number or IAM without) and the channel calls
// out (9); the address-complete message: ringback (11); the answer (ISUP ANM,
// TUP ANC): talking (2). On the side that takes it: an initial address for
// an idle channel of the span brings the numbers (KVD_EVT_PHONUM_RCV) and,
// with the automatic ACM on, the ACM goes out and the channel rings (13);
// with it off it waits for KvdChl_SetAcm (16), which sends the ACM.
// Answering sends the answer message and the channel talks. An initial
// address for a channel that is not idle or not there is refused: ISUP with
// REL (cause 34, no circuit), TUP is passed over (its refusals are not
// among the messages the library writes).
//
// Clearing, ISUP: KvdChl_ClearCall sends REL (cause 16, or 21 while an
// incoming call is not answered) and the channel waits for release (4); the
// RLC ends the call. A REL received is answered with RLC at once and the
// channel waits to be cleared (3). TUP: the calling side clears with CLF (4)
// and the RLG ends the call; the called side clears with CBK (4) and the CLF
// that follows is answered with RLG and ends the call. A CLF received is
// answered with RLG (3), a CBK received waits for the clear (3), which then
// sends the CLF (4) and ends with the RLG.
//
// The reason (KvdChl_DisconnectReasonGet) from the cause, as for the other
// protocols: 16 and 31 41, 1 45, 17, 34 and 42 46, 44 47, 18 and 19 52, 21
// 53, others 41; a TUP release is cause 16. The call-out progress of a call
// that did not connect: 17 busy (4), 1 vacant (8), 18 and 19 no answer (6),
// others failed (7).
//
// Timers: no address-complete (or answer) message 30 s after the initial
// address ends the call (reason 13, fail reason 3, progress 7) with a
// release (REL cause 102, TUP CLF); once the far end rings, the call waits
// for its answer as long as the caller does; no RLC or RLG 30 s after a
// release ends the waiting.
#include "calls.h"

#include "kvkern/ss7_messages.h"
#include "library.h"

namespace kvkern::lib
{
namespace
{

using std::chrono::milliseconds;

constexpr milliseconds kAddressCompleteTime{30000};
constexpr milliseconds kReleaseTime{30000};

// The protocol's call state (Call::step).
enum Step
{
    kNone = 0,
    kIamSent,     // an outgoing call: the initial address sent
    kOutgoing,    // the address complete received
    kPresent,     // an incoming call, not answered
    kActive,      // answered
    kReleaseSent, // the library cleared: the completion is due
    kClearBack,   // TUP, called side: CBK sent, the CLF is due
    kFarBack,     // TUP, calling side: the far end sent CBK
    kFarDone,     // the far end ended it: waiting for KvdChl_ClearCall
};

bool IsSs7(int type)
{
    return type == KVD_CHTYPE_SS7_TUP || type == KVD_CHTYPE_SS7_ISUP;
}

bool InService(const Span& s)
{
    return LinkInService(s.mtp2);
}

// The call is over: the channel is idle, or unavailable while its span's
// link is not in service.
void Idle(Channel* c)
{
    CallIdle(c, InService(Spans()[size_t(SpanOf(*c))]) ? KVD_CH_IDLE : KVD_CH_UNAVAILABLE);
}

// A message of the channel's circuit, from the span's OPC to its DPC.
CallMessage Head(const Channel& c, CallMsg type)
{
    const Span& s = Spans()[size_t(SpanOf(c))];
    CallMessage m;
    m.part = c.type == KVD_CHTYPE_SS7_ISUP ? UserPart::Isup : UserPart::Tup;
    m.type = type;
    m.opc = s.mtp2.opc;
    m.dpc = s.mtp2.dpc;
    m.cic = uint16_t(TimeslotOf(c));
    return m;
}

bool Send(const Channel& c, const CallMessage& m)
{
    const std::vector<uint8_t> msu = EncodeCallMessage(m);
    if (msu.empty())
        return Fail(kErrArgument, "a number of channel " + std::to_string(NumberOf(c)) +
                                      " cannot be sent (digits 0-9, * and #; TUP at most 15)"),
               false;
    return SendMsu(Spans()[size_t(SpanOf(c))], msu.data(), int(msu.size())) == 0;
}

bool SendSimple(const Channel& c, CallMsg type, int cause = 16)
{
    CallMessage m = Head(c, type);
    m.cause = cause;
    return Send(c, m);
}

// The release the library sends for the channel's call: ISUP REL; TUP CLF
// on the calling side, CBK on the called side.
bool SendRelease(Channel* c, int cause)
{
    if (c->type == KVD_CHTYPE_SS7_ISUP)
        return SendSimple(*c, CallMsg::Release, cause);
    return SendSimple(*c, c->call.dir == KVD_DIR_IN ? CallMsg::ClearBack : CallMsg::Release);
}

void Alert(Channel* c)
{
    SendSimple(*c, CallMsg::Alerting);
    SetState(c, NumberOf(*c), KVD_CH_RINGING);
}

void Setup(int span, const CallMessage& m)
{
    Channel* c = ChannelAt(span, m.cic);
    if (!c || (m.part == UserPart::Isup) != (c->type == KVD_CHTYPE_SS7_ISUP) || !IsSs7(c->type) ||
        c->state != KVD_CH_IDLE || c->call.handedOut)
    {
        if (m.part == UserPart::Isup)
        {
            CallMessage r = m;
            r.type = CallMsg::Release;
            r.opc = m.dpc;
            r.dpc = m.opc;
            r.cause = 34;
            const std::vector<uint8_t> msu = EncodeCallMessage(r);
            SendMsu(Spans()[size_t(span)], msu.data(), int(msu.size()));
        }
        return;
    }
    c->call.dir = KVD_DIR_IN;
    c->call.step = kPresent;
    c->call.timing = false;
    CallReceived(c, m.called, m.calling, "", c->call.autoAcm ? KVD_CH_RINGING : KVD_CH_WAIT_SET_ACM);
    if (c->call.autoAcm)
        Alert(c);
}

void FarEnded(Channel* c, int cause)
{
    CallEnded(c, ReasonOf(cause), ProgressOf(cause));
    c->call.step = kFarDone;
}

void CallMessageOf(Channel* c, const CallMessage& m)
{
    Call& k = c->call;
    const uint32_t ch = NumberOf(*c);
    switch (m.type)
    {
    case CallMsg::Alerting:
        if (k.step == kIamSent)
        {
            k.step = kOutgoing;
            k.timing = false;
            k.progress = 2;
            SetState(c, ch, KVD_CH_RINGBACK);
        }
        return;
    case CallMsg::Answer:
        if (k.step == kIamSent || k.step == kOutgoing)
        {
            k.step = kActive;
            k.timing = false;
            k.progress = 0;
            SetState(c, ch, KVD_CH_TALKING);
        }
        return;
    case CallMsg::ClearBack: // TUP: the called party hung up
        if (k.step == kIamSent || k.step == kOutgoing || k.step == kActive)
        {
            CallEnded(c, ReasonOf(m.cause), ProgressOf(m.cause));
            k.step = kFarBack;
        }
        return;
    case CallMsg::Release:
        if (k.step == kNone)
            return;
        SendSimple(*c, CallMsg::ReleaseComplete);
        if (k.step == kReleaseSent || k.step == kClearBack)
            return Idle(c);
        if (k.step != kFarDone)
            FarEnded(c, m.cause);
        return;
    case CallMsg::ReleaseComplete:
        if (k.step == kReleaseSent)
            return Idle(c);
        return;
    default:
        return;
    }
}

// The idle channels of a span whose link is not in service are
// unavailable; calls in progress end.
void ShowLink(int span)
{
    const bool up = InService(Spans()[size_t(span)]);
    for (Channel& c : Channels())
    {
        if (!IsSs7(c.type) || SpanOf(c) != span)
            continue;
        if (up && c.state == KVD_CH_UNAVAILABLE)
            SetState(&c, NumberOf(c), KVD_CH_IDLE);
        else if (!up && c.state == KVD_CH_IDLE)
            SetState(&c, NumberOf(c), KVD_CH_UNAVAILABLE);
        else if (!up && c.call.step != kNone && c.call.step != kFarDone && c.call.step != kFarBack)
        {
            if (c.call.step == kReleaseSent || c.call.step == kClearBack)
                Idle(&c);
            else
            {
                CallEnded(&c, 14, 7);
                c.call.step = kFarDone;
            }
        }
    }
}

void Expired(Channel* c)
{
    Call& k = c->call;
    k.timing = false;
    switch (k.step)
    {
    case kIamSent:
        SendRelease(c, 102);
        k.failReason = 3;
        CallEnded(c, 13, 7);
        k.step = kFarDone;
        return;
    case kReleaseSent:
    case kClearBack:
        return Idle(c);
    default:
        return;
    }
}

void Tick()
{
    std::vector<Span>& spans = Spans();
    for (size_t i = 0; i < spans.size(); ++i)
    {
        const int up = InService(spans[i]) ? 1 : 0;
        if (spans[i].mtp2.pointCodes && up != spans[i].mtp2.shown)
        {
            spans[i].mtp2.shown = up;
            ShowLink(int(i));
        }
    }
    ExpireCalls(IsSs7, Expired);
}

bool Ready(const Channel& c)
{
    const int span = SpanOf(c);
    return span >= 0 && Spans()[size_t(span)].mtp2.pointCodes && InService(Spans()[size_t(span)]);
}

int CallOut(Channel* c)
{
    const int span = SpanOf(*c);
    if (!Spans()[size_t(span)].mtp2.pointCodes)
        return Fail(kErrNotAvailable, "channel " + std::to_string(NumberOf(*c)) + ": kvcfg.ini gives span " +
                                          std::to_string(span) + " no point codes ([SS7] Opc[" +
                                          std::to_string(span) + "], Dpc[" + std::to_string(span) + "])");
    if (!Ready(*c))
        return Fail(kErrNotAvailable, "channel " + std::to_string(NumberOf(*c)) +
                                          ": the SS7 link of its span is not in service");
    CallMessage m = Head(*c, CallMsg::Setup);
    m.called = c->call.callee;
    m.calling = c->call.caller;
    if (!Send(*c, m))
        return -1;
    c->call.step = kIamSent;
    StartTimer(c, kAddressCompleteTime);
    SetState(c, NumberOf(*c), KVD_CH_CALLING_OUT);
    return 0;
}

int Answer(Channel* c)
{
    if (c->call.step != kPresent)
        return Fail(kErrBusy, "channel " + std::to_string(NumberOf(*c)) + " has no call to answer");
    if (!SendSimple(*c, CallMsg::Answer))
        return -1;
    c->call.step = kActive;
    SetState(c, NumberOf(*c), KVD_CH_TALKING);
    return 0;
}

int Clear(Channel* c)
{
    Call& k = c->call;
    switch (k.step)
    {
    case kIamSent:
    case kOutgoing:
    case kPresent:
    case kActive:
    case kFarBack:
        if (!SendRelease(c, k.step == kPresent ? 21 : 16))
            return -1;
        k.step = c->type == KVD_CHTYPE_SS7_TUP && k.dir == KVD_DIR_IN ? kClearBack : kReleaseSent;
        StartTimer(c, kReleaseTime);
        SetState(c, NumberOf(*c), KVD_CH_WAIT_RELEASE1);
        return 0;
    case kReleaseSent:
    case kClearBack:
        return 0; // already clearing
    default:      // the far end ended it, or no call
        Idle(c);
        return 0;
    }
}

int Acm(Channel* c)
{
    if (c->call.step == kPresent && c->state == KVD_CH_WAIT_SET_ACM)
        Alert(c);
    return 0;
}

} // namespace

bool ServeSs7Call(int span, const uint8_t* msu, uint16_t len)
{
    const Span& s = Spans()[size_t(span)];
    CallMessage m;
    if (!s.mtp2.pointCodes || !DecodeCallMessage(msu, len, &m) || m.opc != s.mtp2.dpc || m.dpc != s.mtp2.opc)
        return false;
    if (m.type == CallMsg::Setup)
        Setup(span, m);
    else if (Channel* c = ChannelAt(span, m.cic);
             c && IsSs7(c->type) && (m.part == UserPart::Isup) == (c->type == KVD_CHTYPE_SS7_ISUP))
        CallMessageOf(c, m);
    return true;
}

const CallOps kSs7Calls = {
    CallOut, Answer, Clear, nullptr, Acm, nullptr, Ready, nullptr, Tick,
};

} // namespace kvkern::lib
