// The driver's FIFO library over the shared ring layout.
#include "core/Fifo.h"

#include "kvring.h"

#define FIFO_POOL_TAG KV_POOL_TAG("Wdm ")

// A ring made by FIFO_Create keeps its header aligned as the shared rings do.
static_assert(sizeof(FIFO_CTRL) % FIFO_ALIGN == 0, "the header after FIFO_CTRL is aligned");

namespace
{

// The ring's name as a NUL-terminated copy: the header's name lies in memory
// that user mode can write and need not be terminated.
struct FifoName
{
    WCHAR sz[FIFO_NAME_CHARS];
};

FifoName NameOf(PFIFO_CTRL pQ)
{
    FifoName n;
    RtlCopyMemory(n.sz, pQ->pFifo->wszName, sizeof n.sz);
    n.sz[FIFO_NAME_CHARS - 1] = 0;
    return n;
}

VOID ClearState(PFIFO_CTRL pQ)
{
    pQ->dwResvLen = 0;
    pQ->dwResvAt = 0;
    pQ->dwResvNext = 0;
    pQ->bResvWrap = 0;
    pQ->bFault = 0;
}

// The consumer's answer to a faulty ring: report it, and when the producer's
// index is sound take it as the own read index, which drops what is there.
VOID ConsumerFault(PFIFO_CTRL pQ, PCSTR pszWhat)
{
    FIFO_ReportFault(pQ, pszWhat);
    const ULONG w = KvRing_LoadWrite(pQ->pFifo);
    if (w < pQ->dwSize)
        KvRing_StoreRead(pQ->pFifo, w);
}

// The producer's answer: report it, and when the consumer's index is sound
// take it as the own write index, which empties the ring.
VOID ProducerFault(PFIFO_CTRL pQ, PCSTR pszWhat)
{
    FIFO_ReportFault(pQ, pszWhat);
    const ULONG r = KvRing_LoadRead(pQ->pFifo);
    if (r < pQ->dwSize)
        KvRing_StoreWrite(pQ->pFifo, r);
}

} // namespace

VOID FIFO_ReportFault(PFIFO_CTRL pQ, PCSTR pszWhat)
{
    if (pQ->bFault)
        return;
    pQ->bFault = 1;
    const FifoName n = NameOf(pQ);
    DbgPrint("KVdev: ring \"%ws\" %s (size %u, write %u, read %u)\n", n.sz, pszWhat, pQ->dwSize,
             KvRing_LoadWrite(pQ->pFifo), KvRing_LoadRead(pQ->pFifo));
}

// ---- Ring management -----------------------------------------------------------

PFIFO_CTRL FIFO_Create(PCWSTR pszName, ULONG dwSize)
{
    const SIZE_T bytes = sizeof(FIFO_CTRL) + FIFO_HEADER_SIZE + SIZE_T(dwSize);
    PUCHAR p = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, bytes, FIFO_POOL_TAG));
    if (p == NULL)
        return NULL;
    PFIFO_CTRL pQ = reinterpret_cast<PFIFO_CTRL>(p);
    FIFO_InitShared(pQ, reinterpret_cast<PFIFO>(p + sizeof(FIFO_CTRL)), dwSize, pszName);
    pQ->bPool = 1;
    return pQ;
}

VOID FIFO_Free(PFIFO_CTRL pQ)
{
    if (pQ == NULL || !pQ->bPool)
        return;
    ExFreePoolWithTag(pQ, FIFO_POOL_TAG);
}

VOID FIFO_Reset(PFIFO_CTRL pQ)
{
    KvRing_StoreWrite(pQ->pFifo, 0);
    KvRing_StoreRead(pQ->pFifo, 0);
    ClearState(pQ);
}

VOID FIFO_Attach(PFIFO_CTRL pQ, PFIFO pFifo, ULONG dwSize)
{
    pQ->pFifo = pFifo;
    pQ->dwSize = dwSize;
    pQ->bPool = 0;
    ClearState(pQ);
}

VOID FIFO_InitShared(PFIFO_CTRL pQ, PFIFO pFifo, ULONG dwSize, PCWSTR pszName)
{
    WCHAR name[FIFO_NAME_CHARS];
    RtlZeroMemory(name, sizeof name);
    for (ULONG i = 0; pszName != NULL && i + 1 < FIFO_NAME_CHARS && pszName[i] != 0; ++i)
        name[i] = pszName[i];
    RtlCopyMemory(pFifo->wszName, name, sizeof name);
    pFifo->dwSize = dwSize;
    pFifo->pData = ULONG64(reinterpret_cast<ULONG_PTR>(KvRing_Data(pFifo)));
    KvRing_StoreWrite(pFifo, 0);
    KvRing_StoreRead(pFifo, 0);
    FIFO_Attach(pQ, pFifo, dwSize);
}

