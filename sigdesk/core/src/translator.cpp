#include "sigdesk/translator.h"
#include "sigdesk/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sigdesk
{

const char kShortMsuText[] = " [MSU too short]";

void Line::append(const char* s)
{
    if (s == nullptr)
        return;
    const size_t room = kLineCapacity - 1 - text_.size();
    text_.append(s, std::min(room, std::strlen(s)));
}

void Line::push(char c)
{
    if (text_.size() + 1 < kLineCapacity)
        text_.push_back(c);
}

void Line::vappend(const char* format, va_list ap)
{
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n > 0)
        append(buf);
}

void Line::appendf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(format, ap);
    va_end(ap);
}

void Line::appendt(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(format, ap);
    va_end(ap);
}

int GetCicPcm(const uint8_t* p)
{
    return ((p[0] | p[1] << 8) >> 5) & 0x7F;
}
int GetCicTs(const uint8_t* p)
{
    return (p[0] | p[1] << 8) & 0x1F;
}

int AppendHex(uint16_t length, const uint8_t* msu, Line& text)
{
    for (size_t i = 0; i < length; ++i)
        text.appendf(" %02x", msu[i]);
    return 1;
}

namespace
{

const char* tup_name(uint8_t h)
{
    switch (h)
    {
    case 0x06:
        return "ANU";
    case 0x11:
        return "IAM";
    case 0x12:
        return "GSM";
    case 0x13:
        return "GRQ";
    case 0x14:
        return "ACM";
    case 0x15:
        return "SEC";
    case 0x16:
        return "ANC";
    case 0x17:
        return "RLG";
    case 0x18:
        return "MGB";
    case 0x1A:
        return "ACC";
    case 0x1D:
        return "OPR";
    case 0x1E:
        return "SLB";
    case 0x1F:
        return "MAL";
    case 0x21:
        return "IAI";
    case 0x24:
        return "CHG";
    case 0x25:
        return "CGC";
    case 0x26:
        return "ANN";
    case 0x27:
        return "BLO";
    case 0x28:
        return "MBA";
    case 0x2C:
        return "MPM";
    case 0x2E:
        return "STB";
    case 0x31:
        return "SAM";
    case 0x32:
        return "COT";
    case 0x35:
        return "NNC";
    case 0x36:
        return "CBK";
    case 0x37:
        return "BLA";
    case 0x38:
        return "MGU";
    case 0x41:
        return "SAO";
    case 0x42:
        return "CCF";
    case 0x45:
        return "ADI";
    case 0x46:
        return "CLF";
    case 0x47:
        return "UBL";
    case 0x48:
        return "MUA";
    case 0x55:
        return "CFL";
    case 0x56:
        return "RAN";
    case 0x57:
        return "UBA";
    case 0x58:
        return "HGB";
    case 0x65:
        return "SSB";
    case 0x66:
        return "FOT";
    case 0x67:
        return "CCR";
    case 0x68:
        return "HBA";
    case 0x75:
        return "UNN";
    case 0x76:
        return "CCL";
    case 0x77:
        return "RSC";
    case 0x78:
        return "HGU";
    case 0x85:
        return "LOS";
    case 0x88:
        return "HUA";
    case 0x95:
        return "SST";
    case 0x98:
        return "GRS";
    case 0xA5:
        return "ACB";
    case 0xA8:
        return "GRA";
    case 0xB5:
        return "DPN";
    case 0xB8:
        return "SGB";
    case 0xC8:
        return "SBA";
    case 0xD8:
        return "SGU";
    case 0xE8:
        return "SUA";
    case 0xF5:
        return "EUM";
    default:
        return "???";
    }
}

const char* isup_name(uint8_t t)
{
    switch (t)
    {
    case 0x01:
        return "IAM";
    case 0x02:
        return "SAM";
    case 0x03:
        return "INR";
    case 0x04:
        return "INF";
    case 0x05:
        return "COT";
    case 0x06:
        return "ACM";
    case 0x07:
        return "CON";
    case 0x08:
        return "FOT";
    case 0x09:
        return "ANM";
    case 0x0C:
        return "REL";
    case 0x0D:
        return "SUS";
    case 0x0E:
        return "RES";
    case 0x10:
        return "RLC";
    case 0x11:
        return "CCR";
    case 0x12:
        return "RSC";
    case 0x13:
        return "BLO";
    case 0x14:
        return "UBL";
    case 0x15:
        return "BLA";
    case 0x16:
        return "UBA";
    case 0x17:
        return "GRS";
    case 0x18:
        return "CGB";
    case 0x19:
        return "CGU";
    case 0x1A:
        return "CGBA";
    case 0x1B:
        return "CGUA";
    case 0x1C:
        return "CMRJ";
    case 0x1D:
        return "CMC";
    case 0x1E:
        return "CMR";
    case 0x1F:
        return "FAR";
    case 0x20:
        return "FAA";
    case 0x21:
        return "FRJ";
    case 0x24:
        return "LBA";
    case 0x27:
        return "DRS";
    case 0x28:
        return "PAM";
    case 0x29:
        return "GRA";
    case 0x2A:
        return "CQM";
    case 0x2B:
        return "CQR";
    case 0x2C:
        return "CPG";
    case 0x2D:
        return "UUI";
    case 0x2E:
        return "UCIC";
    case 0x2F:
        return "CFN";
    case 0x30:
        return "OLM";
    case 0x31:
        return "CHG";
    case 0x32:
        return "NRM";
    case 0x33:
        return "FAC";
    case 0x34:
        return "UPT";
    case 0x35:
        return "UPA";
    case 0x36:
        return "IDM";
    case 0x37:
        return "IDR";
    case 0x38:
        return "SGM";
    case 0x40:
        return "LPP";
    case 0xFE:
        return "MPM";
    case 0xFF:
        return "TLS";
    default:
        return "???";
    }
}

bool circuit_group_heading(uint8_t h)
{
    return (h & 0x0F) == 0x08 && h >= 0x18 && h <= 0xE8;
}

// Bounds-checked reading of one MSU; every miss marks the MSU short.
class Decoder
{
  public:
    Decoder(uint16_t length, const uint8_t* msu, Line& text) : n_(length), m_(msu), t_(text) {}

