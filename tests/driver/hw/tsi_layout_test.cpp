// The on-board time-slot layouts: the whole connection map of the simulated
// CT-interface switch after the bring-up's layout, per board code and work
// mode, against maps the test builds itself from the layout tables (span
// positions, DSP sides, signalling and IP bases), and the single connections
// the tables name as examples.
#include "switch_fixture.h"

#include "hw/TsiLayout.h"

#include <functional>
#include <map>

namespace sim::switches
{
inline void PrintTo(const Endpoint& e, std::ostream* os)
{
    *os << to_string(e);
}
inline void PrintTo(const Connection& c, std::ostream* os)
{
    *os << to_string(c);
}
} // namespace sim::switches

namespace switch_test
{
namespace
{

namespace sw = sim::switches;
using sw::bus;
using sw::local;

// An expected map: each write replaces what the output carried before.
struct Golden
{
    std::map<sw::Endpoint, sw::Endpoint> m;
    void link(unsigned D, unsigned d, unsigned S, unsigned s) { m[local(D, d)] = local(S, s); }
    void both(unsigned D, unsigned d, unsigned S, unsigned s)
    {
        link(D, d, S, s);
        link(S, s, D, d);
    }
    std::vector<sw::Connection> list() const
    {
        std::vector<sw::Connection> out;
        for (const auto& [o, s] : m)
            out.push_back({o, s});
        return out;
    }
};

// A span's fields that the layouts read.
struct Span
{
    UCHAR ssx = 2;
    ULONG T = 16; // nSs7SignalingTS
    UCHAR dspSel = 0, dspSelTs = 0, vox = 0, hdlc = 0;
    ULONG ts16Circuit = 0;
};

class TsiTest : public SwitchFixture
{
  protected:
    void Board(uint16_t code, ULONG workMode, const std::vector<Span>& s, ULONG firstVox = 2)
    {
        Boot(code);
        pB->dwWorkMode = workMode;
        pB->dwFirstVoxDsp = firstVox;
        Spans(s.size());
        for (size_t p = 0; p < s.size(); ++p)
        {
            PCM& r = spans[p];
            r.ucSsx = s[p].ssx;
            r.nSs7SignalingTS = s[p].T;
            r.ucDspSel = s[p].dspSel;
            r.ucDspSelTs = s[p].dspSelTs;
            r.ucVoxDspSel = s[p].vox;
            r.ucLinkDspSel[0] = s[p].hdlc;
            r.nTs16AsCircuit = s[p].ts16Circuit;
        }
        for (USHORT i = 0; i < BOARD_MAX_SPAN_MAP; ++i)
            pB->wSpan2Pcm[i] = i;
        Texts();
    }
    sw::CtInterface& Chip() { return *board->ct_interface; }
    std::vector<sw::Connection> Map() { return Chip().connections(); }
};

// The signalling rule of the voice layouts: SS7 or ISDN (any but SS1 when
// anySsx), 1 <= T <= 31, not SS7 with TS16 as a circuit, a signalling
// timeslot, and one of the first four signalling DSPs unless anyDsp.
bool Signals(const Span& s, bool anySsx = false, bool anyDsp = false)
{
    const bool kind = anySsx ? s.ssx != 1 : (s.ssx == 7 || s.ssx == 0 || s.ssx == 2);
    return kind && s.T >= 1 && s.T <= 31 && !(s.ssx == 7 && s.ts16Circuit) && s.dspSelTs != 255 &&
           (anyDsp || s.dspSel < 4);
}

const std::vector<Span> kTrunkSpans = {
    {7, 16, 3, 1},          // SS7: signalling DSP 3, timeslot 1
    {1, 16, 0, 0},          // SS1: no signalling connection
    {9, 10, 0, 0},          // IP: 30 timeslots on the IP module
    {2, 16, 0, 255},        // ISDN without a signalling timeslot
    {0, 5, 2, 2},           // ISDN user side on timeslot 5
    {7, 16, 1, 3, 0, 0, 1}, // SS7 with timeslot 16 as a circuit
    {9, 40, 0, 0},          // IP, its signalling timeslot outside the span: 31 timeslots
    {2, 31, 4, 0},          // signalling DSP 4: not one of the first four
};

// ---------------------------------------------------------------------------
// The expected maps, by layout.

using Spans = std::vector<Span>;
using Build = std::function<void(Golden&, const Spans&)>;

// The voice layouts' signalling block: the span position of T both ways
// with (K + (DSP >> 1), 2 x timeslot + 1).
void SigBlock(Golden& g, const Spans& s, unsigned K,
              const std::function<sw::Endpoint(unsigned, unsigned)>& pos, bool anySsx = false,
              bool anyDsp = false)
{
    for (unsigned p = 0; p < s.size(); ++p)
        if (Signals(s[p], anySsx, anyDsp))
        {
            const sw::Endpoint e = pos(p, s[p].T);
            g.both(e.stream(), e.slot(), K + (s[p].dspSel >> 1), 2 * s[p].dspSelTs + 1);
        }
}

// The IP block: every timeslot but T of the IP spans on the IP ports from
// stream B; ipFirst: the IP-side output is written first.
void IpBlock(Golden& g, const Spans& s, unsigned B, unsigned dspBase, bool ipFirst)
{
    unsigned c = 0;
    for (unsigned p = 0; p < s.size(); ++p)
        for (unsigned t = 1; s[p].ssx == 9 && t < 32; ++t)
            if (t != s[p].T)
            {
                if (ipFirst)
                    g.both(B + c / 128, c % 128, dspBase + p, t);
                else
                    g.both(dspBase + p, t, B + c / 128, c % 128);
                ++c;
            }
}

sw::Endpoint Pairs(unsigned p, unsigned t)
{
    return local(p & 1, (p >> 1) + 4 * t);
}
sw::Endpoint Quads(unsigned p, unsigned t)
{
    return local(p >> 2, (p & 3) + 4 * t);
}
sw::Endpoint Pos352(unsigned p, unsigned t)
{
    return local((p & 1) + 2 * (p >> 3), ((p & 7) >> 1) + 4 * t);
}
sw::Endpoint Pos300(unsigned p, unsigned t)
{
    return local(p < 8 ? p >> 2 : 16 + ((p - 8) >> 2), (p & 3) + 4 * t);
}

// Voice both ways between the DSP side (D, d) and the span position.
void Voice(Golden& g, unsigned D, unsigned d, sw::Endpoint span)
{
    g.both(D, d, span.stream(), span.slot());
}

// Timeslots 1 to 31 of the first n spans, each on DSP stream dspBase + p.
void VoiceSpans(Golden& g, unsigned n, unsigned dspBase, sw::Endpoint (*pos)(unsigned, unsigned))
{
    for (unsigned p = 0; p < n; ++p)
        for (unsigned t = 1; t < 32; ++t)
            Voice(g, dspBase + p, t, pos(p, t));
}

void Build32Mode0(Golden& g, const Spans& s)
{
    VoiceSpans(g, 8, 8, Pairs);
    SigBlock(g, s, 2, Pairs);
    IpBlock(g, s, 4, 8, true);
}

void Build321Mode0(Golden& g, const Spans& s)
{
    VoiceSpans(g, 8, 4, Pairs);
    SigBlock(g, s, 16, Pairs);
    IpBlock(g, s, 12, 4, true);
}

void Build322(Golden& g, const Spans& s)
{
    VoiceSpans(g, 8, 4, Quads);
    SigBlock(g, s, 16, Quads);
    IpBlock(g, s, 12, 4, true);
}

void Build321Mode1(Golden& g, const Spans& s)
{
    VoiceSpans(g, 8, 4, Pairs);
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T >= 1 && s[p].T <= 31 && s[p].ssx != 1 && !(s[p].ssx == 7 && s[p].ts16Circuit) &&
            s[p].dspSelTs != 255 && s[p].dspSel == 0)
            g.both(p & 1, (p >> 1) + 4 * s[p].T, 16, p + 1);
}

void Build321Mode3(Golden& g, const Spans&)
{
    VoiceSpans(g, 8, 4, Pairs);
}

void Build337Mode0(Golden& g, const Spans& s)
{
    VoiceSpans(g, unsigned(2 * (s.size() / 2)), 4, Pairs);
    SigBlock(g, s, 12, Pairs);
    IpBlock(g, s, 14, 4, false);
}

void Build337Mode1(Golden& g, const Spans& s)
{
    VoiceSpans(g, unsigned(2 * (s.size() / 2)), 4, Pairs);
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T < 32)
            g.link(12, p + 1, p & 1, (p >> 1) + 4 * s[p].T);
}

