// The "812" CT-bus switch register map of the boards behind the 9030, 9050
// and 9052 bridges. The layout follows the EEPROM board code and the size of
// the register window; no register is touched here.
#include "hw/Switch812.h"

namespace {

BOOLEAN SmallWindow(PBOARD pB) { return pB->pdwRegSize != nullptr && *pB->pdwRegSize == 256; }

// Codes whose layout follows the window size.
BOOLEAN WindowDependent(USHORT code)
{
    return code == 15 || code == 16 || code == 275 || code == 276 || code == 303 || code == 304;
}

} // namespace

VOID Init812Regs(PBOARD pB)
{
    const USHORT code = pB->pDevExt->Device.DeviceId;
    pB->b812Present.bPresent = 0;
    ULONG index, data, aux;
    if (code == 273 || code == 274 || code == 277 || code == 282 || code == 283 ||
        (WindowDependent(code) && !SmallWindow(pB)))
    {
        index = 18;
        data = 2;
        aux = 10;
    }
    else if (WindowDependent(code))
    {
        index = 32;
        data = 40;
        aux = 48;
    }
    else if (code == 284)
    {
        index = 48;
        data = 56;
        aux = 32;
    }
    else if (code == 320 || code == 368)
    {
        index = 10;
        data = 19;
        aux = 11;
    }
    else
        return;
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->b812Present.bPresent = 1;
    pB->b812Present.pIndexReg = base + index;
    pB->b812Present.pDataReg = base + data;
    pB->b812Present.pAuxReg = base + aux;
}
