// KvdSpy_: the monitored circuits. A board that monitors (WorkWithKvr=1)
// listens to the signalling of span pairs, one span for each direction of a
// link, as kvcfg.ini's section KvrSpy lists them:
// - TotalSpyPcm pairs SpyPcm[i] = "Pcm[a],Pcm[b]", the spans named by
//   section PcmSet (Pcm[g] = "board,span");
// - TotalAppSpyCIC circuits, given in runs AppSpyCIC[c] = "SpyPcm[i],x..y":
//   circuits c to c + y - x are the positions x to y of pair i.
// Without that section no circuit is monitored.
//
// The library's choices:
// - position j (0 to 29) of a pair is timeslot j + 1 (1 to 15) or j + 2 (17
//   to 31) of both spans, and the circuit's CIC in the messages is that
//   timeslot; its call-in channel is the channel of the pair's first span
//   at that position, its call-out channel the second span's;
// - a monitored frame (the driver's message 0x10, on the DSP5502 boards a
//   32-bit sequence number, then the frame) is a signal unit as the links
//   carry it: BSN, FSN, LI, then the SIO and SIF of an MSU (LI 3 or more);
//   its TUP and ISUP call-control messages (kvkern/ss7_messages.h) move the
//   circuit's state: a set-up 12 (incoming call) with its numbers, address
//   complete 13 (ringing), an answer 2 (talking), a release or a clear back
//   3 (waiting for on-hook) with its cause, the release's completion 0
//   (idle, the numbers cleared); each change posts KVD_EVT_SPYSTAT_CHG with
//   the circuit and its new state;
// - KvdSpy_GetLinkStatus(pair, direction 0 or 1) is the last link state the
//   driver reported for that span of the pair (1 the link is up, else 0),
//   0 before any;
// - recording a circuit's two directions into one file needs the
//   monitoring boards' paired record, which the library does not drive:
//   KvdSpy_StartRecToFile and KvdSpy_StopRecToFile fail with a text.
#include "library.h"
#include "kvkern/ss7_messages.h"

#include "kvsysmsg.h"
#include "win32/profile.h"

#include <cstdlib>
#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kPositions = 30;
constexpr uint8_t kFrameTag = 0x10;

struct Pair
{
    int span[2] = {-1, -1}; // library span numbers
    int link[2] = {0, 0};   // the link state last reported of each
};

struct Circuit
{
    int pair = 0;
    int position = 0;
    int state = KVD_CH_IDLE;
    std::string caller, callee;
    int cause = 0;
};

std::vector<Pair> g_pairs;
std::vector<Circuit> g_circuits;

std::string Text(const std::string& file, const char* section, const std::string& key)
{
    char text[256] = {};
    GetPrivateProfileStringA(section, key.c_str(), "\x01", text, sizeof text, file.c_str());
    return text;
}

bool Missing(const std::string& text)
{
    return text == "\x01";
}

// A whole number at *p, which moves past it; false when there is none.
bool Number(const char** p, long* v)
{
    char* end = nullptr;
    *v = std::strtol(*p, &end, 10);
    if (end == *p)
        return false;
    *p = end;
    return true;
}

bool Skip(const char** p, const char* word)
{
    const size_t n = std::strlen(word);
    if (std::strncmp(*p, word, n) != 0)
        return false;
    *p += n;
    return true;
}

// "Name[n]" at *p.
bool Indexed(const char** p, const char* name, long* n)
{
    return Skip(p, name) && Skip(p, "[") && Number(p, n) && Skip(p, "]");
}

std::string Key(const char* name, long i)
{
    return std::string(name) + "[" + std::to_string(i) + "]";
}

// The library span of PcmSet's Pcm[g], or -1.
int SpanOfPcm(const std::string& file, long g)
{
    const std::string t = Text(file, "PcmSet", Key("Pcm", g));
    const char* p = t.c_str();
    long board = 0, span = 0;
    if (Missing(t) || !Number(&p, &board) || !Skip(&p, ",") || !Number(&p, &span) || *p)
        return -1;
    const std::vector<Span>& spans = Spans();
    for (size_t k = 0; k < spans.size(); ++k)
        if (Boards()[size_t(spans[k].board)].info.device == board && spans[k].boardPcm == span)
            return int(k);
    return -1;
}

