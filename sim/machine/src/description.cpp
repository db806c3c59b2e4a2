#include "sim/description.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace sim
{

DescriptionError::DescriptionError(const std::string& source, int line, const std::string& message)
    : std::runtime_error(source + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message),
      line_(line), message_(message)
{
}

bool SlotDescription::has_option(std::string_view name) const
{
    return std::find(options.begin(), options.end(), name) != options.end();
}

const SlotDescription* MachineDescription::slot(unsigned n) const
{
    for (const auto& s : slots)
        if (s.slot == n)
            return &s;
    return nullptr;
}

std::string to_string(const Endpoint& e)
{
    return std::to_string(e.slot) + ":" + std::to_string(e.port);
}

std::optional<uint64_t> parse_number(std::string_view s)
{
    unsigned base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s)
    {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        if (v > (UINT64_MAX - d) / base)
            return std::nullopt;
        v = v * base + d;
    }
    return v;
}

namespace
{

constexpr unsigned kMaxSlot = 31;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "<prefix><n>" with a decimal n (no leading zeros), case-insensitively.
std::optional<unsigned> numbered(const std::string& name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    return unsigned(*parse_number(digits));
}

struct Value
{
    std::string text;
    int line;
    std::string key; // as written
};

struct Section
{
    std::string name; // as written
    std::string key;  // lower case
    int line;
    std::map<std::string, Value> values; // by lower-case key
};

class Parser
{
  public:
    Parser(const std::string& source) : source_(source) {}

    [[noreturn]] void fail(int line, const std::string& message) const
    {
        throw DescriptionError(source_, line, message);
    }

    std::vector<Section> sections(std::string_view text)
    {
        std::vector<Section> out;
        std::unordered_map<std::string, int> first_line; // by lower-case name
        int line_no = 0;
        size_t pos = 0;
        while (pos <= text.size())
        {
            size_t eol = text.find('\n', pos);
            std::string_view line =
                text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
            pos = eol == std::string_view::npos ? text.size() + 1 : eol + 1;
            ++line_no;
            line = trim(line);
            if (line.empty() || line[0] == ';' || line[0] == '#')
                continue;
            // Values become paths and numbers: a NUL would cut them short.
            if (line.find('\0') != std::string_view::npos)
                fail(line_no, "a line holds a NUL byte");
            if (line[0] == '[')
            {
                if (line.back() != ']')
                    fail(line_no, "a section header ends with ']'");
                std::string name(trim(line.substr(1, line.size() - 2)));
                if (name.empty())
                    fail(line_no, "a section needs a name");
                std::string key = lower(name);
                if (auto [it, fresh] = first_line.emplace(key, line_no); !fresh)
                    fail(line_no, "section [" + name + "] appears twice (first on line " +
                                      std::to_string(it->second) + ")");
                out.push_back(Section{name, key, line_no, {}});
                continue;
            }
            size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                fail(line_no, "expected 'key=value', a [section] or a comment");
            if (out.empty())
                fail(line_no, "a key outside any section");
            std::string_view k = trim(line.substr(0, eq));
            if (k.empty())
                fail(line_no, "a value without a key");
            std::string lk = lower(k);
            auto& values = out.back().values;
            if (values.count(lk))
                fail(line_no, "key " + std::string(k) + " appears twice in [" + out.back().name +
                                  "] (first on line " + std::to_string(values.at(lk).line) + ")");
            values.emplace(lk, Value{std::string(trim(line.substr(eq + 1))), line_no, std::string(k)});
        }
        return out;
    }

    void only_keys(const Section& s, std::initializer_list<const char*> allowed) const
    {
        for (const auto& [k, v] : s.values)
        {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || k == a;
            if (!ok)
                fail(v.line, "unknown key " + v.key + " in [" + s.name + "]");
        }
    }

    const Value& required(const Section& s, const char* key, const char* display) const
    {
        auto it = s.values.find(key);
        if (it == s.values.end())
            fail(s.line, "[" + s.name + "] needs " + display + "=");
        if (it->second.text.empty())
            fail(it->second.line, std::string(display) + " is empty");
        return it->second;
    }

    uint64_t number(const Value& v, const char* display, uint64_t min, uint64_t max) const
    {
        auto n = parse_number(v.text);
        if (!n)
            fail(v.line, std::string(display) + " '" + v.text + "' is not a number");
        if (*n < min || *n > max)
            fail(v.line, std::string(display) + " " + v.text + " is out of range (" + std::to_string(min) +
                             " to " + std::to_string(max) + ")");
        return *n;
    }

