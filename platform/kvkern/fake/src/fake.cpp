// The scriptable stand-in of the board API library (see kvkern/fake.h).
#include "kvkern/fake.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace kvkern::fake
{

namespace
{

// Every function of the library: a family, then its operations.
const std::set<std::string, std::less<>>& function_names()
{
    static const char* const families[] = {
        ("KvdSys_ EnableBoard EnableBoardEx DisableBoard GetLastErrMsg GetLastErrMsgCode GetMaxCh "
         "GetMaxPcm GetMaxUsableBoard GetBoardSerialNo ReadBoardUserData WriteBoardUserData "
         "EnableJkWatchDog SetJkWatchDog MakeDefaultCfg StartTimer StopTimer"),
        ("KvdChl_ GetState GetType GetCallDir GetStateDuration GetEchoTrapStat EnableEchoTrap "
         "CallerNumberGet CalleeNumberGet GetRxOriginalNumLen GetRxOriginalNumber DisconnectReasonGet "
         "GetCallFailReason Pickup AnswerCall ClearCall CallOut SetLocalNumber SubsequentAddr "
         "ClearCallerNumber SetOriginalNumber SetAcm SetAcmEx GetAcm SetAutoSendAcm GetAutoSendAcm "
         "LocalBlock SearchIdleChCallout QueryCallOutProc"),
        ("KvdVox_ GetLineVoltage GetTmEnergy GetDtmfStr GetToneAnalyzeResult GetPeakFreq "
         "QueryBargeInState QueryIsSound GetNoSoundTime StartSendTone StopSendTone BlockRemoteCh "
         "UnblockRemoteCh GetHookState SetIgnoreLineVoltage QueryPlayInfo FilePlayStart StopPlay "
         "PauseFilePlay RestartFilePlay FileListAppend FileListDelete FileListPlayStart MemPlayStart "
         "MemListAppend MemListDelet MemListPlayStart StartPlayPromptString GetMaxPromtSeg "
         "SetMaxPromtSeg AppendDataToPromt DelDataToPromt PlayVolumeAdjust SetStopPlayCond "
         "SetPlayToBus GetPlayOffset QueryRecInfo StartFileRec StartMemRec StopRec RecVolumeAdjust "
         "SetBidirRec GetBidirRec SetAGCRecFlag GetAGCRecFlag GetMemRecOffset SendDtmf "
         "QuerySendDtmfProc StopSendDtmf ClrRcvDtmfBuf GetRcvDtmfLen GetFirstDtmfCode GetLastDtmfCode "
         "BeginWaitDtmf QueryWaitDtmf SetRcvDTMFSens GetRcvDTMFSens SetRcvDtmfFlag SetSendDtmfPara "
         "GetSendDtmfPara SetSendTonePara GetSendTonePara SetMinVocEnergy"),
        ("KvdLnk_ InterLinkSet InterLinkClr LinkFromCh StopLinkFromCh LinkFromChList StopLinkFromChList "
         "StopChBusLink LinkToCTBus StopLinkToCTBus LinkFromCTBus StopLinkFromCTBus GetChBusInfo "
         "EstablishConf DelConf AddToConf LeaveConf GetTotalConfInSys GetConfIdInSys GetConfInfo "
         "GetConfPartyId GetConfPartyInfo GetConfCfgInfo"),
        "KvdTrk_ GetPcmInfo GetPcmLinkStatus SetPcmLoopBack",
        "KvdSs7_ SendMsu SendMtp2Msu GetMtp2Msu GetMtp2State GetMaxMtp2Link GetMsu",
        "KvdSs1_ GetRxCas GetRxR2 SetDetectR2Mode TxCas StartTxR2 StopTxR2",
        ("KvdSpy_ GetMaxCic GetState GetCallerId GetCalleeId GetReleaseCause StartRecToFile "
         "StopRecToFile GetCallInCh GetCallOutCh GetLinkStatus"),
        "KvdHdlc_ StartRcv GetMsu GetToFile StopGetToFile GetToMem StopGetToMem ClrRcvBuf",
        "KvdEvt_ ModeSet FilterSet",
    };
    static const std::set<std::string, std::less<>> names = []
    {
        std::set<std::string, std::less<>> all;
        for (const char* f : families)
        {
            std::istringstream words(f);
            std::string family, op;
            words >> family;
            while (words >> op)
                all.insert(family + op);
        }
        return all;
    }();
    return names;
}

// Copies src into dst[size] as a NUL-terminated text, cut before a
// character that would not fit whole.
void copy_text(char* dst, size_t size, const std::string& src)
{
    size_t n = std::min(src.size(), size - 1);
    while (n > 0 && n < src.size() && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

struct Timer
{
    int id;
    int64_t period;
    bool periodic;
    int64_t due;
};

} // namespace

struct State
{
    Config cfg;
    bool enabled = false;
    std::map<std::string, Script, std::less<>> scripts;
    std::map<std::pair<std::string, int64_t>, Script> arg_scripts;
    std::vector<Call> log;
    std::string last_error;
    int last_code = 0;
    int64_t now = 0;
    std::vector<Timer> timers;
    int next_timer = 1;
    bool mode_set = false;
    KVD_EVT_MODE mode{};
    std::array<bool, KVD_EVT_CODES> code_on;
    std::map<std::pair<int, uint32_t>, bool> channel_on;
    KVD_BUS_INFO bus{};
    std::vector<int32_t> bus_listeners;
    std::vector<uint8_t> ss7_msu, hdlc_frame;

    State() { code_on.fill(true); }

    static std::optional<Reply> take(Script& s)
    {
        if (!s.queue_.empty())
        {
            Reply r = std::move(s.queue_.front());
            s.queue_.pop_front();
            return r;
        }
        if (s.has_always_)
            return s.always_;
        return std::nullopt;
    }

    std::optional<Reply> scripted(const Call& c)
    {
        if (!c.args.empty() && std::holds_alternative<int64_t>(c.args[0]))
        {
            auto it = arg_scripts.find({c.fn, std::get<int64_t>(c.args[0])});
            if (it != arg_scripts.end())
                if (auto r = take(it->second))
                    return r;
        }
        auto it = scripts.find(c.fn);
        if (it != scripts.end())
            return take(it->second);
        return std::nullopt;
    }

    void set_filter(int code, int ch, bool on)
    {
        for (int c = 0; c < KVD_EVT_CODES; ++c)
        {
            if (code != KVD_EVT_ALL_CODES && code != c)
                continue;
            if (ch == KVD_EVT_ALL_CHANNELS)
            {
                code_on[c] = on;
                std::erase_if(channel_on, [c](const auto& e) { return e.first.first == c; });
            }
            else
            {
                channel_on[{c, static_cast<uint32_t>(ch)}] = on;
            }
        }
    }

    bool passes(int code, uint32_t channel) const
    {
        if (code < 0 || code >= KVD_EVT_CODES)
            return true;
        auto it = channel_on.find({code, channel});
        return it != channel_on.end() ? it->second : code_on[code];
    }
};

namespace
{

std::mutex g_mutex;

State& state()
{
    static State* s = new State; // lives for the process; reset() renews its contents
    return *s;
}

// ---- Arguments -----------------------------------------------------------

Arg num(int64_t v)
{
    return v;
}
Arg text(const char* s)
{
    return s ? Arg(std::string(s)) : Arg(std::monostate{});
}
Arg addr(const void* p)
{
    return p;
}

constexpr int kMaxLogged = 65536; // most list entries or bytes read from a caller

template <class T> Arg list(const T* p, int n)
{
    if (!p || n <= 0 || n > kMaxLogged)
        return std::monostate{};
    std::vector<int64_t> v(p, p + n);
    return v;
}

Arg bytes(const uint8_t* p, int n, int most = kMaxLogged)
{
    if (!p || n < 0 || n > most)
        return std::monostate{};
    return std::vector<uint8_t>(p, p + n);
}

// ---- Checks --------------------------------------------------------------

enum class Kind
{
    Channel,
    Span,
    Circuit,
    Board,
    Buffer,
    Anytime,
    KeepsError
};

struct Need
{
    Kind kind;
    int64_t value = 0;
    const char* what = "";
};

Need channel(int64_t v)
{
    return {Kind::Channel, v, "channel"};
}
Need span(int64_t v)
{
    return {Kind::Span, v, "span"};
}
Need circuit(int64_t v)
{
    return {Kind::Circuit, v, "circuit"};
}
Need board(int64_t v)
{
    return {Kind::Board, v, "board"};
}
Need buffer(const void* p, const char* what)
{
    return {Kind::Buffer, p != nullptr, what};
}
const Need kAnytime{Kind::Anytime};
const Need kKeepsError{Kind::KeepsError};

// An empty text when every need is met, else why not (with the error number).
std::string unmet(const State& s, std::initializer_list<Need> needs, int* code)
{
    bool anytime =
        std::any_of(needs.begin(), needs.end(), [](const Need& n) { return n.kind == Kind::Anytime; });
    if (!anytime && !s.enabled)
    {
        *code = kErrNotEnabled;
        return "the boards are not enabled";
    }
    for (const Need& n : needs)
    {
        int count = -1;
        switch (n.kind)
        {
        case Kind::Channel:
            count = s.cfg.max_ch;
            break;
        case Kind::Span:
            count = s.cfg.max_pcm;
            break;
        case Kind::Circuit:
            count = s.cfg.max_cic;
            break;
        case Kind::Board:
            count = s.cfg.max_boards;
            break;
        case Kind::Buffer:
            if (!n.value)
            {
                *code = kErrArgument;
                return std::string("no ") + n.what + " buffer";
            }
            continue;
        default:
            continue;
        }
        if (n.value < 0 || n.value >= count)
        {
            *code = kErrRange;
            return std::string(n.what) + " " + std::to_string(n.value) + " is out of range (" +
                   std::to_string(count) + ")";
        }
    }
    return {};
}

Reply failure(int code, std::string why)
{
    return {.result = -1, .error = std::move(why), .error_code = code};
}

// ---- Out-parameters ------------------------------------------------------

struct TextOut
{
    char* p;
    size_t size;
    void write(const Reply& r) const
    {
        if (p)
            copy_text(p, size, r.text);
    }
};

struct CharOut
{
    char* p;
    void write(const Reply& r) const
    {
        if (p)
            *p = r.text.empty() ? '\0' : r.text[0];
    }
};

template <class T> struct ValueOut
{
    T* p;
    size_t index;
    void write(const Reply& r) const
    {
        if (p)
            *p = static_cast<T>(index < r.values.size() ? r.values[index] : 0);
    }
};
ValueOut<int> out(int* p, size_t i)
{
    return {p, i};
}
ValueOut<uint16_t> out(uint16_t* p, size_t i)
{
    return {p, i};
}

template <class Record> struct WordsOut
{
    Record* p;
    void write(const Reply& r) const
    {
        if (!p)
            return;
        std::array<int32_t, sizeof(Record) / sizeof(int32_t)> w{};
        std::copy_n(r.values.begin(), std::min(r.values.size(), w.size()), w.begin());
        std::memcpy(p, w.data(), sizeof(Record));
    }
};

struct ConfInfoOut
{
    KVD_CONF_INFO* p;
    void write(const Reply& r) const
    {
        if (!p)
            return;
        *p = KVD_CONF_INFO{};
        ValueOut<uint16_t>{&p->wMembers, 0}.write(r);
        ValueOut<uint16_t>{&p->wSpeakers, 1}.write(r);
        ValueOut<uint16_t>{&p->wSpeaking, 2}.write(r);
    }
};

struct ListOut
{
    int32_t* p;
    size_t room;
    void write(const Reply& r) const
    {
        if (p)
            std::copy_n(r.values.begin(), std::min(r.values.size(), room), p);
    }
};

struct BytesOut
{
    uint8_t* p;
    int room;
    void write(const Reply& r) const
    {
        if (p && room > 0)
            std::copy_n(r.bytes.begin(), std::min(r.bytes.size(), static_cast<size_t>(room)), p);
    }
};

struct FrameOut
{
    const uint8_t** pp;
    std::vector<uint8_t>* store;
    void write(const Reply& r) const
    {
        *store = r.bytes;
        if (pp)
            *pp = store->empty() ? nullptr : store->data();
    }
};

struct BusOut
{
    const KVD_BUS_INFO** pp;
    void write(const Reply& r) const
    {
        if (!pp)
            return;
        if (r.result < 0)
        {
            *pp = nullptr;
            return;
        }
        State& s = state();
        auto at = [&r](size_t i) { return i < r.values.size() ? r.values[i] : 0; };
        s.bus_listeners.assign(r.values.begin() + std::min<size_t>(3, r.values.size()), r.values.end());
        s.bus = KVD_BUS_INFO{at(0), at(1), r.values.size() > 2 ? r.values[2] : -1,
                             static_cast<int32_t>(s.bus_listeners.size()), s.bus_listeners.data()};
        *pp = &s.bus;
    }
};

// ---- One call ------------------------------------------------------------

Reply value(int result)
{
    return Reply{.result = result};
}

// Logs the call and answers it: a scripted reply, else the checks and the
// built-in reply (a Reply, or a callable giving one, run under the lock).
template <class Builtin, class... Outs>
int run(const char* fn, std::vector<Arg> args, std::initializer_list<Need> needs, Builtin&& builtin,
        Outs... outs)
{
    std::lock_guard lock(g_mutex);
    State& s = state();
    if (!function_names().contains(fn))
    {
        std::fprintf(stderr, "kvkern fake: %s is missing from its function list\n", fn);
        std::abort();
    }
    Call c{fn, std::move(args), 0, s.now};
    bool keeps_error =
        std::any_of(needs.begin(), needs.end(), [](const Need& n) { return n.kind == Kind::KeepsError; });

    Reply r;
    std::string error; // the last error this call leaves, if any
    if (auto scripted = s.scripted(c))
    {
        r = std::move(*scripted);
        error = r.error.empty() && r.result == -1 ? std::string(fn) + " failed" : r.error;
        (outs.write(r), ...);
    }
    else
    {
        int code = 0;
        std::string why = unmet(s, needs, &code);
        if (!why.empty())
        {
            r = failure(code, why);
        }
        else
        {
            if constexpr (std::is_invocable_v<Builtin, State&>)
                r = builtin(s);
            else
                r = builtin;
            if (r.error.empty())
                (outs.write(r), ...);
        }
        if (!r.error.empty())
            error = std::string(fn) + ": " + r.error;
    }
    if (!error.empty() && !keeps_error)
    {
        s.last_error = error;
        s.last_code = r.error_code;
    }
    c.result = r.result;
    s.log.push_back(std::move(c));
    return r.result;
}

// The plain form: a call on a channel that answers 0.
int on_channel(const char* fn, std::vector<Arg> args, int ch)
{
    return run(fn, std::move(args), {channel(ch)}, value(0));
}

// Delivers one event to the target if the mode and the filter let it through.
bool deliver(std::unique_lock<std::mutex>& lock, int code, uint32_t w, uint32_t l)
{
    State& s = state();
    if (!s.mode_set || !s.passes(code, w))
        return false;
    KVD_EVT_MODE m = s.mode;
    lock.unlock();
    m.pfnPost(m.pContext, static_cast<uint32_t>(KVD_EVT_BASE + code), w, l);
    lock.lock();
    return true;
}

} // namespace

// ---- Control -------------------------------------------------------------

Script& Script::always(Reply r)
{
    std::lock_guard lock(g_mutex);
    has_always_ = true;
    always_ = std::move(r);
    return *this;
}

Script& Script::then(Reply r)
{
    std::lock_guard lock(g_mutex);
    queue_.push_back(std::move(r));
    return *this;
}

Script& Script::clear()
{
    std::lock_guard lock(g_mutex);
    has_always_ = false;
    queue_.clear();
    return *this;
}

void reset(const Config& config)
{
    std::lock_guard lock(g_mutex);
    State& s = state();
    s = State{};
    s.cfg = config;
    s.cfg.max_ch = std::min(config.max_ch, int(KVD_MAX_CH));
    s.enabled = config.enabled;
}

Script& script(std::string_view fn)
{
    if (!function_names().contains(fn))
        throw std::invalid_argument("kvkern has no function " + std::string(fn));
    std::lock_guard lock(g_mutex);
    return state().scripts[std::string(fn)];
}

Script& script(std::string_view fn, int64_t first_arg)
{
    if (!function_names().contains(fn))
        throw std::invalid_argument("kvkern has no function " + std::string(fn));
    std::lock_guard lock(g_mutex);
    return state().arg_scripts[{std::string(fn), first_arg}];
}

std::vector<Call> calls()
{
    std::lock_guard lock(g_mutex);
    return state().log;
}

std::vector<Call> calls(std::string_view fn)
{
    std::lock_guard lock(g_mutex);
    std::vector<Call> v;
    for (const Call& c : state().log)
        if (c.fn == fn)
            v.push_back(c);
    return v;
}

std::vector<std::string> call_texts()
{
    std::vector<std::string> v;
    for (const Call& c : calls())
        v.push_back(c.str());
    return v;
}

void clear_calls()
{
    std::lock_guard lock(g_mutex);
    state().log.clear();
}

std::string Call::str() const
{
    std::string s = fn + "(";
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i)
            s += ", ";
        const Arg& a = args[i];
        if (std::holds_alternative<std::monostate>(a))
        {
            s += "NULL";
        }
        else if (auto* n = std::get_if<int64_t>(&a))
        {
            s += std::to_string(*n);
        }
        else if (auto* t = std::get_if<std::string>(&a))
        {
            s += "\"" + *t + "\"";
        }
        else if (auto* l = std::get_if<std::vector<int64_t>>(&a))
        {
            s += "{";
            for (size_t k = 0; k < l->size(); ++k)
                s += (k ? ", " : "") + std::to_string((*l)[k]);
            s += "}";
        }
        else if (auto* b = std::get_if<std::vector<uint8_t>>(&a))
        {
            s += "[";
            for (size_t k = 0; k < b->size(); ++k)
            {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", (*b)[k]);
                s += (k ? " " : "") + std::string(hex);
            }
            s += "]";
        }
        else
        {
            s += "buffer";
        }
    }
    return s + ")";
}

bool fire(int code, uint32_t wParam, uint32_t lParam)
{
    std::unique_lock lock(g_mutex);
    return deliver(lock, code, wParam, lParam);
}

int64_t now_ms()
{
    std::lock_guard lock(g_mutex);
    return state().now;
}

void advance(int64_t ms)
{
    if (ms < 0)
        throw std::invalid_argument("the fake's clock does not run back");
    std::unique_lock lock(g_mutex);
    State& s = state();
    const int64_t until = s.now + ms;
    for (;;)
    {
        auto next = std::min_element(s.timers.begin(), s.timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == s.timers.end() || next->due > until)
            break;
        s.now = next->due;
        const int id = next->id;
        if (next->periodic)
            next->due += next->period;
        else
            s.timers.erase(next);
        deliver(lock, KVD_EVT_TIMEOUT, KVD_EVT_NO_CHANNEL, static_cast<uint32_t>(id));
    }
    s.now = until;
}

void set_now(int64_t ms)
{
    advance(ms - now_ms());
}

} // namespace kvkern::fake

