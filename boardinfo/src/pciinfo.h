// Inside KvPciInfo: the board table, the device queries and the writer of the
// default configuration.
#pragma once

#include "kvioctl.h"
#include "win32/types.h"

#include <stdint.h>
#include <string>

namespace kvpci
{

constexpr int kMaxDevices = 20;

struct PCI_BOARD_INFO
{
    int32_t nBoardNo;   // ordinal in the order found, not the device number
    int32_t nBoardType; // model code
    char szSerialNo[32];
};
static_assert(sizeof(PCI_BOARD_INFO) == 40);
static_assert(sizeof(PCI_BOARD_INFO) * kMaxDevices == 800);

// The device name "\\.\KVdev-N".
std::string DeviceName(int device);

// Channels of the board on the device; 0 when the device cannot be opened, -1
// when the model query fails or the code is not a known model. name gets the
// six-character model name and its NUL (7 bytes).
int QueryBoardModel(int device, char* name, int* serial, int* spans);

// The writer of the default configuration; returns the boards written, or -1
// when a key cannot be written (the writing stops there). The section writers
// return false at their first key that cannot be written.
int MakeDefaultCfgFile(int M, int S, int G);
bool WriteBoardPcmKeys(int board, int spans, int M, int G, int S, const char* file);
bool WriteIsdnSection(int M, int P, const char* file);
bool WriteSpySection(int M, int P, const char* file);

// The file for a profile name: next to the program that runs (not this
// library); an empty or missing name gives the default name in the Windows
// folder; a name with ':' or a leading separator is taken as it is. Returns 1
// when that file can be opened for reading, else 0.
int ResolveIniPath(const char* name, const char* default_name, std::string* path);

} // namespace kvpci
