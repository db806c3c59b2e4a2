// KvdSs7_: the MTP2 links of the SS7 spans. Every span of signalling 7 on a
// board that does not monitor carries one link, which the signalling DSP's
// firmware runs; the driver moves the MSUs and the link's status between the
// firmware and the library. The links are numbered 0 up in the order of the
// spans (KvdTrk_ numbers) and started when the boards are enabled.
//
// The library's choices:
// - a link is started with the link parameter words {1, 0, 0, 0, 0, 0, 0}:
//   bit 0 of word 0 starts the link; the firmware reads no other word;
// - the state of a link (KvdSs7_GetMtp2State) comes from the firmware's
//   Link_Status: 0 out of service gives 0 (not started), 1 initial
//   alignment 2, 2 proving (aligned and ready) 3, 3 in service 5; a
//   Poc_Obstacle (processor outage) that is not 0 gives 6; a link that has
//   reported nothing yet is 0;
// - an MSU is 3 to 274 bytes: its SIO and SIF, at least the 3 bytes that
//   tell an MSU from a link status unit, at most what the firmware carries;
// - every MSU received that is no message of the span's calls
//   (ss7_calls.cpp) is queued once: KvdSs7_GetMtp2Msu takes the oldest of
//   its link, KvdSs7_GetMsu the oldest of all links, and each posts the
//   event KVD_EVT_SS7MSU_RCV with the link number when it comes;
// - KvdSs7_SendMsu reads the MSU's DPC from its routing label (bytes 1 to
//   3, 24-bit point codes) and sends on the lowest-numbered link in service
//   whose span has that DPC (kvcfg.ini's SS7 section), else on the lowest
//   in service; it fails when no link is in service;
// - the driver posts MSUs and statuses while the library's credit lasts: a
//   received MSU's credit is given back when a call has taken it from the
//   library's queue (so a program that takes nothing stops the link's
//   delivery once 320 wait), a status's and a changeover MSU's when it is
//   served; credit goes back 32 at a time;
// - the library does no changeover: changeover MSUs are dropped; error
//   codes are not kept (no call reads them).
#include "library.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"
#include "win32/profile.h"

#include <cstdlib>
#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kMinMsu = 3, kMaxMsu = 274;
constexpr int kCreditStep = 32;

uint64_t g_seq = 0;
std::vector<uint8_t> g_taken; // the bytes KvdSs7_GetMsu handed out last

Span* LinkSpan(int nLink)
{
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled"), nullptr;
    for (Span& s : Spans())
        if (nLink >= 0 && s.mtp2.number == nLink)
            return &s;
    int links = 0;
    for (const Span& s : Spans())
        links += s.mtp2.number >= 0;
    return Fail(kErrArgument,
                "link " + std::to_string(nLink) + " is not an MTP2 link of the boards (" +
                    (links ? "0 to " + std::to_string(links - 1) : std::string("there are none")) + ")"),
           nullptr;
}

// Gives back what is owed of one credit when a step of it is due.
void Give(const Span& s, uint8_t code, int* owed)
{
    while (*owed >= kCreditStep)
    {
        const uint8_t n = kCreditStep;
        if (!SendBoardCommand(s.board, code, uint16_t(s.boardPcm), &n, 1))
            return; // the command queue is full: the next pass tries again
        *owed -= kCreditStep;
    }
}

// A call took the front MSU of the link: its credit goes back with the
// service thread's next pass (a call's success leaves the last error as it
// was, whatever the command queue says).
void Taken(Span* s)
{
    s->mtp2.received.pop_front();
    ++s->mtp2.rcvCredit;
}

} // namespace

bool LinkInService(const Mtp2Link& l)
{
    return l.reported && l.status[0] == 3 && l.status[2] == 0;
}

