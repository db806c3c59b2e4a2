#include "hw/CtInterface.h"

VOID InitCTInterfaceRegs(PBOARD pB)
{
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    CTIF_REGS* r = &pB->bCTInterface;
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_DSP_WINDOW))
    {
        r->bPresent = 1;
        r->pIndexReg = base + 18;
        r->pDataReg = base + 24;
    }
    else if (BoardCodeHas(pB->wBoardMode, BOARD_F_CT_INTERFACE))
    {
        r->bPresent = 1;
        r->pIndexReg = base + 2;
        r->pDataReg = base + 50;
    }
    else
        r->bPresent = 0;
}