void Build337Mode7(Golden& g, const Spans& s)
{
    for (unsigned p = 0; p < 8; ++p)
        for (unsigned t = 1; t < 32; ++t)
            Voice(g, 14 + (p >> 2), 32 * (p & 3) + t, Pairs(p, t));
    SigBlock(g, s, 12, Pairs);
}

void Build352(Golden& g, const Spans& s)
{
    for (unsigned p = 0; p < 32; ++p)
        for (unsigned t = 1; t < 32; ++t)
        {
            const sw::Endpoint span = Pos352(p, t);
            g.m[bus(16 + (p >> 2), 32 * (p & 3) + t)] = span;
            g.m[span] = bus(p >> 2, 32 * (p & 3) + t);
        }
    SigBlock(g, s, 8, Pos352, false, true);
}

void Build300(Golden& g, const Spans& s)
{
    for (unsigned p = 0; p < 16; ++p)
        for (unsigned t = 0; t < 32; ++t)
        {
            if (p < 8)
                Voice(g, 8 + p, t, Pos300(p, t));
            else
                Voice(g, 4 + ((p - 8) >> 1), 32 * ((p - 8) & 1) + t, Pos300(p, t));
        }
    SigBlock(g, s, 2, Pos300, true);
}

void Build306(Golden& g, const Spans& s)
{
    SigBlock(g, s, 2, Pos300, true);
}

