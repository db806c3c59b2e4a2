#include "hw/Ds21q50.h"

VOID InitDs21q50Regs(PBOARD pB)
{
    if (!BoardCodeHas(pB->wBoardMode, BOARD_F_DSP_WINDOW) || pB->pPcm == nullptr)
        return;
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        PCM* pcm = &pB->pPcm[p];
        const ULONG chip = p / 4 < 4 ? p / 4 : 3;
        pcm->pDs21q50AddrReg = base + 0;
        pcm->pDs21q50DataReg = base + 2 + 2 * chip;
        pcm->ucDs21q50Framer = UCHAR(p % 4);
    }
}
