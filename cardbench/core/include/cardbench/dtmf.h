// The DTMF page's logic: the digits to send and the wait parameters of
// every channel, the buttons on the current channel and the 200 ms poll of
// sending and waiting.
#pragma once

#include "cardbench/hooks.h"
#include "cardbench/program.h"

#include <string>
#include <vector>

namespace cardbench
{

// One channel's digits to send and wait parameters.
struct DTMF_CH_PARAM
{
    char szEndChars[20]; // characters that end a wait
    int nMaxLen;         // most digits of a wait
    int nTimeout;        // wait time-out
    int nSens;           // receiver sensitivity
    char szDigits[100];  // digits to send
};

extern const char kWaitOutOfRange[];

class DtmfCore
{
  public:
    static constexpr int kMaxDigits = 98;   // what edit 1019 stores
    static constexpr int kMaxEndChars = 19; // what edit 1012 stores

    explicit DtmfCore(Hooks& hooks);

    // The defaults for channels 0 to g_nMaxCh - 1.
    void Init();
    // A new current channel from the view (kept within the table).
    void SetCurrentChannel(int ch);
    int current() const { return cur_; }
    const DTMF_CH_PARAM& param(int ch) const { return params_.at(static_cast<size_t>(ch)); }
    const DTMF_CH_PARAM& current_param() const { return param(cur_); }

    // The edits, stored into the current channel on every change.
    void DigitsChanged(const std::string& edit1019);
    void EndCharsChanged(const std::string& edit1012);
    void TimeoutChanged(const std::string& edit1010);
    void MaxLenChanged(const std::string& edit1011);
    void SensChanged(const std::string& edit1021);

    // The buttons; the display edits' new texts where they change.
    void SendDtmf();     // 1018
    void StopSendDtmf(); // 1020
    struct Buffer
    {
        std::string length, first, last; // 1013, 1014, 1016
    };
    // 1004; the displays refreshed as 1005, 1006 (with "Clear") and 1008 do.
    // False after a failure.
    bool ClrRcvDtmfBuf(bool clear, Buffer* shown);
    std::string GetRcvDtmfLen();                      // 1005 into 1013
    std::string GetFirstDtmfCode(bool clear);         // 1006 into 1014, with "Clear"
    std::string GetLastDtmfCode();                    // 1008 into 1016
    void BeginWaitDtmf();                             // 1009
    void SetRcvDTMFSens(const std::string& edit1021); // 1015
    std::string GetRcvDTMFSens();                     // 1022 into 1021
    void SetRcvDtmfFlag(bool enable);                 // 1024, with "Enable"

    // The poll: the texts of 1025 (send progress) and 1017 (wait state).
    struct Poll
    {
        std::string send, wait;
    };
    Poll OnTimer();

  private:
    DTMF_CH_PARAM& cur() { return params_[static_cast<size_t>(cur_)]; }

    Hooks& hooks_;
    int cur_ = 0;
    std::vector<DTMF_CH_PARAM> params_;
};

} // namespace cardbench
