// The span framers and the board CPLD of a board, by board code: which
// framer models frame its spans, where their ports lie in the board register
// window and what the CPLD selects serve.
//
// | codes                          | spans                 | framers and wiring |
// |--------------------------------|-----------------------|-----------------------------------------------------|
// | 15 16 273-277 303 304          | 2 4 2 1 4 4 2 4 2     | an MT9075 per span: address port 16 (2 in a
// small   | |                                |                       | window), data port 16 + j (16 + 2j on
// 15), span 1's | |                                |                       | at 8 outside a small window | |
// 278 279                        | 8, 16                 | DS21Q50, 2 or 4 chips (sim/ds21q50.h) | | 280 | 16
// | DS2652X, 2 chips (sim/ds2652x.h)                     | | 32 289 290 307 310             | 8 8 4 8 2 |
// IDT82P2288, 1 chip, window ports (+4, +48)           | | 295 300 306                    | 16 | IDT82P2288,
// 2 chips, window ports (+4, +48, +54)     | | 321 322 337 338 339            | 8                     |
// IDT82P2288, 1 chip, CPLD port 0 select 0             | | 323 326                        | 16 | 2 chips,
// CPLD port 0 selects 0 and 16                | | 352                            | 32                    | 4
// chips, CPLD port 0 selects 0, 16, 112, 128         | | 369, 384                       | 64, 8 | 8 chips,
// chip c on CPLD port c / 2, select 16 for an | |                                |                       |
// odd chip, 0 for an even one                          | | 325                            | 4 | XRT86VL30, 4
// chips (sim/xrt86vl30.h)                 |
//
// A small window is one of 256 bytes on a board whose code is not 273, 274,
// 277, 282 or 283. The board's spans are its framers' spans in chip order
// (Board::spans): span 8c + s is span s of IDT82P2288 chip c.
//
// The CPLD (sim/cpld.h) is on 321, 322, 323, 326, 337, 338, 339, 341, 352, 369
// and 384: port 0 and the second write port; 369 and 384 also ports 1-3. Its
// span LED registers (selects 32, 48, 144, 160 of port 0 and of the second
// write port, Board::leds) are on every one of them but the module board 341,
// which has them on the second write port only: its port 0 selects serve its
// line chips (sim/module_cpld.h), which the board assembly attaches there. On
// 322 and 338 the BN447 (sim/bn447.h) answers selects 0x20-0x2F, and the CPLD
// gives its interface identification at select 64 (kInterfaceId) and its
// version at select 80 (kCpldVersion).
#pragma once

#include "sim/bn447.h"
#include "sim/cpld.h"
#include "sim/ds21q50.h"
#include "sim/ds2652x.h"
#include "sim/idt82p2288.h"
#include "sim/mt9075.h"
#include "sim/xrt86vl30.h"

#include <cstdint>

namespace sim::boards
{

constexpr uint8_t kInterfaceId = 0x4B;
constexpr uint8_t kCpldVersion = 0x21;

struct Board;

// Fits the framers and the CPLD of the board's code into its window (of
// window bytes); before the board's tick.
void fit_framers(Board& board, uint32_t window);
// Once the tick is there: the 16E1 board logic takes a read of the first
// DS21Q50 data port as its tick acknowledge too.
void join_framers_to_tick(Board& board);

} // namespace sim::boards
