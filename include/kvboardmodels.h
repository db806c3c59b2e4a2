// Board models by board code: the model name and the board's E1/T1 span and
// channel counts, as the board-information library reports them. Plain
// constant data, usable from the driver and from user mode alike.
//
// Note: the driver's own channel capacity of a model (board identification)
// is not always the channel count here; the R-series boards, for example,
// are sized for 32 channels whatever their model.
#pragma once

#include <stdint.h>

struct KV_BOARD_MODEL
{
    uint16_t wCode;     // board code from the serial EEPROM
    char szName[7];     // six characters and the NUL
    uint8_t ucSpans;    // E1/T1 spans; 0 on analog and recording boards
    uint16_t wChannels; // channels of the board
};

inline constexpr KV_BOARD_MODEL g_KvBoardModels[] = {
    {15, "TETWOK", 2, 60},  {304, "TETWOK", 2, 60},  {16, "TEFOUK", 4, 120}, {303, "TEFOUK", 4, 120},
    {32, "TFEGTK", 8, 240}, {290, "TFFOUK", 4, 120}, {293, "LETTWK", 0, 32}, {294, "LESXTK", 0, 16},
    {297, "LEEGTK", 0, 8},  {400, "LFEGTK", 0, 8},   {401, "LFSXTK", 0, 16}, {402, "LFTTWK", 0, 32},
};

inline constexpr unsigned g_nKvBoardModels = sizeof(g_KvBoardModels) / sizeof(g_KvBoardModels[0]);

// The model of a board code, or null when the code is not a known model.
constexpr const KV_BOARD_MODEL* KvFindBoardModel(uint32_t code)
{
    for (unsigned i = 0; i < g_nKvBoardModels; ++i)
        if (g_KvBoardModels[i].wCode == code)
            return &g_KvBoardModels[i];
    return nullptr;
}

static_assert(sizeof(KV_BOARD_MODEL::szName) == 7, "a model name is six characters and its NUL");
static_assert(KvFindBoardModel(15)->wChannels == 60 && KvFindBoardModel(291) == nullptr,
              "model lookup by code");