// ---- Byte FIFO -----------------------------------------------------------------

ULONG FIFO_Append(PFIFO_CTRL pQ, ULONG n, const VOID* pSource)
{
    const ULONG S = pQ->dwSize;
    ULONG w, r;
    if (KvRing_Snapshot(pQ->pFifo, S, &w, &r) != KVRING_OK)
    {
        ProducerFault(pQ, "has impossible indexes");
        return 0;
    }
    if (KvRing_FreeBytes(w, r, S) < n)
    {
        const FifoName nm = NameOf(pQ);
        DbgPrint("fata error: @FIFO_Append() on \"%ws\" failed %u %u : %u !", nm.sz, w, r, n);
        return 0;
    }
    KvRing_StoreWrite(pQ->pFifo, KvRing_CopyIn(pQ->pFifo, S, w, n, pSource));
    return 1;
}

ULONG FIFO_QueryFreeBytes(PFIFO_CTRL pQ)
{
    ULONG w, r;
    if (KvRing_Snapshot(pQ->pFifo, pQ->dwSize, &w, &r) != KVRING_OK)
    {
        FIFO_ReportFault(pQ, "has impossible indexes");
        return 0;
    }
    return KvRing_FreeBytes(w, r, pQ->dwSize);
}

ULONG FIFO_QueryBytes(PFIFO_CTRL pQ)
{
    ULONG w, r;
    if (KvRing_Snapshot(pQ->pFifo, pQ->dwSize, &w, &r) != KVRING_OK)
    {
        FIFO_ReportFault(pQ, "has impossible indexes");
        return 0;
    }
    return KvRing_Fill(w, r, pQ->dwSize);
}

namespace
{
// The part of a read that moves bytes, apart: a look at an empty ring (a
// consumer that polls) saves and restores nothing.
[[gnu::noinline]] ULONG ReadOut(PFIFO_CTRL pQ, ULONG r, ULONG m, VOID* pDest)
{
    KvRing_StoreRead(pQ->pFifo, KvRing_CopyOut(pQ->pFifo, pQ->dwSize, r, m, pDest));
    return m;
}

[[gnu::noinline]] ULONG ReadFault(PFIFO_CTRL pQ)
{
    ConsumerFault(pQ, "has impossible indexes");
    return 0;
}
} // namespace

ULONG FIFO_Read(PFIFO_CTRL pQ, VOID* pDest, ULONG dwMax)
{
    const ULONG S = pQ->dwSize;
    ULONG w, r;
    if (KvRing_Snapshot(pQ->pFifo, S, &w, &r) != KVRING_OK)
        return ReadFault(pQ);
    const ULONG fill = KvRing_Fill(w, r, S);
    const ULONG m = fill < dwMax ? fill : dwMax;
    if (m == 0)
        return 0;
    return ReadOut(pQ, r, m, pDest);
}

// ---- Message FIFO --------------------------------------------------------------

ULONG FIFO_AppendMsg(PFIFO_CTRL pQ, ULONG n, const FIFO_ITEM* pItem)
{
    const ULONG S = pQ->dwSize;
    ULONG w, r, pos, next;
    int wrap;
    if (n < FIFO_ITEM_HEAD_SIZE)
        return 0;
    if (KvRing_Snapshot(pQ->pFifo, S, &w, &r) != KVRING_OK)
    {
        ProducerFault(pQ, "has impossible indexes");
        return 0;
    }
    switch (KvRing_PlaceMsg(w, r, S, n, &pos, &next, &wrap))
    {
    case KVRING_OK:
        break;
    case KVRING_FULL:
    {
        const FifoName nm = NameOf(pQ);
        DbgPrint("fata error: FIFO_AppendMsg(\"%ws\") failed! Cmd=%u, Para=%u", nm.sz,
                 ULONG(pItem->Head.ucCmd), ULONG(pItem->Head.wPara));
        return 0;
    }
    default:
        DbgPrint("fata error: FIFO_AppendMsg() failed!");
        return 0;
    }
    PUCHAR d = KvRing_Data(pQ->pFifo);
    RtlCopyMemory(d + pos, pItem, n);
    if (wrap)
        d[w] = FIFO_WRAP_MARK;
    KvRing_StoreWrite(pQ->pFifo, next);
    return 1;
}

