// An engine and a board library in memory, handed to the console through
// its module table, so that tests choose every record and every failure.
#pragma once

#include "sigdesk/console.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace fake
{

struct Engine
{
    SS7_SERVER_INFO server{};
    SS7_LINK_INFO links[16]{};
    SS7_LINKSET_INFO linksets[8]{};
    SS7_DPC_INFO dpcs[8]{};
    SS7_CLIENT_INFO clients[8]{};
    std::deque<std::pair<int, std::vector<uint8_t>>> queue;
    std::vector<uint8_t> current;
    int start_result = 1;
    std::string error = "engine refused";
    int starts = 0, closes = 0, switches = 0, switch_result = 1;

    // Kvkern.
    int enable_result = 0;
    std::string kern_error = "no boards";
    int enables = 0, disables = 0;

    // What the module table offers.
    bool kvss7_present = true;
    bool kvkern_present = true;
    std::set<std::string> missing;
    int loads = 0, frees = 0;
    std::vector<std::string> loaded_names;

    void push(int link, std::vector<uint8_t> rec) { queue.emplace_back(link, std::move(rec)); }
    void push_msu(uint8_t type, int link, const std::vector<uint8_t>& msu)
    {
        std::vector<uint8_t> rec{type, 0, uint8_t(msu.size()), uint8_t(msu.size() >> 8)};
        rec.insert(rec.end(), msu.begin(), msu.end());
        push(link, rec);
    }
    void push_words(uint8_t type, uint8_t sub, int link, std::vector<uint16_t> words)
    {
        std::vector<uint8_t> rec{type, sub};
        for (uint16_t w : words)
        {
            rec.push_back(uint8_t(w));
            rec.push_back(uint8_t(w >> 8));
        }
        push(link, rec);
    }
};

// The engine of the current test (one at a time).
Engine& engine();
void reset();
sigdesk::ModuleOps modules();

} // namespace fake