    bool has(size_t i) const { return i < n_; }
    // True when the bytes up to index last exist; otherwise marks the MSU short.
    bool need(size_t last)
    {
        if (last < n_)
            return true;
        short_ = true;
        return false;
    }
    uint8_t b(size_t i) const { return m_[i]; }
    unsigned w(size_t i) const { return static_cast<unsigned>(m_[i] | m_[i + 1] << 8); }

    void hex_tail(size_t k)
    {
        for (size_t i = k; i < n_; ++i)
            t_.appendf(" %02x", m_[i]);
    }
    // " %02x" for count bytes from k, as far as the MSU goes.
    void hex_bytes(size_t k, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (!need(k + i))
                return;
            t_.appendf(" %02x", m_[k + i]);
        }
    }
    // n digits from byte k, low nibble first. checked: only 0 to 9 are
    // written. Returns the bytes covered, (n + 1) / 2.
    size_t digits(size_t k, size_t n, bool checked)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (!need(k + i / 2))
                break;
            const uint8_t byte = m_[k + i / 2];
            const int d = (i % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
            if (checked && d > 9)
                continue;
            t_.push(static_cast<char>('0' + d));
        }
        return (n + 1) / 2;
    }
    bool is_short() const { return short_; }
    Line& text() { return t_; }

  private:
    size_t n_;
    const uint8_t* m_;
    Line& t_;
    bool short_ = false;
};