int SendMsu(const Span& s, const uint8_t* msu, int len)
{
    if (!msu)
        return Fail(kErrArgument, "the MSU is missing");
    if (len < kMinMsu || len > kMaxMsu)
        return Fail(kErrArgument, "an MSU of " + std::to_string(len) + " bytes cannot be sent (3 to 274)");
    uint8_t item[2 + kMaxMsu];
    item[0] = uint8_t(len);
    item[1] = uint8_t(len >> 8);
    std::memcpy(item + 2, msu, size_t(len));
    return SendBoardCommand(s.board, E_DLLCMD_SS7SendMsu, uint16_t(s.boardPcm), item, uint16_t(len + 2)) ? 0
                                                                                                         : -1;
}

void StartMtp2Links(int board, bool monitoring)
{
    if (monitoring)
        return; // a monitoring board's SS7 spans carry no link of their own
    int next = 0;
    for (const Span& s : Spans())
        next += s.mtp2.number >= 0;
    static const uint8_t kStart[14] = {1};
    for (Span& s : Spans())
        if (s.board == board && s.settings.ssx == 7)
        {
            s.mtp2.number = next++;
            SendBoardCommand(board, E_DLLCMD_SS7SetLinkPara, uint16_t(s.boardPcm), kStart, sizeof kStart);
        }
}

namespace
{

// A key of the SS7 section: false when it is missing, else *v the number
// from 0 to hi, or *bad set.
bool Ss7Key(const std::string& file, const std::string& key, long hi, long* v, std::string* error, bool* bad)
{
    char text[64] = {};
    GetPrivateProfileStringA("SS7", key.c_str(), "\x01", text, sizeof text, file.c_str());
    if (std::strcmp(text, "\x01") == 0)
        return false;
    char* end = nullptr;
    *v = std::strtol(text, &end, 10);
    if (end == text || *end || *v < 0 || *v > hi)
    {
        *error = "kvcfg.ini: [SS7] " + key + "=" + text + " is not a number from 0 to " + std::to_string(hi);
        *bad = true;
    }
    return true;
}

} // namespace

bool ReadSs7Settings(const std::string& file, std::string* error)
{
    std::vector<Span>& spans = Spans();
    for (size_t g = 0; g < spans.size(); ++g)
    {
        Mtp2Link& l = spans[g].mtp2;
        if (l.number < 0)
            continue;
        const std::string n = "[" + std::to_string(g) + "]";
        long opc = 0, dpc = 0, isup = 0;
        bool bad = false;
        const bool hasOpc = Ss7Key(file, "Opc" + n, 0xFFFFFF, &opc, error, &bad);
        const bool hasDpc = !bad && Ss7Key(file, "Dpc" + n, 0xFFFFFF, &dpc, error, &bad);
        if (!bad && Ss7Key(file, "Isup" + n, 1, &isup, error, &bad) && !bad && isup)
            for (Channel& c : Channels())
                if (c.type == KVD_CHTYPE_SS7_TUP && SpanOf(c) == int(g))
                    c.type = KVD_CHTYPE_SS7_ISUP;
        if (bad)
            return false;
        if (hasOpc != hasDpc)
            return *error = "kvcfg.ini: [SS7] " + std::string(hasOpc ? "Dpc" : "Opc") + n + " is missing",
                   false;
        l.pointCodes = hasOpc;
        l.opc = uint32_t(opc);
        l.dpc = uint32_t(dpc);
    }
    return true;
}

void ServeSs7Message(Span* s, uint8_t code, const uint8_t* d, uint16_t len)
{
    Mtp2Link& l = s->mtp2;
    if (l.number < 0)
    {
        if (code == SYS_SS7RcvMsu)
            ServeHdlcFrame(s, d, len);
        return;
    }
    switch (code)
    {
    case SYS_SS7RcvMsu:
        if (len >= 2 && (d[0] | d[1] << 8) == len - 2 &&
            ServeSs7Call(int(s - Spans().data()), d + 2, uint16_t(len - 2)))
            ++l.rcvCredit; // a message of the span's calls
        else if (len >= 2 && (d[0] | d[1] << 8) == len - 2)
        {
            l.received.push_back(Msu{g_seq++, std::vector<uint8_t>(d + 2, d + len)});
            QueueEvent(KVD_EVT_SS7MSU_RCV, KVD_EVT_NO_CHANNEL, uint32_t(l.number));
        }
        else
            ++l.rcvCredit; // a record that does not hold spent its credit too
        return;
    case SYS_SS7ChoMsu:
        ++l.choCredit;
        Give(*s, E_DLLCMD_SS7ChoMsuCredit, &l.choCredit);
        return;
    case SYS_SS7RcvMtp2Status:
        if (len == 14)
        {
            for (int i = 0; i < 7; ++i)
                l.status[i] = uint16_t(d[2 * i] | d[2 * i + 1] << 8);
            l.reported = true;
        }
        ++l.statusCredit;
        Give(*s, E_DLLCMD_SS7StatusCredit, &l.statusCredit);
        return;
    default:
        return; // sent counts and error codes: nothing to keep
    }
}

