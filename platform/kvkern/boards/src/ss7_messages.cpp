// The TUP and ISUP call-control messages in MSUs (formats: kvkern/ss7_messages.h).
#include "kvkern/ss7_messages.h"

namespace kvkern
{
namespace
{

constexpr uint8_t kSioTup = 0x84, kSioIsup = 0x85;
constexpr uint8_t kIam = 0x01, kAcm = 0x06, kCon = 0x07, kAnm = 0x09, kRel = 0x0C, kRlc = 0x10;
constexpr uint8_t kTupIam = 0x11, kTupIai = 0x21, kTupAcm = 0x14, kTupAnc = 0x16, kTupAnn = 0x26,
                  kTupCbk = 0x36, kTupClf = 0x46, kTupRlg = 0x56;
constexpr uint8_t kCallingNumber = 0x0A;
constexpr int kNormalClearing = 16;

int DigitCode(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == '*')
        return 11;
    if (c == '#')
        return 12;
    return -1;
}

char DigitChar(int v)
{
    if (v <= 9)
        return char('0' + v);
    return v == 11 ? '*' : v == 12 ? '#' : 0;
}

// Packs the digits two a byte, the first in the low half; false for a
// character that is no digit.
bool PackDigits(const std::string& s, std::vector<uint8_t>* out)
{
    for (size_t i = 0; i < s.size(); i += 2)
    {
        const int lo = DigitCode(s[i]), hi = i + 1 < s.size() ? DigitCode(s[i + 1]) : 0;
        if (lo < 0 || hi < 0)
            return false;
        out->push_back(uint8_t(lo | hi << 4));
    }
    return true;
}

// count digits from the nibbles of p, starting at nibble `first`.
bool UnpackDigits(const uint8_t* p, size_t bytes, size_t first, size_t count, std::string* s)
{
    if ((first + count + 1) / 2 > bytes)
        return false;
    s->clear();
    for (size_t k = first; k < first + count; ++k)
    {
        const int v = k % 2 ? p[k / 2] >> 4 : p[k / 2] & 0x0F;
        const char c = DigitChar(v);
        if (!c)
            return false;
        *s += c;
    }
    return true;
}

// An ISUP number parameter: odd/even and nature, plan byte, digits.
bool IsupNumber(const std::string& s, uint8_t plan, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> digits;
    if (!PackDigits(s, &digits))
        return false;
    out->push_back(uint8_t(2 + digits.size()));
    out->push_back(uint8_t((s.size() % 2 ? 0x80 : 0x00) | 0x03));
    out->push_back(plan);
    out->insert(out->end(), digits.begin(), digits.end());
    return true;
}

bool ReadIsupNumber(const uint8_t* p, size_t n, std::string* s)
{
    if (n < 2)
        return false;
    const size_t count = 2 * (n - 2) - ((p[0] & 0x80) ? 1 : 0);
    return UnpackDigits(p + 2, n - 2, 0, count, s);
}

// A TUP number: its count in the low half of the first byte, the digits
// from its high half on.
bool TupNumber(const std::string& s, std::vector<uint8_t>* out)
{
    if (s.size() > 15)
        return false;
    std::vector<uint8_t> digits;
    if (!PackDigits("0" + s, &digits))
        return false;
    digits[0] = uint8_t((digits[0] & 0xF0) | s.size());
    out->insert(out->end(), digits.begin(), digits.end());
    return true;
}

// Reads a TUP number at p; *used the bytes it takes.
bool ReadTupNumber(const uint8_t* p, size_t n, std::string* s, size_t* used)
{
    if (n < 1)
        return false;
    const size_t count = p[0] & 0x0F;
    *used = (count + 2) / 2;
    return UnpackDigits(p, n, 1, count, s);
}

void Put24(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v >> 16));
}

uint32_t Get24(const uint8_t* p)
{
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
}

bool EncodeIsup(const CallMessage& m, std::vector<uint8_t>* out)
{
    switch (m.type)
    {
    case CallMsg::Setup:
    {
        out->insert(out->end(), {kIam, 0x00, 0x60, 0x01, 0x0A, 0x00});
        std::vector<uint8_t> called;
        if (!IsupNumber(m.called, 0x10, &called))
            return false;
        out->push_back(2);
        out->push_back(uint8_t(1 + called.size()));
        out->insert(out->end(), called.begin(), called.end());
        if (!m.calling.empty())
        {
            out->push_back(kCallingNumber);
            if (!IsupNumber(m.calling, 0x13, out))
                return false;
        }
        out->push_back(0x00);
        return true;
    }
    case CallMsg::Alerting:
        out->insert(out->end(), {kAcm, 0x16, 0x14, 0x00});
        return true;
    case CallMsg::Answer:
        out->insert(out->end(), {kAnm, 0x00});
        return true;
    case CallMsg::Release:
        out->insert(out->end(), {kRel, 0x02, 0x00, 0x02, 0x80, uint8_t(0x80 | (m.cause & 0x7F))});
        return true;
    case CallMsg::ReleaseComplete:
        out->insert(out->end(), {kRlc, 0x00});
        return true;
    default:
        return false;
    }
}

