// The memory voice buffers, one per channel: the record page records into
// them and the play page plays them back. A buffer is handed to the library
// by a memory record, an HDLC receive to memory or a memory play, and stays
// the library's until that ends or is stopped; it is released or replaced
// only while nothing of the library uses it.
#pragma once

#include "cardbench/program.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cardbench
{

struct MEM_VOICE_BUF
{
    enum Filling : int32_t
    {
        kNone = 0,
        kVoiceRecord = 1, // KvdVox_StartMemRec runs into the buffer
        kHdlcReceive = 2, // KvdHdlc_GetToMem runs into the buffer
    };

    std::unique_ptr<uint8_t[]> pBuf; // zeroed when allocated
    int32_t nSize = 32768;
    int32_t bInPlay = 0;      // a memory play from the buffer may still run
    int32_t nFilling = kNone; // what the library may still be writing into it
    int32_t nFormat = -1;     // the coding of the last memory record
};

class MemVoiceTable
{
  public:
    MemVoiceTable() : bufs_(kMaxChannels) {}
    MEM_VOICE_BUF& operator[](int ch) { return bufs_.at(static_cast<size_t>(ch)); }
    static bool valid(int ch) { return ch >= 0 && ch < kMaxChannels; }

    // Stops, on every channel, what the library still does with its buffer
    // (memory play, memory record, HDLC receive to memory), then releases
    // every buffer.
    void StopAndRelease();

  private:
    std::vector<MEM_VOICE_BUF> bufs_;
};

// The program's table, shared by the play and the record page.
extern MemVoiceTable g_MemVoice;

} // namespace cardbench
