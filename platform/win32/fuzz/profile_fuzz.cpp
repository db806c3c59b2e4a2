// libFuzzer target: a profile file with arbitrary contents, read through the
// section list, each section's key list and each key's value into buffers of
// their exact size, then written: a key written reads back as written, and
// the sections the write does not concern read as before.
#include "win32/profile.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const std::string& file()
{
    static const std::string path = []
    {
        std::string tmpl = (fs::temp_directory_path() / "kvprofilefuzz.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static const std::string dir = tmpl;
        std::atexit(
            []
            {
                std::error_code ec;
                fs::remove_all(dir, ec);
            });
        return tmpl + "/fuzz.ini";
    }();
    return path;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A read into a buffer of exactly size bytes, so that any write past it is
// seen; the result as the caller gets it.
std::string read(const char* app, const char* key, DWORD size, DWORD* returned)
{
    std::unique_ptr<char[]> buf(new char[size]);
    std::memset(buf.get(), '#', size);
    *returned = GetPrivateProfileStringA(app, key, "dflt", buf.get(), size, file().c_str());
    check(*returned < size);
    check(buf[*returned] == '\0');
    return std::string(buf.get(), *returned);
}

// A double-NUL name list that fits its buffer: no empty name, each name a
// string of its own.
std::vector<std::string> names(const char* app)
{
    DWORD size = 64, n = 0;
    std::string list;
    for (;;)
    {
        list = read(app, nullptr, size, &n);
        if (n < size - 2)
            break;
        // Cut: the buffer ends with two NULs.
        size *= 2;
    }
    std::vector<std::string> out;
    for (size_t start = 0; start < list.size();)
    {
        const size_t end = list.find('\0', start);
        check(end != std::string::npos && end > start);
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every section, with its keys and values as a program reads them ("k=v"),
// but the sections named skip (in any case).
using Contents = std::vector<std::pair<std::string, std::vector<std::string>>>;
Contents everything(const std::string& skip)
{
    Contents out;
    for (const std::string& s : names(nullptr))
    {
        std::vector<std::string> keys;
        for (const std::string& k : names(s.c_str()))
        {
            DWORD n = 0;
            std::string v = read(s.c_str(), k.c_str(), 4096, &n);
            check(std::strlen(v.c_str()) == n);
            // Exact-size buffers cut the value as the rules say.
            for (DWORD size : {DWORD(1), DWORD(2), n, n + 1})
            {
                if (size == 0)
                    continue;
                DWORD m = 0;
                std::string cut = read(s.c_str(), k.c_str(), size, &m);
                check(cut == v.substr(0, size - 1));
            }
            (void)GetPrivateProfileIntA(s.c_str(), k.c_str(), 7, file().c_str());
            keys.push_back(k + "=" + v);
        }
        if (lower(s) != lower(skip))
            out.emplace_back(s, std::move(keys));
    }
    return out;
}

// A name or value the fuzzer may write: printable, without the characters a
// line gives meaning to, and without blanks at its ends.
std::string plain(const uint8_t* data, size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = char(data[i]);
        if (c > ' ' && c < 127 && c != '[' && c != ']' && c != '=' && c != ';' && c != '"' && c != '\'')
            s += c;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first three bytes give the lengths of a section name, a key and a
    // value to write; the rest is the file.
    const size_t ls = data[0] % 8, lk = data[1] % 8, lv = data[2] % 8;
    data += 3;
    size -= 3;
    if (size < ls + lk + lv)
        return 0;
    const std::string app = plain(data, ls), key = plain(data + ls, lk), value = plain(data + ls + lk, lv);
    data += ls + lk + lv;
    size -= ls + lk + lv;
    {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const Contents before = everything(app);
    if (app.empty() || key.empty())
        return 0;
    if (!WritePrivateProfileStringA(app.c_str(), key.c_str(), value.c_str(), file().c_str()))
        return 0;
    DWORD n = 0;
    check(read(app.c_str(), key.c_str(), 4096, &n) == value);
    check(everything(app) == before);
    return 0;
}
