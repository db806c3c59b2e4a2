// The settings page's logic: for a channel chosen on the page, the DTMF
// sending timing, the tone generator's two frequencies and volumes and the
// minimum voice energy, and the parameter list of every channel.
#pragma once

#include "cardbench/hooks.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cardbench
{

extern const char kBadChannel[];
extern const char kNotSupported[];

class SettingsCore
{
  public:
    static constexpr int kColumns = 14;
    using Row = std::array<std::string, kColumns>;

    // What a channel shows: edits 1145, 1146 (DTMF timing) and 1176, 1178,
    // 1177, 1179 (tone: frequency 1, volume 1, frequency 2, volume 2).
    struct Shown
    {
        std::string on, off;
        std::string f1, v1, f2, v2;
    };

    explicit SettingsCore(Hooks& hooks) : hooks_(hooks) {}

    // The channel typed or chosen in combo 1001, checked against g_nMaxCh;
    // the box and no value otherwise.
    std::optional<int> Channel(const std::string& combo1001);

    Shown ShowChannelParams(int ch);
    // The rows of list 1127, one per channel.
    std::vector<Row> UpdateParamList();

    // 1151 and 1126: true when the list wants a refresh. After 1316 the
    // page shows the channel again.
    bool SetSendDtmfPara(int ch, const std::string& on, const std::string& off);
    void SetSendTonePara(int ch, const std::string& f1, const std::string& v1, const std::string& f2,
                         const std::string& v2);
    bool SetMinVocEnergy(int ch, const std::string& energy);
    // 1117 and 1120, whose settings the library does not offer.
    void NotSupported();

  private:
    Hooks& hooks_;
};

} // namespace cardbench