bool Bad(std::string* error, const std::string& key, const std::string& text, const char* why)
{
    *error = "kvcfg.ini: [KvrSpy] " + key + (Missing(text) ? " is missing" : "=" + text + " " + why);
    return false;
}

int PositionOf(int timeslot)
{
    if (timeslot >= 1 && timeslot <= 15)
        return timeslot - 1;
    if (timeslot >= 17 && timeslot <= 31)
        return timeslot - 2;
    return -1;
}

// The channel of a span at a position, or -1 when the span has none there.
int ChannelOfPosition(int span, int position)
{
    const Span& s = Spans()[size_t(span)];
    const EnabledBoard& b = Boards()[size_t(s.board)].info;
    const int perSpan = b.spans > 0 ? b.channels / b.spans : 0;
    return position < perSpan ? b.firstChannel + s.boardPcm * perSpan + position : -1;
}

Circuit* CircuitOf(int nCic)
{
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    if (nCic < 0 || nCic >= int(g_circuits.size()))
        return Fail(kErrArgument,
                    "circuit " + std::to_string(nCic) + " is not a monitored circuit" +
                        (g_circuits.empty() ? " (there are none)"
                                            : " (0 to " + std::to_string(g_circuits.size() - 1) + ")")),
               nullptr;
    return &g_circuits[size_t(nCic)];
}

void SetCircuitState(Circuit* c, int state)
{
    if (c->state == state)
        return;
    c->state = state;
    QueueEvent(KVD_EVT_SPYSTAT_CHG, uint32_t(c - g_circuits.data()), uint32_t(state));
}

void Monitored(int pair, const CallMessage& m)
{
    const int position = PositionOf(m.cic);
    if (position < 0)
        return;
    for (Circuit& c : g_circuits)
    {
        if (c.pair != pair || c.position != position)
            continue;
        switch (m.type)
        {
        case CallMsg::Setup:
            c.caller = m.calling;
            c.callee = m.called;
            c.cause = 0;
            SetCircuitState(&c, KVD_CH_INCOMING);
            break;
        case CallMsg::Alerting:
            SetCircuitState(&c, KVD_CH_RINGING);
            break;
        case CallMsg::Answer:
            SetCircuitState(&c, KVD_CH_TALKING);
            break;
        case CallMsg::ClearBack:
        case CallMsg::Release:
            c.cause = m.cause;
            SetCircuitState(&c, KVD_CH_REMOTE_RELEASED);
            break;
        case CallMsg::ReleaseComplete:
            c.caller.clear();
            c.callee.clear();
            SetCircuitState(&c, KVD_CH_IDLE);
            break;
        default:
            break;
        }
    }
}

int CopyNumber(const std::string& s, char* out)
{
    if (!out)
        return Fail(kErrArgument, "the number buffer is missing");
    const size_t n = std::min<size_t>(s.size(), KVD_NUMBER_SIZE - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return n ? 1 : 0;
}

} // namespace

bool ReadMonitoredCircuits(const std::string& file, std::string* error)
{
    g_pairs.clear();
    g_circuits.clear();
    const std::string total = Text(file, "KvrSpy", "TotalSpyPcm");
    if (Missing(total))
        return true;
    const char* p = total.c_str();
    long pairs = 0, circuits = 0;
    if (!Number(&p, &pairs) || *p || pairs < 0 || pairs > long(Spans().size()))
        return Bad(error, "TotalSpyPcm", total, "is not a number of span pairs of the boards");
    for (long i = 0; i < pairs; ++i)
    {
        const std::string key = Key("SpyPcm", i), t = Text(file, "KvrSpy", key);
        const char* q = t.c_str();
        long a = 0, b = 0;
        Pair pair;
        if (Missing(t) || !Indexed(&q, "Pcm", &a) || !Skip(&q, ",") || !Indexed(&q, "Pcm", &b) || *q ||
            (pair.span[0] = SpanOfPcm(file, a)) < 0 || (pair.span[1] = SpanOfPcm(file, b)) < 0)
            return Bad(error, key, t, "does not name two spans of the boards (Pcm[a],Pcm[b])");
        g_pairs.push_back(pair);
    }
    const std::string count = Text(file, "KvrSpy", "TotalAppSpyCIC");
    p = count.c_str();
    if (Missing(count) || !Number(&p, &circuits) || *p || circuits < 0 || circuits > kPositions * pairs)
        return Bad(error, "TotalAppSpyCIC", count, "is not a number of circuits of the pairs");
    while (long(g_circuits.size()) < circuits)
    {
        const std::string key = Key("AppSpyCIC", long(g_circuits.size())), t = Text(file, "KvrSpy", key);
        const char* q = t.c_str();
        long i = 0, x = 0, y = 0;
        if (Missing(t) || !Indexed(&q, "SpyPcm", &i) || !Skip(&q, ",") || !Number(&q, &x) ||
            !Skip(&q, "..") || !Number(&q, &y) || *q || i < 0 || i >= pairs || x < 0 || y < x ||
            y >= kPositions || long(g_circuits.size()) + y - x + 1 > circuits)
            return Bad(error, key, t, "is not a run of positions 0 to 29 of a pair (SpyPcm[i],x..y)");
        for (long j = x; j <= y; ++j)
            g_circuits.push_back(Circuit{int(i), int(j)});
    }
    return true;
}

