// The DSP host-port register map of the boards behind the 9030, 9050 and
// 9052 bridges. The layout is the board code's row (by the EEPROM code) and
// the size of the register window; no register is touched here.
#include "hw/HostPort.h"

namespace
{

struct HpiLayout
{
    ULONG sel, ctrl, addr, data, inc, data2, inc32;
};

// By HPI_LAYOUT_*.
const HpiLayout kLayouts[HPI_LAYOUT_COUNT] = {
    {},                           // HPI_LAYOUT_NONE
    {24, 32, 48, 56, 40, 56, 40}, // HPI_LAYOUT_STD
    {0, 64, 80, 88, 72, 88, 72},  // HPI_LAYOUT_SMALL
    {16, 72, 64, 80, 88, 80, 88}, // HPI_LAYOUT_283
    {16, 64, 80, 88, 72, 88, 72}, // HPI_LAYOUT_284
    {16, 32, 48, 56, 40, 56, 40}, // HPI_LAYOUT_RSERIES
    {9, 32, 48, 56, 40, 56, 40},  // HPI_LAYOUT_VESXTK
};

} // namespace

VOID InitHpiRegs(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->pDevExt->Device.DeviceId);
    ULONG layout = pRow->ucHpiLayout;
    if (layout == HPI_LAYOUT_NONE || layout >= HPI_LAYOUT_COUNT)
        return;
    if (layout == HPI_LAYOUT_STD && BoardLayoutSmall(pB, pRow))
        layout = HPI_LAYOUT_SMALL;
    const HpiLayout* l = &kLayouts[layout];
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    HPI_REGS* h = &pB->pHpiReg;
    h->pSel = base + l->sel;
    h->pCtrl = reinterpret_cast<PUSHORT>(base + l->ctrl);
    h->pAddr = reinterpret_cast<PUSHORT>(base + l->addr);
    h->pData = reinterpret_cast<PUSHORT>(base + l->data);
    h->pDataInc = reinterpret_cast<PUSHORT>(base + l->inc);
    h->pData2 = reinterpret_cast<PUSHORT>(base + l->data2);
    h->pDataInc32 = reinterpret_cast<PULONG>(base + l->inc32);
}