// Recording boards: (D, d) := (S, g + 4t) for both streams of a pair.
void Build295Mode1(Golden& g, const Spans& s)
{
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned t = 0; t < 32; ++t)
        {
            g.link(8 + 2 * k + (t >> 4), 2 * t, 0, k + 4 * t);
            g.link(8 + 2 * k + (t >> 4), 2 * t + 1, 1, k + 4 * t);
            g.link(4 + k, 2 * t, 16, k + 4 * t);
            g.link(4 + k, 2 * t + 1, 17, k + 4 * t);
        }
    const unsigned M[4] = {0, 1, 16, 17};
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T < 32)
            g.link(2, p + 1, M[p & 3], (p >> 2) + 4 * s[p].T);
}

void Build295Mode3(Golden& g, const Spans&)
{
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned t = 0; t < 32; ++t)
        {
            for (unsigned st = 0; st < 2; ++st)
                g.link(8 + k + 4 * st, t + 32 * (k & 1), st, k + 4 * t);
            g.link(2 + (k >> 1), t + 32 * (k & 1), 16, k + 4 * t);
            g.link(6 + (k >> 1), t + 32 * (k & 1), 17, k + 4 * t);
        }
}

void Build323(Golden& g, const Spans& s)
{
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned t = 0; t < 32; ++t)
        {
            g.link(4 + 2 * k + (t >> 4), 2 * t, 0, k + 4 * t);
            g.link(4 + 2 * k + (t >> 4), 2 * t + 1, 1, k + 4 * t);
            g.link(12 + k, 2 * t, 17, k + 4 * t);
            g.link(12 + k, 2 * t + 1, 18, k + 4 * t);
        }
    const unsigned M[4] = {0, 1, 17, 18};
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T < 32)
            g.link(16, p + 1, M[p & 3], (p >> 2) + 4 * s[p].T);
}

void Build326(Golden& g, const Spans& s)
{
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned t = 0; t < 32; ++t)
        {
            g.link(4 + 2 * k, t, 0, k + 4 * t);
            g.link(5 + 2 * k, t, 1, k + 4 * t);
            g.link(12 + k, t, 17, k + 4 * t);
            g.link(12 + k, t + 32, 18, k + 4 * t);
        }
    const unsigned M[4] = {0, 1, 17, 18};
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T < 32)
            g.link(16, p + 1, M[p & 3], (p >> 2) + 4 * s[p].T);
}

void Build339(Golden& g, const Spans& s)
{
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned t = 0; t < 32; ++t)
        {
            g.link(4 + 2 * k + (t >> 4), 2 * (t % 16), 0, k + 4 * t);
            g.link(4 + 2 * k + (t >> 4), 2 * (t % 16) + 1, 1, k + 4 * t);
        }
    for (unsigned p = 0; p < s.size(); ++p)
        if (s[p].T < 32)
            g.link(12, p + 1, p & 1, (p >> 1) + 4 * s[p].T);
}

