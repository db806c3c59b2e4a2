// KvdChl_: call control. The calls check what the caller gives, keep the
// channel's call record and hand the signalling to the protocol of the
// channel's type (calls.h); the protocols' messages and ticks come from the
// service thread through ServeCallMessage and TickCalls.
#include "calls.h"

#include "library.h"

#include <algorithm>
#include <cstring>

using namespace kvkern::lib;

namespace kvkern::lib
{

namespace
{

// Every protocol, for the messages and the ticks.
const CallOps* const kProtocols[] = {
    &kIsdnCalls,
    &kSs7Calls,
    &kSs1Calls,
};

// The digits a number may hold.
bool IsDigit(char d)
{
    return (d >= '0' && d <= '9') || d == '*' || d == '#' || (d >= 'A' && d <= 'D');
}

// A number of the caller: at most 99 digits; empty is allowed where `empty`.
bool TakeNumber(const char* text, const char* what, bool empty, std::string* out)
{
    if (!text)
        return Fail(kErrArgument, std::string("the ") + what + " is missing"), false;
    const size_t n = strnlen(text, KVD_NUMBER_SIZE);
    if (n >= KVD_NUMBER_SIZE)
        return Fail(kErrArgument, std::string("the ") + what + " is longer than 99 digits"), false;
    if (n == 0 && !empty)
        return Fail(kErrArgument, std::string("the ") + what + " is empty"), false;
    for (size_t i = 0; i < n; ++i)
        if (!IsDigit(text[i]))
            return Fail(kErrArgument, std::string("the ") + what + " holds '" + text[i] +
                                          "', which is not a digit (0-9, *, #, A-D)"),
                   false;
    out->assign(text, n);
    return true;
}

// The channel and its protocol; null with the last error set when the
// channel has none.
Channel* CallChannel(int nCh, const char* call, const CallOps** ops)
{
    Channel* c = ChannelOf(nCh);
    if (!c)
        return nullptr;
    *ops = CallOpsOf(c->type);
    if (!*ops)
        return Fail(kErrNotAvailable, std::string(call) + " is not available: channel " +
                                          std::to_string(nCh) +
                                          " carries no signalling this board library serves"),
               nullptr;
    return c;
}

bool Incoming(int state)
{
    return state == KVD_CH_INCOMING || state == KVD_CH_RINGING || state == KVD_CH_WAIT_SET_ACM;
}

int CopyNumber(const std::string& number, char* szNumber)
{
    if (!szNumber)
        return Fail(kErrArgument, "the number buffer is missing");
    const size_t n = std::min(number.size(), size_t(KVD_NUMBER_SIZE - 1));
    std::memcpy(szNumber, number.data(), n);
    szNumber[n] = 0;
    return n ? 1 : 0;
}

// A number getter of the call record.
int GetNumber(int nCh, char* szNumber, std::string Call::*number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Channel* c = ChannelOf(nCh);
    return c ? CopyNumber(c->call.*number, szNumber) : -1;
}

// A getter of an int of the call record.
int GetWord(int nCh, int Call::*word)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Channel* c = ChannelOf(nCh);
    return c ? c->call.*word : -1;
}

// Sets the ACM indicator; sends it while an incoming call waits for it.
int SetAcmTo(int nCh, const char* call, int indicator)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const CallOps* ops = nullptr;
    Channel* c = CallChannel(nCh, call, &ops);
    if (!c)
        return -1;
    c->call.acm = indicator;
    if (c->state == KVD_CH_WAIT_SET_ACM && ops->acm)
        return ops->acm(c);
    return 0;
}

} // namespace

const CallOps* CallOpsOf(int type)
{
    switch (type)
    {
    case KVD_CHTYPE_ISDN_USER:
    case KVD_CHTYPE_ISDN_NET:
        return &kIsdnCalls;
    case KVD_CHTYPE_SS7_TUP:
    case KVD_CHTYPE_SS7_ISUP:
        return &kSs7Calls;
    case KVD_CHTYPE_SS1:
        return &kSs1Calls;
    default:
        return nullptr;
    }
}

