// The DSP host-port register map of the boards behind the 9030, 9050 and
// 9052 bridges. The layout follows the EEPROM board code and the size of the
// register window; no register is touched here.
#include "hw/HostPort.h"

namespace {

struct HpiLayout
{
    ULONG sel, ctrl, addr, data, inc, data2, inc32;
};

const HpiLayout kHpiStd = {24, 32, 48, 56, 40, 56, 40};
const HpiLayout kHpiSmall = {0, 64, 80, 88, 72, 88, 72};
const HpiLayout kHpi283 = {16, 72, 64, 80, 88, 80, 88};
const HpiLayout kHpi284 = {16, 64, 80, 88, 72, 88, 72};
const HpiLayout kHpiRSeries = {16, 32, 48, 56, 40, 56, 40};
const HpiLayout kHpiVesxtk = {9, 32, 48, 56, 40, 56, 40};

BOOLEAN SmallWindow(PBOARD pB) { return pB->pdwRegSize != nullptr && *pB->pdwRegSize == 256; }

// Codes whose layout follows the window size.
BOOLEAN WindowDependent(USHORT code)
{
    return code == 15 || code == 16 || code == 275 || code == 276 || code == 303 || code == 304;
}

} // namespace

VOID InitHpiRegs(PBOARD pB)
{
    const USHORT code = pB->pDevExt->Device.DeviceId;
    const HpiLayout* l = nullptr;
    if (code == 273 || code == 274 || code == 277 || code == 282)
        l = &kHpiStd;
    else if (WindowDependent(code))
        l = SmallWindow(pB) ? &kHpiSmall : &kHpiStd;
    else if (code == 283)
        l = &kHpi283;
    else if (code == 284)
        l = &kHpi284;
    else if (code == 293 || code == 294 || code == 297 || code == 400 || code == 401 || code == 402)
        l = &kHpiRSeries;
    else if (code == 320 || code == 368)
        l = &kHpiVesxtk;
    if (l == nullptr)
        return;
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
