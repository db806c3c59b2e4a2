// ISDN call control of the span channels (types 0, user side, and 1,
// network side): the basic call of the D channel's layer 3, its messages
// carried as I-frames by the driver's LAPD link service of the span.
//
// The link: the driver posts the frames it received (SYS_ISDNRcvIFrm, one
// layer-3 message each) and the link state (SYS_ISDNRcvLapdStatus, word 0:
// 0 released, 1 establishing, 2 established), each against a credit; the
// library gives one credit back for each message it took (commands 36 with
// 1 and 35), later when the command queue has no room. A message to send is
// command 37 with its bytes. While the link of a span is not established its
// idle channels are unavailable (state 1) and a call in progress ends
// (state 3, reason 14); the library assumes a released link until the
// driver reports otherwise.
//
// Messages, as both sides send and take them (one symmetric basic call;
// both sides may call out):
// - protocol discriminator 0x08, a call reference of two bytes (the flag,
//   bit 0x80 of the first, set in the messages of the side that did not
//   place the call), the message type: SETUP 0x05, CALL PROCEEDING 0x02,
//   ALERTING 0x01, CONNECT 0x07, CONNECT ACKNOWLEDGE 0x0F, DISCONNECT 0x45,
//   RELEASE 0x4D, RELEASE COMPLETE 0x5A, INFORMATION 0x7B (more digits of
//   the called number);
// - information elements: bearer capability 0x04 {0x80, 0x90, 0xA3}
//   (speech, 64 kbit/s circuit, A-law); channel identification 0x18
//   {0xA9, 0x83, 0x80 | timeslot} (primary rate, exclusive, one B channel by
//   its timeslot); calling party number 0x6C, called party number 0x70 and
//   redirecting number 0x74 (the original called number), each {0x81, the
//   digits in ASCII} (unknown type, ISDN numbering plan); cause 0x08
//   {0x80, 0x80 | cause} (location user). Elements the library does not
//   know are passed over; the octets 3a and 3b of a number are skipped.
// - call references: each span counts its own from 1 to 32767.
//
// The call, on the side that places it: SETUP (state 9, calling out); a
// CALL PROCEEDING stops the response timer; ALERTING: ringback (11);
// CONNECT: CONNECT ACKNOWLEDGE back and talking (2). On the side that takes
// it: a SETUP whose channel identification names an idle channel of the
// span is answered with CALL PROCEEDING; the channel gets the numbers
// (KVD_EVT_PHONUM_RCV) and, with the automatic ACM on, ALERTING goes out
// and it rings (13); with it off it waits for KvdChl_SetAcm (16), which
// sends ALERTING. Answering sends CONNECT and the channel talks at once
// (the CONNECT ACKNOWLEDGE is not awaited). A SETUP for a channel that is
// not idle or not there, or without channel identification, is refused with
// RELEASE COMPLETE (cause 44 or 96); a SETUP repeated with the reference of
// a call in progress is passed over. A message of a call no channel has is
// answered with RELEASE COMPLETE (cause 81), a RELEASE COMPLETE passed over;
// messages of the global call reference (0) are passed over. INFORMATION with a called party number
// adds its digits to the called number of an incoming call.
//
// Clearing: KvdChl_ClearCall sends DISCONNECT (cause 16, or 21 while an
// incoming call is not answered) and the channel waits for release (4);
// the RELEASE that comes back is answered with RELEASE COMPLETE and the
// channel is idle. A DISCONNECT received is answered with RELEASE at once
// and the channel waits to be cleared (3); KvdChl_ClearCall then makes it
// idle (a RELEASE COMPLETE still due is passed over). A RELEASE
// received is answered with RELEASE COMPLETE; a RELEASE COMPLETE ends the
// call (a refused SETUP). The reason (KvdChl_DisconnectReasonGet) from the
// cause: 16 and 31 41 (the far end cleared), 1 45 (vacant number), 17, 34
// and 42 46 (busy), 44 47 (channel not available), 18 and 19 52 (no
// answer), 21 53 (rejected), others 41; the call-out progress of a call
// that did not connect: 17 busy (4), 1 vacant (8), 18 and 19 no answer (6),
// others failed (7).
//
// Timers: no answer to a SETUP in 4 s sends it again, in 4 s more the call
// fails (reason 13, fail reason 3 "no answer in time", progress 7) and
// RELEASE COMPLETE (cause 102) goes out; no RELEASE 30 s after a
// DISCONNECT sends RELEASE; no RELEASE COMPLETE 4 s after a RELEASE ends the
// waiting.
//
// KvdChl_LocalBlock blocks an idle channel (7): incoming calls on it are
// refused (cause 44) and KvdChl_ClearCall unblocks it.
#include "calls.h"

