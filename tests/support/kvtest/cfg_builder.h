// Builders of valid HwInitBoard configuration records for every board family,
// as the board library writes them, for the bring-up tests to start from and
// then spoil one field at a time.
#pragma once

#include "kvboardcfg.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest
{

enum class CfgFamily
{
    HpiDigital,   // code 16, four E1 spans
    Dsp5502Trunk, // code 290, four E1 spans
    E1x16,        // code 279, sixteen spans
    Recorder,     // code 293, analog recorder
    Vesxtk,       // code 320
    Board120e,    // code 325
    Board32e,     // code 384
    Module,       // code 341
    UsageMode1,   // code 16 in usage mode 1
    Shv,          // code 282
    Board284,     // code 284
};

struct CfgFamilyInfo
{
    CfgFamily family;
    const char* name;
    uint16_t code; // EEPROM board code
    uint8_t usageMode;
};

// Every family the builder knows.
const std::vector<CfgFamilyInfo>& AllCfgFamilies();
const CfgFamilyInfo& CfgFamilyOf(CfgFamily family);

// The record's bytes, with typed views and byte patches.
struct CfgRecord
{
    std::vector<uint8_t> bytes;

    uint8_t* data() { return bytes.data(); }
    uint32_t size() const { return uint32_t(bytes.size()); }
    B_CFG* b() { return reinterpret_cast<B_CFG*>(bytes.data()); }
    TB_CFG* tb() { return reinterpret_cast<TB_CFG*>(bytes.data()); }
    CFG_284* c284() { return reinterpret_cast<CFG_284*>(bytes.data()); }
    // The i-th 82-byte entry of a TB_CFG or usage-mode-1 record.
    uint8_t* tbEntry(unsigned i) { return bytes.data() + KV_UM1_ENTRY_BASE + KV_CH_CFG_TB_BYTES * i; }

    void put8(size_t off, uint8_t v) { bytes.at(off) = v; }
    void put16(size_t off, uint16_t v)
    {
        bytes.at(off + 1);
        std::memcpy(&bytes[off], &v, 2);
    }
    void put32(size_t off, uint32_t v)
    {
        bytes.at(off + 3);
        std::memcpy(&bytes[off], &v, 4);
    }
};

// Every record below carries queues of unit 64 and depth 5, 800-byte play and
// 480-byte record rings, the record gain table 0x31 to 0x3F and DTMF counts
// 0x23 (on 3, off 2); its channel entries play format 6 and record format 7.
// The values differ from each other, so that a reader that takes one field
// for another is seen.

// A B_CFG with `channels` channels over `spans` E1 spans: ISDN network side,
// signalling timeslot 16, 64 kbit/s links, CRC-4 on; clock master, voice
// program variant 2, identity span map.
CfgRecord MakeBCfg(uint16_t channels, uint8_t spans);
// A TB_CFG with `entries` channel entries and `extra` fax channels; every
// entry ends caller-ID receive after 200 ms.
CfgRecord MakeTbCfg(uint16_t entries, uint8_t extra = 0);
// The code-284 record, with 400-byte down-stream and 240-byte up-stream rings.
CfgRecord Make284Cfg(uint16_t channels = 32);
// The usage-mode-1 record with `entries` 82-byte entries (the same u16 as
// the record ring size) for `channels` channels.
CfgRecord MakeUsage1Cfg(uint16_t entries, uint16_t channels);
// A valid record for the family.
CfgRecord MakeCfg(CfgFamily family);

} // namespace kvtest
