// The check that a test left no access to a board window that no chip model
// decodes. Fixtures run it at teardown over the boards they plugged. A test
// that expects such an access takes it from the window first
// (BoardWindow::take_unmodelled) and checks it itself.
#pragma once

#include "sim/boards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kvtest
{

inline void ExpectEveryWindowAccessDecoded(const sim::boards::Board& board)
{
    const sim::boards::BoardWindow& w = *board.window;
    if (w.unmodelled_count() == 0)
        return;
    std::string list;
    for (const auto& a : w.unmodelled())
        list += " " + sim::boards::to_string(a);
    ADD_FAILURE() << "board " << board.code << " in slot " << board.slot << ": " << w.unmodelled_count()
                  << " board-window access(es) that no chip decodes:" << list;
}

inline void ExpectEveryWindowAccessDecoded(const std::vector<std::unique_ptr<sim::boards::Board>>& boards)
{
    for (const auto& b : boards)
        if (b)
            ExpectEveryWindowAccessDecoded(*b);
}

} // namespace kvtest
