// The MSU translator: one line of text per MSU, a readable decoding of its
// service indicator, routing label and, for TUP and ISUP, message name,
// circuit and main parameters; or a hex dump. Also the conversion of a
// 14-bit routing label into the 24-bit layout the decoder reads, and the
// re-translation of a list row.
//
// The decoder reads only the bytes the length gives: where a fixed position,
// a length or a pointer byte runs past the end of the MSU it shows what it
// has decoded so far followed by kShortMsuText, and goes no further. A line
// holds at most kLineCapacity - 1 characters; what does not fit is dropped.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sigdesk
{

// The display options (dialog 144), in member order.
struct DisplayOptions
{
    bool show_sent = false;     // 1033
    bool show_received = false; // 1034
    bool show_snt = true;       // 1035
    bool show_snm = true;       // 1036
    bool auto_translate = true; // 1037
    bool write_to_file = false; // 1038
    bool point_codes = false;   // 1039
};

constexpr size_t kLineCapacity = 16384;
extern const char kShortMsuText[];

// A text line of bounded size.
class Line
{
  public:
    void clear() { text_.clear(); }
    void append(const char* s);
    void append(const std::string& s) { append(s.c_str()); }
    void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, for texts of the string table (formats known to this program).
    void appendt(const char* format, ...);
    void push(char c);
    const std::string& str() const { return text_; }
    size_t size() const { return text_.size(); }

  private:
    void vappend(const char* format, va_list ap);
    std::string text_;
};

int GetCicPcm(const uint8_t* p);
int GetCicTs(const uint8_t* p);

// Appends the line of the MSU to text: 1 when a line was made, 0 when the
// options suppress it (filtered SNM or SNT). The point-code prefix, when
// chosen, is appended even to a line that is then suppressed.
int TranslateMsu(uint16_t length, const uint8_t* msu, Line& text, const DisplayOptions& options);
// Appends " %02x" for every byte; returns 1.
int AppendHex(uint16_t length, const uint8_t* msu, Line& text);

// Converts an MSU with a 14-bit label (DPC 14, OPC 14, SLS 4 bits) into the
// 24-bit layout; 1, or 0 when the input is shorter than 6 bytes or the
// result would not fit a 16-bit length. A TUP MSU (service indicator 4, any
// network indicator and priority) keeps its 12-bit circuit code.
int ConvertMsuLabel14To24(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

// Re-translation of a row of an MSU list that holds a hex dump
// ("hh:mm:ss seq link#:  xx xx ...").
enum class Retranslation
{
    Done,   // line holds the row's prefix and the translation
    AutoOn, // auto-translation is on: the rows are translated already
    Failed, // the row could not be read, or the translator suppressed it
};
Retranslation RetranslateRow(const std::string& row, int pc_length, const DisplayOptions& options,
                             std::string* line);
// The bytes of a row's hex dump; false when the row has no prefix.
bool ParseRow(const std::string& row, std::string* prefix, std::vector<uint8_t>* msu);

} // namespace sigdesk
