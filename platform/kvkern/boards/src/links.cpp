// Bus links and conferences: a channel listens to another channel or to a
// CT-bus timeslot through the boards' time-slot switches, and the library
// keeps the conferences with their members.
//
// Where a channel sits on its board's switch. The driver places a board's
// channels span by span, on the timeslots 1 to 31 of each E1 span but the
// span's signalling timeslot; the library places them the same way from the
// configuration it hands over, so that channel c of a board is span k,
// timeslot t. The switch numbering then follows the board code:
// - the "812" boards (codes 15, 16, 273 to 277, 282 to 284, 303, 304, 320 and
//   368): the chip's local timeslot 128 k + t, where the DSP channel of span
//   k, timeslot t sends and receives;
// - the CT-interface boards (the 16E1 boards 278 and 279 and the boards of
//   the 9054 generation): the port of the span's timeslot on the span
//   streams, four spans interleaved on a stream: stream k / 4, slot
//   k % 4 + 4 t (port = stream x 128 + slot);
// - every other board has no switch the library links through.
//
// The CT bus. Channel n owns bus timeslot n; the timeslots below twice the
// channel count belong to the channels, KvdLnk_LinkToCTBus and
// KvdLnk_LinkFromCTBus take the others (up to the bus's 4096). A channel
// that somebody listens to is sent to its own timeslot (code 43), and a
// listener's position takes that timeslot (code 74) in place of what it
// had; a link across boards goes over the bus as one on a board does. What a
// listener hears is what the other's position carries into the switch: on
// the "812" boards what the other's DSP channel sends, on the CT-interface
// boards what the other's span timeslot brings in. Stopping a listen
// unlinks the position (code 75): on the "812" boards the DSP channel hears
// its span again, on the CT-interface boards the chip disconnects it.
//
// The volume steps are kept and reported; the mixer words of the channels'
// DSPs take modes the library has no values for, so no mixer command is
// sent. One position carries one source: a channel listens to one channel
// or timeslot at a time.
#include "library.h"

#include "kvdllcmd.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace kvkern::lib;

