// Message posting to the library.
#include "core/Message.h"

BOOLEAN ISR_PostMsg(PFIFO_CTRL pQ, UCHAR ucCode, USHORT wPara, USHORT wLen, const VOID* pData)
{
    const ULONG n = FIFO_ITEM_HEAD_SIZE + ULONG(wLen);
    PFIFO_ITEM pItem = FIFO_TryAppendMsg(pQ, n);
    if (pItem == NULL)
        return FALSE;
    pItem->Head.ucCmd = ucCode;
    pItem->Head.wPara = wPara;
    pItem->Head.wLen = wLen;
    if (wLen)
        RtlCopyMemory(reinterpret_cast<PUCHAR>(pItem) + FIFO_ITEM_HEAD_SIZE, pData, wLen);
    FIFO_CommitMsg(pQ, n);
    return TRUE;
}