void BuildModule(Golden& g, const Spans& s)
{
    for (unsigned t = 1; t < 32; ++t)
        g.both(4, t, 16, t - 1);
    unsigned c = 0;
    for (unsigned k = 0; k + 2 <= s.size(); ++k)
        for (unsigned t = 1; t < 32; ++t)
            if (t != 16)
                g.both(5 + k, t, 14 + c / 128, c % 128), ++c;
}

// The standard span layout: span k = g + 4s at stream s, slot g + 4t, its
// record wSpan2Pcm[k]; served spans: the first G of each span stream.
struct StdBoard
{
    unsigned groups;
    unsigned workMode;
    unsigned firstVox;
    std::vector<unsigned> span2pcm;
};

void BuildStd(Golden& g, const Spans& s, const StdBoard& b)
{
    // Toward the DSPs and toward the spans, span stream 0 first.
    for (unsigned st = 0; st < 2; ++st)
        for (unsigned k = 0; k < b.groups; ++k)
        {
            const unsigned span = k + 4 * st;
            if (b.span2pcm[span] >= s.size())
                continue; // no record: no connection
            const Span& P = s[b.span2pcm[span]];
            const unsigned V = P.vox - b.firstVox;
            const unsigned sigStream = b.workMode == 0
                                           ? (b.firstVox == 4 ? (P.dspSel >> 1) + 2 : P.dspSel + 4u)
                                           : (b.firstVox == 4 ? P.dspSel + 2u : P.dspSel + 4u);
            const unsigned sigSlot = b.workMode == 0 ? 2 * P.dspSelTs + 1u : P.dspSelTs + 1u;
            for (unsigned t = 0; t < 32; ++t)
            {
                const unsigned A = k + 4 * t;
                if (b.workMode != 3 && P.ssx == 1 && t == 16)
                    continue;
                switch (b.workMode)
                {
                case 3:
                    g.link(V, t, st, A);
                    g.link(st, A, V, t);
                    break;
                case 2:
                    if (t == 0)
                        break;
                    g.link(P.hdlc - b.firstVox, 2 * t - 1, st, A);
                    g.link(st, A, P.dspSel - b.firstVox, 2 * t - 1);
                    break;
                default:
                    if (t == P.T)
                        g.link(sigStream, sigSlot, st, A);
                    else
                        g.link(V, t, st, A);
                    if (b.workMode == 1)
                        break;
                    if (t == P.T)
                        g.link(st, A, sigStream, sigSlot);
                    else
                        g.link(st, A, V, t);
                    break;
                }
            }
        }
}

void Build289(Golden& g, const Spans&)
{
    for (unsigned st = 0; st < 2; ++st)
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned t = 0; t < 32; ++t)
            {
                g.link(st, k + 4 * t, (st ? 12 : 8) + k, t);
                g.link((st ? 12 : 8) + k, t, st, k + 4 * t);
            }
}

// ---------------------------------------------------------------------------
// The cases.

struct Example
{
    sw::Endpoint output;
    std::optional<sw::Endpoint> source; // none: the output stays unconnected
};