void decode_tup(Decoder& d)
{
    if (!d.need(9))
        return;
    const uint8_t h = d.b(9);
    uint8_t cic[2] = {d.b(7), d.b(8)};
    d.text().appendf("TUP %s  CIC=%d:%d", tup_name(h), GetCicPcm(cic), GetCicTs(cic));
    if (h == 0x11 || h == 0x21)
    {
        if (!d.need(12))
            return;
        const unsigned mp = d.w(11);
        d.text().appendt(S(166), d.b(10), mp);
        size_t k = 13 + d.digits(13, mp >> 12, false);
        if (h == 0x11 || d.is_short())
            return;
        if (!d.need(k))
            return;
        const uint8_t ind = d.b(k++);
        d.text().appendf(" 1PO=%02x", ind);
        const int blocks[3] = {(ind & 0x1F) == 0x10 ? 167 : 0, (ind & 0x04) ? 167 : 0,
                               (ind & 0x20) ? 168 : 0};
        for (int id : blocks)
        {
            if (id == 0)
                continue;
            if (!d.need(k))
                return;
            const uint8_t x = d.b(k++);
            d.text().appendt(S(id), x);
            k += d.digits(k, x >> 4, true);
            if (d.is_short())
                return;
        }
    }
    else if (circuit_group_heading(h))
    {
        if (!d.need(10))
            return;
        const unsigned r = d.b(10);
        d.text().appendt(S(169), r);
        if (r != 0 && h != 0x98)
        {
            d.text().append(S(170));
            const size_t count = (r + 1 + 7) / 8;
            for (size_t i = 0; i < count; ++i)
            {
                if (!d.need(11 + i))
                    return;
                d.text().appendf("%02x ", d.b(11 + i));
            }
        }
    }
    else
    {
        d.hex_tail(10);
    }
}

