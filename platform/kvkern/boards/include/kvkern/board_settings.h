// The board library's reading of kvcfg.ini and prompt.ini, with the keys the
// default-configuration writer writes, and the configuration record of each
// board built from them.
//
// Every value is outside input: a key that is missing or whose value is not
// what it must be fails the reading with a text that names the file, the
// section, the key and the value.
//
// What the records take from the files:
// - [BaseSet] SysClkOnCard: the board that is the CT-bus clock master;
// - [BoardN] MaxChOnBoard: the channels (the entries of a TB_CFG);
//   TotalPcmonCard: the spans; WorkWithKvr: the spans are monitored (B_CFG's
//   SS7 spy flag);
// - per span: PcmSSx the signalling (0 ISDN user side, 1 SS1, 2 ISDN network
//   side, 7 SS7), CRC-4 the CRC-4 mode, SS_Slot the signalling timeslot,
//   PcmClkMode the clock mode (the low two bits of the span's line flags).
// The other keys (SysIntOnCard, MultiProcess, PcmRcvGain, PcmInterfImp,
// AutoCallInTimeSlot, SS_SlotMode, prompt.ini's MaxIndexSeg) are checked and
// kept for the library's own services; no record field holds them. The queue
// and ring sizes are the library's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvkern
{

// The sizes the library gives every board's queues and rings.
inline constexpr uint8_t kQueueDepth = 4;
inline constexpr uint16_t kQueueUnit = 64;
inline constexpr uint16_t kPlayRing = 4000; // half a second of voice at 8000 bytes a second
inline constexpr uint16_t kRecRing = 4000;

struct SpanSettings
{
    int ssx = 0;              // PcmSSx
    int crc4 = 0;             // CRC-4
    int rcvGain = 0;          // PcmRcvGain
    int signalingTs = 0;      // SS_Slot
    int clockMode = 0;        // PcmClkMode
    int impedance = 0;        // PcmInterfImp
    int callInTs[2] = {0, 0}; // AutoCallInTimeSlot
    int slotMode = 0;         // SS_SlotMode
};

struct BoardSettings
{
    std::string cardType;            // CardType
    uint32_t serial = 0;             // CardSN ("%d" of the 32-bit number)
    int channels = 0;                // MaxChOnBoard
    int spy = 0;                     // WorkWithKvr
    std::vector<SpanSettings> spans; // TotalPcmonCard of them
};

struct SystemSettings
{
    int boards = 0;       // [BaseSet] TotalCards
    int intBoard = 0;     // SysIntOnCard
    int clockBoard = 0;   // SysClkOnCard
    int multiProcess = 0; // MultiProcess
    int maxIndexSeg = 0;  // prompt.ini [System] MaxIndexSeg
};

// The system keys of kvcfg.ini (cfg) and prompt.ini (prompt); false with the
// text in *error.
bool ReadSystemSettings(const std::string& cfg, const std::string& prompt, SystemSettings* settings,
                        std::string* error);
// Section BoardN of kvcfg.ini; false with the text in *error.
bool ReadBoardSettings(const std::string& cfg, int board, BoardSettings* settings, std::string* error);

// The record a board code takes; None for a family whose bring-up the driver
// does not run yet.
enum class RecordKind
{
    None,
    B,
    Tb,
    C284,
};
RecordKind RecordKindOf(int code);

// The configuration record of a board of that kind. An empty record when the
// settings do not fit it, with the text in *error.
std::vector<uint8_t> BuildRecord(RecordKind kind, const BoardSettings& board, bool clockMaster,
                                 std::string* error);

} // namespace kvkern
