// The firmware image builder: the DSP programs of this system are ours, built
// in the system's image format (type word, entry address, section count, then
// each section's load address, byte length and data words, all little-endian
// 16-bit words) with the program marker that the simulated DSPs read when
// they start (sim/dsp_program.h).
//
// programs() lists every image file that a firmware plan or loader of the
// driver names, with the behaviour its marker gives and the DSP kind it is
// loaded into (word addresses on host-port DSPs, byte addresses on the
// DSP5502). program_image() builds the image of one of them: the marker as the
// first section, at the entry; then a body section of odd length, so that
// every upload writes and verifies a filled last word.
#pragma once

#include "sim/dsp_program.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fwimage
{

// A section: its load address and its bytes; an odd count is filled to a
// whole word with a 0 byte when the image is encoded.
struct Section
{
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

struct Image
{
    uint16_t type = 2;
    uint16_t entry = 0;
    std::vector<Section> sections;
};

// The image file's bytes.
std::vector<uint8_t> encode(const Image& image);

enum class DspKind
{
    HostPort, // word addresses
    Dsp5502,  // byte addresses
};

struct Program
{
    std::string file;
    sim::dsp::Behaviour behaviour;
    DspKind kind;
};

// Every image file the driver's firmware loaders name, each once.
const std::vector<Program>& programs();
// The program of a file name (null when no loader names it).
const Program* find_program(const std::string& file);

// Where the programs are entered (word or byte address by the kind), clear of
// every DSP word the driver and the start protocols use.
constexpr uint16_t kHostPortEntry = 0xC000;
constexpr uint16_t kDsp5502Entry = 0xE000;

// The marker section of an image of file name `file` at entry (its words as
// they lie in memory, DSP word k at entry + k or entry + 2k by the kind).
std::vector<uint16_t> marker_words(sim::dsp::Behaviour behaviour, const std::string& file);
Image program_image(const Program& program);

// The drivers folder of a machine root, where the driver reads its files.
std::filesystem::path drivers_folder(const std::filesystem::path& root);
// Writes the image of every program into the drivers folder of root (made
// when missing): every one when `all`, otherwise only those whose file is not
// there. Returns how many were written; throws std::filesystem::filesystem_error
// when the folder or a file cannot be written.
unsigned write_programs(const std::filesystem::path& root, bool all = false);

} // namespace fwimage
