// Directives: %d %i %u %x %X %o %c %C %s %S %p %wZ %%, flags - + space # 0,
// widths and precisions (also *), size prefixes hh h l ll w I I32 I64 z j t.
// LONG and ULONG are 32 bits, so l reads 32 bits; ll and I64 read 64. %s and %c
// read an 8-bit string/char unless the caller makes them wide; %ws %ls %wc %lc
// and %S %C read UTF-16 (wide callers: %S %C read 8-bit, %hs %hc always 8-bit).
// A null string prints "(null)". %n is not supported; an unknown directive is
// copied as it stands.
#include "format.h"

#include "kernel/rtl.h"

#include <cstdint>

namespace kernel::detail
{

namespace
{

// One formatted field, in the encoding of its argument; converted at output.
struct Piece
{
    bool wide = false;
    std::string n;
    std::u16string w;
    size_t units() const { return wide ? w.size() : n.size(); }
};

struct Field
{
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    enum Size
    {
        None,
        HH,
        H,
        L,
        LL,
        W,
        PTR
    } size = None;
};

std::string digits_of(uint64_t v, unsigned base, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do
    {
        s.insert(s.begin(), set[v % base]);
        v /= base;
    } while (v);
    return s;
}

std::string format_integer(const Field& sp, char conv, uint64_t magnitude, bool negative)
{
    unsigned base = (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : conv == 'o' ? 8 : 10;
    std::string digits = digits_of(magnitude, base, conv == 'X' || conv == 'p');
    if (sp.precision == 0 && magnitude == 0)
        digits.clear();
    if (sp.precision > 0 && digits.size() < size_t(sp.precision))
        digits.insert(0, size_t(sp.precision) - digits.size(), '0');
    std::string prefix;
    if (conv == 'd' || conv == 'i')
        prefix = negative ? "-" : sp.plus ? "+" : sp.space ? " " : "";
    else if (sp.alt && (conv == 'x' || conv == 'X') && magnitude != 0)
        prefix = conv == 'x' ? "0x" : "0X";
    else if (sp.alt && conv == 'o' && (digits.empty() || digits[0] != '0'))
        prefix = "0";
    size_t len = prefix.size() + digits.size();
    if (sp.zero && !sp.left && sp.precision < 0 && len < size_t(sp.width))
        digits.insert(0, size_t(sp.width) - len, '0');
    return prefix + digits;
}

template <class C> struct Parser
{
    const C* f;
    va_list* ap;
    PlainString plain;

    int number()
    {
        int v = 0;
        while (*f >= '0' && *f <= '9')
        {
            if (v < 100000)
                v = v * 10 + (*f - '0');
            ++f;
        }
        return v;
    }

    bool at(const char* s) const
    {
        for (size_t i = 0; s[i]; ++i)
            if (f[i] != C(s[i]))
                return false;
        return true;
    }

    // Reads one directive after '%'; false when it is not understood.
    bool directive(Piece& out, Field& sp)
    {
        for (;; ++f)
        {
            if (*f == '-')
                sp.left = true;
            else if (*f == '+')
                sp.plus = true;
            else if (*f == ' ')
                sp.space = true;
            else if (*f == '#')
                sp.alt = true;
            else if (*f == '0')
                sp.zero = true;
            else
                break;
        }
        if (*f == '*')
        {
            ++f;
            sp.width = va_arg(*ap, int);
            if (sp.width < 0)
            {
                sp.left = true;
                sp.width = sp.width == INT32_MIN ? 0 : -sp.width;
            }
        }
        else
            sp.width = number();
        if (*f == '.')
        {
            ++f;
            if (*f == '*')
            {
                ++f;
                sp.precision = va_arg(*ap, int);
                if (sp.precision < 0)
                    sp.precision = -1;
            }
            else
                sp.precision = number();
        }
        if (at("I64") || at("ll"))
        {
            f += at("ll") ? 2 : 3;
            sp.size = Field::LL;
        }
        else if (at("I32"))
        {
            f += 3;
            sp.size = Field::L;
        }
        else if (at("hh"))
        {
            f += 2;
            sp.size = Field::HH;
        }
        else if (*f == 'h')
        {
            ++f;
            sp.size = Field::H;
        }
        else if (*f == 'l')
        {
            ++f;
            sp.size = Field::L;
        }
        else if (*f == 'w')
        {
            ++f;
            sp.size = Field::W;
        }
        else if (*f == 'I' || *f == 'z' || *f == 'j' || *f == 't')
        {
            ++f;
            sp.size = Field::PTR;
        }
        C conv = *f;
        if (!conv)
            return false;
        ++f;
        switch (conv)
        {
        case 'd':
        case 'i':
        {
            int64_t v;
            switch (sp.size)
            {
            case Field::HH:
                v = static_cast<signed char>(va_arg(*ap, int));
                break;
            case Field::H:
                v = static_cast<short>(va_arg(*ap, int));
                break;
            case Field::LL:
            case Field::PTR:
                v = va_arg(*ap, long long);
                break;
            default:
                v = va_arg(*ap, int);
                break;
            }
            uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            out.n = format_integer(sp, char(conv), mag, v < 0);
            return true;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        {
            uint64_t v;
            switch (sp.size)
            {
            case Field::HH:
                v = static_cast<unsigned char>(va_arg(*ap, unsigned));
                break;
            case Field::H:
                v = static_cast<unsigned short>(va_arg(*ap, unsigned));
                break;
            case Field::LL:
            case Field::PTR:
                v = va_arg(*ap, unsigned long long);
                break;
            default:
                v = va_arg(*ap, unsigned);
                break;
            }
            out.n = format_integer(sp, char(conv), v, false);
            return true;
        }
        case 'p':
        {
            Field ps = sp;
            ps.precision = 16;
            ps.alt = false;
            out.n = format_integer(ps, 'p', uint64_t(reinterpret_cast<uintptr_t>(va_arg(*ap, void*))), false);
            return true;
        }
        case 'c':
        case 'C':
        {
            bool wide = wide_arg(conv == 'C', sp.size);
            int c = va_arg(*ap, int);
            out.wide = wide;
            if (wide)
                out.w.assign(1, char16_t(c));
            else
                out.n.assign(1, char(c));
            return true;
        }
        case 's':
        case 'S':
        {
            bool wide = wide_arg(conv == 'S', sp.size);
            size_t max = sp.precision < 0 ? SIZE_MAX : size_t(sp.precision);
            if (wide)
            {
                const char16_t* s = va_arg(*ap, const char16_t*);
                if (!s)
                {
                    out.n = "(null)";
                    return true;
                }
                out.wide = true;
                for (size_t i = 0; i < max && s[i]; ++i)
                    out.w.push_back(s[i]);
            }
            else
            {
                const char* s = va_arg(*ap, const char*);
                if (!s)
                    s = "(null)";
                for (size_t i = 0; i < max && s[i]; ++i)
                    out.n.push_back(s[i]);
            }
            return true;
        }
        case 'Z':
        {
            if (sp.size != Field::W)
                return false;
            auto* us = va_arg(*ap, const UNICODE_STRING*);
            if (!us || !us->Buffer)
            {
                out.n = "(null)";
                return true;
            }
            size_t n = us->Length / sizeof(WCHAR);
            if (sp.precision >= 0 && size_t(sp.precision) < n)
                n = size_t(sp.precision);
            out.wide = true;
            out.w.assign(us->Buffer, n);
            return true;
        }
        case '%':
            out.n = "%";
            return true;
        default:
            return false;
        }
    }

    bool wide_arg(bool upper, Field::Size size) const
    {
        if (size == Field::W || size == Field::L)
            return true;
        if (size == Field::H)
            return false;
        bool plain_wide = plain == PlainString::Wide;
        return upper ? !plain_wide : plain_wide;
    }
};

template <class Out, class C> void run(Out& out, const C* fmt, va_list ap_in, PlainString plain)
{
    va_list ap;
    va_copy(ap, ap_in);
    Parser<C> p{fmt, &ap, plain};
    while (*p.f)
    {
        if (*p.f != '%')
        {
            out.literal(*p.f++);
            continue;
        }
        const C* start = p.f++;
        Piece piece;
        Field sp;
        if (!p.directive(piece, sp))
        {
            for (const C* c = start; c < p.f; ++c)
                out.literal(*c);
            continue;
        }
        size_t pad = size_t(sp.width) > piece.units() ? size_t(sp.width) - piece.units() : 0;
        if (!sp.left)
            out.spaces(pad);
        out.piece(piece);
        if (sp.left)
            out.spaces(pad);
    }
    va_end(ap);
}

struct NarrowOut
{
    std::string s;
    void literal(char c) { s.push_back(c); }
    void spaces(size_t n) { s.append(n, ' '); }
    void piece(const Piece& p) { s += p.wide ? utf8_from_utf16(p.w.data(), p.w.size()) : p.n; }
};

struct WideOut
{
    std::u16string s;
    void literal(char16_t c) { s.push_back(c); }
    void spaces(size_t n) { s.append(n, u' '); }
    void piece(const Piece& p) { s += p.wide ? p.w : utf16_from_utf8(p.n); }
};

} // namespace

std::string format_narrow(const char* fmt, va_list ap)
{
    NarrowOut out;
    if (fmt)
        run(out, fmt, ap, PlainString::Narrow);
    return out.s;
}

std::u16string format_wide(const char16_t* fmt, va_list ap, PlainString plain)
{
    WideOut out;
    if (fmt)
        run(out, fmt, ap, plain);
    return out.s;
}

} // namespace kernel::detail
