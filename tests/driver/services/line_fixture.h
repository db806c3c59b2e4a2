// A board with channel records, its two board queues and the command pump:
// the module board (code 341) of a module kind, its channels typed as the
// module's configuration types them and its line interfaces initialised, or
// any other board as the channel fixture places it.
#pragma once

#include "ch_fixture.h"
#include "hw/Cpld.h"
#include "hw/Slic.h"
#include "services/DllCmdTable.h"
#include "services/LineServices.h"

#include <cstring>
#include <string>
#include <vector>

namespace line_test
{

// A message of the board queue: code, target and payload.
struct Message
{
    UCHAR code;
    USHORT para;
    std::vector<uint8_t> data;
    bool operator==(const Message&) const = default;
};

inline void PrintTo(const Message& m, std::ostream* os)
{
    *os << "code " << int(m.code) << " para " << m.para << " data {";
    for (uint8_t b : m.data)
        *os << " " << int(b);
    *os << " }";
}

class LineFixture : public ch_test::ChFixture
{
  protected:
    // Any board: its channels placed, the queues made, one span record.
    void BootBoard(uint16_t code, unsigned nChannels, std::vector<std::string> options = {})
    {
        ChFixture::Boot(code, nChannels, 0, std::move(options));
        commands = FIFO_Create(u"QDllToSys", 4096);
        ASSERT_NE(commands, nullptr);
        pB->pQ_DllToSys = commands;
        pB->pQ_SysToDll = q;
        spans.assign(1, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = 1;
        std::memset(pB->ucRingGroup, 255, sizeof pB->ucRingGroup);
        for (unsigned n = 0; n < nChannels; ++n)
            Ch(n)->bLineFirst = 1;
    }

    // The module board of a kind with nChannels channels, the first
    // nConfigured typed by the kind (the others 22), its line interfaces
    // initialised as bring-up does.
    void BootModule(uint8_t kind, unsigned nChannels = 8, unsigned nConfigured = 8,
                    std::vector<std::string> options = {})
    {
        options.push_back("module=" + std::to_string(kind));
        BootBoard(341, nChannels, std::move(options));
        cpld = board->module_cpld.get();
        pB->ucModuleKind = kind;
        for (unsigned n = 0; n < nChannels; ++n)
            Ch(n)->ucChType = n >= nConfigured ? 22 : TypeOf(kind, n);
        switch (kind)
        {
        case 7:
            initSi3050(pdx);
            break;
        case 8:
            initSi3217x(pdx);
            break;
        case 9:
            initSi3217xUni(pdx);
            break;
        default:
            break;
        }
        kernel::clear_debug_log();
    }

    static UCHAR TypeOf(uint8_t kind, unsigned n)
    {
        switch (kind)
        {
        case 5:
            return 23;
        case 6:
            return 8;
        case 7:
            return 6;
        case 8:
            return 7;
        case 9:
            return n % 2 ? 6 : 7;
        default:
            return 21;
        }
    }

    void TearDown() override
    {
        if (commands != nullptr)
            FIFO_Free(commands);
        commands = nullptr;
        if (pB != nullptr)
            pB->pPcm = nullptr;
        ChFixture::TearDown();
    }

    // A command through the command ring and one pump.
    void Send(UCHAR cmd, USHORT ch, std::vector<uint8_t> payload = {})
    {
        std::vector<uint8_t> item(FIFO_ITEM_HEAD_SIZE + payload.size());
        PFIFO_ITEM p = reinterpret_cast<PFIFO_ITEM>(item.data());
        p->Head.ucCmd = cmd;
        p->Head.wPara = ch;
        p->Head.wLen = USHORT(payload.size());
        std::copy(payload.begin(), payload.end(), item.begin() + FIFO_ITEM_HEAD_SIZE);
        ASSERT_NE(FIFO_AppendMsg(commands, ULONG(item.size()), p), 0u);
        ISR_ProcessDllCmd(pdx);
    }

    // The messages posted since the last call.
    std::vector<Message> Posted()
    {
        std::vector<Message> out;
        for (const auto& m : Messages())
            out.push_back(Message{m.code, m.para, m.data});
        return out;
    }

    // The ring groups, row by row.
    std::vector<std::vector<int>> Groups() const
    {
        std::vector<std::vector<int>> g(5);
        for (unsigned i = 0; i < 5; ++i)
            for (unsigned e = 0; e < 4; ++e)
                g[i].push_back(pB->ucRingGroup[i][e]);
        return g;
    }

    PFIFO_CTRL commands = nullptr;
    std::vector<PCM> spans;
    sim::line::ModuleCpld* cpld = nullptr;
};

// A trunk channel of a module build (the kind BootModule takes).
struct TrunkCase
{
    uint8_t kind;
    USHORT ch;
};

} // namespace line_test
