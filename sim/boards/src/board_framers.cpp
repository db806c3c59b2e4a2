#include "sim/board_framers.h"

#include "sim/boards.h"

#include <algorithm>
#include <initializer_list>

namespace sim::boards
{

namespace
{

struct Mt9075Board
{
    uint16_t code;
    unsigned spans;
};
constexpr Mt9075Board kMt9075Boards[] = {{15, 2},  {16, 4},  {273, 2}, {274, 1}, {275, 4},
                                         {276, 4}, {277, 2}, {303, 4}, {304, 2}};

enum class IdtWiring
{
    Window,
    CpldPort0,
    CpldPorts,
};
struct IdtBoard
{
    uint16_t code;
    unsigned chips;
    unsigned spans;
    IdtWiring wiring;
};
constexpr IdtBoard kIdtBoards[] = {
    {32, 1, 8, IdtWiring::Window},      {289, 1, 8, IdtWiring::Window},
    {290, 1, 4, IdtWiring::Window},     {307, 1, 8, IdtWiring::Window},
    {310, 1, 2, IdtWiring::Window},     {295, 2, 16, IdtWiring::Window},
    {300, 2, 16, IdtWiring::Window},    {306, 2, 16, IdtWiring::Window},
    {321, 1, 8, IdtWiring::CpldPort0},  {322, 1, 8, IdtWiring::CpldPort0},
    {337, 1, 8, IdtWiring::CpldPort0},  {338, 1, 8, IdtWiring::CpldPort0},
    {339, 1, 8, IdtWiring::CpldPort0},  {323, 2, 16, IdtWiring::CpldPort0},
    {326, 2, 16, IdtWiring::CpldPort0}, {352, 4, 32, IdtWiring::CpldPort0},
    {369, 8, 64, IdtWiring::CpldPorts}, {384, 8, 8, IdtWiring::CpldPorts},
};

constexpr uint16_t kCpldBoards[] = {321, 322, 323, 326, 337, 338, 339, 341, 352, 369, 384};
constexpr uint16_t kFourPortBoards[] = {369, 384};
constexpr uint16_t kBn447Boards[] = {322, 338};
constexpr uint16_t kModuleBoard = 341;
constexpr uint8_t kLedSelects[] = {32, 48, 144, 160};
constexpr uint8_t kIdtPort0Selects[] = {0, 16, 112, 128};
constexpr uint16_t kStdFramerPorts[] = {273, 274, 277, 282, 283};

bool among(uint16_t code, std::initializer_list<uint16_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}
template <size_t N> bool among(uint16_t code, const uint16_t (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

void fit_mt9075(Board& board, unsigned spans, uint32_t window)
{
    const bool small = window == kSmallWindow && !among(board.code, kStdFramerPorts);
    std::vector<uint32_t> data;
    for (unsigned j = 0; j < spans; ++j)
        data.push_back(j == 1 && !small ? 8 : 16 + (board.code == 15 ? 2 * j : j));
    for (unsigned j = 0; j < spans; ++j)
        board.mt9075.push_back(std::make_shared<framer::Mt9075>());
    board.mt9075_ports = std::make_shared<framer::Mt9075Ports>(small ? 2 : 16, data, board.mt9075);
    board.mt9075_ports->map_into(*board.window);
    for (auto& f : board.mt9075)
        board.spans.push_back(&f->span());
}

void fit_cpld(Board& board)
{
    const bool four = among(board.code, kFourPortBoards);
    // Port 0 of the module board serves its line chips (sim/module_cpld.h),
    // which the board assembly attaches there; its LEDs are on the write port
    // only.
    std::vector<cpld::Port> ports = {cpld::Port::Port0, cpld::Port::WritePort};
    if (four)
        ports.insert(ports.end(), {cpld::Port::Port1, cpld::Port::Port2, cpld::Port::Port3});
    board.cpld = std::make_shared<cpld::Cpld>(ports);
    board.cpld->map_into(*board.window);
    board.leds = std::make_shared<cpld::Latches>();
    for (uint8_t sel : kLedSelects)
    {
        if (board.code != kModuleBoard)
            board.cpld->attach(cpld::Port::Port0, sel, sel, board.leds);
        board.cpld->attach(cpld::Port::WritePort, sel, sel, board.leds);
    }
    if (among(board.code, kBn447Boards))
    {
        board.bn447 = std::make_shared<framer::Bn447>();
        board.cpld->attach(cpld::Port::Port0, framer::Bn447::kSelect, framer::Bn447::kSelect + 0x0F,
                           board.bn447);
        board.cpld->attach(cpld::Port::Port0, 64, 64, std::make_shared<cpld::FixedByte>(kInterfaceId));
        board.cpld->attach(cpld::Port::Port0, 80, 80, std::make_shared<cpld::FixedByte>(kCpldVersion));
    }
}

void fit_idt(Board& board, const IdtBoard& b)
{
    for (unsigned c = 0; c < b.chips; ++c)
        board.idt.push_back(std::make_shared<framer::Idt82p2288>());
    switch (b.wiring)
    {
    case IdtWiring::Window:
        board.idt_ports = std::make_shared<framer::IdtWindowPorts>(board.idt);
        board.idt_ports->map_into(*board.window);
        break;
    case IdtWiring::CpldPort0:
        for (unsigned c = 0; c < b.chips; ++c)
            board.cpld->attach(cpld::Port::Port0, kIdtPort0Selects[c], kIdtPort0Selects[c],
                               std::make_shared<framer::IdtCpldTarget>(board.idt[c]));
        break;
    case IdtWiring::CpldPorts:
    {
        static constexpr cpld::Port kNumbered[] = {cpld::Port::Port0, cpld::Port::Port1, cpld::Port::Port2,
                                                   cpld::Port::Port3};
        for (unsigned c = 0; c < b.chips; ++c)
        {
            const uint8_t sel = c % 2 ? 16 : 0;
            board.cpld->attach(kNumbered[c / 2], sel, sel,
                               std::make_shared<framer::IdtCpldTarget>(board.idt[c]));
        }
        break;
    }
    }
    for (unsigned s = 0; s < b.spans; ++s)
        board.spans.push_back(
            &board.idt[s / framer::Idt82p2288::kSpans]->span(s % framer::Idt82p2288::kSpans));
}

} // namespace

void fit_framers(Board& board, uint32_t window)
{
    if (among(board.code, kCpldBoards))
        fit_cpld(board);
    for (const Mt9075Board& m : kMt9075Boards)
        if (m.code == board.code)
            fit_mt9075(board, m.spans, window);
    for (const IdtBoard& b : kIdtBoards)
        if (b.code == board.code)
            fit_idt(board, b);
    if (among(board.code, {278, 279}))
    {
        const unsigned chips = board.code == 278 ? 2 : 4;
        PlxBridge* bridge = board.bridge.get();
        board.ds21q50 = std::make_shared<framer::Ds21q50>(chips, [bridge] { return bridge->peek(0x28); });
        board.ds21q50->map_into(*board.window);
        for (unsigned s = 0; s < chips * framer::Ds21q50::kFramers; ++s)
            board.spans.push_back(&board.ds21q50->span(s));
    }
    if (board.code == 280)
    {
        board.ds2652x = std::make_shared<framer::Ds2652x>();
        board.ds2652x->map_into(*board.window);
        for (unsigned s = 0; s < framer::Ds2652x::kChips * framer::Ds2652x::kSpans; ++s)
            board.spans.push_back(&board.ds2652x->span(s));
    }
    if (board.code == 325)
    {
        board.vl30 = std::make_shared<framer::Xrt86vl30>();
        board.vl30->map_into(*board.window);
        for (unsigned n = 0; n < framer::Xrt86vl30::kChips; ++n)
            board.spans.push_back(&board.vl30->span(n));
    }
}

void join_framers_to_tick(Board& board)
{
    if (!board.ds21q50 || !board.tick)
        return;
    const int32_t ack = board.tick->registers().acknowledge;
    if (ack != int32_t(framer::Ds21q50::kDataPort0))
        return;
    for (const auto& m : board.window->mappings())
        if (m.name == "tick acknowledge")
        {
            std::shared_ptr<WindowDevice> dev = m.device;
            board.ds21q50->set_read_hook([dev] { (void)dev->read(0, 1); });
        }
}

} // namespace sim::boards