void decode_isup(Decoder& d)
{
    if (!d.need(10))
        return;
    const uint8_t type = d.b(10);
    uint8_t cic[2] = {d.b(8), d.b(9)};
    d.text().appendf("ISUP %-4s  SLS=%02x, CIC=%d:%d", isup_name(type), d.b(7), GetCicPcm(cic),
                     GetCicTs(cic));
    Line& t = d.text();
    switch (type)
    {
    case 0x01:
    { // IAM
        if (!d.need(20))
            return;
        t.appendf(" NOCI=%02x, FCI=%04x, CAT=%02x, TMR=%02x,", d.b(11), d.w(12), d.b(14), d.b(15));
        const int len = d.b(18);
        t.appendt(S(171), d.b(19), d.b(20));
        size_t n = len >= 2 ? 2 * static_cast<size_t>(len - 2) : 0;
        if (n > 0 && (d.b(19) & 0x80))
            --n;
        size_t q = 21 + d.digits(21, n, false);
        if (d.is_short())
            return;
        while (d.has(q) && d.b(q) != 0)
        {
            const uint8_t code = d.b(q);
            if (!d.need(q + 1))
                return;
            const int plen = d.b(q + 1);
            if (code == 0x0A)
            {
                if (!d.need(q + 3))
                    return;
                t.appendf(", 主叫号码=%02x %02x, ", d.b(q + 2), d.b(q + 3));
                size_t cn = plen >= 2 ? 2 * static_cast<size_t>(plen - 2) : 0;
                if (cn > 0 && (d.b(q + 2) & 0x80))
                    --cn;
                q += 4 + d.digits(q + 4, cn, false);
                if (d.is_short())
                    return;
            }
            else
            {
                t.appendf(", PARAM(%02x)=", code);
                d.hex_bytes(q + 2, static_cast<size_t>(plen));
                if (d.is_short())
                    return;
                q += static_cast<size_t>(plen) + 2;
            }
        }
        break;
    }
    case 0x02:
    { // SAM
        if (!d.need(11))
            return;
        const size_t p = d.b(11);
        if (!d.need(12 + p))
            return;
        const int len = d.b(11 + p);
        t.append(S(172));
        size_t n = len >= 1 ? 2 * static_cast<size_t>(len - 1) : 0;
        if (n > 0 && (d.b(12 + p) & 0x80))
            --n;
        const size_t after = 13 + p + d.digits(13 + p, n, false);
        if (d.is_short())
            return;
        t.append(", Back Data:");
        d.hex_tail(after);
        break;
    }
    case 0x03:
    case 0x04:
    case 0x06:
    case 0x07:
    { // INR, INF, ACM, CON
        if (!d.need(12))
            return;
        const char* f = type == 0x03   ? " IRI=%04x, Back Data:"
                        : type == 0x04 ? " II=%04x, Back Data:"
                                       : " BCI=%04x, Back Data:";
        t.appendt(f, d.w(11));
        d.hex_tail(13);
        break;
    }
    case 0x2C: // CPG
        if (!d.need(11))
            return;
        t.appendf(" EI=%02x, Back Data:", d.b(11));
        d.hex_tail(12);
        break;
    case 0x0C:
    case 0x2D:
    { // REL, UUI
        if (!d.need(11))
            return;
        const size_t p = d.b(11);
        if (!d.need(11 + p))
            return;
        const size_t len = d.b(11 + p);
        t.append(type == 0x0C ? S(192) : " UTUINF=");
        d.hex_bytes(12 + p, len);
        if (d.is_short())
            return;
        t.append(", Back Data:");
        d.hex_tail(12 + p + len);
        break;
    }
    case 0x17:
    case 0x2A: // GRS, CQM
        if (!d.need(13))
            return;
        t.appendt(S(169), d.b(13));
        break;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    { // CGB, CGU, CGBA, CGUA
        if (!d.need(12))
            return;
        t.appendt(S(175), d.b(11));
        const size_t p = d.b(12);
        if (!d.need(13 + p))
            return;
        const size_t len = d.b(12 + p);
        t.appendt(S(174), d.b(13 + p));
        d.hex_bytes(14 + p, len > 0 ? len - 1 : 0);
        break;
    }
    case 0x29:
    { // GRA
        if (!d.need(11))
            return;
        const size_t p = d.b(11);
        if (!d.need(12 + p))
            return;
        const size_t len = d.b(11 + p);
        t.appendt(S(174), d.b(12 + p));
        d.hex_bytes(13 + p, len > 0 ? len - 1 : 0);
        break;
    }
    case 0x2B:
    { // CQR
        if (!d.need(11))
            return;
        const size_t p = d.b(11);
        if (!d.need(13 + p))
            return;
        t.appendt(S(173), d.b(13 + p));
        if (!d.need(15 + p))
            return;
        d.hex_bytes(16 + p, d.b(15 + p));
        break;
    }
    default:
        d.hex_tail(11);
        break;
    }
}

} // namespace

int TranslateMsu(uint16_t length, const uint8_t* msu, Line& text, const DisplayOptions& options)
{
    Decoder d(length, msu, text);
    if (options.point_codes)
    {
        if (d.need(6))
            text.appendf("DPC=%u.%u.%u OPC=%u.%u.%u ", msu[3], msu[2], msu[1], msu[6], msu[5], msu[4]);
        else
        {
            text.append("???");
            text.append(kShortMsuText);
            return 1;
        }
    }
    if (length == 0)
    {
        text.append("???");
        text.append(kShortMsuText);
        return 1;
    }
    const uint8_t sio = msu[0];
    const int si = sio & 0x0F;
    if ((sio & 0x08) || si == 2)
    {
        text.append("??? ");
        d.hex_tail(0);
        return 1;
    }
    switch (si)
    {
    case 0:
        if (!options.show_snm)
            return 0;
        text.append("SNM ");
        d.hex_tail(7);
        break;
    case 1:
    {
        if (!options.show_snt)
            return 0;
        if (!d.need(8))
        {
            text.append("SNT ");
            break;
        }
        const uint8_t heading = msu[8];
        if (heading != 0x11 && heading != 0x21)
        {
            text.append("SNT ???? ");
            break;
        }
        if (!d.need(9))
        {
            text.append("SNT ");
            break;
        }
        const unsigned len = msu[9] >> 4;
        if (heading == 0x11)
            text.appendf("SNT SLC=%d SLTM len=%d:", msu[7], len);
        else
            text.appendf("SNT SLC=%d SLTA len=%d:", msu[7], len);
        d.hex_bytes(10, len);
        break;
    }
    case 3:
        text.append("SCCP ");
        d.hex_tail(7);
        break;
    case 6:
        text.append("DUP1 ");
        d.hex_tail(7);
        break;
    case 7:
        text.append("DUP2 ");
        d.hex_tail(7);
        break;
    case 4:
        decode_tup(d);
        break;
    default: // 5
        decode_isup(d);
        break;
    }
    if (d.is_short())
        text.append(kShortMsuText);
    return 1;
}