namespace
{

constexpr int kBusSlots = 4096;

enum class Family
{
    None,
    Sw812,
    CtInterface,
};

Family FamilyOf(int code)
{
    static const int k812[] = {15, 16, 273, 274, 275, 276, 277, 282, 283, 284, 303, 304, 320, 368};
    static const int kCtif[] = {32,  278, 279, 280, 289, 290, 295, 300, 306, 307,
                                310, 321, 322, 323, 326, 337, 338, 339, 341, 352};
    if (std::find(std::begin(k812), std::end(k812), code) != std::end(k812))
        return Family::Sw812;
    if (std::find(std::begin(kCtif), std::end(kCtif), code) != std::end(kCtif))
        return Family::CtInterface;
    return Family::None;
}

struct Position
{
    Family family = Family::None;
    uint16_t local = 0; // the local timeslot or port
};

// The position of channel c, or false with the last error set.
bool PositionOf(int nCh, const Channel& c, Position* p)
{
    const int code = Boards()[size_t(c.board)].info.code;
    p->family = FamilyOf(code);
    if (p->family == Family::None || !c.digital)
        return Fail(kErrNotAvailable, "channel " + std::to_string(nCh) + " is on a board (code " +
                                          std::to_string(code) + ") without a bus switch"),
               false;
    int left = c.local;
    for (const Span& s : Spans())
    {
        if (s.board != c.board)
            continue;
        for (int t = 1; t <= 31; ++t)
        {
            if (t == s.settings.signalingTs)
                continue;
            if (left-- > 0)
                continue;
            const int k = s.boardPcm;
            p->local =
                p->family == Family::Sw812 ? uint16_t(128 * k + t) : uint16_t(128 * (k / 4) + k % 4 + 4 * t);
            return true;
        }
    }
    return Fail(kErrNotAvailable, "channel " + std::to_string(nCh) + " has no timeslot on its spans"), false;
}

bool Command(int board, uint8_t code, std::initializer_list<uint16_t> words)
{
    uint8_t data[8];
    size_t n = 0;
    for (uint16_t w : words)
    {
        data[n++] = uint8_t(w);
        data[n++] = uint8_t(w >> 8);
    }
    return SendBoardCommand(board, code, 0, data, uint16_t(n));
}

// The bus timeslot carries the position (code 43) or no more (code 44); the
// "812" takes the bus timeslot first, the CT interface the local port.
bool ToBus(const Channel& c, const Position& p, int slot, bool on)
{
    const uint8_t code = on ? E_DLLCMD_LinkToBus : E_DLLCMD_UnLinkToBus;
    if (p.family == Family::Sw812)
        return Command(c.board, code, {uint16_t(slot), p.local});
    return Command(c.board, code, {p.local, uint16_t(slot)});
}

bool FromBus(const Channel& c, const Position& p, int slot)
{
    return Command(c.board, E_DLLCMD_LinkFromBus, {uint16_t(slot), p.local});
}

bool Unlisten(const Channel& c, const Position& p)
{
    return Command(c.board, E_DLLCMD_UnLinkFromBus, {p.local});
}

// A channel of the bus links with its position.
struct Linked
{
    Channel* c = nullptr;
    Position p;
};

bool Take(int nCh, Linked* l)
{
    l->c = ChannelOf(nCh);
    if (!l->c || !PositionOf(nCh, *l->c, &l->p))
        return false;
    if (nCh >= kBusSlots)
        return Fail(kErrNotAvailable, "channel " + std::to_string(nCh) +
                                          " has no timeslot of the bus (it has " + std::to_string(kBusSlots) +
                                          ")"),
               false;
    return true;
}

bool Listened(int nCh)
{
    for (const Channel& c : Channels())
        if (c.listenCh == nCh)
            return true;
    return false;
}

bool CheckVolume(int v)
{
    if (v >= -6 && v <= 6)
        return true;
    return Fail(kErrArgument, "volume " + std::to_string(v) + " is not a step of -6 to +6"), false;
}

// Ends what the listener listens to; the channel it listened to leaves its
// own timeslot when nobody listens to it any more.
bool EndListen(Linked& l)
{
    if (l.c->listenCh < 0 && l.c->listenSlot < 0)
        return true;
    if (!Unlisten(*l.c, l.p))
        return false;
    const int was = l.c->listenCh;
    l.c->listenCh = -1;
    l.c->listenSlot = -1;
    if (was >= 0 && !Listened(was))
    {
        Linked src;
        Take(was, &src);
        return ToBus(*src.c, src.p, was, false);
    }
    return true;
}

int Listen(int nCh1, int nCh2, int nVolume)
{
    Linked a, b;
    if (!Take(nCh1, &a) || !Take(nCh2, &b) || !CheckVolume(nVolume))
        return -1;
    if (nCh1 == nCh2)
        return Fail(kErrArgument, "channel " + std::to_string(nCh1) + " cannot listen to itself");
    if (a.c->listenCh == nCh2)
    {
        a.c->volume = nVolume;
        return 0;
    }
    if (!EndListen(a))
        return -1;
    if (!Listened(nCh2) && !ToBus(*b.c, b.p, nCh2, true))
        return -1;
    if (!FromBus(*a.c, a.p, nCh2))
        return -1;
    a.c->listenCh = nCh2;
    a.c->volume = nVolume;
    return 0;
}

int StopListen(int nCh1, int nCh2)
{
    Linked a;
    if (!Take(nCh1, &a) || !ChannelOf(nCh2))
        return -1;
    if (a.c->listenCh != nCh2)
        return Fail(kErrArgument, "channel " + std::to_string(nCh1) + " does not listen to channel " +
                                      std::to_string(nCh2));
    return EndListen(a) ? 0 : -1;
}

bool CheckSlot(int nSlot)
{
    const int first = 2 * int(Channels().size());
    if (nSlot >= first && nSlot < kBusSlots)
        return true;
    return Fail(kErrArgument, "CT-bus timeslot " + std::to_string(nSlot) + " is not one of " +
                                  std::to_string(first) + " to " + std::to_string(kBusSlots - 1)),
           false;
}

// ---- Conferences

struct Party
{
    int id = 0;
    int ch = 0;
    int mode = 0; // 0 speaker always, 1 speaker dynamic, 2 listener
};

struct Conference
{
    int maxMember = 0, maxSpeaker = 0, maxSpeaking = 0, maxSilence = 0;
    bool delWhenEmpty = false;
    int nextParty = 1;
    std::vector<Party> parties;

