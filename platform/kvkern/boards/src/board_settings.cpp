#include "kvkern/board_settings.h"

#include "kvboardcfg.h"
#include "kvboardmodels.h"
#include "win32/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvkern
{
namespace
{

// The reader of one profile file: each value read is checked, and the first
// that fails leaves its text.
class Profile
{
  public:
    Profile(const std::string& path, const char* name, std::string* error)
        : path_(path), name_(name), error_(error)
    {
    }

    // The key's text; false when the key is missing.
    bool Text(const std::string& section, const std::string& key, std::string* value)
    {
        char text[256] = {};
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", text, sizeof text, path_.c_str());
        if (std::strcmp(text, "\x01") == 0)
            return Fail(section, key + " is missing");
        *value = text;
        return true;
    }

    // A whole number from lo to hi.
    bool Int(const std::string& section, const std::string& key, long lo, long hi, int* value)
    {
        std::string text;
        if (!Text(section, key, &text))
            return false;
        long v = 0;
        if (!Number(text.c_str(), &v) || v < lo || v > hi)
            return Fail(section, key + "=" + text + " is not a number from " + std::to_string(lo) + " to " +
                                     std::to_string(hi));
        *value = int(v);
        return true;
    }

    // "a,b": two whole numbers from lo to hi.
    bool Pair(const std::string& section, const std::string& key, long lo, long hi, int value[2])
    {
        std::string text;
        if (!Text(section, key, &text))
            return false;
        const size_t comma = text.find(',');
        long a = 0, b = 0;
        if (comma == std::string::npos || !Number(text.substr(0, comma).c_str(), &a) ||
            !Number(text.substr(comma + 1).c_str(), &b) || a < lo || a > hi || b < lo || b > hi)
            return Fail(section, key + "=" + text + " is not two numbers from " + std::to_string(lo) +
                                     " to " + std::to_string(hi) + " with a comma between");
        value[0] = int(a);
        value[1] = int(b);
        return true;
    }

    // One of the values listed.
    bool OneOf(const std::string& section, const std::string& key, std::initializer_list<int> allowed,
               int* value)
    {
        std::string text;
        if (!Text(section, key, &text))
            return false;
        long v = 0;
        bool ok = Number(text.c_str(), &v);
        bool listed = false;
        std::string list;
        for (int a : allowed)
        {
            listed = listed || (ok && v == a);
            list += (list.empty() ? "" : ", ") + std::to_string(a);
        }
        if (!listed)
            return Fail(section, key + "=" + text + " is not one of " + list);
        *value = int(v);
        return true;
    }

    bool Fail(const std::string& section, const std::string& why)
    {
        *error_ = std::string(name_) + ": [" + section + "] " + why;
        return false;
    }

  private:
    static bool Number(const char* text, long* value)
    {
        char* end = nullptr;
        errno = 0;
        *value = std::strtol(text, &end, 10);
        return end != text && *end == 0 && errno == 0 && *value >= INT32_MIN && *value <= INT32_MAX;
    }

    std::string path_;
    const char* name_;
    std::string* error_;
};

std::string Indexed(const char* name, size_t index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

constexpr int kMaxBoards = 64;
constexpr int kMaxChannels = 1024;
constexpr int kMaxSpans = 16;
constexpr int kPlayFormat = 6;        // the default format: adds nothing to the control words
constexpr uint8_t kDtmfCounts = 0x23; // on after 3 ticks, off after 2
constexpr uint32_t kLinkRate = 64;    // kbit/s

template <typename T> void Put(std::vector<uint8_t>* r, size_t offset, T value)
{
    std::memcpy(r->data() + offset, &value, sizeof value);
}

// The fields every record has under the same names: the queue and ring
// sizes and the clock master.
template <typename Record> void PutSizes(std::vector<uint8_t>* r, uint32_t clockMaster)
{
    Put(r, offsetof(Record, ucQueueDepth), kQueueDepth);
    Put(r, offsetof(Record, wQueueUnit), kQueueUnit);
    Put(r, offsetof(Record, wPlayBufSize), kPlayRing);
    Put(r, offsetof(Record, wRecBufSize), kRecRing);
    Put(r, offsetof(Record, bClockMaster), clockMaster);
}

} // namespace

bool ReadSystemSettings(const std::string& cfg, const std::string& prompt, SystemSettings* s,
                        std::string* error)
{
    Profile c(cfg, "kvcfg.ini", error);
    if (!c.Int("BaseSet", "TotalCards", 1, kMaxBoards, &s->boards) ||
        !c.Int("BaseSet", "SysIntOnCard", 0, s->boards - 1, &s->intBoard) ||
        !c.Int("BaseSet", "SysClkOnCard", 0, s->boards - 1, &s->clockBoard) ||
        !c.Int("BaseSet", "MultiProcess", 0, 1, &s->multiProcess))
        return false;
    Profile p(prompt, "prompt.ini", error);
    return p.Int("System", "MaxIndexSeg", 1, 65535, &s->maxIndexSeg);
}

bool ReadBoardSettings(const std::string& cfg, int board, BoardSettings* b, std::string* error)
{
    Profile c(cfg, "kvcfg.ini", error);
    const std::string section = "Board" + std::to_string(board);
    int serial = 0;
    int spans = 0;
    if (!c.Text(section, "CardType", &b->cardType) ||
        !c.Int(section, "CardSN", INT32_MIN, INT32_MAX, &serial) ||
        !c.Int(section, "MaxChOnBoard", 1, kMaxChannels, &b->channels))
        return false;
    b->serial = uint32_t(serial);
    // A board without spans has neither of the two span keys.
    char probe[8] = {};
    GetPrivateProfileStringA(section.c_str(), "TotalPcmonCard", "\x01", probe, sizeof probe, cfg.c_str());
    const bool hasSpans = std::strcmp(probe, "\x01") != 0;
    if (hasSpans && (!c.Int(section, "TotalPcmonCard", 0, kMaxSpans, &spans) ||
                     !c.Int(section, "WorkWithKvr", 0, 1, &b->spy)))
        return false;
    b->spans.assign(size_t(spans), SpanSettings());
    for (size_t k = 0; k < b->spans.size(); ++k)
    {
        SpanSettings& s = b->spans[k];
        if (!c.OneOf(section, Indexed("PcmSSx", k), {0, 1, 2, 7}, &s.ssx) ||
            !c.Int(section, Indexed("CRC-4", k), 0, 1, &s.crc4) ||
            !c.Int(section, Indexed("PcmRcvGain", k), INT32_MIN, INT32_MAX, &s.rcvGain) ||
            !c.Int(section, Indexed("SS_Slot", k), 0, 31, &s.signalingTs) ||
            !c.Int(section, Indexed("PcmClkMode", k), 0, 3, &s.clockMode) ||
            !c.Int(section, Indexed("PcmInterfImp", k), 0, 1, &s.impedance) ||
            !c.Pair(section, Indexed("AutoCallInTimeSlot", k), 0, 31, s.callInTs) ||
            !c.Int(section, Indexed("SS_SlotMode", k), 0, 1, &s.slotMode))
            return false;
    }
    return true;
}

RecordKind RecordKindOf(int code)
{
    switch (code)
    {
    case 15:
    case 16:
    case 32:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 278:
    case 279:
    case 282:
    case 283:
    case 290:
    case 303:
    case 304:
    case 325:
    case 384:
        return RecordKind::B;
    case 293:
    case 294:
    case 297:
    case 320:
    case 341:
    case 368:
    case 400:
    case 401:
    case 402:
        return RecordKind::Tb;
    case 284:
        return RecordKind::C284;
    default:
        return RecordKind::None;
    }
}

std::vector<uint8_t> BuildRecord(RecordKind kind, const BoardSettings& board, bool clockMaster,
                                 std::string* error)
{
    std::vector<uint8_t> r;
    if (kind == RecordKind::B && board.spans.size() > KV_MAX_PCM_CFG)
    {
        *error = "a record holds at most " + std::to_string(KV_MAX_PCM_CFG) + " spans";
        return r;
    }
    if ((kind == RecordKind::Tb || kind == RecordKind::C284) && !board.spans.empty())
    {
        *error = "the board has no spans, but kvcfg.ini gives it " + std::to_string(board.spans.size());
        return r;
    }
    const uint32_t master = clockMaster ? 1 : 0;
    switch (kind)
    {
    case RecordKind::B:
    {
        r.assign(sizeof(B_CFG), 0);
        PutSizes<B_CFG>(&r, master);
        Put(&r, offsetof(B_CFG, wMaxBCh), uint16_t(board.channels));
        Put(&r, offsetof(B_CFG, ucMaxPcm), uint8_t(board.spans.size()));
        Put(&r, offsetof(B_CFG, bRunAsSS7Spy), uint32_t(board.spy));
        const size_t ch = offsetof(B_CFG, ChCfg);
        r[ch + CCH_PLAY_FORMAT] = kPlayFormat;
        r[ch + CCH_REC_FORMAT] = kPlayFormat;
        r[ch + CCH_DTMF_COUNTS] = kDtmfCounts;
        for (size_t k = 0; k < board.spans.size(); ++k)
        {
            const SpanSettings& s = board.spans[k];
            const size_t at = offsetof(B_CFG, PcmCfg) + k * sizeof(PCM_CFG);
            Put(&r, at + offsetof(PCM_CFG, dwLineFlags), uint32_t(s.clockMode));
            Put(&r, at + offsetof(PCM_CFG, ucSsx), uint8_t(s.ssx));
            Put(&r, at + offsetof(PCM_CFG, nSs7SignalingTS), uint32_t(s.signalingTs));
            Put(&r, at + offsetof(PCM_CFG, dwBaudRate), kLinkRate);
            Put(&r, at + offsetof(PCM_CFG, dwCrcMode), uint32_t(s.crc4));
        }
        Put(&r, offsetof(B_CFG, dwSpan2Pcm), uint32_t(0x76543210)); // span k on framer k
        return r;
    }
    case RecordKind::Tb:
    {
        r.assign(sizeof(TB_CFG) + size_t(KV_CH_CFG_TB_BYTES) * size_t(board.channels), 0);
        PutSizes<TB_CFG>(&r, master);
        Put(&r, offsetof(TB_CFG, wChNum), uint16_t(board.channels));
        Put(&r, offsetof(TB_CFG, ucDtmfCounts), kDtmfCounts);
        for (int i = 0; i < board.channels; ++i)
        {
            uint8_t* e = r.data() + sizeof(TB_CFG) + size_t(KV_CH_CFG_TB_BYTES) * size_t(i);
            e[TBCH_PLAY_FORMAT] = kPlayFormat;
            e[TBCH_REC_FORMAT] = kPlayFormat;
            e[TBCH_CID_END_MS] = 200; // caller-ID receive ends 200 ms after the last bit
        }
        return r;
    }
    case RecordKind::C284:
    {
        r.assign(sizeof(CFG_284), 0);
        PutSizes<CFG_284>(&r, master);
        Put(&r, offsetof(CFG_284, wChNum), uint16_t(board.channels));
        Put(&r, offsetof(CFG_284, wDwnStrmSize), kPlayRing);
        Put(&r, offsetof(CFG_284, wUpStrmSize), kRecRing);
        const size_t ch = offsetof(CFG_284, ChCfg);
        r[ch + C284_PLAY_FORMAT] = kPlayFormat;
        r[ch + C284_REC_FORMAT] = kPlayFormat;
        r[ch + C284_DTMF_COUNTS] = kDtmfCounts;
        return r;
    }
    case RecordKind::None:
        break;
    }
    *error = "the board's family is not known to the library";
    return r;
}

} // namespace kvkern