#include "library.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

#include <cstring>

namespace kvkern::lib
{

namespace
{

using std::chrono::milliseconds;

enum MessageType : uint8_t
{
    kAlerting = 0x01,
    kCallProceeding = 0x02,
    kSetup = 0x05,
    kConnect = 0x07,
    kConnectAck = 0x0F,
    kDisconnect = 0x45,
    kRelease = 0x4D,
    kReleaseComplete = 0x5A,
    kInformation = 0x7B,
};

enum Element : uint8_t
{
    kCause = 0x08,
    kBearer = 0x04,
    kChannelId = 0x18,
    kCalling = 0x6C,
    kCalled = 0x70,
    kRedirecting = 0x74,
};

// The protocol's call state (Call::step).
enum Step
{
    kNone = 0,
    kSetupSent,      // awaiting the first answer to SETUP
    kSetupAgain,     // SETUP sent a second time
    kOutgoing,       // proceeding or alerting
    kPresent,        // an incoming call not answered
    kActive,         // talking
    kDisconnectSent, // awaiting RELEASE
    kReleaseSent,    // awaiting RELEASE COMPLETE, the channel cleared
    kFarReleasing,   // the far end disconnected: RELEASE sent, not yet completed
    kFarDone,        // the far end's call is over; the channel waits to be cleared
};

constexpr milliseconds kT303{4000};
constexpr milliseconds kT305{30000};
constexpr milliseconds kT308{4000};

constexpr uint8_t kProtocol = 0x08;

bool IsIsdn(int type)
{
    return type == KVD_CHTYPE_ISDN_USER || type == KVD_CHTYPE_ISDN_NET;
}

bool IsIsdnSpan(const Span& s)
{
    return s.settings.ssx == 0 || s.settings.ssx == 2;
}

// One layer-3 message being built.
struct Message
{
    uint8_t b[260];
    uint16_t n = 0;

