#include "services/LineServices.h"

#include "core/Message.h"
#include "core/PlxChip.h"
#include "hw/Cpld.h"
#include "hw/Slic.h"

namespace
{

const UCHAR kTypeRecorder = 8;
const UCHAR kTypeSubscriber = 7;
const UCHAR kTypeTrunk = 6;
const UCHAR kTypeAnalogTrunk = 19;
const UCHAR kKindSi3050 = 7;

// CPLD port 0 selects of the recorder module's converter.
const UCHAR kSelConverterChannel = 0;
const UCHAR kSelConverter = 16;

const UCHAR kFreeEntry = 255;
const ULONG kRingGroups = 5;
const ULONG kRingEntries = 4;

// Posts the pair unless the value is the first or unchanged.
VOID SendChlad(PCHANNEL pCh, UCHAR ucValue, UCHAR ucMagnitude, UCHAR ucSign)
{
    if (pCh->bLineFirst)
    {
        pCh->bLineFirst = 0;
        return;
    }
    if (ucValue == pCh->ucLineValue)
        return;
    pCh->ucLineValue = ucValue;
    const UCHAR d[SYS_CHLAD_RESULT_LEN] = {ucMagnitude, ucSign};
    if (!ISR_SendChMsgToDll(pCh, SYS_CHLAD_RESULT, SYS_CHLAD_RESULT_LEN, d))
        DbgPrint("SYS_CHLAD_RESULT return error\n");
}

// Active: the stored value was not 0 and moved by at least the step.
ULONG Active(UCHAR ucBefore, UCHAR ucNow, LONG step)
{
    if (ucBefore == 0)
        return 0;
    const LONG d = LONG(ucBefore) - LONG(ucNow);
    return (d >= step || -d >= step) ? 1 : 0;
}

VOID AppendRingMessage(PBOARD pB, UCHAR ucCode, USHORT wChannel, USHORT wLen, UCHAR ucData)
{
    struct
    {
        FIFO_ITEM_HEAD Head;
        UCHAR ucData;
    } item = {{ucCode, wChannel, wLen}, ucData};
    FIFO_AppendMsg(pB->pQ_SysToDll, FIFO_ITEM_HEAD_SIZE + wLen, reinterpret_cast<const FIFO_ITEM*>(&item));
}

} // namespace

VOID ISR_SendChladResult(PCHANNEL pCh, UCHAR ucValue)
{
    if (pCh->ucChType != kTypeRecorder && pCh->ucChType != kTypeAnalogTrunk)
        return;
    if (ucValue >= 133)
        SendChlad(pCh, ucValue, UCHAR(ucValue - 132), 1);
    else
        SendChlad(pCh, ucValue, UCHAR(132 - ucValue), 0);
}

VOID ISR_SendChladResult2(PCHANNEL pCh, UCHAR ucValue)
{
    if (ucValue >= 128)
        SendChlad(pCh, ucValue, UCHAR((255 - ucValue) * 2), 1);
    else
        SendChlad(pCh, ucValue, UCHAR(ucValue * 2), 0);
}

VOID ISR_ModuleLineMonitor(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    const ULONG old = pB->dwHookMap;
    ULONG now = old;
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    const ULONG n = pB->wMaxBCh < SLIC_CHANNELS ? pB->wMaxBCh : SLIC_CHANNELS;
    for (ULONG c = 0; c < n; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        const ULONG bit = 1u << c;
        switch (pCh->ucChType)
        {
        case kTypeRecorder:
        {
            KeStallExecutionProcessor(5);
            io_WriteCpldChip(pdx, kSelConverterChannel, 0, 0, USHORT(c));
            KeStallExecutionProcessor(5);
            io_WriteCpldChip(pdx, kSelConverter, 0, 0, 0);
            KeStallExecutionProcessor(50);
            const UCHAR p = pCh->ucLineValue;
            ISR_SendChladResult(pCh, UCHAR(io_ReadCpldChip(pdx, kSelConverter, 0, 0) & 0xFF));
            now = Active(p, pCh->ucLineValue, 16) ? (now | bit) : (now & ~bit);
            break;
        }
        case kTypeSubscriber:
            now = SlicReadHook(pB, c) == 0 ? (now | bit) : (now & ~bit);
            break;
        case kTypeTrunk:
        {
            const UCHAR p = pCh->ucLineValue;
            const UCHAR v = pB->ucModuleKind == kKindSi3050 ? Si3050ReadLineVoltage(pdx, c)
                                                            : UCHAR(SlicReadLine(pB, LONG(c)));
            if (v != 0 && v != p)
                DbgPrint("ch[%d] LineVoltage=%d (%d)\n", c, v, v < 128 ? v : 255 - v);
            ISR_SendChladResult2(pCh, v);
            now = Active(p, pCh->ucLineValue, 8) ? (now | bit) : (now & ~bit);
            break;
        }
        default:
            break;
        }
    }
    pB->dwHookMap = now;
    for (ULONG c = 0; c < n; ++c)
    {
        const ULONG bit = 1u << c;
        if ((old ^ now) & bit)
        {
            const UCHAR b = (now & bit) ? 1 : 0;
            ISR_SendChMsgToDll(&pB->pBCh[c], SYS_HOOK_CHG, SYS_HOOK_CHG_LEN, &b);
        }
    }
}

VOID ISR_RingCadenceTick(PBOARD pB)
{
    UCHAR* group = pB->ucRingGroup[pB->ucRingGroupIdx % kRingGroups];
    for (ULONG e = 0; e < kRingEntries; ++e)
    {
        const UCHAR c = group[e];
        if (c == kFreeEntry)
            continue;
        SlicRingStop(pB, c);
        if (c >= pB->wMaxBCh)
            continue;
        PCHANNEL pCh = &pB->pBCh[c];
        pCh->ucRingCount = UCHAR(pCh->ucRingCount + 1);
        if (pCh->ucRingCount == 1)
            AppendRingMessage(pB, SYS_RING_FIRST, c, SYS_RING_FIRST_LEN, pCh->ucRingCount);
        AppendRingMessage(pB, SYS_RING_CYCLE, c, 0, 0);
    }
    pB->ucRingGroupIdx = UCHAR((pB->ucRingGroupIdx + 1) % kRingGroups);
    group = pB->ucRingGroup[pB->ucRingGroupIdx];
    for (ULONG e = 0; e < kRingEntries; ++e)
        if (group[e] != kFreeEntry)
            SlicRingStart(pB, group[e]);
}