bool ServeCallMessage(size_t board, uint8_t code, uint16_t para, const uint8_t* data, uint16_t len)
{
    for (const CallOps* ops : kProtocols)
        if (ops->message && ops->message(board, code, para, data, len))
            return true;
    return false;
}

void TickCalls()
{
    for (const CallOps* ops : kProtocols)
        if (ops->tick)
            ops->tick();
}

uint32_t NumberOf(const Channel& c)
{
    return uint32_t(&c - Channels().data());
}

namespace
{

// The channels of each span of the board: the last span takes what is left.
int PerSpan(const EnabledBoard& b)
{
    return std::max(1, b.channels / b.spans);
}

} // namespace

int SpanOf(const Channel& c)
{
    const EnabledBoard& b = Boards()[size_t(c.board)].info;
    if (b.spans <= 0)
        return -1;
    return b.firstSpan + std::min(c.local / PerSpan(b), b.spans - 1);
}

int TimeslotOf(const Channel& c)
{
    const int span = SpanOf(c);
    if (span < 0)
        return -1;
    const Span& s = Spans()[size_t(span)];
    const int j = c.local - s.boardPcm * PerSpan(Boards()[size_t(c.board)].info);
    const int sig = s.settings.signalingTs;
    return j + 1 >= sig && sig > 0 ? j + 2 : j + 1;
}

Channel* ChannelAt(int span, int timeslot)
{
    if (span < 0 || size_t(span) >= Spans().size() || timeslot < 1)
        return nullptr;
    const Span& s = Spans()[size_t(span)];
    const EnabledBoard& b = Boards()[size_t(s.board)].info;
    const int sig = s.settings.signalingTs;
    if (timeslot == sig)
        return nullptr;
    const int j = sig > 0 && timeslot > sig ? timeslot - 2 : timeslot - 1;
    const int local = s.boardPcm * PerSpan(b) + j;
    if (local >= b.channels || (s.boardPcm < b.spans - 1 && j >= PerSpan(b)))
        return nullptr;
    return &Channels()[size_t(b.firstChannel + local)];
}

void CallReceived(Channel* c, const std::string& callee, const std::string& caller,
                  const std::string& original, int state)
{
    Call& k = c->call;
    k.dir = KVD_DIR_IN;
    k.callee = callee.substr(0, KVD_NUMBER_SIZE - 1);
    k.caller = caller.substr(0, KVD_NUMBER_SIZE - 1);
    k.rxOriginal = original.substr(0, KVD_NUMBER_SIZE - 1);
    k.disconnect = 0;
    k.failReason = 1;
    k.progress = 0;
    k.handedOut = false;
    QueueEvent(KVD_EVT_PHONUM_RCV, NumberOf(*c), uint32_t(k.callee.size()));
    SetState(c, NumberOf(*c), state);
}

void CallEnded(Channel* c, int disconnect, int progress)
{
    c->call.disconnect = disconnect;
    if (c->call.dir == KVD_DIR_OUT && c->state != KVD_CH_TALKING)
        c->call.progress = progress;
    c->call.timing = false;
    SetState(c, NumberOf(*c), KVD_CH_REMOTE_RELEASED);
}

void StartTimer(Channel* c, std::chrono::milliseconds t)
{
    c->call.due = Clock::now() + t;
    c->call.timing = true;
}

void ExpireCalls(bool (*of)(int type), void (*expired)(Channel* c))
{
    const Clock::time_point now = Clock::now();
    for (Channel& c : Channels())
        if (c.call.timing && of(c.type) && now >= c.call.due)
            expired(&c);
}

int ReasonOf(int cause)
{
    switch (cause)
    {
    case 1:
        return 45;
    case 17:
    case 34:
    case 42:
        return 46;
    case 44:
        return 47;
    case 18:
    case 19:
        return 52;
    case 21:
        return 53;
    default:
        return 41;
    }
}