PFIFO_ITEM FIFO_TryAppendMsg(PFIFO_CTRL pQ, ULONG n)
{
    const ULONG S = pQ->dwSize;
    ULONG w, r, pos, next;
    int wrap;
    pQ->dwResvLen = 0;
    if (n < FIFO_ITEM_HEAD_SIZE)
        return NULL;
    if (KvRing_Snapshot(pQ->pFifo, S, &w, &r) != KVRING_OK)
    {
        ProducerFault(pQ, "has impossible indexes");
        return NULL;
    }
    if (KvRing_PlaceMsg(w, r, S, n, &pos, &next, &wrap) != KVRING_OK)
        return NULL;
    pQ->dwResvLen = n;
    pQ->dwResvAt = w;
    pQ->dwResvNext = next;
    pQ->bResvWrap = UCHAR(wrap);
    return reinterpret_cast<PFIFO_ITEM>(KvRing_Data(pQ->pFifo) + pos);
}

VOID FIFO_CommitMsg(PFIFO_CTRL pQ, ULONG n)
{
    // Publishes what FIFO_TryAppendMsg reserved, whatever the header says now.
    if (pQ->dwResvLen == 0 || pQ->dwResvLen != n)
        return;
    if (pQ->bResvWrap)
        KvRing_Data(pQ->pFifo)[pQ->dwResvAt] = FIFO_WRAP_MARK;
    KvRing_StoreWrite(pQ->pFifo, pQ->dwResvNext);
    pQ->dwResvLen = 0;
}

namespace
{

// The head item after a checked snapshot, or null; a faulty ring is dropped.
PFIFO_ITEM LocateHead(PFIFO_CTRL pQ, PULONG pLen)
{
    const ULONG S = pQ->dwSize;
    ULONG w, r, pos;
    FIFO_ITEM_HEAD head;
    if (KvRing_Snapshot(pQ->pFifo, S, &w, &r) != KVRING_OK)
    {
        ConsumerFault(pQ, "has impossible indexes");
        return NULL;
    }
    switch (KvRing_LocateMsg(pQ->pFifo, S, w, r, &pos, pLen, &head))
    {
    case KVRING_OK:
        return reinterpret_cast<PFIFO_ITEM>(KvRing_Data(pQ->pFifo) + pos);
    case KVRING_EMPTY:
        return NULL;
    default:
        FIFO_ReportFault(pQ, "has an impossible head item");
        KvRing_StoreRead(pQ->pFifo, w);
        return NULL;
    }
}

} // namespace

PFIFO_ITEM FIFO_PeekMsg(PFIFO_CTRL pQ)
{
    ULONG len;
    return LocateHead(pQ, &len);
}

VOID FIFO_RemoveMsg(PFIFO_CTRL pQ)
{
    ULONG len;
    PFIFO_ITEM p = LocateHead(pQ, &len);
    if (p != NULL)
        KvRing_RemoveMsg(pQ->pFifo, pQ->dwSize, p, len);
}

// ---- Bounded consumer pass ------------------------------------------------------

BOOLEAN FIFO_PassBegin(PFIFO_CTRL pQ, PFIFO_PASS pPass)
{
    ULONG w, r;
    pPass->pItem = NULL;
    pPass->dwLen = 0;
    if (KvRing_Snapshot(pQ->pFifo, pQ->dwSize, &w, &r) != KVRING_OK)
    {
        ConsumerFault(pQ, "has impossible indexes");
        return FALSE;
    }
    pPass->dwWrite = w;
    pPass->dwRead = r;
    return w != r;
}

PFIFO_ITEM FIFO_PassNext(PFIFO_CTRL pQ, PFIFO_PASS pPass, FIFO_ITEM_HEAD* pHead)
{
    ULONG pos, len;
    FIFO_ITEM_HEAD head;
    pPass->pItem = NULL;
    switch (KvRing_LocateMsg(pQ->pFifo, pQ->dwSize, pPass->dwWrite, pPass->dwRead, &pos, &len, &head))
    {
    case KVRING_OK:
        pPass->pItem = reinterpret_cast<PFIFO_ITEM>(KvRing_Data(pQ->pFifo) + pos);
        pPass->dwLen = len;
        if (pHead)
            *pHead = head;
        return pPass->pItem;
    case KVRING_EMPTY:
        return NULL;
    default:
        FIFO_ReportFault(pQ, "has an impossible head item");
        pPass->dwRead = pPass->dwWrite;
        KvRing_StoreRead(pQ->pFifo, pPass->dwWrite);
        return NULL;
    }
}

VOID FIFO_PassRemove(PFIFO_CTRL pQ, PFIFO_PASS pPass)
{
    if (pPass->pItem == NULL)
        return;
    const ULONG pos = ULONG(reinterpret_cast<PUCHAR>(pPass->pItem) - KvRing_Data(pQ->pFifo));
    pPass->dwRead = KvRing_Advance(pos, pPass->dwLen, pQ->dwSize);
    pPass->pItem = NULL;
    KvRing_StoreRead(pQ->pFifo, pPass->dwRead);
}