    int speakers() const
    {
        return int(std::count_if(parties.begin(), parties.end(), [](const Party& p) { return p.mode != 2; }));
    }
    // The chairmen speak all the time; the library detects no voice, so the
    // dynamic speakers are counted silent.
    int speaking() const
    {
        return int(std::count_if(parties.begin(), parties.end(), [](const Party& p) { return p.mode == 0; }));
    }
};

std::map<int, Conference> g_conferences; // by identifier, in order
int g_nextConf = 1;

int ConfFail(int id)
{
    return Fail(kErrArgument, "conference " + std::to_string(id) + " does not exist");
}

Conference* ConfOf(int id)
{
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    auto it = g_conferences.find(id);
    return it == g_conferences.end() ? (ConfFail(id), nullptr) : &it->second;
}

void Leave(Channel* c)
{
    auto it = g_conferences.find(c->conference);
    c->conference = 0;
    if (it == g_conferences.end())
        return;
    const int ch = int(c - Channels().data());
    auto& ps = it->second.parties;
    ps.erase(std::remove_if(ps.begin(), ps.end(), [ch](const Party& p) { return p.ch == ch; }), ps.end());
    if (ps.empty() && it->second.delWhenEmpty)
        g_conferences.erase(it);
}

void Delete(int id)
{
    auto it = g_conferences.find(id);
    for (const Party& p : it->second.parties)
        Channels()[size_t(p.ch)].conference = 0;
    g_conferences.erase(it);
}

KVD_BUS_INFO g_info;
std::vector<int32_t> g_listeners;

} // namespace

namespace kvkern::lib
{

void ForgetLinks()
{
    g_conferences.clear();
    g_nextConf = 1;
    g_listeners.clear();
}

} // namespace kvkern::lib