// ---- The library's functions -----------------------------------------------

using namespace kvkern::fake;

namespace
{

Reply enable(State& s)
{
    if (s.enabled)
        return failure(kErrState, "the boards are already enabled");
    if (s.cfg.max_boards <= 0)
        return failure(kErrNoBoard, "no board found");
    s.enabled = true;
    return value(0);
}

// A getter of a number or digit text into sz[size].
int number_getter(const char* fn, int n, Need index, char* sz, size_t size = KVD_NUMBER_SIZE)
{
    return run(fn, {num(n)}, {index, buffer(sz, "text")}, value(0), TextOut{sz, size});
}

// Refuses a missing list or an entry that is no channel.
Reply channel_list(const State& s, const int* p, int n)
{
    if (!p || n <= 0)
        return failure(kErrArgument, "no channel list");
    for (int i = 0; i < n; ++i)
        if (p[i] < 0 || p[i] >= s.cfg.max_ch)
            return failure(kErrRange, "channel " + std::to_string(p[i]) + " of the list is out of range (" +
                                          std::to_string(s.cfg.max_ch) + ")");
    return value(0);
}

} // namespace

extern "C"
{

    // Boards, errors and timers.

    int KvdSys_EnableBoard(void)
    {
        return run("KvdSys_EnableBoard", {}, {kAnytime}, enable);
    }

    int KvdSys_EnableBoardEx(const char* szCfgIni, const char* szPromptIni)
    {
        return run(
            "KvdSys_EnableBoardEx", {text(szCfgIni), text(szPromptIni)},
            {kAnytime, buffer(szCfgIni, "configuration file name"), buffer(szPromptIni, "prompt file name")},
            enable);
    }

    int KvdSys_DisableBoard(void)
    {
        return run("KvdSys_DisableBoard", {}, {kAnytime},
                   [](State& s)
                   {
                       s.enabled = false;
                       s.timers.clear();
                       s.ss7_msu.clear();
                       s.hdlc_frame.clear();
                       s.bus_listeners.clear();
                       return value(0);
                   });
    }

    int KvdSys_GetLastErrMsg(char* szText)
    {
        return run(
            "KvdSys_GetLastErrMsg", {}, {kAnytime, kKeepsError, buffer(szText, "text")},
            [](State& s) { return Reply{.text = s.last_error}; }, TextOut{szText, KVD_LASTERR_SIZE});
    }

    int KvdSys_GetLastErrMsgCode(void)
    {
        return run("KvdSys_GetLastErrMsgCode", {}, {kAnytime, kKeepsError},
                   [](State& s) { return value(s.last_code); });
    }

    int KvdSys_GetMaxCh(void)
    {
        return run("KvdSys_GetMaxCh", {}, {}, [](State& s) { return value(s.cfg.max_ch); });
    }

    int KvdSys_GetMaxPcm(void)
    {
        return run("KvdSys_GetMaxPcm", {}, {}, [](State& s) { return value(s.cfg.max_pcm); });
    }

    int KvdSys_GetMaxUsableBoard(void)
    {
        return run("KvdSys_GetMaxUsableBoard", {}, {}, [](State& s) { return value(s.cfg.max_boards); });
    }

    int KvdSys_GetBoardSerialNo(int nBoard)
    {
        return run("KvdSys_GetBoardSerialNo", {num(nBoard)}, {board(nBoard)}, value(0));
    }

    int KvdSys_ReadBoardUserData(int nBoard, uint8_t* pData, int nSize)
    {
        Need room{Kind::Buffer, nSize >= 0 && (pData || nSize == 0), "user data"};
        return run("KvdSys_ReadBoardUserData", {num(nBoard), num(nSize)}, {board(nBoard), room}, value(0),
                   BytesOut{pData, std::min(nSize, static_cast<int>(KVD_USER_DATA_SIZE))});
    }

    int KvdSys_WriteBoardUserData(int nBoard, const uint8_t* pData, int nCount)
    {
        return run(
            "KvdSys_WriteBoardUserData", {num(nBoard), bytes(pData, nCount, KVD_USER_DATA_SIZE), num(nCount)},
            {board(nBoard), buffer(pData, "user data")},
            [nCount](State&)
            {
                if (nCount < 0 || nCount > KVD_USER_DATA_SIZE)
                    return failure(kErrArgument, "user data of " + std::to_string(nCount) +
                                                     " bytes does not fit the " +
                                                     std::to_string(KVD_USER_DATA_SIZE) + "-byte area");
                return value(0);
            });
    }

    int KvdSys_EnableJkWatchDog(int nCh, int bEnable)
    {
        return on_channel("KvdSys_EnableJkWatchDog", {num(nCh), num(bEnable)}, nCh);
    }

    int KvdSys_SetJkWatchDog(int nCh)
    {
        return on_channel("KvdSys_SetJkWatchDog", {num(nCh)}, nCh);
    }

    int KvdSys_MakeDefaultCfg(void)
    {
        return run("KvdSys_MakeDefaultCfg", {}, {kAnytime}, value(0));
    }

    int KvdSys_StartTimer(int nMs, int bPeriodic)
    {
        return run("KvdSys_StartTimer", {num(nMs), num(bPeriodic)}, {},
                   [nMs, bPeriodic](State& s)
                   {
                       if (nMs <= 0)
                           return failure(kErrArgument, "a timer of " + std::to_string(nMs) + " ms");
                       s.timers.push_back({s.next_timer, nMs, bPeriodic != 0, s.now + nMs});
                       return value(s.next_timer++);
                   });
    }

    int KvdSys_StopTimer(int nId)
    {
        return run("KvdSys_StopTimer", {num(nId)}, {},
                   [nId](State& s)
                   {
                       if (std::erase_if(s.timers, [nId](const Timer& t) { return t.id == nId; }) == 0)
                           return failure(kErrState, "no timer " + std::to_string(nId) + " is running");
                       return value(0);
                   });
    }

    // Call control.

    int KvdChl_GetState(int nCh)
    {
        return on_channel("KvdChl_GetState", {num(nCh)}, nCh);
    }
    int KvdChl_GetType(int nCh)
    {
        return on_channel("KvdChl_GetType", {num(nCh)}, nCh);
    }

    int KvdChl_GetCallDir(int nCh, int* pnDir)
    {
        return run("KvdChl_GetCallDir", {num(nCh)}, {channel(nCh), buffer(pnDir, "direction")}, value(0),
                   out(pnDir, 0));
    }

    int KvdChl_GetStateDuration(int nCh)
    {
        return on_channel("KvdChl_GetStateDuration", {num(nCh)}, nCh);
    }
    int KvdChl_GetEchoTrapStat(int nCh)
    {
        return on_channel("KvdChl_GetEchoTrapStat", {num(nCh)}, nCh);
    }

    int KvdChl_EnableEchoTrap(int nCh, int bEnable)
    {
        return on_channel("KvdChl_EnableEchoTrap", {num(nCh), num(bEnable)}, nCh);
    }

    int KvdChl_CallerNumberGet(int nCh, char* szNumber)
    {
        return number_getter("KvdChl_CallerNumberGet", nCh, channel(nCh), szNumber);
    }

    int KvdChl_CalleeNumberGet(int nCh, char* szNumber)
    {
        return number_getter("KvdChl_CalleeNumberGet", nCh, channel(nCh), szNumber);
    }

    int KvdChl_GetRxOriginalNumLen(int nCh)
    {
        return on_channel("KvdChl_GetRxOriginalNumLen", {num(nCh)}, nCh);
    }

    int KvdChl_GetRxOriginalNumber(int nCh, char* szNumber)
    {
        return number_getter("KvdChl_GetRxOriginalNumber", nCh, channel(nCh), szNumber);
    }

    int KvdChl_DisconnectReasonGet(int nCh)
    {
        return on_channel("KvdChl_DisconnectReasonGet", {num(nCh)}, nCh);
    }
    int KvdChl_GetCallFailReason(int nCh)
    {
        return on_channel("KvdChl_GetCallFailReason", {num(nCh)}, nCh);
    }
    int KvdChl_Pickup(int nCh)
    {
        return on_channel("KvdChl_Pickup", {num(nCh)}, nCh);
    }
    int KvdChl_AnswerCall(int nCh)
    {
        return on_channel("KvdChl_AnswerCall", {num(nCh)}, nCh);
    }
    int KvdChl_ClearCall(int nCh)
    {
        return on_channel("KvdChl_ClearCall", {num(nCh)}, nCh);
    }

    int KvdChl_CallOut(int nCh, const char* szCallee, const char* szCaller)
    {
        return on_channel("KvdChl_CallOut", {num(nCh), text(szCallee), text(szCaller)}, nCh);
    }

    int KvdChl_SetLocalNumber(int nCh, const char* szNumber)
    {
        return on_channel("KvdChl_SetLocalNumber", {num(nCh), text(szNumber)}, nCh);
    }

    int KvdChl_SubsequentAddr(int nCh, const char* szDigits)
    {
        return on_channel("KvdChl_SubsequentAddr", {num(nCh), text(szDigits)}, nCh);
    }

    int KvdChl_ClearCallerNumber(int nCh)
    {
        return on_channel("KvdChl_ClearCallerNumber", {num(nCh)}, nCh);
    }

    int KvdChl_SetOriginalNumber(int nCh, const char* szNumber)
    {
        return on_channel("KvdChl_SetOriginalNumber", {num(nCh), text(szNumber)}, nCh);
    }

    int KvdChl_SetAcm(int nCh)
    {
        return on_channel("KvdChl_SetAcm", {num(nCh)}, nCh);
    }

    int KvdChl_SetAcmEx(int nCh, int nIndicator)
    {
        return on_channel("KvdChl_SetAcmEx", {num(nCh), num(nIndicator)}, nCh);
    }

    int KvdChl_GetAcm(int nCh)
    {
        return on_channel("KvdChl_GetAcm", {num(nCh)}, nCh);
    }

    int KvdChl_SetAutoSendAcm(int nCh, int bAuto)
    {
        return on_channel("KvdChl_SetAutoSendAcm", {num(nCh), num(bAuto)}, nCh);
    }

    int KvdChl_GetAutoSendAcm(int nCh)
    {
        return on_channel("KvdChl_GetAutoSendAcm", {num(nCh)}, nCh);
    }
    int KvdChl_LocalBlock(int nCh)
    {
        return on_channel("KvdChl_LocalBlock", {num(nCh)}, nCh);
    }

    int KvdChl_SearchIdleChCallout(int nSearch, int nStart)
    {
        return run("KvdChl_SearchIdleChCallout", {num(nSearch), num(nStart)}, {}, value(-1));
    }

    int KvdChl_QueryCallOutProc(int nCh)
    {
        return on_channel("KvdChl_QueryCallOutProc", {num(nCh)}, nCh);
    }

    // Voice: line, tones, analysis.

    int KvdVox_GetLineVoltage(int nCh)
    {
        return on_channel("KvdVox_GetLineVoltage", {num(nCh)}, nCh);
    }
    int KvdVox_GetTmEnergy(int nCh)
    {
        return on_channel("KvdVox_GetTmEnergy", {num(nCh)}, nCh);
    }

    int KvdVox_GetDtmfStr(int nCh, char* szDigits, int bClear)
    {
        return run("KvdVox_GetDtmfStr", {num(nCh), num(bClear)}, {channel(nCh), buffer(szDigits, "text")},
                   value(0), TextOut{szDigits, KVD_NUMBER_SIZE});
    }

    int KvdVox_GetToneAnalyzeResult(int nCh)
    {
        return on_channel("KvdVox_GetToneAnalyzeResult", {num(nCh)}, nCh);
    }
    int KvdVox_GetPeakFreq(int nCh)
    {
        return on_channel("KvdVox_GetPeakFreq", {num(nCh)}, nCh);
    }
    int KvdVox_QueryBargeInState(int nCh)
    {
        return on_channel("KvdVox_QueryBargeInState", {num(nCh)}, nCh);
    }
    int KvdVox_QueryIsSound(int nCh)
    {
        return on_channel("KvdVox_QueryIsSound", {num(nCh)}, nCh);
    }
    int KvdVox_GetNoSoundTime(int nCh)
    {
        return on_channel("KvdVox_GetNoSoundTime", {num(nCh)}, nCh);
    }

    int KvdVox_StartSendTone(int nCh, int nType, int nReserved1, int nReserved2)
    {
        return on_channel("KvdVox_StartSendTone", {num(nCh), num(nType), num(nReserved1), num(nReserved2)},
                          nCh);
    }

    int KvdVox_StopSendTone(int nCh)
    {
        return on_channel("KvdVox_StopSendTone", {num(nCh)}, nCh);
    }
    int KvdVox_BlockRemoteCh(int nCh)
    {
        return on_channel("KvdVox_BlockRemoteCh", {num(nCh)}, nCh);
    }
    int KvdVox_UnblockRemoteCh(int nCh)
    {
        return on_channel("KvdVox_UnblockRemoteCh", {num(nCh)}, nCh);
    }
    int KvdVox_GetHookState(int nCh)
    {
        return on_channel("KvdVox_GetHookState", {num(nCh)}, nCh);
    }

    int KvdVox_SetIgnoreLineVoltage(int nCh, int bIgnore)
    {
        return on_channel("KvdVox_SetIgnoreLineVoltage", {num(nCh), num(bIgnore)}, nCh);
    }

    // Voice: play.

    int KvdVox_QueryPlayInfo(int nCh, KVD_PLAY_INFO* pInfo)
    {
        return run("KvdVox_QueryPlayInfo", {num(nCh)}, {channel(nCh), buffer(pInfo, "play information")},
                   value(1), WordsOut<KVD_PLAY_INFO>{pInfo});
    }

    int KvdVox_FilePlayStart(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes)
    {
        return on_channel("KvdVox_FilePlayStart",
                          {num(nCh), text(szPath), num(nFormat), num(nStart), num(nMaxBytes)}, nCh);
    }

    int KvdVox_StopPlay(int nCh)
    {
        return on_channel("KvdVox_StopPlay", {num(nCh)}, nCh);
    }
    int KvdVox_PauseFilePlay(int nCh)
    {
        return on_channel("KvdVox_PauseFilePlay", {num(nCh)}, nCh);
    }
    int KvdVox_RestartFilePlay(int nCh)
    {
        return on_channel("KvdVox_RestartFilePlay", {num(nCh)}, nCh);
    }

    int KvdVox_FileListAppend(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes)
    {
        return on_channel("KvdVox_FileListAppend",
                          {num(nCh), text(szPath), num(nFormat), num(nStart), num(nMaxBytes)}, nCh);
    }

    int KvdVox_FileListDelete(int nCh)
    {
        return on_channel("KvdVox_FileListDelete", {num(nCh)}, nCh);
    }
    int KvdVox_FileListPlayStart(int nCh)
    {
        return on_channel("KvdVox_FileListPlayStart", {num(nCh)}, nCh);
    }

    int KvdVox_MemPlayStart(int nCh, int nFormat, const void* pData, int nSize, int nStart, int nMaxBytes)
    {
        return on_channel("KvdVox_MemPlayStart",
                          {num(nCh), num(nFormat), addr(pData), num(nSize), num(nStart), num(nMaxBytes)},
                          nCh);
    }

    int KvdVox_MemListAppend(const void* pData, int nSize, int nFormat)
    {
        return run("KvdVox_MemListAppend", {addr(pData), num(nSize), num(nFormat)}, {}, value(0));
    }

    int KvdVox_MemListDelet(void)
    {
        return run("KvdVox_MemListDelet", {}, {}, value(0));
    }

    int KvdVox_MemListPlayStart(int nCh, const uint16_t* pIndexes, int nCount)
    {
        return on_channel("KvdVox_MemListPlayStart", {num(nCh), list(pIndexes, nCount), num(nCount)}, nCh);
    }

    int KvdVox_StartPlayPromptString(int nCh, const char* szPrompt)
    {
        return on_channel("KvdVox_StartPlayPromptString", {num(nCh), text(szPrompt)}, nCh);
    }

    int KvdVox_GetMaxPromtSeg(void)
    {
        return run("KvdVox_GetMaxPromtSeg", {}, {}, value(0));
    }

    int KvdVox_SetMaxPromtSeg(unsigned int nSegments)
    {
        return run("KvdVox_SetMaxPromtSeg", {num(nSegments)}, {}, value(0));
    }

    int KvdVox_AppendDataToPromt(int nId, const char* szAlias, int nFormat, const char* szPath, int nStart,
                                 int nMaxBytes)
    {
        return run("KvdVox_AppendDataToPromt",
                   {num(nId), text(szAlias), num(nFormat), text(szPath), num(nStart), num(nMaxBytes)}, {},
                   value(0));
    }

    int KvdVox_DelDataToPromt(int nId)
    {
        return run("KvdVox_DelDataToPromt", {num(nId)}, {}, value(0));
    }

    int KvdVox_PlayVolumeAdjust(int nCh, int nStep)
    {
        return on_channel("KvdVox_PlayVolumeAdjust", {num(nCh), num(nStep)}, nCh);
    }

    int KvdVox_SetStopPlayCond(int nCh, int nMask, int bOn, const char* szDigits)
    {
        return on_channel("KvdVox_SetStopPlayCond", {num(nCh), num(nMask), num(bOn), text(szDigits)}, nCh);
    }

    int KvdVox_SetPlayToBus(int nCh, int bOn)
    {
        return on_channel("KvdVox_SetPlayToBus", {num(nCh), num(bOn)}, nCh);
    }
    int KvdVox_GetPlayOffset(int nCh)
    {
        return on_channel("KvdVox_GetPlayOffset", {num(nCh)}, nCh);
    }

    // Voice: record.

    int KvdVox_QueryRecInfo(int nCh, KVD_REC_INFO* pInfo)
    {
        return run("KvdVox_QueryRecInfo", {num(nCh)}, {channel(nCh), buffer(pInfo, "record information")},
                   value(1), WordsOut<KVD_REC_INFO>{pInfo});
    }

    int KvdVox_StartFileRec(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes, int nMaxTime,
                            int nStopMask)
    {
        return on_channel("KvdVox_StartFileRec",
                          {num(nCh), text(szPath), num(nFormat), num(nStart), num(nMaxBytes), num(nMaxTime),
                           num(nStopMask)},
                          nCh);
    }

    int KvdVox_StartMemRec(int nCh, void* pData, int nFormat, int nSize, int nStart)
    {
        return on_channel("KvdVox_StartMemRec",
                          {num(nCh), addr(pData), num(nFormat), num(nSize), num(nStart)}, nCh);
    }

    int KvdVox_StopRec(int nCh)
    {
        return on_channel("KvdVox_StopRec", {num(nCh)}, nCh);
    }

    int KvdVox_RecVolumeAdjust(int nCh, int nStep)
    {
        return on_channel("KvdVox_RecVolumeAdjust", {num(nCh), num(nStep)}, nCh);
    }

    int KvdVox_SetBidirRec(int nCh, int bOn, int nStep)
    {
        return on_channel("KvdVox_SetBidirRec", {num(nCh), num(bOn), num(nStep)}, nCh);
    }

    int KvdVox_GetBidirRec(int nCh, int* pbOn, int* pnStep)
    {
        return run("KvdVox_GetBidirRec", {num(nCh)},
                   {channel(nCh), buffer(pbOn, "flag"), buffer(pnStep, "volume")}, value(0), out(pbOn, 0),
                   out(pnStep, 1));
    }

    int KvdVox_SetAGCRecFlag(int nCh, int bOn)
    {
        return on_channel("KvdVox_SetAGCRecFlag", {num(nCh), num(bOn)}, nCh);
    }
    int KvdVox_GetAGCRecFlag(int nCh)
    {
        return on_channel("KvdVox_GetAGCRecFlag", {num(nCh)}, nCh);
    }

    int KvdVox_GetMemRecOffset(int nCh, int nFlag)
    {
        return on_channel("KvdVox_GetMemRecOffset", {num(nCh), num(nFlag)}, nCh);
    }

    // Voice: DTMF.

    int KvdVox_SendDtmf(int nCh, const char* szDigits)
    {
        return on_channel("KvdVox_SendDtmf", {num(nCh), text(szDigits)}, nCh);
    }

    int KvdVox_QuerySendDtmfProc(int nCh, int nFlag)
    {
        return on_channel("KvdVox_QuerySendDtmfProc", {num(nCh), num(nFlag)}, nCh);
    }

    int KvdVox_StopSendDtmf(int nCh)
    {
        return on_channel("KvdVox_StopSendDtmf", {num(nCh)}, nCh);
    }
    int KvdVox_ClrRcvDtmfBuf(int nCh)
    {
        return on_channel("KvdVox_ClrRcvDtmfBuf", {num(nCh)}, nCh);
    }
    int KvdVox_GetRcvDtmfLen(int nCh)
    {
        return on_channel("KvdVox_GetRcvDtmfLen", {num(nCh)}, nCh);
    }

    int KvdVox_GetFirstDtmfCode(int nCh, char* pcDigit, int bClear)
    {
        return run("KvdVox_GetFirstDtmfCode", {num(nCh), num(bClear)},
                   {channel(nCh), buffer(pcDigit, "digit")}, value(0), CharOut{pcDigit});
    }

    int KvdVox_GetLastDtmfCode(int nCh, char* pcDigit)
    {
        return run("KvdVox_GetLastDtmfCode", {num(nCh)}, {channel(nCh), buffer(pcDigit, "digit")}, value(0),
                   CharOut{pcDigit});
    }

    int KvdVox_BeginWaitDtmf(int nCh, const char* szEndChars, uint16_t wMaxLen, uint16_t wTimeout, int nFlag)
    {
        return on_channel("KvdVox_BeginWaitDtmf",
                          {num(nCh), text(szEndChars), num(wMaxLen), num(wTimeout), num(nFlag)}, nCh);
    }

    int KvdVox_QueryWaitDtmf(int nCh, char* szDigits)
    {
        return number_getter("KvdVox_QueryWaitDtmf", nCh, channel(nCh), szDigits, KVD_WAITDTMF_SIZE);
    }

    int KvdVox_SetRcvDTMFSens(int nCh, int nSens)
    {
        return on_channel("KvdVox_SetRcvDTMFSens", {num(nCh), num(nSens)}, nCh);
    }

    int KvdVox_GetRcvDTMFSens(int nCh)
    {
        return on_channel("KvdVox_GetRcvDTMFSens", {num(nCh)}, nCh);
    }
    int KvdVox_SetRcvDtmfFlag(int nCh, int bOn)
    {
        return on_channel("KvdVox_SetRcvDtmfFlag", {num(nCh), num(bOn)}, nCh);
    }

    // Voice: settings.

    int KvdVox_SetSendDtmfPara(int nCh, int nOnMs, int nOffMs)
    {
        return on_channel("KvdVox_SetSendDtmfPara", {num(nCh), num(nOnMs), num(nOffMs)}, nCh);
    }

    int KvdVox_GetSendDtmfPara(int nCh, int* pnOnMs, int* pnOffMs)
    {
        return run("KvdVox_GetSendDtmfPara", {num(nCh)},
                   {channel(nCh), buffer(pnOnMs, "on time"), buffer(pnOffMs, "off time")}, value(0),
                   out(pnOnMs, 0), out(pnOffMs, 1));
    }

    int KvdVox_SetSendTonePara(int nCh, int nFreq1, int nVolume1, int nFreq2, int nVolume2)
    {
        return on_channel("KvdVox_SetSendTonePara",
                          {num(nCh), num(nFreq1), num(nVolume1), num(nFreq2), num(nVolume2)}, nCh);
    }

    int KvdVox_GetSendTonePara(int nCh, int* pnFreq1, int* pnVolume1, int* pnFreq2, int* pnVolume2)
    {
        return run("KvdVox_GetSendTonePara", {num(nCh)},
                   {channel(nCh), buffer(pnFreq1, "frequency 1"), buffer(pnVolume1, "volume 1"),
                    buffer(pnFreq2, "frequency 2"), buffer(pnVolume2, "volume 2")},
                   value(0), out(pnFreq1, 0), out(pnVolume1, 1), out(pnFreq2, 2), out(pnVolume2, 3));
    }

    int KvdVox_SetMinVocEnergy(int nCh, int nEnergy)
    {
        return on_channel("KvdVox_SetMinVocEnergy", {num(nCh), num(nEnergy)}, nCh);
    }

    // Bus links.

    int KvdLnk_InterLinkSet(int nCh1, int nVolume1, int nCh2, int nVolume2)
    {
        return run("KvdLnk_InterLinkSet", {num(nCh1), num(nVolume1), num(nCh2), num(nVolume2)},
                   {channel(nCh1), channel(nCh2)}, value(0));
    }

    int KvdLnk_InterLinkClr(int nCh1, int nCh2)
    {
        return run("KvdLnk_InterLinkClr", {num(nCh1), num(nCh2)}, {channel(nCh1), channel(nCh2)}, value(0));
    }

    int KvdLnk_LinkFromCh(int nCh1, int nCh2, int nVolume2)
    {
        return run("KvdLnk_LinkFromCh", {num(nCh1), num(nCh2), num(nVolume2)}, {channel(nCh1), channel(nCh2)},
                   value(0));
    }

    int KvdLnk_StopLinkFromCh(int nCh1, int nCh2)
    {
        return run("KvdLnk_StopLinkFromCh", {num(nCh1), num(nCh2)}, {channel(nCh1), channel(nCh2)}, value(0));
    }

    int KvdLnk_LinkFromChList(int nCh, int nVolume, const int* pList, int nCount)
    {
        return run("KvdLnk_LinkFromChList", {num(nCh), num(nVolume), list(pList, nCount), num(nCount)},
                   {channel(nCh)}, [=](State& s) { return channel_list(s, pList, nCount); });
    }

    int KvdLnk_StopLinkFromChList(int nCh, const int* pList, int nCount)
    {
        return run("KvdLnk_StopLinkFromChList", {num(nCh), list(pList, nCount), num(nCount)}, {channel(nCh)},
                   [=](State& s) { return channel_list(s, pList, nCount); });
    }

    int KvdLnk_StopChBusLink(int nCh)
    {
        return on_channel("KvdLnk_StopChBusLink", {num(nCh)}, nCh);
    }

    int KvdLnk_LinkToCTBus(int nCh, int nSlot)
    {
        return on_channel("KvdLnk_LinkToCTBus", {num(nCh), num(nSlot)}, nCh);
    }

    int KvdLnk_StopLinkToCTBus(int nCh, int nSlot)
    {
        return on_channel("KvdLnk_StopLinkToCTBus", {num(nCh), num(nSlot)}, nCh);
    }

    int KvdLnk_LinkFromCTBus(int nSlot, int nCh, int nVolume)
    {
        return run("KvdLnk_LinkFromCTBus", {num(nSlot), num(nCh), num(nVolume)}, {channel(nCh)}, value(0));
    }

    int KvdLnk_StopLinkFromCTBus(int nSlot, int nCh)
    {
        return run("KvdLnk_StopLinkFromCTBus", {num(nSlot), num(nCh)}, {channel(nCh)}, value(0));
    }

    int KvdLnk_GetChBusInfo(int nCh, const KVD_BUS_INFO** ppInfo)
    {
        return run("KvdLnk_GetChBusInfo", {num(nCh)}, {channel(nCh), buffer(ppInfo, "bus information")},
                   value(-2), BusOut{ppInfo});
    }

    // Conferences.

    int KvdLnk_EstablishConf(int nMaxMember, int nMaxSpeaker, int nMaxSpeaking, int nMaxSilence,
                             int bDelWhenEmpty)
    {
        return run(
            "KvdLnk_EstablishConf",
            {num(nMaxMember), num(nMaxSpeaker), num(nMaxSpeaking), num(nMaxSilence), num(bDelWhenEmpty)}, {},
            value(0));
    }

    int KvdLnk_DelConf(int nConfId)
    {
        return run("KvdLnk_DelConf", {num(nConfId)}, {}, value(0));
    }

    int KvdLnk_AddToConf(int nConfId, int nCh, uint16_t wAttribute, int bMaskDtmf, int nVolume,
                         int bLeavePrevious, uint16_t wPriority)
    {
        return run("KvdLnk_AddToConf",
                   {num(nConfId), num(nCh), num(wAttribute), num(bMaskDtmf), num(nVolume),
                    num(bLeavePrevious), num(wPriority)},
                   {channel(nCh)}, value(0));
    }

    int KvdLnk_LeaveConf(int nCh)
    {
        return on_channel("KvdLnk_LeaveConf", {num(nCh)}, nCh);
    }
    int KvdLnk_GetTotalConfInSys(void)
    {
        return run("KvdLnk_GetTotalConfInSys", {}, {}, value(0));
    }

    int KvdLnk_GetConfIdInSys(int32_t* pIds)
    {
        return run("KvdLnk_GetConfIdInSys", {}, {buffer(pIds, "identifier")}, value(0),
                   ListOut{pIds, KVD_MAX_CONF});
    }

    int KvdLnk_GetConfInfo(int nConfId, KVD_CONF_INFO* pInfo)
    {
        return run("KvdLnk_GetConfInfo", {num(nConfId)}, {buffer(pInfo, "conference information")}, value(0),
                   ConfInfoOut{pInfo});
    }

    int KvdLnk_GetConfPartyId(int nConfId, int32_t* pParties)
    {
        return run("KvdLnk_GetConfPartyId", {num(nConfId)}, {buffer(pParties, "member")}, value(0),
                   ListOut{pParties, KVD_MAX_CONF_PARTY});
    }

    int KvdLnk_GetConfPartyInfo(int nConfId, int nPartyId, int* pnCh, uint16_t* pwMode, int* pnSpeaking,
                                int* pnSilence)
    {
        return run("KvdLnk_GetConfPartyInfo", {num(nConfId), num(nPartyId)},
                   {buffer(pnCh, "channel"), buffer(pwMode, "mode"), buffer(pnSpeaking, "speaking"),
                    buffer(pnSilence, "silence")},
                   value(0), out(pnCh, 0), out(pwMode, 1), out(pnSpeaking, 2), out(pnSilence, 3));
    }

    int KvdLnk_GetConfCfgInfo(uint16_t* pwMaxMember, uint16_t* pwMaxSpeaker, uint16_t* pwMaxSpeaking,
                              uint16_t* pwMaxSilence)
    {
        return run("KvdLnk_GetConfCfgInfo", {},
                   {buffer(pwMaxMember, "member"), buffer(pwMaxSpeaker, "speaker"),
                    buffer(pwMaxSpeaking, "speaking"), buffer(pwMaxSilence, "silence")},
                   value(0), out(pwMaxMember, 0), out(pwMaxSpeaker, 1), out(pwMaxSpeaking, 2),
                   out(pwMaxSilence, 3));
    }

    // Spans.

    int KvdTrk_GetPcmInfo(int nPcm, KVD_PCM_INFO* pInfo)
    {
        return run("KvdTrk_GetPcmInfo", {num(nPcm)}, {span(nPcm), buffer(pInfo, "span information")},
                   value(0), WordsOut<KVD_PCM_INFO>{pInfo});
    }

    int KvdTrk_GetPcmLinkStatus(int nPcm)
    {
        return run("KvdTrk_GetPcmLinkStatus", {num(nPcm)}, {span(nPcm)}, value(0));
    }

    int KvdTrk_SetPcmLoopBack(int nPcm, int bOn)
    {
        return run("KvdTrk_SetPcmLoopBack", {num(nPcm), num(bOn)}, {span(nPcm)}, value(0));
    }

    // SS7.

    int KvdSs7_SendMsu(uint16_t wLength, const uint8_t* pMsu)
    {
        return run("KvdSs7_SendMsu", {num(wLength), bytes(pMsu, wLength)}, {buffer(pMsu, "MSU")}, value(0));
    }

    int KvdSs7_SendMtp2Msu(int nLink, const uint8_t* pMsu, int nLength)
    {
        return run("KvdSs7_SendMtp2Msu", {num(nLink), bytes(pMsu, nLength), num(nLength)},
                   {buffer(pMsu, "MSU")}, value(0));
    }

    int KvdSs7_GetMtp2Msu(int nLink, uint8_t* pBuf, int nSize)
    {
        Need room{Kind::Buffer, nSize >= 0 && (pBuf || nSize == 0), "MSU"};
        return run("KvdSs7_GetMtp2Msu", {num(nLink), num(nSize)}, {room}, value(0), BytesOut{pBuf, nSize});
    }

    int KvdSs7_GetMtp2State(int nLink)
    {
        return run("KvdSs7_GetMtp2State", {num(nLink)}, {}, value(0));
    }
    int KvdSs7_GetMaxMtp2Link(void)
    {
        return run("KvdSs7_GetMaxMtp2Link", {}, {}, value(0));
    }

    int KvdSs7_GetMsu(const uint8_t** ppMsu)
    {
        return run("KvdSs7_GetMsu", {}, {buffer(ppMsu, "MSU pointer")}, value(0),
                   FrameOut{ppMsu, &state().ss7_msu});
    }

    // SS1.

    int KvdSs1_GetRxCas(int nCh)
    {
        return on_channel("KvdSs1_GetRxCas", {num(nCh)}, nCh);
    }
    int KvdSs1_GetRxR2(int nCh)
    {
        return on_channel("KvdSs1_GetRxR2", {num(nCh)}, nCh);
    }

    int KvdSs1_SetDetectR2Mode(int nCh, int nMode, int bOn)
    {
        return on_channel("KvdSs1_SetDetectR2Mode", {num(nCh), num(nMode), num(bOn)}, nCh);
    }

    int KvdSs1_TxCas(int nCh, uint8_t ucAbcd)
    {
        return on_channel("KvdSs1_TxCas", {num(nCh), num(ucAbcd)}, nCh);
    }

    int KvdSs1_StartTxR2(int nCh, int nMode, uint8_t ucSignal)
    {
        return on_channel("KvdSs1_StartTxR2", {num(nCh), num(nMode), num(ucSignal)}, nCh);
    }

    int KvdSs1_StopTxR2(int nCh)
    {
        return on_channel("KvdSs1_StopTxR2", {num(nCh)}, nCh);
    }

    // Monitored circuits.

    int KvdSpy_GetMaxCic(void)
    {
        return run("KvdSpy_GetMaxCic", {}, {}, [](State& s) { return value(s.cfg.max_cic); });
    }

    int KvdSpy_GetState(int nCic)
    {
        return run("KvdSpy_GetState", {num(nCic)}, {circuit(nCic)}, value(0));
    }

    int KvdSpy_GetCallerId(int nCic, char* szNumber)
    {
        return number_getter("KvdSpy_GetCallerId", nCic, circuit(nCic), szNumber);
    }

    int KvdSpy_GetCalleeId(int nCic, char* szNumber)
    {
        return number_getter("KvdSpy_GetCalleeId", nCic, circuit(nCic), szNumber);
    }

    int KvdSpy_GetReleaseCause(int nCic)
    {
        return run("KvdSpy_GetReleaseCause", {num(nCic)}, {circuit(nCic)}, value(0));
    }

    int KvdSpy_StartRecToFile(int nCic, uint16_t wMode, const char* szPath, int nFormat, int nStart,
                              int nMaxBytes, int nMaxTime, int nStopMask)
    {
        return run("KvdSpy_StartRecToFile",
                   {num(nCic), num(wMode), text(szPath), num(nFormat), num(nStart), num(nMaxBytes),
                    num(nMaxTime), num(nStopMask)},
                   {circuit(nCic)}, value(0));
    }

    int KvdSpy_StopRecToFile(int nCic)
    {
        return run("KvdSpy_StopRecToFile", {num(nCic)}, {circuit(nCic)}, value(0));
    }
    int KvdSpy_GetCallInCh(int nCic)
    {
        return run("KvdSpy_GetCallInCh", {num(nCic)}, {circuit(nCic)}, value(0));
    }
    int KvdSpy_GetCallOutCh(int nCic)
    {
        return run("KvdSpy_GetCallOutCh", {num(nCic)}, {circuit(nCic)}, value(0));
    }

    int KvdSpy_GetLinkStatus(int nLink, uint8_t ucDir)
    {
        return run("KvdSpy_GetLinkStatus", {num(nLink), num(ucDir)}, {}, value(0));
    }

    // HDLC.

    int KvdHdlc_StartRcv(int nCh, int nMode, int nSlot)
    {
        return on_channel("KvdHdlc_StartRcv", {num(nCh), num(nMode), num(nSlot)}, nCh);
    }

    int KvdHdlc_GetMsu(const uint8_t** ppFrame)
    {
        return run("KvdHdlc_GetMsu", {}, {buffer(ppFrame, "frame pointer")}, value(0),
                   FrameOut{ppFrame, &state().hdlc_frame});
    }

    int KvdHdlc_GetToFile(int nCh, const char* szPath, int nMode, int nSlot)
    {
        return on_channel("KvdHdlc_GetToFile", {num(nCh), text(szPath), num(nMode), num(nSlot)}, nCh);
    }

    int KvdHdlc_StopGetToFile(int nCh)
    {
        return on_channel("KvdHdlc_StopGetToFile", {num(nCh)}, nCh);
    }

    int KvdHdlc_GetToMem(int nCh, void* pData, int nSize, int nStart, int nMode, int nSlot)
    {
        return on_channel("KvdHdlc_GetToMem",
                          {num(nCh), addr(pData), num(nSize), num(nStart), num(nMode), num(nSlot)}, nCh);
    }

    int KvdHdlc_StopGetToMem(int nCh)
    {
        return on_channel("KvdHdlc_StopGetToMem", {num(nCh)}, nCh);
    }
    int KvdHdlc_ClrRcvBuf(int nCh)
    {
        return on_channel("KvdHdlc_ClrRcvBuf", {num(nCh)}, nCh);
    }

    // Events.

    int KvdEvt_ModeSet(const KVD_EVT_MODE* pMode)
    {
        std::vector<Arg> args;
        if (pMode)
            args = {num(pMode->nMode), num(pMode->pfnPost != nullptr), addr(pMode->pContext)};
        return run("KvdEvt_ModeSet", std::move(args), {buffer(pMode, "event mode")},
                   [pMode](State& s)
                   {
                       if (pMode->nMode != KVD_EVT_MODE_POST)
                           return failure(kErrArgument,
                                          "event mode " + std::to_string(pMode->nMode) + " is unknown");
                       if (!pMode->pfnPost)
                           return failure(kErrArgument, "no post routine");
                       s.mode = *pMode;
                       s.mode_set = true;
                       return value(0);
                   });
    }

    int KvdEvt_FilterSet(int nCode, int nCh, int bOn)
    {
        return run("KvdEvt_FilterSet", {num(nCode), num(nCh), num(bOn)}, {},
                   [=](State& s)
                   {
                       if (nCode != KVD_EVT_ALL_CODES && (nCode < 0 || nCode >= KVD_EVT_CODES))
                           return failure(kErrArgument,
                                          "event code " + std::to_string(nCode) + " is unknown");
                       if (nCh != KVD_EVT_ALL_CHANNELS && (nCh < 0 || nCh >= s.cfg.max_ch))
                           return failure(kErrRange, "channel " + std::to_string(nCh) + " is out of range (" +
                                                         std::to_string(s.cfg.max_ch) + ")");
                       s.set_filter(nCode, nCh, bOn != 0);
                       return value(0);
                   });
    }

} // extern "C"
