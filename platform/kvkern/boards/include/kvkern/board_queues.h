// The board library's view of a board's shared blocks: the two message queues
// and every channel's play and record ring, at the user addresses the reply of
// HwInitBoard gives.
//
// The reply is outside input: before the library touches a byte of it, every
// address is checked against the layout the library expects from the sizes
// of its own configuration record (the queues: depth x unit x channels bytes
// each, header included; a ring: its data size + 1 bytes of capacity after
// its header, rounded up to FIFO_ALIGN), every block must be mapped in this
// process over its whole length, the blocks must not overlap, and every ring
// header must give the capacity the library expects with indexes below it.
#pragma once

#include "kvboardcfg.h"
#include "kvfifo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvkern
{

// The sizes of one board's blocks, as the library lays them out.
struct QueueLayout
{
    uint32_t channels = 0;  // channels of the voice block
    uint64_t queue = 0;     // bytes of one message queue with its header
    uint64_t playSlot = 0;  // bytes of one play ring with its header
    uint64_t recSlot = 0;   // bytes of one record ring with its header
    uint32_t playBytes = 0; // data size of a play ring (its capacity is one more)
    uint32_t recBytes = 0;  // data size of a record ring
};

// The layout from a record's sizing fields (work mode 3 multiplies the queues
// by 30).
QueueLayout LayoutOf(uint8_t depth, uint16_t unit, uint32_t channels, uint32_t workMode, uint16_t play,
                     uint16_t rec);

struct BoardQueues
{
    FIFO* sysToDll = nullptr; // messages of the driver
    FIFO* dllToSys = nullptr; // commands of the library
    uint32_t queueCapacity = 0;
    std::vector<FIFO*> play; // per channel, library to driver
    std::vector<FIFO*> rec;  // per channel, driver to library
    uint32_t playCapacity = 0;
    uint32_t recCapacity = 0;
};

// Checks the reply against the layout and fills *queues; false with the text
// in *why (and *queues untouched).
bool MapQueues(const HWINIT_OUT& reply, const QueueLayout& layout, BoardQueues* queues, std::string* why);

// Whether [address, address + length) is mapped in this process, for reading
// and writing.
bool IsMapped(uint64_t address, uint64_t length);

} // namespace kvkern
