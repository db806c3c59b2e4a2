// Temporary folders and whole-file helpers for the configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest
{

// A fresh folder, removed with everything in it at the end.
class TempDir
{
  public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

// Lines of a text; with crlf set every line must end in CR LF.
inline std::vector<std::string> split_lines(const std::string& data, bool crlf)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size())
    {
        size_t nl = data.find('\n', start);
        if (nl == std::string::npos)
        {
            ADD_FAILURE() << "last line without a line end: " << data.substr(start);
            lines.push_back(data.substr(start));
            break;
        }
        std::string line = data.substr(start, nl - start);
        if (crlf)
        {
            if (line.empty() || line.back() != '\r')
                ADD_FAILURE() << "line without CR LF: " << line;
            else
                line.pop_back();
        }
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

// Compares a written profile file (CR LF) with an expected text line by line.
inline void expect_same_lines(const std::filesystem::path& written, const std::vector<std::string>& expected)
{
    ASSERT_TRUE(std::filesystem::exists(written)) << written;
    std::vector<std::string> got = split_lines(read_file(written), true);
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i)
    {
        std::string g = i < got.size() ? got[i] : "<missing>";
        std::string e = i < expected.size() ? expected[i] : "<none>";
        EXPECT_EQ(g, e) << written.filename() << " line " << i + 1;
    }
}

} // namespace kvtest
