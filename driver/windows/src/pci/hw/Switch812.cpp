// The "812" CT-bus switch register map of the boards behind the 9030, 9050
// and 9052 bridges. The layout is the board code's row (by the EEPROM code)
// and the size of the register window; no register is touched here.
#include "hw/Switch812.h"

namespace
{

struct SwitchLayout
{
    ULONG index, data, aux;
};

// By SW812_LAYOUT_*.
const SwitchLayout kLayouts[SW812_LAYOUT_COUNT] = {
    {},           // SW812_LAYOUT_NONE
    {18, 2, 10},  // SW812_LAYOUT_STD
    {32, 40, 48}, // SW812_LAYOUT_SMALL
    {48, 56, 32}, // SW812_LAYOUT_284
    {10, 19, 11}, // SW812_LAYOUT_VESXTK
};

} // namespace

VOID Init812Regs(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->pDevExt->Device.DeviceId);
    pB->b812Present.bPresent = 0;
    ULONG layout = pRow->uc812Layout;
    if (layout == SW812_LAYOUT_NONE || layout >= SW812_LAYOUT_COUNT)
        return;
    if (layout == SW812_LAYOUT_STD && BoardLayoutSmall(pB, pRow))
        layout = SW812_LAYOUT_SMALL;
    const SwitchLayout* l = &kLayouts[layout];
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->b812Present.bPresent = 1;
    pB->b812Present.pIndexReg = base + l->index;
    pB->b812Present.pDataReg = base + l->data;
    pB->b812Present.pAuxReg = base + l->aux;
}