int ProgressOf(int cause)
{
    switch (cause)
    {
    case 17:
        return 4;
    case 1:
        return 8;
    case 18:
    case 19:
        return 6;
    default:
        return 7;
    }
}

void CallIdle(Channel* c, int state)
{
    Call& k = c->call;
    k.step = 0;
    k.ref = 0;
    k.timing = false;
    k.progress = 0;
    SetState(c, NumberOf(*c), state);
}

} // namespace kvkern::lib

extern "C"
{

    // A channel of a type with call control has a direction of its own:
    // that of its call while one is in progress, else both.
    int KvdChl_GetCallDir(int nCh, int* pnDir)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (!pnDir)
            return Fail(kErrArgument, "the direction is missing");
        if (!CallOpsOf(c->type))
        {
            *pnDir = -1;
            return 0;
        }
        const bool busy = c->state != KVD_CH_IDLE && c->state != KVD_CH_UNAVAILABLE &&
                          c->state != KVD_CH_LOCAL_BLOCKED && c->call.dir >= 0;
        *pnDir = busy ? c->call.dir : KVD_DIR_BOTH;
        return 1;
    }

    int KvdChl_CallerNumberGet(int nCh, char* szNumber)
    {
        return GetNumber(nCh, szNumber, &Call::caller);
    }

    int KvdChl_CalleeNumberGet(int nCh, char* szNumber)
    {
        return GetNumber(nCh, szNumber, &Call::callee);
    }

    int KvdChl_GetRxOriginalNumber(int nCh, char* szNumber)
    {
        return GetNumber(nCh, szNumber, &Call::rxOriginal);
    }

    int KvdChl_GetRxOriginalNumLen(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        return c ? int(c->call.rxOriginal.size()) : -1;
    }

    int KvdChl_DisconnectReasonGet(int nCh)
    {
        return GetWord(nCh, &Call::disconnect);
    }

    int KvdChl_GetCallFailReason(int nCh)
    {
        return GetWord(nCh, &Call::failReason);
    }

    int KvdChl_QueryCallOutProc(int nCh)
    {
        return GetWord(nCh, &Call::progress);
    }

    int KvdChl_GetAcm(int nCh)
    {
        return GetWord(nCh, &Call::acm);
    }

    int KvdChl_CallOut(int nCh, const char* szCallee, const char* szCaller)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_CallOut", &ops);
        if (!c)
            return -1;
        std::string callee, caller;
        if (!TakeNumber(szCallee, "called number", false, &callee) ||
            !TakeNumber(szCaller ? szCaller : "", "calling number", true, &caller))
            return -1;
        if (c->state != KVD_CH_IDLE)
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + " is not idle (state " +
                                      std::to_string(c->state) + ")");
        if (ops->ready && !ops->ready(*c))
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + ": its signalling is not in service");
        Call& k = c->call;
        k.dir = KVD_DIR_OUT;
        k.callee = callee;
        k.caller = caller.empty() ? k.localNumber : caller;
        k.rxOriginal.clear();
        k.disconnect = 0;
        k.failReason = 1;
        k.progress = 1;
        k.handedOut = false;
        if (ops->callOut(c) != 0)
        {
            k.progress = 0;
            k.step = 0;
            k.timing = false;
            return -1;
        }
        return 0;
    }

    int KvdChl_Pickup(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_Pickup", &ops);
        if (!c)
            return -1;
        if (c->state == KVD_CH_IDLE)
            return 0;
        if (!Incoming(c->state))
            return Fail(kErrBusy, "channel " + std::to_string(nCh) +
                                      " has no incoming call to answer (state " + std::to_string(c->state) +
                                      ")");
        return ops->answer(c);
    }

    int KvdChl_AnswerCall(int nCh)
    {
        return KvdChl_Pickup(nCh);
    }

    int KvdChl_ClearCall(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_ClearCall", &ops);
        if (!c)
            return -1;
        c->call.handedOut = false;
        if (c->state == KVD_CH_IDLE || c->state == KVD_CH_UNAVAILABLE)
            return 0;
        return ops->clear(c);
    }

    int KvdChl_LocalBlock(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_LocalBlock", &ops);
        if (!c)
            return -1;
        if (!ops->block)
            return Fail(kErrNotAvailable,
                        "KvdChl_LocalBlock is not available on channel " + std::to_string(nCh));
        return ops->block(c);
    }

    int KvdChl_SetLocalNumber(int nCh, const char* szNumber)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_SetLocalNumber", &ops);
        std::string number;
        if (!c || !TakeNumber(szNumber, "local number", true, &number))
            return -1;
        c->call.localNumber = number;
        return 0;
    }

    int KvdChl_SetOriginalNumber(int nCh, const char* szNumber)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_SetOriginalNumber", &ops);
        std::string number;
        if (!c || !TakeNumber(szNumber, "original number", true, &number))
            return -1;
        c->call.originalNumber = number;
        return 0;
    }

    // The calling number of the channel's call is forgotten.
    int KvdChl_ClearCallerNumber(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_ClearCallerNumber", &ops);
        if (!c)
            return -1;
        c->call.caller.clear();
        return 0;
    }

    int KvdChl_SubsequentAddr(int nCh, const char* szDigits)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_SubsequentAddr", &ops);
        std::string digits;
        if (!c || !TakeNumber(szDigits, "digits", false, &digits))
            return -1;
        if (!ops->moreDigits)
            return Fail(kErrNotAvailable,
                        "KvdChl_SubsequentAddr is not available on channel " + std::to_string(nCh));
        if (c->call.dir != KVD_DIR_OUT || (c->state != KVD_CH_CALLING_OUT && c->state != KVD_CH_RINGBACK))
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + " is not calling out");
        if (c->call.callee.size() + digits.size() >= KVD_NUMBER_SIZE)
            return Fail(kErrArgument, "the called number would be longer than 99 digits");
        if (ops->moreDigits(c, digits) != 0)
            return -1;
        c->call.callee += digits;
        return 0;
    }

    int KvdChl_SetAcm(int nCh)
    {
        return SetAcmTo(nCh, "KvdChl_SetAcm", 1);
    }

    int KvdChl_SetAcmEx(int nCh, int nIndicator)
    {
        return SetAcmTo(nCh, "KvdChl_SetAcmEx", nIndicator);
    }

    int KvdChl_SetAutoSendAcm(int nCh, int bAuto)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const CallOps* ops = nullptr;
        Channel* c = CallChannel(nCh, "KvdChl_SetAutoSendAcm", &ops);
        if (!c)
            return -1;
        c->call.autoAcm = bAuto != 0;
        return 0;
    }

    int KvdChl_GetAutoSendAcm(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        return c ? int(c->call.autoAcm) : -1;
    }

    // nSearch is not looked at: every search finds the idle channels that
    // can call out, from nStart on.
    int KvdChl_SearchIdleChCallout(int, int nStart)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        std::vector<Channel>& all = Channels();
        for (size_t i = size_t(std::max(nStart, 0)); i < all.size(); ++i)
        {
            Channel& c = all[i];
            const CallOps* ops = CallOpsOf(c.type);
            if (!ops || c.state != KVD_CH_IDLE || c.call.handedOut || (ops->ready && !ops->ready(c)))
                continue;
            c.call.handedOut = true;
            return int(i);
        }
        return Fail(kErrBusy, "no idle channel can call out");
    }

    // The boards run no echo suppression the library can switch: every
    // channel reports it off, and only switching it off is accepted.
    int KvdChl_GetEchoTrapStat(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return ChannelOf(nCh) ? 0 : -1;
    }

    int KvdChl_EnableEchoTrap(int nCh, int bEnable)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!ChannelOf(nCh))
            return -1;
        if (bEnable)
            return Fail(kErrNotAvailable, "channel " + std::to_string(nCh) + " has no echo suppression");
        return 0;
    }
}
