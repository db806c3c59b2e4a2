// The board tick of the 120e (four XRT86VL30 spans, DSP5502s, a 9054): the
// 9054 tick without the span LEDs, the watchdog, the module lines and the
// multi-link SS7, its tick control at board register 8 and its span status
// from the framers every 25th tick.
#include "core/BoardCodes.h"
#include "core/Message.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "services/DllCmdTable.h"
#include "services/IsrCore.h"
#include "services/ServiceCores.h"
#include "services/SpanPass9054.h"

namespace
{

constexpr UCHAR kTickOn = 0x0F;

VOID TickControl(PDEVICE_EXTENSION pdx, UCHAR value)
{
    (void)PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pdx, BoardTickReg9054(pdx->Device.DeviceId), value);
}

} // namespace

UCHAR HwIsrCard325(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    if (pB == nullptr)
        return 1;
    const ULONG n = pB->dwIntCount = pDevExt->dwIntCount;
    TickControl(pDevExt, 0);
    ISR_ProcessDllCmd(pDevExt);
    if (n % 25 == 0)
        for (ULONG s = 0; s < SpanCount9054(pB); ++s)
            g_IsrCalls.PcmStatusVL30(&pB->pPcm[s]);

    const ULONG wm = pB->dwWorkMode;
    if (wm == 3)
    {
        for (ULONG s = 0; s < SpanCount9054(pB); ++s)
        {
            PPCM pPcm = &pB->pPcm[s];
            ISR_CaptureFetch(pDevExt, pB, pPcm, pPcm->ucVoxDspSel, HDC_MONITOR_CAPTURE_BYTES, 2, FALSE,
                             FALSE);
        }
    }
    else
    {
        if (wm != 2)
            ISR_SpanVoicePass(pDevExt, pB, SPAN_PASS_120E);
        if (wm == 0 || wm == 2)
            g_IsrCalls.HDCSS7LinkHandler(pB);
    }
    const UCHAR count[SYS_TICK_LEN] = {UCHAR(n), UCHAR(n >> 8), UCHAR(n >> 16), UCHAR(n >> 24)};
    (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_TICK, 0, SYS_TICK_LEN, count);
    if (ISR_StartTickDma(pDevExt))
        TickControl(pDevExt, kTickOn);
    return 1;
}
