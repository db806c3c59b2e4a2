// What a simulated DSP runs once it is started: the start protocols of the
// two kinds of DSP, and the program marker of the system's own firmware
// images, from which the DSP chooses its behaviour model.
//
// Start protocols (sim/dsp.h applies them to every word the doors store):
// - host-port DSP: word 0x7B is the start-control word (16 or 24), word 0x7F
//   the entry word; storing the entry word starts the DSP at the value that
//   word then holds, with the start-control word as it stands;
// - DSP5502: byte address 0xC2 holds the entry, 0xC0 is the run word; a store
//   after which the run word holds 0x1000 starts the DSP at the entry word.
// A start while the DSP runs starts it again.
//
// The program marker: the firmware images of this system are ours, and each
// carries at its entry address, as its first data words:
//   word 0, 1   0x564B, 0x5746 (the bytes "KVFW")
//   word 2      the behaviour (Behaviour below)
//   word 3      n, the length of the image's file name in bytes (1 to 32)
//   word 4 ...  the file name, two bytes a word, the first in the low byte
// Word k lies at entry + k on a host-port DSP and at entry + 2k on a DSP5502.
// A DSP started at an entry without a marker runs code it has no model for
// (Behaviour::Unknown).
//
// Until a service's behaviour model exists, a DSP that runs it only runs: its
// set-up words and command sections stay in its memory, where tests read
// them. Every choice a behaviour model makes that the system leaves to the
// firmware is listed in that model's header.
#pragma once

#include <cstdint>
#include <string>

namespace sim::dsp
{

enum class Behaviour : uint16_t
{
    None = 0,       // not started since power-up or the last reset
    Unknown = 1,    // started at an entry without a program marker
    Voice = 2,      // voice channels: play, record, tones, detectors
    Fax = 3,        // fax channels
    Ss7 = 4,        // SS7 signalling links (MTP2)
    Ss7Dma = 5,     // SS7 links whose messages go by DMA
    Ss7Monitor = 6, // SS7 link monitoring
    Lapd = 7,       // ISDN D channels (LAPD)
    Ss1 = 8,        // SS1 (CAS and R2) signalling
    Hdlc = 9,       // HDLC capture of spy timeslots
    Ip = 10,        // IP voice
    Monitor = 11,   // timeslot monitoring (recording both directions)
};

constexpr uint16_t kMarker0 = 0x564B;
constexpr uint16_t kMarker1 = 0x5746;
constexpr unsigned kMarkerNameMax = 32;

// Host-port start words.
constexpr uint32_t kHostStartControl = 0x7B;
constexpr uint32_t kHostEntry = 0x7F;
// DSP5502 start words (byte addresses) and the run value.
constexpr uint32_t kDsp5502RunWord = 0xC0;
constexpr uint32_t kDsp5502Entry = 0xC2;
constexpr uint16_t kDsp5502Run = 0x1000;

// The program a DSP runs.
struct Program
{
    Behaviour behaviour = Behaviour::None;
    std::string image;          // the file name the marker gives; empty without one
    uint16_t entry = 0;         // the entry it was started at
    uint16_t start_control = 0; // host-port DSPs: word 0x7B at the start
    uint64_t starts = 0;        // starts since power-up
};

const char* behaviour_name(Behaviour b);

} // namespace sim::dsp
