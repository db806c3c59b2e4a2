// Profile files with the semantics of the Windows profile functions.
//
// A file is read as lines (LF or CR LF) and written back whole with CR LF
// line ends, every line that a write does not concern kept as it was.
// Section and key names match without regard to case (ASCII) and to the
// blanks around them; the first section and the first key of a name count.
// Lines starting with ';' are comments. A line that holds a NUL ends there
// for its names and value, as a caller reads them. The name lists leave empty
// names out, so that a reader of the double-NUL list sees every name. A write
// goes to a temporary file next to the target that then replaces it, so a
// failed write leaves the file as it was.
//
// File names: '\' and '/' both separate; a name with a drive letter ("C:...")
// or a leading separator is a full path (the drive letter has no meaning on
// this platform and is dropped); any other name lies in the Windows folder.
#include "win32/module.h"
#include "win32/profile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::mutex g_profile_mutex;

using Lines = std::vector<std::string>;
constexpr size_t npos = static_cast<size_t>(-1);

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool same_name(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::string> full_path(LPCSTR name)
{
    std::string n(name);
    for (char& c : n)
        if (c == '\\')
            c = '/';
    if (n.empty())
        return std::nullopt;
    if (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':')
    {
        n.erase(0, 2);
        if (n.empty() || n[0] != '/')
            n.insert(n.begin(), '/');
        return n;
    }
    if (n[0] == '/')
        return n;
    char dir[4096];
    UINT len = GetWindowsDirectoryA(dir, sizeof dir);
    if (len == 0 || len >= sizeof dir)
        return std::nullopt;
    std::string p(dir, len);
    if (p.back() != '/')
        p += '/';
    return p + n;
}

// nullopt when the file does not exist or cannot be read.
std::optional<Lines> read_lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    Lines lines;
    size_t start = 0;
    while (start < data.size())
    {
        size_t nl = data.find('\n', start);
        size_t end = nl == std::string::npos ? data.size() : nl;
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

bool write_lines(const std::string& path, const Lines& lines)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(target, ec))
    {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    mode_t mode = 0644;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    std::string tmpl = target.string() + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    std::string data;
    for (const std::string& l : lines)
    {
        data += l;
        data += "\r\n";
    }
    bool ok = ::fchmod(fd, mode) == 0;
    size_t off = 0;
    while (ok && off < data.size())
    {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            off += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(name.data(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(name.data());
    return ok;
}

// A line as a C string reads it: up to its first NUL.
std::string c_line(const std::string& line)
{
    return std::string(line.c_str());
}

bool header_name(const std::string& line, std::string* name)
{
    std::string t = trim(c_line(line));
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    *name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// A key line of a section: not blank, not a comment, not a header.
bool key_line(const std::string& raw, std::string* key, std::string* value)
{
    const std::string line = c_line(raw);
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
    {
        *key = t;
        value->clear();
    }
    else
    {
        *key = trim(line.substr(0, eq));
        *value = trim(line.substr(eq + 1));
    }
    return true;
}

size_t find_section(const Lines& lines, const std::string& app)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i)
        if (header_name(lines[i], &name) && same_name(name, app))
            return i;
    return npos;
}

size_t section_end(const Lines& lines, size_t header)
{
    std::string name;
    for (size_t i = header + 1; i < lines.size(); ++i)
        if (header_name(lines[i], &name))
            return i;
    return lines.size();
}

size_t find_key(const Lines& lines, size_t header, const std::string& key, std::string* value)
{
    std::string k, v;
    size_t end = section_end(lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (key_line(lines[i], &k, &v) && same_name(k, key))
        {
            if (value)
                *value = v;
            return i;
        }
    return npos;
}

std::string unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Copies a value: at most size - 1 characters and a NUL.
DWORD copy_string(const std::string& s, LPSTR buf, DWORD size)
{
    size_t n = std::min<size_t>(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names, each with its NUL, and a final NUL. A list that does
// not fit is cut, ends with two NULs and reports size - 2.
DWORD copy_list(const std::vector<std::string>& names, LPSTR buf, DWORD size)
{
    if (size < 2)
    {
        buf[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (const std::string& n : names)
    {
        if (pos + n.size() + 1 > size - 1)
        {
            size_t room = pos < size - 2 ? size - 2 - pos : 0;
            std::memcpy(buf + pos, n.data(), std::min(room, n.size()));
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), n.size());
        pos += n.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    if (pos == 0)
        buf[1] = '\0';
    return static_cast<DWORD>(pos);
}

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName && !lpKeyName && !lpString)
        return TRUE; // flush: nothing is cached
    if (!lpAppName || !lpFileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::string> path = full_path(lpFileName);
    if (!path)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string app = trim(lpAppName);

    std::lock_guard<std::mutex> lock(g_profile_mutex);
    Lines lines = read_lines(*path).value_or(Lines{});
    size_t header = find_section(lines, app);

    if (!lpKeyName)
    {
        if (header == npos)
            return TRUE;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(section_end(lines, header)));
    }
    else
    {
        const std::string key = trim(lpKeyName);
        size_t at = header == npos ? npos : find_key(lines, header, key, nullptr);
        if (!lpString)
        {
            if (at == npos)
                return TRUE;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        }
        else if (at != npos)
        {
            // Replace in place, keeping the key's own spelling.
            std::string k, v;
            key_line(lines[at], &k, &v);
            lines[at] = k + "=" + lpString;
        }
        else if (header != npos)
        {
            // After the last non-blank line of the section.
            size_t pos = section_end(lines, header);
            while (pos > header + 1 && trim(lines[pos - 1]).empty())
                --pos;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos),
                         std::string(lpKeyName) + "=" + lpString);
        }
        else
        {
            lines.push_back("[" + std::string(lpAppName) + "]");
            lines.push_back(std::string(lpKeyName) + "=" + lpString);
        }
    }
    if (!write_lines(*path, lines))
    {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    std::string def = lpDefault ? lpDefault : "";
    while (!def.empty() && def.back() == ' ')
        def.pop_back();

    std::optional<Lines> lines;
    if (lpFileName)
    {
        if (std::optional<std::string> path = full_path(lpFileName))
        {
            std::lock_guard<std::mutex> lock(g_profile_mutex);
            lines = read_lines(*path);
        }
    }
    if (!lines)
        SetLastError(ERROR_FILE_NOT_FOUND);
    const Lines empty;
    const Lines& l = lines ? *lines : empty;

    if (!lpAppName)
    {
        std::vector<std::string> names;
        std::unordered_set<std::string> seen; // in lower case
        std::string name;
        for (const std::string& line : l)
            if (header_name(line, &name) && !name.empty() && seen.insert(lower(name)).second)
                names.push_back(name);
        return copy_list(names, lpReturnedString, nSize);
    }
    size_t header = find_section(l, trim(lpAppName));
    if (!lpKeyName)
    {
        std::vector<std::string> keys;
        if (header != npos)
        {
            std::string k, v;
            size_t end = section_end(l, header);
            for (size_t i = header + 1; i < end; ++i)
                if (key_line(l[i], &k, &v) && !k.empty())
                    keys.push_back(k);
        }
        return copy_list(keys, lpReturnedString, nSize);
    }
    std::string value;
    if (header != npos && find_key(l, header, trim(lpKeyName), &value) != npos)
        return copy_string(unquote(value), lpReturnedString, nSize);
    return copy_string(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    char buf[256];
    DWORD len = GetPrivateProfileStringA(lpAppName, lpKeyName, "", buf, sizeof buf, lpFileName);
    if (!lpAppName || !lpKeyName || len == 0)
        return static_cast<UINT>(nDefault);
    const char* p = buf;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    return negative ? 0u - v : v;
}
