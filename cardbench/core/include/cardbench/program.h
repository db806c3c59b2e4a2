// The values that the whole program shares, and the board library's error box.
#pragma once

#include "cardbench/hooks.h"

#include <string>

namespace cardbench
{

// Every per-channel table of the program has this many entries.
constexpr int kMaxChannels = 5000;

extern int g_nEnableResult; // KvdSys_EnableBoard at start-up
extern int g_nMaxCh;        // channels, 0 to kMaxChannels
extern int g_nCurCh;        // the current channel that the view pushes into the pages
extern int g_bPolling;      // the poll switch

// KvdSys_GetMaxCh() within 0 to kMaxChannels (a failure, -1, gives no
// channels).
int ReadMaxCh();

// The error box of the board library: its last error text. ch is the
// caller's channel (the basic page passes 0xFFFF); it is not shown.
void ShowApiError(Hooks& hooks, int ch);

// The command lines of the two menu commands that start other programs: the
// text editor on kvcfg.ini and the configuration program, both in the
// current directory (where the library reads kvcfg.ini), the path quoted.
std::string EditConfigCommand(const std::string& cwd);
std::string ConfigToolCommand(const std::string& cwd);

// A channel range as the pages use it: first and last within 0 to
// g_nMaxCh - 1; a reversed range (first > last) holds no channel.
struct ChannelRange
{
    bool all = false;
    int first = 0;
    int last = -1;
    bool contains(int ch) const { return ch >= first && ch <= last; }
};
ChannelRange ClampRange(bool all, int first, int last, int max_ch);

} // namespace cardbench