void ForgetMonitoredCircuits()
{
    g_pairs.clear();
    g_circuits.clear();
}

void ServeSpyMessage(int span, const uint8_t* d, uint16_t len)
{
    for (size_t i = 0; i < g_pairs.size(); ++i)
        for (int dir = 0; dir < 2; ++dir)
        {
            if (g_pairs[i].span[dir] != span)
                continue;
            if (len == 1)
            {
                g_pairs[i].link[dir] = d[0] == 1 ? 1 : 0;
                continue;
            }
            const size_t skip = HostPortBoard(Spans()[size_t(span)].board) ? 1 : 5;
            if (len < skip + 3 || d[0] != kFrameTag)
                continue;
            const uint8_t* unit = d + skip;
            const size_t n = len - skip;
            CallMessage m;
            if ((unit[2] & 0x3F) >= 3 && DecodeCallMessage(unit + 3, n - 3, &m))
                Monitored(int(i), m);
        }
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    int KvdSpy_GetMaxCic(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Enabled() ? int(g_circuits.size()) : Fail(kErrNotEnabled, "the boards are not enabled");
    }

    int KvdSpy_GetState(int nCic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? c->state : -1;
    }

    int KvdSpy_GetCallerId(int nCic, char* szNumber)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? CopyNumber(c->caller, szNumber) : -1;
    }

    int KvdSpy_GetCalleeId(int nCic, char* szNumber)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? CopyNumber(c->callee, szNumber) : -1;
    }

    int KvdSpy_GetReleaseCause(int nCic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? c->cause : -1;
    }

    int KvdSpy_GetCallInCh(int nCic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? ChannelOfPosition(g_pairs[size_t(c->pair)].span[0], c->position) : -1;
    }

    int KvdSpy_GetCallOutCh(int nCic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Circuit* c = CircuitOf(nCic);
        return c ? ChannelOfPosition(g_pairs[size_t(c->pair)].span[1], c->position) : -1;
    }

    int KvdSpy_GetLinkStatus(int nLink, uint8_t ucDir)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (nLink < 0 || nLink >= int(g_pairs.size()) || ucDir > 1)
            return Fail(kErrArgument, "link " + std::to_string(nLink) + ", direction " +
                                          std::to_string(ucDir) + " is not a monitored link (pairs 0 to " +
                                          std::to_string(int(g_pairs.size()) - 1) + ", directions 0 and 1)");
        return g_pairs[size_t(nLink)].link[ucDir];
    }

    int KvdSpy_StartRecToFile(int nCic, uint16_t, const char*, int, int, int, int, int)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!CircuitOf(nCic))
            return -1;
        return Fail(kErrNotAvailable, "KvdSpy_StartRecToFile is not available in this board library: it does "
                                      "not drive the monitoring boards' record of both directions");
    }

    int KvdSpy_StopRecToFile(int nCic)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!CircuitOf(nCic))
            return -1;
        return Fail(kErrNotAvailable, "KvdSpy_StopRecToFile is not available in this board library: it does "
                                      "not drive the monitoring boards' record of both directions");
    }
}