extern "C"
{

    int KvdLnk_LinkFromCh(int nCh1, int nCh2, int nVolume2)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Listen(nCh1, nCh2, nVolume2);
    }

    int KvdLnk_StopLinkFromCh(int nCh1, int nCh2)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return StopListen(nCh1, nCh2);
    }

    // Each hears the other at the other's volume step.
    int KvdLnk_InterLinkSet(int nCh1, int nVolume1, int nCh2, int nVolume2)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked a, b;
        if (!Take(nCh1, &a) || !Take(nCh2, &b) || !CheckVolume(nVolume1) || !CheckVolume(nVolume2))
            return -1;
        const bool had = a.c->listenCh == nCh2;
        if (Listen(nCh1, nCh2, nVolume2) != 0)
            return -1;
        if (Listen(nCh2, nCh1, nVolume1) == 0)
            return 0;
        if (!had)
            StopListen(nCh1, nCh2); // not half linked; the first failure's text stays
        return -1;
    }

    // Ends the links between the two either way; -1 when there was none.
    int KvdLnk_InterLinkClr(int nCh1, int nCh2)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked a, b;
        if (!Take(nCh1, &a) || !Take(nCh2, &b))
            return -1;
        const bool ab = a.c->listenCh == nCh2, ba = b.c->listenCh == nCh1;
        if (!ab && !ba)
            return Fail(kErrArgument, "channels " + std::to_string(nCh1) + " and " + std::to_string(nCh2) +
                                          " are not linked");
        if (ab && StopListen(nCh1, nCh2) != 0)
            return -1;
        return ba ? StopListen(nCh2, nCh1) : 0;
    }

    // A position carries one source, so the list holds one channel.
    int KvdLnk_LinkFromChList(int nCh, int nVolume, const int* pList, int nCount)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!ChannelOf(nCh))
            return -1;
        if (!pList || nCount < 1)
            return Fail(kErrArgument, "the channel list or its count is not one");
        if (nCount > 1)
            return Fail(kErrNotAvailable, "channel " + std::to_string(nCh) +
                                              " listens to one channel at a time: the boards mix no bus "
                                              "timeslots for it");
        return Listen(nCh, pList[0], nVolume);
    }

    // Ends the listen to whichever channel of the list the channel listens to.
    int KvdLnk_StopLinkFromChList(int nCh, const int* pList, int nCount)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (!pList || nCount < 1)
            return Fail(kErrArgument, "the channel list or its count is not one");
        for (int i = 0; i < nCount; ++i)
            if (c->listenCh >= 0 && pList[i] == c->listenCh)
                return StopListen(nCh, pList[i]);
        return Fail(kErrArgument, "channel " + std::to_string(nCh) + " listens to no channel of the list");
    }

    // Every link of the channel: what it listens to, where it is sent, and
    // the channels that listen to it.
    int KvdLnk_StopChBusLink(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked l;
        if (!Take(nCh, &l))
            return -1;
        for (size_t i = 0; i < Channels().size(); ++i)
            if (Channels()[i].listenCh == nCh && StopListen(int(i), nCh) != 0)
                return -1;
        if (!EndListen(l))
            return -1;
        if (l.c->sentToSlot >= 0)
        {
            if (!ToBus(*l.c, l.p, l.c->sentToSlot, false))
                return -1;
            l.c->sentToSlot = -1;
        }
        return 0;
    }

    // One timeslot of the caller's choice per channel; sending to another
    // takes the channel off the first.
    int KvdLnk_LinkToCTBus(int nCh, int nSlot)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked l;
        if (!Take(nCh, &l) || !CheckSlot(nSlot))
            return -1;
        if (l.c->sentToSlot >= 0 && l.c->sentToSlot != nSlot && !ToBus(*l.c, l.p, l.c->sentToSlot, false))
            return -1;
        l.c->sentToSlot = -1;
        if (!ToBus(*l.c, l.p, nSlot, true))
            return -1;
        l.c->sentToSlot = nSlot;
        return 0;
    }

    int KvdLnk_StopLinkToCTBus(int nCh, int nSlot)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked l;
        if (!Take(nCh, &l) || !CheckSlot(nSlot))
            return -1;
        if (l.c->sentToSlot != nSlot)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " is not sent to CT-bus timeslot " +
                                          std::to_string(nSlot));
        if (!ToBus(*l.c, l.p, nSlot, false))
            return -1;
        l.c->sentToSlot = -1;
        return 0;
    }

    int KvdLnk_LinkFromCTBus(int nSlot, int nCh, int nVolume)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked l;
        if (!Take(nCh, &l) || !CheckSlot(nSlot) || !CheckVolume(nVolume))
            return -1;
        if (l.c->listenSlot != nSlot && (!EndListen(l) || !FromBus(*l.c, l.p, nSlot)))
            return -1;
        l.c->listenSlot = nSlot;
        l.c->volume = nVolume;
        return 0;
    }

    int KvdLnk_StopLinkFromCTBus(int nSlot, int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Linked l;
        if (!Take(nCh, &l) || !CheckSlot(nSlot))
            return -1;
        if (l.c->listenSlot != nSlot)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) +
                                          " does not listen to CT-bus timeslot " + std::to_string(nSlot));
        return EndListen(l) ? 0 : -1;
    }

    // Every channel on a board with a bus switch has a record, linked or not.
    int KvdLnk_GetChBusInfo(int nCh, const KVD_BUS_INFO** ppInfo)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (!ppInfo)
            return Fail(kErrArgument, "the bus information pointer is missing");
        Position p;
        if (!PositionOf(nCh, *c, &p))
            return -2;
        g_listeners.clear();
        for (size_t i = 0; i < Channels().size(); ++i)
            if (Channels()[i].listenCh == nCh)
                g_listeners.push_back(int32_t(i));
        g_info.nToBus = c->sentToSlot >= 0 ? c->sentToSlot : (g_listeners.empty() ? -1 : nCh);
        g_info.nVolume = c->volume;
        g_info.nListenFrom = c->listenCh;
        g_info.nListeners = int32_t(g_listeners.size());
        g_info.pListeners = g_listeners.data();
        *ppInfo = &g_info;
        return 0;
    }

    // ---- Conferences

    int KvdLnk_EstablishConf(int nMaxMember, int nMaxSpeaker, int nMaxSpeaking, int nMaxSilence,
                             int bDelWhenEmpty)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (nMaxMember < 1 || nMaxMember > KVD_MAX_CONF_PARTY || nMaxSpeaker < 0 ||
            nMaxSpeaker > nMaxMember || nMaxSpeaking < 0 || nMaxSpeaking > nMaxSpeaker || nMaxSilence < 0)
            return Fail(kErrArgument, "a conference of " + std::to_string(nMaxMember) + " members, " +
                                          std::to_string(nMaxSpeaker) + " speakers and " +
                                          std::to_string(nMaxSpeaking) + " speaking cannot be");
        if (g_conferences.size() >= KVD_MAX_CONF)
            return Fail(kErrBusy, "the library holds " + std::to_string(int(KVD_MAX_CONF)) + " conferences");
        // Identifiers count up from 1 and skip the ones in use.
        while (g_conferences.count(g_nextConf) || g_nextConf < 1)
            g_nextConf = g_nextConf < 1 ? 1 : g_nextConf + 1;
        const int id = g_nextConf++;
        Conference& conf = g_conferences[id];
        conf.maxMember = nMaxMember;
        conf.maxSpeaker = nMaxSpeaker;
        conf.maxSpeaking = nMaxSpeaking;
        conf.maxSilence = nMaxSilence;
        conf.delWhenEmpty = bDelWhenEmpty != 0;
        return id;
    }

    int KvdLnk_DelConf(int nConfId)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!ConfOf(nConfId))
            return -1;
        Delete(nConfId);
        return 0;
    }

    // Attribute 0 (normal) makes a dynamic speaker, 1 (chairman) a speaker
    // all the time, 2 a listener.
    int KvdLnk_AddToConf(int nConfId, int nCh, uint16_t wAttribute, int /*bMaskDtmf*/, int nVolume,
                         int bLeavePrevious, uint16_t wPriority)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Conference* conf = ConfOf(nConfId);
        Channel* c = ChannelOf(nCh);
        if (!conf || !c || !CheckVolume(nVolume))
            return -1;
        if (wAttribute > 2 || wPriority > 2)
            return Fail(kErrArgument, "attribute " + std::to_string(wAttribute) + " or priority " +
                                          std::to_string(wPriority) + " is not one");
        if (c->conference == nConfId)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " is a member of conference " +
                                          std::to_string(nConfId));
        if (c->conference != 0 && !bLeavePrevious)
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + " is a member of conference " +
                                      std::to_string(c->conference));
        const int mode = wAttribute == 1 ? 0 : wAttribute == 0 ? 1 : 2;
        if (int(conf->parties.size()) >= conf->maxMember)
            return Fail(kErrBusy, "conference " + std::to_string(nConfId) + " has its " +
                                      std::to_string(conf->maxMember) + " members");
        if (mode != 2 && conf->speakers() >= conf->maxSpeaker)
            return Fail(kErrBusy, "conference " + std::to_string(nConfId) + " has its " +
                                      std::to_string(conf->maxSpeaker) + " speakers");
        if (c->conference != 0)
            Leave(c); // may delete the previous conference, not this one
        conf->parties.push_back(Party{conf->nextParty++, nCh, mode});
        c->conference = nConfId;
        return 0;
    }

    int KvdLnk_LeaveConf(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (c->conference == 0)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " is a member of no conference");
        Leave(c);
        return 0;
    }

    int KvdLnk_GetTotalConfInSys(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        return int(g_conferences.size());
    }

    int KvdLnk_GetConfIdInSys(int32_t* pIds)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (!pIds)
            return Fail(kErrArgument, "the identifier array is missing");
        int n = 0;
        for (const auto& [id, conf] : g_conferences)
            pIds[n++] = id;
        return n;
    }

    int KvdLnk_GetConfInfo(int nConfId, KVD_CONF_INFO* pInfo)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Conference* conf = ConfOf(nConfId);
        if (!conf)
            return -1;
        if (!pInfo)
            return Fail(kErrArgument, "the conference information is missing");
        std::memset(pInfo, 0, sizeof *pInfo);
        pInfo->wMembers = uint16_t(conf->parties.size());
        pInfo->wSpeakers = uint16_t(conf->speakers());
        pInfo->wSpeaking = uint16_t(conf->speaking());
        return 0;
    }

    int KvdLnk_GetConfPartyId(int nConfId, int32_t* pParties)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Conference* conf = ConfOf(nConfId);
        if (!conf)
            return -1;
        if (!pParties)
            return Fail(kErrArgument, "the member array is missing");
        int n = 0;
        for (const Party& p : conf->parties)
            pParties[n++] = p.id;
        return n;
    }

    int KvdLnk_GetConfPartyInfo(int nConfId, int nPartyId, int* pnCh, uint16_t* pwMode, int* pnSpeaking,
                                int* pnSilence)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Conference* conf = ConfOf(nConfId);
        if (!conf)
            return -1;
        auto it = std::find_if(conf->parties.begin(), conf->parties.end(),
                               [nPartyId](const Party& p) { return p.id == nPartyId; });
        if (it == conf->parties.end())
            return Fail(kErrArgument, "conference " + std::to_string(nConfId) + " has no member " +
                                          std::to_string(nPartyId));
        if (!pnCh || !pwMode || !pnSpeaking || !pnSilence)
            return Fail(kErrArgument, "a member field is missing");
        *pnCh = it->ch;
        *pwMode = uint16_t(it->mode);
        *pnSpeaking = it->mode == 0 ? 1 : 0;
        *pnSilence = 0;
        return 0;
    }

    // The limits the library offers for a new conference: as many members
    // and speakers as a conference holds, ten speaking, silence time 5.
    int KvdLnk_GetConfCfgInfo(uint16_t* pwMaxMember, uint16_t* pwMaxSpeaker, uint16_t* pwMaxSpeaking,
                              uint16_t* pwMaxSilence)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (!pwMaxMember || !pwMaxSpeaker || !pwMaxSpeaking || !pwMaxSilence)
            return Fail(kErrArgument, "a limit is missing");
        *pwMaxMember = KVD_MAX_CONF_PARTY;
        *pwMaxSpeaker = KVD_MAX_CONF_PARTY;
        *pwMaxSpeaking = 10;
        *pwMaxSilence = 5;
        return 0;
    }
}
