// What the board library's enable has brought up, for the library's own
// services and programs: the boards running, with their channel and span
// numbers across boards and their queues, and the boards left down because
// the driver does not bring their family up yet.
#pragma once

#include "kvkern/board_queues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvkern
{

struct EnabledBoard
{
    int device = 0;    // N of "\\.\KVdev-N", the N of [BoardN]
    int code = 0;      // board code
    uint32_t slot = 0; // PCI slot from the reply
    uint32_t serial = 0;
    int channels = 0;
    int spans = 0;
    int firstChannel = 0; // library channel number of the board's channel 0
    int firstSpan = 0;
    BoardQueues queues;
};

struct SkippedBoard
{
    int device = 0;
    int code = 0;
    std::string why; // the driver's text
};

// Copies of the lists as the last enable left them (empty when disabled).
std::vector<EnabledBoard> EnabledBoards();
std::vector<SkippedBoard> SkippedBoards();

// What a drain of a board's message queue took.
struct BoardMessages
{
    uint64_t messages = 0;
    uint64_t ticks = 0;         // SYS_TICK messages among them
    uint32_t lastTickCount = 0; // the interrupt count of the last one
};
// Takes every message the driver has posted on enabled board `board` (its
// index in EnabledBoards) and adds them up in *m; false when there is no such
// board or the queue holds an item that cannot be (the drain stops there).
bool DrainBoardMessages(size_t board, BoardMessages* m);

} // namespace kvkern
