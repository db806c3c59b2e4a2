// The board tick of the boards behind a 9054: the tick off, the command pump,
// the span status poll or the module's lines, the pass of the board's group
// and work mode, the board watchdog, the span LEDs, SYS_TICK, the start of the
// DMA the passes queued and the re-arm.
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

// Board registers of the tick.
constexpr ULONG kRegCleared = 0x22;
constexpr ULONG kRegLed0 = 0x26;
constexpr ULONG kRegLed1 = 0x2A;
constexpr ULONG kRegLed280 = 0x1A;
constexpr ULONG kRegLed16E1 = 0x20;
constexpr UCHAR kTickOn = 0x0F;
// The bus region descriptor of local space 0 that the LEDs of the 16E1
// boards need.
constexpr ULONG kSpace0Region16E1Led = 0x40000060;
constexpr USHORT kWdOffTicks = 500;
// CPLD selects of the LED groups.
constexpr UCHAR kLedSel[4] = {32, 48, 144, 160};

BOOLEAN IsIsdn(PPCM pPcm)
{
    return pPcm->ucSsx == 0 || pPcm->ucSsx == 2;
}

VOID BoardView(PDEVICE_EXTENSION pdx)
{
    (void)PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

VOID SpanStatusPoll(PBOARD pB)
{
    for (ULONG s = 0; s < SpanCount9054(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        if (pPcm->ucSsx == 7 || pPcm->ucSsx == 0 || pPcm->ucSsx == 2 || pPcm->ucSsx == 1)
            g_IsrCalls.PcmStatusIDT82P(pPcm);
    }
}

// The monitoring capture of every span; nPtrWords pointer words.
VOID MonitoringCapture(PDEVICE_EXTENSION pdx, PBOARD pB, ULONG nPtrWords)
{
    for (ULONG s = 0; s < SpanCount9054(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        ISR_CaptureFetch(pdx, pB, pPcm, pPcm->ucVoxDspSel, HDC_MONITOR_CAPTURE_BYTES, nPtrWords, FALSE,
                         FALSE);
    }
}

VOID IsdnLinks(PBOARD pB)
{
    for (ULONG s = 0; s < SpanCount9054(pB); ++s)
        if (IsIsdn(&pB->pPcm[s]))
            g_IsrCalls.ISDNLinkHandler(&pB->pPcm[s]);
}

VOID TrunkPass(PDEVICE_EXTENSION pdx, PBOARD pB)
{
    switch (pB->dwWorkMode)
    {
    case 4:
        // No voice channel is placed and no voice buffer allocated in this
        // mode: the multi-link handler alone.
        g_IsrCalls.SS7_31LinkHandler(pB);
        break;
    case 7:
        IsdnLinks(pB);
        g_IsrCalls.HDCSS7LinkHandler(pB);
        ISR_SpanVoicePass(pdx, pB, SPAN_PASS_9054);
        break;
    case 3:
        MonitoringCapture(pdx, pB, 2);
        break;
    case 2:
        g_IsrCalls.HDCSS7LinkHandler(pB);
        break;
    case 0:
        ISR_SpanVoicePass(pdx, pB, SPAN_PASS_9054);
        g_IsrCalls.HDCSS7LinkHandler(pB);
        break;
    default:
        ISR_SpanVoicePass(pdx, pB, SPAN_PASS_9054);
        break;
    }
}

VOID PairsPass(PDEVICE_EXTENSION pdx, PBOARD pB)
{
    if (pB->dwWorkMode == 3)
    {
        MonitoringCapture(pdx, pB, 3);
        return;
    }
    if (pB->dwWorkMode != 1)
        return;
    for (ULONG s = 0; s < SpanCount9054(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        ISR_MonitorRecordFetch(pdx, pB, pPcm);
        if (s == 0)
            ISR_CaptureFetch(pdx, pB, pPcm, pPcm->ucLinkDspSel[0], HDC_HDLC_CAPTURE_BYTES, 2, FALSE, TRUE);
    }
}

VOID Pass(PDEVICE_EXTENSION pdx, PBOARD pB, UCHAR pass)
{
    switch (pass)
    {
    case TICK_PASS_TRUNK:
        TrunkPass(pdx, pB);
        break;
    case TICK_PASS_MONITOR:
        MonitoringCapture(pdx, pB, 2);
        break;
    case TICK_PASS_PAIRS:
        PairsPass(pdx, pB);
        break;
    case TICK_PASS_ISDN:
        IsdnLinks(pB);
        g_IsrCalls.HDCSS7LinkHandler(pB);
        break;
    default:
        break;
    }
}

VOID Watchdog(PDEVICE_EXTENSION pdx, PBOARD pB)
{
    if (!pB->bWatchDog)
        return;
    const UCHAR req = pB->ucWdKickReq;
    if (req != pB->ucWdKickSeen)
    {
        pB->ucWdKickSeen = req;
        if (!pB->bWatchDogActive)
        {
            BoardView(pdx);
            BoardRegisterWrite(pdx, BOARD_REG_WATCHDOG, 1);
            pB->bWatchDogActive = 1;
        }
        pB->wWdIdleTicks = 0;
        return;
    }
    if (!pB->bWatchDogActive)
        return;
    pB->wWdIdleTicks = USHORT(pB->wWdIdleTicks + 1);
    if (pB->wWdIdleTicks >= kWdOffTicks)
    {
        BoardView(pdx);
        BoardRegisterWrite(pdx, BOARD_REG_WATCHDOG, 0);
        pB->bWatchDogActive = 0;
    }
}

// Group g's mask when it changed (and the change is then taken as written).
BOOLEAN LedChanged(PBOARD pB, ULONG g)
{
    PCM_LED& led = pB->PcmLed[g];
    if (led.uLightF == led.uLightFBak)
        return FALSE;
    DbgPrint("uLightF=%02x,uLightFBak=%02x\n", ULONG(led.uLightF), ULONG(led.uLightFBak));
    led.uLightFBak = led.uLightF;
    return TRUE;
}

VOID LedToRegister(PDEVICE_EXTENSION pdx, PBOARD pB, ULONG g, ULONG reg)
{
    if (!LedChanged(pB, g))
        return;
    BoardView(pdx);
    BoardRegisterWrite(pdx, reg, pB->PcmLed[g].uLightF);
}

VOID LedToCpld(PDEVICE_EXTENSION pdx, PBOARD pB, ULONG g)
{
    if (!LedChanged(pB, g))
        return;
    BoardView(pdx);
    g_IsrCalls.WriteCpldChip(pdx, kLedSel[g], 0, 0, pB->PcmLed[g].uLightF);
}

// The light byte of two groups: bit k for group 0's bits 0x11 << k, bit
// k + 4 for group 1's.
UCHAR LightByte(UCHAR m0, UCHAR m1)
{
    UCHAR b = 0;
    for (ULONG k = 0; k < 4; ++k)
    {
        const UCHAR pair = UCHAR(0x11 << k);
        if (m0 & pair)
            b = UCHAR(b | (1u << k));
        if (m1 & pair)
            b = UCHAR(b | (1u << (k + 4)));
    }
    return b;
}

VOID Leds(PDEVICE_EXTENSION pdx, PBOARD pB, UCHAR form)
{
    switch (form)
    {
    case TICK_LED_REG_G0:
        LedToRegister(pdx, pB, 0, kRegLed0);
        break;
    case TICK_LED_REG_G01:
        LedToRegister(pdx, pB, 0, kRegLed0);
        LedToRegister(pdx, pB, 1, kRegLed1);
        break;
    case TICK_LED_CPLD_G0:
        LedToCpld(pdx, pB, 0);
        break;
    case TICK_LED_CPLD_G01:
        LedToCpld(pdx, pB, 0);
        LedToCpld(pdx, pB, 1);
        break;
    case TICK_LED_CPLD_BYTE:
    {
        PCM_LED* led = pB->PcmLed;
        if (led[0].uLightF == led[0].uLightFBak && led[1].uLightF == led[1].uLightFBak)
            break;
        DbgPrint("uLightF=%02x,uLightF1=%02x\n", ULONG(led[0].uLightF), ULONG(led[1].uLightF));
        led[0].uLightFBak = led[0].uLightF;
        led[1].uLightFBak = led[1].uLightF;
        BoardView(pdx);
        g_IsrCalls.WriteCpldChip(pdx, kLedSel[0], 0, 0, LightByte(led[0].uLightF, led[1].uLightF));
        break;
    }
    case TICK_LED_CPLD_G0123:
        for (ULONG g = 0; g < 4; ++g)
        {
            if (!LedChanged(pB, g))
                continue;
            BoardView(pdx);
            g_IsrCalls.WriteCpldChip(pdx, kLedSel[g], 0, 0, pB->PcmLed[g].uLightF);
            g_IsrCalls.WriteCpldChip2(pdx, kLedSel[g], 0, 0, pB->PcmLed[g].uFLightF);
        }
        break;
    case TICK_LED_BLINK_1A:
    {
        const UCHAR k = pB->ucLedBlink;
        BoardView(pdx);
        BoardRegisterWrite(pdx, kRegLed280, (k == 0 || k == 2 || k == 4 || k == 5) ? 2 : 3);
        pB->ucLedBlink = UCHAR((k + 1) % 8);
        break;
    }
    case TICK_LED_BLINK_20:
        (void)PlxRegisterWrite(pdx, PCI905X_SPACE0_BUS_REGION, kSpace0Region16E1Led);
        BoardRegisterWrite(pdx, kRegLed16E1, pB->ucLedBlink != 0 ? 212 : 244);
        pB->ucLedBlink = pB->ucLedBlink != 0 ? 0 : 1;
        break;
    default:
        break;
    }
}

VOID Rearm(PDEVICE_EXTENSION pdx)
{
    BoardView(pdx);
    BoardRegisterWrite(pdx, BoardTickReg9054(pdx->Device.DeviceId), kTickOn);
}

} // namespace

UCHAR HwIsr9054(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    if (pB == nullptr)
        return 1;
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pDevExt->Device.DeviceId);
    if (pRow->ucTickPass == TICK_PASS_120E)
    {
        (void)g_IsrCalls.HwIsrCard325(pDevExt);
        return 1;
    }
    const ULONG n = pB->dwIntCount = pDevExt->dwIntCount;
    BoardView(pDevExt);
    BoardRegisterWrite(pDevExt, kRegCleared, 0);
    BoardRegisterWrite(pDevExt, BoardTickReg9054(pDevExt->Device.DeviceId), 0);
    ISR_ProcessDllCmd(pDevExt);

    const BOOLEAN lines = (pRow->dwFlags & BOARD_F_TICK_LINES) != 0;
    if (!lines && n % 8 == 0)
        SpanStatusPoll(pB);
    if (lines)
    {
        g_IsrCalls.ModuleLineMonitor(pB);
        if (n % 128 == 0 && (pB->ucModuleKind == 8 || pB->ucModuleKind == 9))
            g_IsrCalls.RingCadenceTick(pB);
    }
    Pass(pDevExt, pB, pRow->ucTickPass);

    Watchdog(pDevExt, pB);
    if (n % 64 == 0)
        Leds(pDevExt, pB, pRow->ucTickLed);
    const UCHAR count[SYS_TICK_LEN] = {UCHAR(n), UCHAR(n >> 8), UCHAR(n >> 16), UCHAR(n >> 24)};
    (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_TICK, 0, SYS_TICK_LEN, count);

    if ((pRow->dwFlags & BOARD_F_TICK_HOST_CAPTURE) && pB->dwWorkMode == 3)
    {
        Rearm(pDevExt);
        return 1;
    }
    if (ISR_StartTickDma(pDevExt))
        Rearm(pDevExt);
    return 1;
}
