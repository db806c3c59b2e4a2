// The spy page without its widgets: the monitored circuits' list, refreshed
// by the page's timer with change-only writes, the channel list with its
// type texts, and the buttons on the circuit chosen in the combo.
#pragma once

#include "cardbench/hooks.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cardbench
{

struct SpyColumn
{
    const char* title;
    int width;
};

// The state text of a monitored circuit ("S=%d" for a code without one).
std::string SpyStateText(int state);
// The type text of the channel list; result and dir are those of
// KvdChl_GetCallDir (read for types 0 to 3 only).
std::string SpyChannelTypeText(int type, int result, int dir);

class SpyCore
{
  public:
    static constexpr int kCircuitColumns = 9;
    static constexpr int kChannelColumns = 6;
    static const SpyColumn& circuit_column(int c);
    static const SpyColumn& channel_column(int c);

    explicit SpyCore(Hooks& hooks);

    // Reads the circuit count and the channel types again and builds both
    // lists; dir is the folder that relative record names go to.
    void Build(int max_ch, const std::string& dir);

    int circuits() const { return static_cast<int>(cells_.size()); }
    const std::string& cell(int cic, int col) const;
    int channels() const { return static_cast<int>(types_.size()); }
    const std::string& channel_type(int ch) const { return types_.at(static_cast<size_t>(ch)); }

    // One tick of the page's timer: the cells written, as (circuit, column).
    std::vector<std::pair<int, int>> OnTimer();
    size_t writes() const { return writes_; }

    // The buttons, on circuit cic. The file name is the edit's text (empty:
    // the circuit's number as "%03d.wav"); mode the value of the mode edit.
    // Answers the path handed to the library.
    std::string RecToFile(int cic, int mode, const std::string& name);
    void StopRecToFile(int cic);
    // The channel, or no value when the library gives none (the edit keeps
    // its value).
    std::optional<int> GetCallInCh(int cic);
    std::optional<int> GetCallOutCh(int cic);
    int GetLinkStatus(int link, int dir);

  private:
    void Write(int cic, int col, const std::string& text, std::vector<std::pair<int, int>>& out);

    Hooks& hooks_;
    std::string dir_;
    std::vector<std::vector<std::string>> cells_;
    std::vector<int> states_; // the state last shown, -1 at the start
    std::vector<std::string> types_;
    size_t writes_ = 0;
};

} // namespace cardbench
