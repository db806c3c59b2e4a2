// The line scans of the tick: the acknowledge read, the AD line scan of the
// analog boards, the ring cadence of the class-8 boards and the hook poll of
// the class-4 boards.
#include "services/IsrCore.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "core/PlxChip.h"

namespace
{

// Channels that have a bit of BOARD.dwHookMap.
constexpr ULONG kHookMapBits = 32;

// Line values more than this apart between two reads are a swing.
constexpr int kSwing = 15;
// Scans without a swing after which a line is quiet again.
constexpr UCHAR kQuietScans = 39;

// Ring groups, and the channel slots of one.
constexpr UCHAR kRingGroups = BOARD_RING_GROUPS;
constexpr ULONG kRingSlots = BOARD_RING_GROUP_SLOTS;
constexpr UCHAR kFreeSlot = BOARD_RING_SLOT_FREE;

ULONG HookBit(ULONG ch)
{
    return ULONG(1) << ch;
}

VOID ScanOne(PBOARD pB, PCHANNEL pCh, ULONG ch, PULONG pMap)
{
    const UCHAR p = pCh->ucLineValue;
    const ULONG n = pB->dwIntCount;
    if ((pCh->bLineActive == 1 || n % 8 == 0 || n % 8 == 1) && pB->pScanSelReg != nullptr &&
        pB->pScanDataReg != nullptr)
    {
        if (pCh->ucChType == 19)
        {
            pB->ucScanSelShadow =
                UCHAR((pB->ucScanSelShadow & ~pB->ucScanSelMask) | ((ch << 3) & pB->ucScanSelMask));
            WRITE_REGISTER_UCHAR(pB->pScanSelReg, pB->ucScanSelShadow);
        }
        else
        {
            WRITE_REGISTER_UCHAR(pB->pScanSelReg, UCHAR(ch));
        }
        KeStallExecutionProcessor(6);
        g_IsrCalls.SendChladResult(pCh, READ_REGISTER_UCHAR(pB->pScanDataReg));
    }
    int diff = int(p) - int(pCh->ucLineValue);
    if (diff < 0)
        diff = -diff;
    const BOOLEAN active = p != 0 && diff > kSwing;
    if (ch < kHookMapBits)
        *pMap = active ? (*pMap | HookBit(ch)) : (*pMap & ~HookBit(ch));
    if (pCh->ucScanQuiet != 255)
        pCh->ucScanQuiet++;
    if (active)
    {
        pCh->bLineActive = 1;
        pCh->ucScanQuiet = 0;
    }
    else if (pCh->ucScanQuiet > kQuietScans)
    {
        pCh->bLineActive = 0;
    }
}

PCHANNEL RingChannel(PBOARD pB, UCHAR ucSlot)
{
    if (ucSlot == kFreeSlot || pB->pBCh == nullptr || ucSlot >= pB->wMaxBCh)
        return nullptr;
    return &pB->pBCh[ucSlot];
}

USHORT RelayBit(ULONG ch)
{
    return ch < 16 ? USHORT(1u << ch) : 0;
}

} // namespace

VOID ISR_AckBoardInt(PDEVICE_EXTENSION pDevExt)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pDevExt->pBoard->wBoardMode);
    if (pRow->ucTickAckReg == 0 || (pRow->dwFlags & BOARD_F_TICK_ACK_9050) != 0)
        return;
    (void)BoardRegisterRead(pDevExt, pRow->ucTickAckReg);
}

VOID ISR_ScanLineStatus(PBOARD pB)
{
    const ULONG oldMap = pB->dwHookMap;
    if (pB->pHookReg != nullptr && BoardCodeHas(pB->wBoardMode, BOARD_F_HOOK_REG))
        pB->dwHookMap = READ_REGISTER_USHORT(pB->pHookReg);
    ULONG newMap = pB->dwHookMap;
    for (ULONG i = 0; i < BOARD_SCAN_LIST_BYTES && pB->ucScanList[i] != 255; ++i)
    {
        const ULONG ch = pB->ucScanList[i];
        if (pB->pBCh == nullptr || ch >= pB->wMaxBCh)
            continue;
        PCHANNEL pCh = &pB->pBCh[ch];
        if (pCh->ucChType == 8 || pCh->ucChType == 19)
            ScanOne(pB, pCh, ch, &newMap);
    }
    pB->dwHookMap = newMap;
    const ULONG changed = oldMap ^ newMap;
    for (ULONG ch = 0; ch < pB->wMaxBCh && ch < kHookMapBits && pB->pBCh != nullptr; ++ch)
    {
        if ((changed & HookBit(ch)) == 0)
            continue;
        const UCHAR bit = (newMap & HookBit(ch)) ? 1 : 0;
        (void)ISR_SendChMsgToDll(&pB->pBCh[ch], SYS_HOOK_CHG, SYS_HOOK_CHG_LEN, &bit);
    }
}

VOID ISR_RingCadenceTickReg(PBOARD pB)
{
    ULONG m = pB->usMaxChlOnBoard / 4;
    if (m > kRingSlots)
        m = kRingSlots;
    if (pB->ucRingGroupIdx >= kRingGroups)
        pB->ucRingGroupIdx = 0;
    for (ULONG k = 0; k < m; ++k)
    {
        const UCHAR slot = pB->ucRingGroup[pB->ucRingGroupIdx][k];
        PCHANNEL pCh = RingChannel(pB, slot);
        if (pCh == nullptr)
            continue;
        pB->wLineRelayMask = USHORT(pB->wLineRelayMask & ~RelayBit(slot));
        pB->bLineRelayDirty = 1;
        pB->ucCtrlShadow = UCHAR(pB->ucCtrlShadow & ~pB->ucRingBit);
        if (pCh->ucRingCount != 255)
            pCh->ucRingCount++;
        if (pCh->ucRingCount == 1)
        {
            const UCHAR count = 1;
            (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_RING_FIRST, slot, SYS_RING_FIRST_LEN, &count);
        }
        (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_RING_CYCLE, slot, 0, nullptr);
    }
    pB->ucRingGroupIdx = UCHAR((pB->ucRingGroupIdx + 1) % kRingGroups);
    for (ULONG k = 0; k < m; ++k)
    {
        const UCHAR slot = pB->ucRingGroup[pB->ucRingGroupIdx][k];
        if (RingChannel(pB, slot) == nullptr)
            continue;
        pB->ucCtrlShadow = UCHAR(pB->ucCtrlShadow | pB->ucRingBit);
        pB->wLineRelayMask = USHORT(pB->wLineRelayMask | RelayBit(slot));
        pB->bLineRelayDirty = 1;
    }
}

VOID ISR_PollHookState(PBOARD pB)
{
    // The module table that this poll walks is filled by nothing: no module
    // is in use, so no channel is polled.
    (void)pB;
}
