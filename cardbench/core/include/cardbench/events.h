// The event page without its widgets: the event names, the filter boxes and
// the codes each one switches, the page's set-up calls and the log of the
// events delivered, which never holds more than 1000 rows.
#pragma once

#include "kvkern.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cardbench
{

// The row text of an event code, or nullptr for a code without a name.
const char* EventName(int code);

struct FilterBox
{
    int id;
    const char* caption;
    std::vector<int> codes; // in the order they are switched
};
// The filter boxes in the order the set-up runs their handlers, then the
// two boxes that switch nothing.
const std::vector<FilterBox>& FilterBoxes();
const FilterBox* FindFilterBox(int id);

class EventCore
{
  public:
    static constexpr size_t kMaxRows = 1000;
    static constexpr int kTimerBox = 1256;

    struct Row
    {
        std::string event, w, l;
    };

    // The event mode to the page's target, every code withheld, then each
    // box's handler as the boxes stand (all clear).
    void SetUp(KVD_EVT_POST post, void* context);
    // A click on a box; checked is its new state.
    void OnFilter(int id, bool checked);
    // One event: whether a row was added.
    bool OnEvent(int code, uint32_t w, uint32_t l);
    void ClearList() { rows_.clear(); }
    void StartTimer(); // button 1338

    const std::vector<Row>& rows() const { return rows_; }
    int timer_id() const { return evt_timer_id_; }

  private:
    std::vector<Row> rows_;
    int evt_timer_id_ = 0; // the timer of the "定时器" box, 0 before the first start
};

} // namespace cardbench