bool EncodeTup(const CallMessage& m, std::vector<uint8_t>* out)
{
    switch (m.type)
    {
    case CallMsg::Setup:
        out->insert(out->end(), {m.calling.empty() ? kTupIam : kTupIai, 0x0A, 0x00});
        if (!TupNumber(m.called, out))
            return false;
        if (m.calling.empty())
            return true;
        out->insert(out->end(), {0x10, 0x00});
        return TupNumber(m.calling, out);
    case CallMsg::Alerting:
        out->insert(out->end(), {kTupAcm, 0x01});
        return true;
    case CallMsg::Answer:
        out->push_back(kTupAnc);
        return true;
    case CallMsg::ClearBack:
        out->push_back(kTupCbk);
        return true;
    case CallMsg::Release:
        out->push_back(kTupClf);
        return true;
    case CallMsg::ReleaseComplete:
        out->push_back(kTupRlg);
        return true;
    default:
        return false;
    }
}

bool DecodeIsup(const uint8_t* p, size_t n, CallMessage* m)
{
    if (n < 1)
        return false;
    switch (p[0])
    {
    case kIam:
    {
        // Six fixed bytes, then the two pointers.
        if (n < 8)
            return false;
        const size_t called = 6 + p[6], optional = p[7] ? 7 + p[7] : 0;
        if (called >= n || called + 1 + p[called] > n ||
            !ReadIsupNumber(p + called + 1, p[called], &m->called))
            return false;
        m->calling.clear();
        for (size_t at = optional; at && at + 1 < n && p[at] != 0; at += 2 + p[at + 1])
            if (p[at] == kCallingNumber &&
                (at + 2 + p[at + 1] > n || !ReadIsupNumber(p + at + 2, p[at + 1], &m->calling)))
                return false;
        m->type = CallMsg::Setup;
        return true;
    }
    case kAcm:
        m->type = CallMsg::Alerting;
        return true;
    case kAnm:
    case kCon:
        m->type = CallMsg::Answer;
        return true;
    case kRel:
    {
        if (n < 2)
            return false;
        const size_t cause = 1 + p[1];
        if (cause + 2 >= n || p[cause] < 2)
            return false;
        m->cause = p[cause + 2] & 0x7F;
        m->type = CallMsg::Release;
        return true;
    }
    case kRlc:
        m->type = CallMsg::ReleaseComplete;
        return true;
    default:
        return false;
    }
}

bool DecodeTup(const uint8_t* p, size_t n, CallMessage* m)
{
    if (n < 1)
        return false;
    m->cause = kNormalClearing;
    switch (p[0])
    {
    case kTupIam:
    case kTupIai:
    {
        size_t used = 0;
        if (n < 4 || !ReadTupNumber(p + 3, n - 3, &m->called, &used))
            return false;
        m->calling.clear();
        const size_t first = 3 + used;
        if (p[0] == kTupIai && first + 1 < n && (p[first] & 0x10) &&
            !ReadTupNumber(p + first + 2, n - first - 2, &m->calling, &used))
            return false;
        m->type = CallMsg::Setup;
        return true;
    }
    case kTupAcm:
        m->type = CallMsg::Alerting;
        return true;
    case kTupAnc:
    case kTupAnn:
        m->type = CallMsg::Answer;
        return true;
    case kTupCbk:
        m->type = CallMsg::ClearBack;
        return true;
    case kTupClf:
        m->type = CallMsg::Release;
        return true;
    case kTupRlg:
        m->type = CallMsg::ReleaseComplete;
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<uint8_t> EncodeCallMessage(const CallMessage& m)
{
    std::vector<uint8_t> out;
    const bool isup = m.part == UserPart::Isup;
    out.push_back(isup ? kSioIsup : kSioTup);
    Put24(&out, m.dpc);
    Put24(&out, m.opc);
    if (isup)
        out.push_back(uint8_t(m.cic & 0x0F));
    out.push_back(uint8_t(m.cic));
    out.push_back(uint8_t((m.cic >> 8) & 0x0F));
    if (!(isup ? EncodeIsup(m, &out) : EncodeTup(m, &out)))
        return {};
    return out;
}

bool DecodeCallMessage(const uint8_t* msu, size_t n, CallMessage* m)
{
    if (!msu || n < 1 || (msu[0] != kSioTup && msu[0] != kSioIsup))
        return false;
    const bool isup = msu[0] == kSioIsup;
    const size_t label = isup ? 10 : 9; // SIO, the point codes, (SLS,) the CIC
    if (n <= label)
        return false;
    CallMessage r;
    r.part = isup ? UserPart::Isup : UserPart::Tup;
    r.dpc = Get24(msu + 1);
    r.opc = Get24(msu + 4);
    r.cic = uint16_t((msu[label - 2] | msu[label - 1] << 8) & 0x0FFF);
    if (!(isup ? DecodeIsup(msu + label, n - label, &r) : DecodeTup(msu + label, n - label, &r)))
        return false;
    *m = r;
    return true;
}

} // namespace kvkern