    Endpoint endpoint(const Value& v, const char* display) const
    {
        size_t colon = v.text.find(':');
        if (colon == std::string::npos)
            fail(v.line, std::string(display) + " '" + v.text + "' is not <slot>:<port>");
        Value slot{std::string(trim(std::string_view(v.text).substr(0, colon))), v.line, v.key};
        Value port{std::string(trim(std::string_view(v.text).substr(colon + 1))), v.line, v.key};
        Endpoint e;
        e.slot = unsigned(number(slot, "slot", 0, kMaxSlot));
        e.port = unsigned(number(port, "port", 0, 0xFFFF));
        return e;
    }

  private:
    const std::string& source_;
};

} // namespace

MachineDescription parse_description(std::string_view text, const std::filesystem::path& base_dir,
                                     const std::string& source, const OptionCheck& check)
{
    Parser p(source);
    MachineDescription d;
    d.source = source;
    bool have_machine = false;
    std::vector<const Section*> links;

    auto sections = p.sections(text);
    for (const Section& s : sections)
    {
        if (s.key == "machine")
        {
            p.only_keys(s, {"root"});
            const Value& root = p.required(s, "root", "Root");
            std::filesystem::path r(root.text);
            d.root = (r.is_absolute() ? r : base_dir / r).lexically_normal();
            have_machine = true;
        }
        else if (auto n = numbered(s.key, "slot"))
        {
            if (*n > kMaxSlot)
                p.fail(s.line, "slot " + std::to_string(*n) + " does not exist (slots 0 to 31)");
            p.only_keys(s, {"board", "serial", "options"});
            SlotDescription slot;
            slot.slot = *n;
            slot.line = s.line;
            slot.board = uint16_t(p.number(p.required(s, "board", "Board"), "Board", 1, 0xFFFF));
            slot.serial = uint32_t(p.number(p.required(s, "serial", "Serial"), "Serial", 0, 0xFFFF'FFFF));
            auto opt = s.values.find("options");
            if (opt != s.values.end())
                slot.options_line = opt->second.line;
            if (opt != s.values.end() && !opt->second.text.empty())
            {
                std::string_view rest = opt->second.text;
                std::unordered_set<std::string_view> given;
                for (;;)
                {
                    size_t comma = rest.find(',');
                    std::string_view item = trim(rest.substr(0, comma));
                    if (item.empty())
                        p.fail(opt->second.line, "an empty option in the list");
                    if (!given.insert(item).second)
                        p.fail(opt->second.line, "option " + std::string(item) + " is given twice");
                    slot.options.emplace_back(item);
                    if (comma == std::string_view::npos)
                        break;
                    rest.remove_prefix(comma + 1);
                }
            }
            d.slots.push_back(std::move(slot));
        }
        else if (numbered(s.key, "cable") || numbered(s.key, "line"))
        {
            links.push_back(&s);
        }
        else
        {
            p.fail(s.line,
                   "unknown section [" + s.name + "] (expected [Machine], [SlotN], [CableN] or [LineN])");
        }
    }
    if (!have_machine)
        throw DescriptionError(source, 0, "no [Machine] section (it gives the machine's Root folder)");
    // In the order of the file, once the root is known.
    if (check)
        for (const SlotDescription& slot : d.slots)
        {
            try
            {
                check(slot, d.root);
            }
            catch (const std::invalid_argument& e)
            {
                p.fail(slot.options_line ? slot.options_line : slot.line, e.what());
            }
        }
    std::sort(d.slots.begin(), d.slots.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });

    for (const Section* s : links)
    {
        p.only_keys(*s, {"a", "b"});
        bool cable = numbered(s->key, "cable").has_value();
        LinkDescription l;
        l.index = cable ? *numbered(s->key, "cable") : *numbered(s->key, "line");
        l.line = s->line;
        const Value& a = p.required(*s, "a", "A");
        const Value& b = p.required(*s, "b", "B");
        l.a = p.endpoint(a, "A");
        l.b = p.endpoint(b, "B");
        if (!d.slot(l.a.slot))
            p.fail(a.line, "slot " + std::to_string(l.a.slot) + " holds no board");
        if (!d.slot(l.b.slot))
            p.fail(b.line, "slot " + std::to_string(l.b.slot) + " holds no board");
        if (l.a == l.b)
            p.fail(b.line, "both ends are " + to_string(l.a));
        (cable ? d.cables : d.lines).push_back(l);
    }
    return d;
}

MachineDescription load_description(const std::filesystem::path& file, const OptionCheck& check)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw DescriptionError(file.string(), 0, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::path dir = file.parent_path();
    if (dir.empty())
        dir = ".";
    return parse_description(text.str(), std::filesystem::absolute(dir), file.string(), check);
}

} // namespace sim
