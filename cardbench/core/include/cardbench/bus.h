// The bus page's logic: time-slot connections between channels and with
// the CT bus, and the table of every channel's connections.
#pragma once

#include "cardbench/hooks.h"

#include <array>
#include <string>
#include <vector>

namespace cardbench
{

extern const char kNoChannelCount[];
extern const char kSlotBelowChannels[];

class BusCore
{
  public:
    static constexpr int kColumns = 6;
    using Row = std::array<std::string, kColumns>;

    // The selections of the combos and the slot edit.
    struct Choice
    {
        int ch1 = 0, ch2 = 0;   // 1298, 1299
        int count = -1;         // 1300 (-1: nothing chosen)
        int vlm1 = 0, vlm2 = 0; // selections of 1314 and 1315 - 6
        int slot = 0;           // edit 1306
    };

    explicit BusCore(Hooks& hooks) : hooks_(hooks) {}

    // One row per channel, "0" to g_nMaxCh - 1 in column 0.
    void InitRows();
    const std::vector<Row>& rows() const { return rows_; }
    // The library's record of every channel into its row; a channel the
    // library has nothing for (-2) or fails for keeps its row.
    void UpdateBusInfo();

    // The buttons; those between channels refresh the rows, the CT-bus ones
    // do not.
    void InterLinkSet(const Choice& c);       // 1313
    void InterLinkClr(const Choice& c);       // 1310
    void LinkFromCh(const Choice& c);         // 1321
    void StopLinkFromCh(const Choice& c);     // 1322
    void LinkFromChList(const Choice& c);     // 1323
    void StopLinkFromChList(const Choice& c); // 1324
    void StopChBusLink(const Choice& c);      // 1327
    void LinkToCTBus(const Choice& c);        // 1311
    void StopLinkToCTBus(const Choice& c);    // 1316
    void LinkFromCTBus(const Choice& c);      // 1325
    void StopLinkFromCTBus(const Choice& c);  // 1326

  private:
    // Ch2 to Ch2 + N - 1, or none after the box when N is not above 0.
    bool ChannelList(const Choice& c, std::vector<int>* list);
    bool SlotAllowed(const Choice& c);

    Hooks& hooks_;
    std::vector<Row> rows_;
};

} // namespace cardbench