int ConvertMsuLabel14To24(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    if (in.size() < 6 || in.size() + 3 > 0xFFFF)
        return 0;
    const uint8_t* m = in.data();
    out.assign(in.size() + 3, 0);
    uint8_t* o = out.data();
    o[0] = m[0];
    o[1] = m[1] & 7;
    o[2] = static_cast<uint8_t>((m[1] >> 3) | (m[2] << 5));
    o[3] = (m[2] >> 3) & 7;
    o[4] = static_cast<uint8_t>((m[2] >> 6) | ((m[3] & 1) << 2));
    o[5] = static_cast<uint8_t>((m[3] >> 1) | (m[4] << 7));
    o[6] = (m[4] >> 1) & 7;
    // TUP, whatever the network indicator and priority bits: the 4-bit SLS
    // field and the next byte form the 12-bit circuit code.
    if ((m[0] & 0x0F) == 0x04)
    {
        o[7] = static_cast<uint8_t>((m[4] >> 4) | (m[5] << 4));
        o[8] = m[5] >> 4;
        std::memcpy(o + 9, m + 6, in.size() - 6);
    }
    else
    {
        o[7] = m[4] >> 4;
        std::memcpy(o + 8, m + 5, in.size() - 5);
    }
    return 1;
}

bool ParseRow(const std::string& row, std::string* prefix, std::vector<uint8_t>* msu)
{
    int hh, mm, ss, seq, link;
    if (std::sscanf(row.c_str(), "%d:%d:%d %d %d#:", &hh, &mm, &ss, &seq, &link) != 5)
        return false;
    char head[96];
    int n = std::snprintf(head, sizeof head, "%02d:%02d:%02d %d %d#:  ", hh, mm, ss, seq, link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof head)
        return false;
    *prefix = head;
    msu->clear();
    const size_t plen = static_cast<size_t>(n);
    if (row.size() + 2 < plen)
        return true;
    const size_t count = (row.size() + 2 - plen) / 3;
    for (size_t i = 0; i < count && msu->size() < 0xFFFF - 3; ++i)
    {
        const size_t at = plen + 3 * i;
        unsigned v = 0;
        if (at >= row.size() || std::sscanf(row.c_str() + at, "%2x", &v) != 1)
            break;
        msu->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

Retranslation RetranslateRow(const std::string& row, int pc_length, const DisplayOptions& options,
                             std::string* line)
{
    if (options.auto_translate)
        return Retranslation::AutoOn;
    std::string prefix;
    std::vector<uint8_t> msu;
    if (!ParseRow(row, &prefix, &msu))
        return Retranslation::Failed;
    std::vector<uint8_t> converted;
    const std::vector<uint8_t>* use = &msu;
    if (pc_length == 14)
    {
        if (!ConvertMsuLabel14To24(msu, converted))
            return Retranslation::Failed;
        use = &converted;
    }
    Line text;
    text.append(prefix);
    if (!TranslateMsu(static_cast<uint16_t>(use->size()), use->data(), text, options))
        return Retranslation::Failed;
    *line = text.str();
    return Retranslation::Done;
}

} // namespace sigdesk