struct LayoutCase
{
    std::string name;
    uint16_t code;
    ULONG workMode;
    Spans spans;
    Build build;
    std::vector<Example> examples;
    std::vector<std::string> texts = {}; // texts the layout prints among others
    LONG result = 1;
    ULONG firstVox = 2;
    std::vector<unsigned> span2pcm = {0, 1, 2, 3, 4, 5, 6, 7};
    UCHAR ipEnable = 0;
    bool module = false; // the module board's own entry
    // Work mode 4: the links, (span, timeslot) -> (signalling DSP, link index).
    std::vector<std::pair<std::pair<unsigned, unsigned>, std::pair<unsigned, unsigned>>> links = {};
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class TsiLayouts : public TsiTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(TsiLayouts, TheSwitchCarriesTheLayoutsConnections)
{
    const LayoutCase& c = GetParam();
    Board(c.code, c.workMode, c.spans, c.firstVox);
    for (size_t i = 0; i < c.span2pcm.size(); ++i)
        pB->wSpan2Pcm[i] = USHORT(c.span2pcm[i]);
    pB->ucIpEnable = c.ipEnable;
    for (const auto& [pt, dk] : c.links)
    {
        SS7_LINK_CTRL& l = spans[pt.first].Ss7Link[1 + pt.second];
        l.wEnabled = 1;
        l.ucSsxDspIdx = UCHAR(dk.first);
        l.ucSsxLink = UCHAR(dk.second);
    }
    EXPECT_EQ(c.module ? stream_loclink_module(pB) : __Stbus_Local_Link(pB), c.result);
    Golden g;
    if (c.build)
        c.build(g, c.spans);
    EXPECT_EQ(Map(), g.list());
    for (const Example& e : c.examples)
        EXPECT_EQ(Chip().source_of(e.output), e.source) << sw::to_string(e.output);
    const auto texts = Texts();
    for (const std::string& t : c.texts)
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
}

Spans Repeat(const Span& s, size_t n)
{
    return Spans(n, s);
}

Spans With(Spans s, size_t p, const Span& v)
{
    s.at(p) = v;
    return s;
}

StdBoard Std(unsigned groups, unsigned wm, unsigned firstVox,
             std::vector<unsigned> map = {0, 1, 2, 3, 4, 5, 6, 7})
{
    return StdBoard{groups, wm, firstVox, std::move(map)};
}

// Standard-layout spans: signalling DSP firstVox + 2 + p % 4 on timeslot
// p, voice DSP firstVox + 16 + p (streams 16 on), HDLC DSP firstVox + 24 + p.
Spans StdSpans(unsigned n, unsigned firstVox)
{
    Spans s;
    for (unsigned p = 0; p < n; ++p)
        s.push_back(Span{2, 16, UCHAR(firstVox + 2 + p % 4), UCHAR(p), UCHAR(firstVox + 16 + p),
                         UCHAR(firstVox + 24 + p)});
    return s;
}

const Spans kRecSpans = With(With(Repeat(Span{2, 16}, 8), 6, Span{2, 16}), 3, Span{2, 40});

std::vector<LayoutCase> Cases()
{
    const Spans std8 = With(StdSpans(8, 2), 2, Span{1, 16, 2, 2, 12, 20}); // span 2 is SS1
    const std::vector<unsigned> map290 = {1, 0, 9, 9, 2, 3, 9, 9};
    const Spans spans290 = With(StdSpans(4, 4), 0, Span{2, 16, 3, 2, 12, 20});
    return {
        {"Code32WorkMode0",
         32,
         0,
         kTrunkSpans,
         Build32Mode0,
         {{local(13, 3), local(1, 14)},
          {local(1, 14), local(13, 3)},
          {local(0, 64), local(3, 3)},
          {local(3, 3), local(0, 64)}},
         {"voice Stream nts =0\n", "Voice stream Addr=2801 Data=0004\n",
          "ucPcmId=0000,nSs7SignalingTS=0010,ucDspSelTs=0001,ucDspSel=0003\n",
          "ip stream Addr=2e1f Data=043c\n"}},
        {"Code321WorkMode0",
         321,
         0,
         {{2, 16, 0, 0}, {9, 16, 0, 0}, {7, 16, 3, 1}, {9, 16, 0, 0}},
         Build321Mode0,
         {{local(0, 65), local(17, 3)}, {local(17, 3), local(0, 65)}, {local(12, 30), local(7, 1)}}},
        {"Code322WorkMode0",
         322,
         0,
         {{2, 16, 0, 0}, {9, 16, 0, 0}, {7, 16, 3, 1}, {9, 16, 0, 0}, {2, 16, 1, 1}, {2, 16}},
         Build322,
         {{local(9, 3), local(1, 13)}}},
        {"Code321WorkMode1",
         321,
         1,
         {{2, 16, 0, 0}, {1, 16, 0, 0}, {7, 16, 3, 1}, {2, 16, 0, 255}, {2, 12, 0, 3}},
         Build321Mode1,
         {{local(16, 1), local(0, 64)}, {local(16, 3), std::nullopt}, {local(0, 50), local(16, 5)}}},
        {"Code321WorkMode3",
         321,
         3,
         {{2, 16, 0, 0}, {7, 16, 3, 1}},
         Build321Mode3,
         {{local(16, 1), std::nullopt}}},
        {"Code337WorkMode0OddSpans",
         337,
         0,
         {{9, 16}, {2, 16, 1, 2}, {7, 16, 0, 3}, {9, 10}, {2, 16}},
         Build337Mode0,
         {{local(0, 6), std::nullopt}, {local(4, 1), local(14, 0)}},
         {"ip Voice stream Addr=2401 Data=0e00\n"}},
        {"Code337WorkMode1",
         337,
         1,
         {{2, 16}, {2, 40}, {2, 5}, {2, 16}},
         Build337Mode1,
         {{local(12, 2), std::nullopt}, {local(12, 3), local(0, 21)}},
         {"stream_loclink_VFSXTW_E1 KVR Mode.\n", "PcmID=2, stream Addr=2c03 Data=0015\n"}},
        {"Code337WorkMode7",
         337,
         7,
         {{2, 16, 3, 1}, {7, 16, 6, 2}},
         Build337Mode7,
         {{local(15, 97), local(1, 7)}}},
        {"Code352WorkMode0",
         352,
         0,
         With(With(Repeat(Span{2, 40}, 32), 9, Span{7, 16, 6, 1}), 0, Span{2, 16, 0, 0}),
         Build352,
         {{bus(18, 33), local(3, 4)}, {local(3, 4), bus(2, 33)}, {local(3, 64), local(11, 3)}}},
        {"Code300WorkMode0",
         300,
         0,
         With(With(Repeat(Span{1, 16}, 16), 9, Span{3, 16, 1, 4}), 12, Span{2, 31, 5, 0}),
         Build300,
         {{local(4, 32), local(16, 1)}, {local(16, 65), local(2, 9)}, {local(17, 124), local(6, 31)}}},
        {"Code306WorkMode1",
         306,
         1,
         With(Repeat(Span{1, 16}, 16), 9, Span{3, 16, 1, 4}),
         Build306,
         {{local(16, 65), local(2, 9)}, {local(4, 32), std::nullopt}}},
        {"Code295WorkMode1",
         295,
         1,
         kRecSpans,
         Build295Mode1,
         {{local(2, 7), local(16, 65)}, {local(2, 4), std::nullopt}, {local(9, 34), local(0, 68)}},
         {"voice Stream nts =3\n", "stream Addr=2207 Data=1041\n"}},
        {"Code295WorkMode3", 295, 3, kRecSpans, Build295Mode3, {{local(13, 33), local(1, 5)}}},
        {"Code323WorkMode1",
         323,
         1,
         kRecSpans,
         Build323,
         {{local(7, 34), local(0, 69)},
          {local(7, 35), local(1, 69)},
          {local(16, 7), local(17, 65)},
          {local(16, 4), std::nullopt}},
         {"stream_loclink_HGSXTK voice Stream nts =1\n", "Signaling stream Addr=3007 Data=1141\n"}},
        {"Code326WorkMode1",
         326,
         1,
         kRecSpans,
         Build326,
         {{local(8, 5), local(0, 22)},
          {local(9, 5), local(1, 22)},
          {local(14, 5), local(17, 22)},
          {local(14, 37), local(18, 22)}},
         {"stream_loclink_HGSXTK_S voice Stream nts =2\n"}},
        {"Code326WorkMode0WritesNothingAndGoesOn", 326, 0, kRecSpans, nullptr, {}},
        {"Code339WorkMode1",
         339,
         1,
         kRecSpans,
         Build339,
         {{local(5, 2), local(0, 68)}, {local(5, 3), local(1, 68)}, {local(12, 7), local(0, 67)}},
         {"stream_loclink_VFSXTW_R voice Stream nts =0\n", "PcmID=6, stream Addr=2c07 Data=0043\n"}},
        {"Code341Module",
         341,
         0,
         Repeat(Span{}, 3),
         BuildModule,
         {{local(4, 1), local(16, 0)}, {local(5, 16), std::nullopt}},
         {"Voice stream Addr=2401 Data=1000\n"},
         1,
         2,
         {},
         0,
         true},
        {"Code32WorkMode3",
         32,
         3,
         std8,
         [](Golden& g, const Spans& s) { BuildStd(g, s, Std(4, 3, 2)); },
         {{local(0, 66), local(10, 16)}, {local(10, 16), local(0, 66)}},
         {"stream_loclink(VOX):Downst=0,slot=0,UpCh=16,slot=0"}},
        {"Code307WorkMode0",
         307,
         0,
         std8,
         [](Golden& g, const Spans& s) { BuildStd(g, s, Std(4, 0, 2)); },
         {{local(0, 66), std::nullopt}, {local(9, 11), local(1, 65)}, {local(1, 65), local(9, 11)}},
         {"SPAN=4,pcm=4", "SPAN=4,pcm=4,wDownTs=16,nSs7SignalingTS=16",
          "stream_loclink(12450):Downst=9,slot=11,UpCh=1,slot=65",
          "stream_loclink(123450):Downst=1,slot=65,UpCh=9,slot=11"}},
        {"Code290WorkMode0FirstVoxDsp4",
         290,
         0,
         spans290,
         [map290](Golden& g, const Spans& s) { BuildStd(g, s, Std(2, 0, 4, map290)); },
         {{local(3, 5), local(0, 65)}, {local(0, 65), local(3, 5)}},
         {"SPAN=0,pcm=1"},
         1,
         4,
         map290},
        {"Code310WorkMode1",
         310,
         1,
         StdSpans(2, 2),
         [](Golden& g, const Spans& s) {
             BuildStd(g, s, Std(1, 1, 2, {0, 9, 9, 9, 1}));
         },
         {{local(0, 0), std::nullopt}, {local(9, 2), local(1, 64)}},
         {"stream_loclink(12451):Downst=9,slot=2,UpCh=1,slot=64"},
         1,
         2,
         {0, 9, 9, 9, 1}},
        {"Code310ASpanMappedPastItsRecordsGetsNothing",
         310,
         3,
         StdSpans(2, 2),
         [](Golden& g, const Spans& s) {
             BuildStd(g, s, Std(1, 3, 2, {0, 9, 9, 9, 7}));
         },
         {{local(1, 4), std::nullopt}, {local(0, 4), local(16, 1)}},
         {},
         1,
         2,
         {0, 9, 9, 9, 7}},
        {"Code307WorkMode2",
         307,
         2,
         std8,
         [](Golden& g, const Spans& s) { BuildStd(g, s, Std(4, 2, 2)); },
         {{local(0, 0), std::nullopt}, {local(0, 12), local(2, 5)}, {local(24, 5), local(0, 12)}}},
        {"Code289",
         289,
         1,
         Repeat(Span{}, 8),
         Build289,
         {{local(13, 7), local(1, 29)}, {local(1, 29), local(13, 7)}}},
        {"Code32WorkMode4",
         32,
         4,
         Repeat(Span{7, 0}, 3),
         [](Golden& g, const Spans&)
         {
             g.both(0, 20, 3, 13); // p 0, t 5: DSP 3, link 2
             g.both(1, 28, 8, 1);  // p 1, t 7: DSP 12, link 0
             g.both(0, 5, 4, 3);   // p 2, t 1: DSP 4, link 1
         },
         {},
         {"stream Addr=2014 Data=030d\n"},
         1,
         2,
         {0, 1, 2, 3, 4, 5, 6, 7},
         0,
         false,
         {{{0, 5}, {3, 2}}, {{1, 7}, {12, 0}}, {{2, 1}, {4, 1}}}},
        {"Code32IpVoiceOutsideWorkModes0And4",
         32,
         2,
         StdSpans(2, 2),
         nullptr,
         {},
         {},
         1,
         2,
         {0, 1, 2, 3, 4, 5, 6, 7},
         1},
        {"Code338TakesTheLayoutOf322",
         338,
         0,
         {{2, 16, 0, 0}, {9, 16, 0, 0}, {7, 16, 3, 1}, {9, 16, 0, 0}, {2, 16, 1, 1}, {2, 16}},
         Build322,
         {{local(9, 3), local(1, 13)}}},
        {"Code280HasNoLayout", 280, 0, StdSpans(2, 2), nullptr, {}, {}, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Boards, TsiLayouts, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Failures.

TEST_F(TsiTest, AWordThatDoesNotReadBackEndsTheLayoutAndFailsTheSetUp)
{
    Board(295, 1, kRecSpans);
    Chip().corrupt_connection_write(10);
    EXPECT_EQ(__Stbus_Local_Link(pB), -3);
    EXPECT_EQ(Chip().connection_writes(), 10u);
}

TEST_F(TsiTest, TheStandardLayoutWritesEveryDirectionAfterAFailure)
{
    Board(289, 0, Repeat(Span{}, 8));
    Chip().corrupt_connection_write(1);
    EXPECT_EQ(__Stbus_Local_Link(pB), -3);
    EXPECT_EQ(Chip().connection_writes(), 1u + 3 * 128) << "the first direction ends at its first word";
}

TEST_F(TsiTest, ALocalModeThatDoesNotReadBackWritesNoLayout)
{
    Board(32, 0, kTrunkSpans);
    Chip().set_register_fault(0, 0x0002);
    EXPECT_EQ(__Stbus_Local_Link(pB), -3);
    EXPECT_EQ(Chip().connection_writes(), 0u);
}

} // namespace
} // namespace switch_test
