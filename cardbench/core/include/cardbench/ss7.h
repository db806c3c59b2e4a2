// The SS7 page's logic: hand-written MSUs sent once or on the 200 ms timer,
// received MSUs, the MTP2 link calls and two HDLC calls. The page hands in
// the texts of its edits and shows the texts it gets back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardbench
{

constexpr int kMsuBufferSize = 1180;    // g_abMsu
constexpr int kMsuTextChars = 547;      // most characters of an MSU's text
constexpr int kMaxMsuSendCount = 10000; // most MSUs of one batch

// The MSU buffer that every send and the MTP2 receive of the page share.
extern uint8_t g_abMsu[kMsuBufferSize];
extern uint16_t g_wMsuLen;
extern int g_nMsuSendCount;

extern const char kMsuNotHex[];
extern const char kMsuTooLong[];
extern const char kMsuCountTooLarge[];

// Hexadecimal text to MSU bytes: two digits a byte from the start, a last
// single digit a byte of its own ("123" gives 12 03). Every character must
// be a hexadecimal digit and there are at most kMsuTextChars of them;
// otherwise no value and the buffer is left as it was.
std::optional<uint16_t> ParseHex(const std::string& text, uint8_t (&buffer)[kMsuBufferSize]);

// The MTP2 state text after "MTP2层状态为:" (empty for 1 and unknown codes).
const char* Mtp2StateText(int state);

class Ss7Core
{
  public:
    // Button 1322 "KvdSs7_SendMsu": the MSU of edit 1323, the count of edit
    // 1334. The new text of static 1348, if it changes.
    std::optional<std::string> SendPressed(const std::string& msu_text, const std::string& count_text);

    // Button 1325: start (with edits 1323 and 1333) or stop the timed send.
    // The new caption of 1325, and the new text of 1348 if it changes.
    struct Toggle
    {
        std::string caption;
        std::optional<std::string> error;
    };
    Toggle ToggleTimedSend(const std::string& msu_text, const std::string& count_text);
    bool timed_send() const { return timed_; }

    // Timer 7: a batch while the timed send is on. The new text of 1348, if
    // it changes.
    std::optional<std::string> Tick();

    // Button 1536 "KvdSs7_GetMsu": the new text of edit 1537.
    std::string GetMsu();

    // The MTP2 and HDLC buttons; link is edit 1335. The new text of static
    // 1311 (a successful send and 1613 leave it as it is).
    std::optional<std::string> SendMtp2Msu(const std::string& link_text, const std::string& msu_text); // 1307
    std::string GetMtp2Msu(const std::string& link_text);                                              // 1308
    std::string GetMtp2State(const std::string& link_text);                                            // 1309
    std::string GetMaxMtp2Link();                                                                      // 1310
    std::string HdlcGetMsu();                                                                          // 1612
    void HdlcStartRcv();                                                                               // 1613

  private:
    // Parses text into g_abMsu and count_text into g_nMsuSendCount; the
    // message that refuses them, or none.
    std::optional<std::string> Load(const std::string& msu_text, const std::string& count_text);
    std::optional<std::string> SendBatch();

    bool timed_ = false;
};

} // namespace cardbench
