// The command pump.
#include "core/DllCmd.h"

BOOLEAN DllCmd_Acceptable(const DLLCMD_SLOT* pSlot, const FIFO_ITEM_HEAD* pHead, USHORT wMaxBCh,
                          UCHAR ucMaxPcm)
{
    const USHORT wPara = pHead->wPara;
    if (pHead->wLen < pSlot->wMinLen)
        return FALSE;
    switch (pSlot->ucTarget)
    {
    case DLLCMD_TARGET_CHANNEL:
        return wPara < wMaxBCh;
    case DLLCMD_TARGET_SPAN:
        return wPara < ucMaxPcm;
    case DLLCMD_TARGET_LINK:
        return (wPara & 0xFFu) < ucMaxPcm && (wPara >> 8) < DLLCMD_MAX_LINK;
    case DLLCMD_TARGET_BOARD:
        return TRUE;
    default:
        return FALSE;
    }
}

ULONG DllCmd_Pump(const DLLCMD_PUMP* pPump)
{
    FIFO_PASS pass;
    ULONG taken = 0;
    ULONG dropped = 0;
    if (pPump->pQueue == NULL || pPump->pTable == NULL || !FIFO_PassBegin(pPump->pQueue, &pass))
        return 0;
    PFIFO_ITEM pItem;
    DLLCMD_ITEM cmd;
    while ((pItem = FIFO_PassNext(pPump->pQueue, &pass, &cmd.Head)) != NULL)
    {
        const DLLCMD_SLOT slot =
            cmd.Head.ucCmd < DLLCMD_TABLE_SIZE ? pPump->pTable[cmd.Head.ucCmd] : DLLCMD_SLOT{};
        if (slot.pfnHandler != NULL)
        {
            if (DllCmd_Acceptable(&slot, &cmd.Head, pPump->wMaxBCh, pPump->ucMaxPcm))
            {
                cmd.pMsg = pItem->Msg.ucData;
                slot.pfnHandler(pPump->pBoard, &cmd);
            }
            else if (dropped++ == 0)
                DbgPrint("KVdev: command %u (target 0x%04x, %u parameter bytes of %u) dropped\n",
                         ULONG(cmd.Head.ucCmd), ULONG(cmd.Head.wPara), ULONG(cmd.Head.wLen),
                         ULONG(slot.wMinLen));
        }
        FIFO_PassRemove(pPump->pQueue, &pass);
        ++taken;
    }
    if (dropped > 1)
        DbgPrint("KVdev: %u more commands dropped in this pass\n", dropped - 1);
    return taken;
}
