// The basic page without its widgets: the per-channel numbers, the button
// actions on the current channel or the channel range, the span list and the
// call-out progress. What a button reads from the page (a check box, an
// edit, the tone combo) is passed in as it stands at the click.
#pragma once

#include "cardbench/hooks.h"
#include "cardbench/program.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cardbench
{

class BasicCore
{
  public:
    static constexpr int kNumberChars = 99; // what an edit stores of a number
    static constexpr int kSpanColumns = 100;
    static constexpr int kSpanTitled = 10;
    static const char* SpanTitle(int c); // "" for the untitled columns
    static int SpanWidth(int c);

    explicit BasicCore(Hooks& hooks);

    // Every channel's numbers to their start values.
    void InitChannelNumbers();

    // From the view. SetCurrentChannel answers whether the echo trap is on.
    bool SetCurrentChannel(int ch);
    void SetPollFlag(int flag) { poll_ = flag; }
    void SetChannelRange(int all, int first, int last);
    int current() const { return current_; }
    int poll_flag() const { return poll_; }
    const ChannelRange& range() const { return range_; }

    // The numbers of the current channel, as the edits 1019, 1030, 1033 change.
    const std::string& called(int ch) const { return numbers_[static_cast<size_t>(ch)].called; }
    const std::string& calling(int ch) const { return numbers_[static_cast<size_t>(ch)].calling; }
    const std::string& original(int ch) const { return numbers_[static_cast<size_t>(ch)].original; }
    void SetCalled(const std::string& text);
    void SetCalling(const std::string& text);
    void SetOriginal(const std::string& text);

    // The buttons.
    void Pickup();
    void AnswerCall();
    void ClearCall();
    void CallOut();
    void SubsequentAddr();
    void ClearCallerNumber();
    void SetOriginalNumber(const std::string& edit1033);
    void SetAcm();
    void SetAcmEx(const std::string& edit1036);
    int GetAcm();
    void SetAutoSendAcm(bool on);
    int GetAutoSendAcm();
    void EnableEchoTrap(bool on);
    void SendTone(int type);
    void StopSendTone();
    void LocalBlock();
    void BlockRemoteCh();
    void UnblockRemoteCh();
    int GetHookState();
    void SetIgnoreLineVoltage();
    // True when the boards run afterwards; g_nMaxCh and the span rows are
    // then read again and on_enabled runs.
    bool EnableBoard();
    void DisableBoard();
    int GetMaxUsableBoard();
    void EnableWatchDog(bool on);
    void SetWatchDog();
    void WriteUserData(const std::string& edit1319);
    std::string ReadUserData(); // edit 1320
    int GetSerialNo();
    void MakeDefaultCfg();

    std::function<void()> on_enabled;

    // The span list: one row of kSpanTitled texts per span.
    using SpanRow = std::array<std::string, kSpanTitled>;
    void FillPcmList();
    // The refresh of the page's timer (nothing while the poll flag is
    // clear): false when it did nothing.
    bool OnTimer();
    const std::vector<SpanRow>& spans() const { return spans_; }
    const std::string& call_out_progress() const { return progress_; }

  private:
    struct Numbers
    {
        std::string called, calling, original;
    };
    // A call on the current channel; -1 opens the error box.
    void Checked(int result);
    // Pickup, AnswerCall, ClearCall: on the range without boxes, else on the
    // current channel.
    void OnChannels(int (*call)(int));
    void ReadSpan(int span, SpanRow& row);
    static std::string GainText(int index);

    Hooks& hooks_;
    int current_ = 0;
    int poll_ = 1;
    ChannelRange range_;
    std::vector<Numbers> numbers_;
    std::vector<SpanRow> spans_;
    std::vector<int> span_status_; // low 16 bits shown; -1 after a failed read
    std::vector<int> span_gain_;
    std::string progress_;
};

} // namespace cardbench
