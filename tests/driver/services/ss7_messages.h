// The library's side of the SS7 link in the tests: command items, the
// messages of a queue as code, target and payload, and payloads written as
// words.
#pragma once

#include "core/DllCmd.h"
#include "core/Fifo.h"
#include "services/Ss7Link.h"
#include "kvsysmsg.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace ss7_test
{

struct Msg
{
    unsigned code;
    unsigned para;
    std::vector<uint8_t> data;
    bool operator==(const Msg&) const = default;
};

inline void PrintTo(const Msg& m, std::ostream* os)
{
    *os << "{" << m.code << ", 0x" << std::hex << m.para << std::dec << ", [";
    for (uint8_t b : m.data)
        *os << " " << unsigned(b);
    *os << " ]}";
}

// Bytes of little-endian words.
inline std::vector<uint8_t> Le(std::initializer_list<unsigned> words)
{
    std::vector<uint8_t> v;
    for (unsigned w : words)
    {
        v.push_back(uint8_t(w));
        v.push_back(uint8_t(w >> 8));
    }
    return v;
}

// Takes every message out of the queue.
inline std::vector<Msg> TakeMessages(PFIFO_CTRL q)
{
    std::vector<Msg> out;
    while (PFIFO_ITEM p = FIFO_PeekMsg(q))
    {
        out.push_back(Msg{p->Head.ucCmd, p->Head.wPara,
                          std::vector<uint8_t>(p->Msg.ucData, p->Msg.ucData + p->Head.wLen)});
        FIFO_RemoveMsg(q);
    }
    return out;
}

// Hands the SS7 command handler one command item as the pump would.
inline void Ss7Command(PBOARD pB, UCHAR code, USHORT para, const std::vector<uint8_t>& bytes)
{
    DLLCMD_ITEM item{};
    item.Head.ucCmd = code;
    item.Head.wPara = para;
    item.Head.wLen = USHORT(bytes.size());
    item.pMsg = bytes.data();
    DllCmd_Ss7(pB, &item);
}

} // namespace ss7_test