    void Put(uint8_t v)
    {
        if (n < sizeof b)
            b[n++] = v;
    }
    void Element(uint8_t id, const uint8_t* p, size_t len)
    {
        Put(id);
        Put(uint8_t(len));
        for (size_t i = 0; i < len; ++i)
            Put(p[i]);
    }
    void Number(uint8_t id, const std::string& digits)
    {
        if (digits.empty())
            return;
        uint8_t v[KVD_NUMBER_SIZE];
        v[0] = 0x81;
        std::memcpy(v + 1, digits.data(), digits.size());
        Element(id, v, digits.size() + 1);
    }
    void Cause(int cause)
    {
        const uint8_t v[2] = {0x80, uint8_t(0x80 | cause)};
        Element(kCause, v, 2);
    }
    void ChannelId(int timeslot)
    {
        const uint8_t v[3] = {0xA9, 0x83, uint8_t(0x80 | timeslot)};
        Element(kChannelId, v, 3);
    }
};

// The head of a message of the channel's call.
Message Head(const Channel& c, uint8_t type)
{
    Message m;
    m.Put(kProtocol);
    m.Put(2);
    const uint16_t ref = uint16_t(c.call.ref);
    m.Put(uint8_t((c.call.dir == KVD_DIR_IN ? 0x80 : 0) | (ref >> 8 & 0x7F)));
    m.Put(uint8_t(ref));
    m.Put(type);
    return m;
}

bool Send(const Channel& c, const Message& m)
{
    const Span& s = Spans()[size_t(SpanOf(c))];
    return SendBoardCommand(s.board, E_DLLCMD_ISDNSendIFrm, uint16_t(s.boardPcm), m.b, m.n);
}

// A message with a cause only (or none: cause 0).
bool SendSimple(const Channel& c, uint8_t type, int cause)
{
    Message m = Head(c, type);
    if (cause)
        m.Cause(cause);
    return Send(c, m);
}

// What a message received says.
struct Parsed
{
    uint16_t ref = 0;
    bool fromDestination = false; // the flag: the sender did not place the call
    uint8_t type = 0;
    int timeslot = -1;
    int cause = -1;
    bool hasCalled = false;
    std::string called, calling, redirecting;
};

// The digits of a number element: the octets up to the one that ends octet 3
// (bit 0x80 set) are the type, plan and indicators.
std::string Digits(const uint8_t* p, size_t len)
{
    size_t i = 0;
    while (i < len && !(p[i] & 0x80))
        ++i;
    std::string out;
    for (++i; i < len && out.size() < KVD_NUMBER_SIZE - 1; ++i)
    {
        const char d = char(p[i] & 0x7F);
        if ((d >= '0' && d <= '9') || d == '*' || d == '#' || (d >= 'A' && d <= 'D'))
            out += d;
    }
    return out;
}

int TimeslotIn(const uint8_t* p, size_t len)
{
    if (len < 1)
        return -1;
    const uint8_t o3 = p[0];
    if (!(o3 & 0x20)) // basic interface: B1 or B2
        return (o3 & 3) == 1 || (o3 & 3) == 2 ? o3 & 3 : -1;
    if ((o3 & 3) != 1)
        return -1;
    size_t i = 1;
    if (o3 & 0x40) // an interface identifier follows
    {
        while (i < len && !(p[i] & 0x80))
            ++i;
        ++i;
    }
    // Octet 3.2 (coding, number or map, channel type), then the number.
    if (i + 1 >= len || (p[i] & 0x10))
        return -1;
    return p[i + 1] & 0x7F;
}

int CauseIn(const uint8_t* p, size_t len)
{
    size_t i = 0;
    while (i < len && !(p[i] & 0x80))
        ++i;
    return i + 1 < len ? p[i + 1] & 0x7F : -1;
}

// False for what is not a message of the basic call.
bool Parse(const uint8_t* d, uint16_t len, Parsed* m)
{
    if (len < 3 || d[0] != kProtocol)
        return false;
    const size_t refLen = d[1] & 0x0F;
    if (refLen > 2 || len < 3 + refLen)
        return false;
    if (refLen >= 1)
    {
        m->fromDestination = (d[2] & 0x80) != 0;
        m->ref = uint16_t(d[2] & 0x7F);
        if (refLen == 2)
            m->ref = uint16_t(m->ref << 8 | d[3]);
    }
    size_t i = 2 + refLen;
    m->type = d[i++];
    while (i < len)
    {
        const uint8_t id = d[i];
        if (id & 0x80) // a single-octet element
        {
            ++i;
            continue;
        }
        if (i + 1 >= len || i + 2 + d[i + 1] > len)
            return false; // an element cut short
        const uint8_t* p = d + i + 2;
        const size_t n = d[i + 1];
        switch (id)
        {
        case kChannelId:
            m->timeslot = TimeslotIn(p, n);
            break;
        case kCause:
            m->cause = CauseIn(p, n);
            break;
        case kCalled:
            m->hasCalled = true;
            m->called = Digits(p, n);
            break;
        case kCalling:
            m->calling = Digits(p, n);
            break;
        case kRedirecting:
            m->redirecting = Digits(p, n);
            break;
        default:
            break;
        }
        i += 2 + n;
    }
    return true;
}

// The channel of the span whose call the message belongs to.
Channel* CallOf(int span, const Parsed& m)
{
    const int dir = m.fromDestination ? KVD_DIR_OUT : KVD_DIR_IN;
    for (Channel& c : Channels())
        if (IsIsdn(c.type) && c.call.step != kNone && c.call.ref == m.ref && c.call.dir == dir &&
            SpanOf(c) == span)
            return &c;
    return nullptr;
}

bool Ready(const Channel& c)
{
    const int span = SpanOf(c);
    return span >= 0 && Spans()[size_t(span)].isdn.state == 2;
}

// The call is over: the channel is idle, or unavailable while its span's
// link is down.
void Idle(Channel* c)
{
    CallIdle(c, Ready(*c) ? KVD_CH_IDLE : KVD_CH_UNAVAILABLE);
}

// The answer to a message of a call no channel has: RELEASE COMPLETE with
// the cause, the reference's flag turned.
void Refuse(const Span& s, const Parsed& m, int cause)
{
    Message r;
    r.Put(kProtocol);
    r.Put(2);
    r.Put(uint8_t((m.fromDestination ? 0 : 0x80) | (m.ref >> 8 & 0x7F)));
    r.Put(uint8_t(m.ref));
    r.Put(kReleaseComplete);
    r.Cause(cause);
    SendBoardCommand(s.board, E_DLLCMD_ISDNSendIFrm, uint16_t(s.boardPcm), r.b, r.n);
}

void Alert(Channel* c)
{
    SendSimple(*c, kAlerting, 0);
    SetState(c, NumberOf(*c), KVD_CH_RINGING);
}

void Setup(int span, const Parsed& m)
{
    const Span& s = Spans()[size_t(span)];
    if (m.fromDestination || CallOf(span, m))
        return; // not a new call, or a SETUP repeated
    if (m.timeslot < 0)
        return Refuse(s, m, 96);
    Channel* c = ChannelAt(span, m.timeslot);
    if (!c || !IsIsdn(c->type) || c->state != KVD_CH_IDLE || c->call.handedOut)
        return Refuse(s, m, 44);
    c->call.dir = KVD_DIR_IN;
    c->call.ref = m.ref;
    c->call.step = kPresent;
    c->call.timing = false;
    Message p = Head(*c, kCallProceeding);
    p.ChannelId(m.timeslot);
    Send(*c, p);
    CallReceived(c, m.called, m.calling, m.redirecting,
                 c->call.autoAcm ? KVD_CH_RINGING : KVD_CH_WAIT_SET_ACM);
    if (c->call.autoAcm)
        Alert(c);
}

// The far end disconnected: RELEASE goes out and the channel waits to be
// cleared.
void FarDisconnect(Channel* c, int cause)
{
    SendSimple(*c, kRelease, 0);
    CallEnded(c, ReasonOf(cause), ProgressOf(cause));
    c->call.step = kFarReleasing;
    StartTimer(c, kT308);
}

void CallMessage(Channel* c, const Parsed& m)
{
    Call& k = c->call;
    const uint32_t ch = NumberOf(*c);
    switch (m.type)
    {
    case kCallProceeding:
        if (k.step == kSetupSent || k.step == kSetupAgain)
        {
            k.step = kOutgoing;
            k.timing = false;
        }
        return;
    case kAlerting:
        if (k.step == kSetupSent || k.step == kSetupAgain || k.step == kOutgoing)
        {
            k.step = kOutgoing;
            k.timing = false;
            k.progress = 2;
            SetState(c, ch, KVD_CH_RINGBACK);
        }
        return;
    case kConnect:
        if (k.step == kSetupSent || k.step == kSetupAgain || k.step == kOutgoing)
        {
            SendSimple(*c, kConnectAck, 0);
            k.step = kActive;
            k.timing = false;
            k.progress = 0;
            SetState(c, ch, KVD_CH_TALKING);
        }
        return;
    case kInformation:
        if (k.step == kPresent && m.hasCalled && k.callee.size() + m.called.size() < KVD_NUMBER_SIZE)
        {
            k.callee += m.called;
            QueueEvent(KVD_EVT_PHONUM_RCV, ch, uint32_t(k.callee.size()));
        }
        return;
    case kDisconnect:
        if (k.step == kDisconnectSent)
        {
            // Both ends cleared at once: release it.
            SendSimple(*c, kRelease, 0);
            k.step = kReleaseSent;
            StartTimer(c, kT308);
            SetState(c, ch, KVD_CH_WAIT_RELEASE2);
        }
        else if (k.step != kReleaseSent && k.step != kFarReleasing && k.step != kFarDone)
            FarDisconnect(c, m.cause);
        return;
    case kRelease:
        SendSimple(*c, kReleaseComplete, 0);
        [[fallthrough]];
    case kReleaseComplete:
        if (k.step == kDisconnectSent || k.step == kReleaseSent)
            return Idle(c);
        if (k.step == kFarReleasing || k.step == kFarDone)
        {
            k.step = kFarDone;
            k.timing = false;
            return;
        }
        CallEnded(c, ReasonOf(m.cause), ProgressOf(m.cause));
        k.step = kFarDone;
        return;
    default:
        return;
    }
}

void Frame(int span, const uint8_t* d, uint16_t len)
{
    Parsed m;
    if (!Parse(d, len, &m) || m.ref == 0)
        return; // not a message of the basic call, or of the global call reference
    if (m.type == kSetup)
        return Setup(span, m);
    if (Channel* c = CallOf(span, m))
        return CallMessage(c, m);
    // A message of a call the library does not know: RELEASE COMPLETE
    // answers everything but RELEASE COMPLETE itself (cause 81, invalid
    // call reference).
    if (m.type != kReleaseComplete)
        Refuse(Spans()[size_t(span)], m, 81);
}

bool ServeMessage(size_t board, uint8_t code, uint16_t para, const uint8_t* data, uint16_t len)
{
    if (code != SYS_ISDNRcvIFrm && code != SYS_ISDNRcvLapdStatus && code != SYS_ISDNSentIFrm)
        return false;
    const EnabledBoard& b = Boards()[board].info;
    if (para >= b.spans || size_t(b.firstSpan + para) >= Spans().size())
        return true;
    const int span = b.firstSpan + para;
    Span& s = Spans()[size_t(span)];
    if (code == SYS_ISDNRcvIFrm)
    {
        ++s.isdn.owedFrames;
        if (IsIsdnSpan(s))
            Frame(span, data, len);
    }
    else if (code == SYS_ISDNRcvLapdStatus)
    {
        ++s.isdn.owedStatus;
        if (len >= 2)
        {
            const int state = data[0] | data[1] << 8;
            if (state != s.isdn.state)
            {
                s.isdn.state = state;
                s.isdn.shown = false;
            }
        }
    }
    return true;
}

// The idle channels of a span whose link is not established are
// unavailable; calls in progress end.
void ShowLink(int span)
{
    Span& s = Spans()[size_t(span)];
    const bool up = s.isdn.state == 2;
    for (Channel& c : Channels())
    {
        if (!IsIsdn(c.type) || SpanOf(c) != span)
            continue;
        if (up && c.state == KVD_CH_UNAVAILABLE)
            SetState(&c, NumberOf(c), KVD_CH_IDLE);
        else if (!up && c.state == KVD_CH_IDLE)
            SetState(&c, NumberOf(c), KVD_CH_UNAVAILABLE);
        else if (!up && c.call.step != kNone && c.call.step != kFarDone && c.state != KVD_CH_LOCAL_BLOCKED)
        {
            if (c.call.step == kDisconnectSent || c.call.step == kReleaseSent)
                Idle(&c);
            else
            {
                CallEnded(&c, 14, 7);
                c.call.step = kFarDone;
            }
        }
    }
    s.isdn.shown = true;
}

// The SETUP of the channel's call out.
bool SendSetup(const Channel* c)
{
    const Call& k = c->call;
    Message m = Head(*c, kSetup);
    static const uint8_t kSpeech[3] = {0x80, 0x90, 0xA3};
    m.Element(kBearer, kSpeech, 3);
    m.ChannelId(TimeslotOf(*c));
    m.Number(kCalling, k.caller);
    m.Number(kCalled, k.callee);
    m.Number(kRedirecting, k.originalNumber);
    return Send(*c, m);
}

void Expired(Channel* c)
{
    Call& k = c->call;
    k.timing = false;
    switch (k.step)
    {
    case kSetupSent: // the SETUP once more, as it went out
        SendSetup(c);
        k.step = kSetupAgain;
        StartTimer(c, kT303);
        return;
    case kSetupAgain:
        SendSimple(*c, kReleaseComplete, 102);
        k.failReason = 3;
        CallEnded(c, 13, 7);
        k.step = kFarDone;
        return;
    case kDisconnectSent:
        SendSimple(*c, kRelease, 0);
        k.step = kReleaseSent;
        StartTimer(c, kT308);
        SetState(c, NumberOf(*c), KVD_CH_WAIT_RELEASE2);
        return;
    case kReleaseSent:
        return Idle(c);
    case kFarReleasing:
        k.step = kFarDone;
        return;
    default:
        return;
    }
}

void Tick()
{
    std::vector<Span>& spans = Spans();
    for (size_t i = 0; i < spans.size(); ++i)
    {
        Span& s = spans[i];
        if (s.isdn.owedFrames > 0)
        {
            const uint8_t n = uint8_t(std::min(s.isdn.owedFrames, 255));
            if (SendBoardCommand(s.board, E_DLLCMD_ISDNRcvIFrmCredit, uint16_t(s.boardPcm), &n, 1))
                s.isdn.owedFrames -= n;
        }
        while (s.isdn.owedStatus > 0 &&
               SendBoardCommand(s.board, E_DLLCMD_ISDNLapdStatusCredit, uint16_t(s.boardPcm), nullptr, 0))
            --s.isdn.owedStatus;
        if (IsIsdnSpan(s) && !s.isdn.shown)
            ShowLink(int(i));
    }
    ExpireCalls(IsIsdn, Expired);
}

int CallOut(Channel* c)
{
    Span& s = Spans()[size_t(SpanOf(*c))];
    s.isdn.lastRef = uint16_t(s.isdn.lastRef % 0x7FFF + 1);
    c->call.ref = s.isdn.lastRef;
    if (!SendSetup(c))
        return -1;
    c->call.step = kSetupSent;
    StartTimer(c, kT303);
    SetState(c, NumberOf(*c), KVD_CH_CALLING_OUT);
    return 0;
}

int Answer(Channel* c)
{
    if (c->call.step != kPresent)
        return Fail(kErrBusy, "channel " + std::to_string(NumberOf(*c)) + " has no call to answer");
    Message m = Head(*c, kConnect);
    m.ChannelId(TimeslotOf(*c));
    if (!Send(*c, m))
        return -1;
    c->call.step = kActive;
    SetState(c, NumberOf(*c), KVD_CH_TALKING);
    return 0;
}

int Clear(Channel* c)
{
    Call& k = c->call;
    const uint32_t ch = NumberOf(*c);
    switch (k.step)
    {
    case kNone: // a blocked channel
        Idle(c);
        return 0;
    case kSetupSent:
    case kSetupAgain:
    case kOutgoing:
    case kPresent:
    case kActive:
        if (!SendSimple(*c, kDisconnect, k.step == kPresent ? 21 : 16))
            return -1;
        k.step = kDisconnectSent;
        StartTimer(c, kT305);
        SetState(c, ch, KVD_CH_WAIT_RELEASE1);
        return 0;
    case kFarReleasing: // the RELEASE COMPLETE still due finds no call
    case kFarDone:
        Idle(c);
        return 0;
    default: // already clearing
        return 0;
    }
}

int Block(Channel* c)
{
    if (c->state != KVD_CH_IDLE)
        return Fail(kErrBusy, "channel " + std::to_string(NumberOf(*c)) + " is not idle");
    SetState(c, NumberOf(*c), KVD_CH_LOCAL_BLOCKED);
    return 0;
}

int Acm(Channel* c)
{
    if (c->call.step == kPresent)
        Alert(c);
    return 0;
}

int MoreDigits(Channel* c, const std::string& digits)
{
    Message m = Head(*c, kInformation);
    m.Number(kCalled, digits);
    return Send(*c, m) ? 0 : -1;
}

} // namespace

const CallOps kIsdnCalls = {
    CallOut, Answer, Clear, Block, Acm, MoreDigits, Ready, ServeMessage, Tick,
};

} // namespace kvkern::lib