void GiveSs7Credits()
{
    for (Span& s : Spans())
        if (s.mtp2.number >= 0)
        {
            Give(s, E_DLLCMD_SS7RcvMsuCredit, &s.mtp2.rcvCredit);
            Give(s, E_DLLCMD_SS7StatusCredit, &s.mtp2.statusCredit);
            Give(s, E_DLLCMD_SS7ChoMsuCredit, &s.mtp2.choCredit);
        }
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    int KvdSs7_GetMaxMtp2Link(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        int links = 0;
        for (const Span& s : Spans())
            links += s.mtp2.number >= 0;
        return links;
    }

    int KvdSs7_GetMtp2State(int nLink)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Span* s = LinkSpan(nLink);
        if (!s)
            return -1;
        const Mtp2Link& l = s->mtp2;
        if (!l.reported)
            return 0;
        if (l.status[2] != 0)
            return 6;
        switch (l.status[0])
        {
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 5;
        default:
            return 0;
        }
    }

    int KvdSs7_SendMtp2Msu(int nLink, const uint8_t* pMsu, int nLength)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Span* s = LinkSpan(nLink);
        return s ? SendMsu(*s, pMsu, nLength) : -1;
    }

    int KvdSs7_GetMtp2Msu(int nLink, uint8_t* pBuf, int nSize)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Span* s = LinkSpan(nLink);
        if (!s)
            return -1;
        if (s->mtp2.received.empty())
            return 0;
        const std::vector<uint8_t>& m = s->mtp2.received.front().bytes;
        if (!pBuf || nSize < int(m.size()))
            return Fail(kErrArgument, "the next MSU of link " + std::to_string(nLink) + " has " +
                                          std::to_string(m.size()) + " bytes, more than the buffer's " +
                                          std::to_string(pBuf ? nSize : 0));
        const int n = int(m.size());
        std::memcpy(pBuf, m.data(), m.size());
        Taken(s);
        return n;
    }

    int KvdSs7_SendMsu(uint16_t wLength, const uint8_t* pMsu)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        // The lowest link in service towards the MSU's DPC, else the lowest
        // in service.
        const uint32_t dpc = pMsu && wLength >= 4 ? uint32_t(pMsu[1] | pMsu[2] << 8 | pMsu[3] << 16) : 0;
        const Span* on = nullptr;
        for (const Span& s : Spans())
            if (s.mtp2.number >= 0 && LinkInService(s.mtp2))
            {
                const bool towards = s.mtp2.pointCodes && s.mtp2.dpc == dpc;
                const bool onTowards = on && on->mtp2.pointCodes && on->mtp2.dpc == dpc;
                if (!on || (towards && !onTowards) ||
                    (towards == onTowards && s.mtp2.number < on->mtp2.number))
                    on = &s;
            }
        if (!on)
            return Fail(kErrNotAvailable, "no SS7 link is in service");
        return SendMsu(*on, pMsu, wLength);
    }

    int KvdSs7_GetMsu(const uint8_t** ppMsu)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (!ppMsu)
            return Fail(kErrArgument, "the MSU pointer is missing");
        Span* oldest = OldestSpan([](Span& s) -> std::deque<Msu>& { return s.mtp2.received; });
        if (!oldest)
            return 0;
        g_taken = std::move(oldest->mtp2.received.front().bytes);
        Taken(oldest);
        *ppMsu = g_taken.data();
        return int(g_taken.size());
    }
}
