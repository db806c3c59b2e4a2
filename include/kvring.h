// Ring operations over the FIFO layout of kvfifo.h, one implementation for
// both sides: the driver (producer of the message and record rings, consumer
// of the command and play rings) and the user-mode library (the mirror image).
//
// Everything here is inline, allocates nothing, takes no lock and throws
// nothing, so the driver can use it at interrupt time. Every routine takes the
// capacity S from its caller instead of reading dwSize: the driver passes its
// own record of the ring, which user mode cannot change. Indexes read from the
// header are checked before use; no routine touches a byte outside
// [data, data + S) for any header contents.
//
// Index fields are read and published as one 32-bit access each, with
// acquire on load and release on store: the producer writes the data and the
// wrap marker before it stores dwWrite, the consumer reads the item or bytes
// before it stores dwRead. The shared layout keeps every header FIFO_ALIGN
// aligned (kvfifo.h), so each access is an aligned one and indivisible.
//
// The other side may rewrite an item while it is being taken: the head of an
// item is copied out of the ring once, checked, and only the copy is used.
#pragma once

#include "kvfifo.h"

#include <cstdint>
#include <cstring>

enum
{
    KVRING_OK = 0,
    KVRING_EMPTY = 1,     // consumer: nothing to take
    KVRING_FULL = 2,      // producer: not enough free space
    KVRING_NO_WRAP = 3,   // message producer: no room at offset 0 behind a wrap marker
    KVRING_BAD_INDEX = 4, // an index is not below the capacity
    KVRING_BAD_ITEM = 5,  // the head item is impossible (runs past the fill or the data area)
};

inline uint8_t* KvRing_Data(FIFO* f)
{
    return reinterpret_cast<uint8_t*>(f) + FIFO_HEADER_SIZE;
}

inline uint32_t* KvRing_WriteField(FIFO* f)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(f) + offsetof(FIFO, dwWrite));
}
inline uint32_t* KvRing_ReadField(FIFO* f)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(f) + offsetof(FIFO, dwRead));
}

inline uint32_t KvRing_LoadIndex(const uint32_t* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline void KvRing_StoreIndex(uint32_t* p, uint32_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

inline uint32_t KvRing_LoadWrite(FIFO* f)
{
    return KvRing_LoadIndex(KvRing_WriteField(f));
}
inline uint32_t KvRing_LoadRead(FIFO* f)
{
    return KvRing_LoadIndex(KvRing_ReadField(f));
}
inline void KvRing_StoreWrite(FIFO* f, uint32_t w)
{
    KvRing_StoreIndex(KvRing_WriteField(f), w);
}
inline void KvRing_StoreRead(FIFO* f, uint32_t r)
{
    KvRing_StoreIndex(KvRing_ReadField(f), r);
}

// One read of a byte that the other side may be rewriting: the compiler may
// neither repeat nor drop it.
inline uint8_t KvRing_ReadOnce(const uint8_t* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

// A private copy of the item head at p, each byte read once.
inline FIFO_ITEM_HEAD KvRing_CopyHead(const uint8_t* p)
{
    uint8_t b[FIFO_ITEM_HEAD_SIZE];
    for (uint32_t i = 0; i < FIFO_ITEM_HEAD_SIZE; ++i)
        b[i] = KvRing_ReadOnce(p + i);
    FIFO_ITEM_HEAD h;
    std::memcpy(&h, b, sizeof h);
    return h;
}

// ---- Arithmetic over a checked snapshot (w, r < S) ----------------------------

// Raw free space F: r - w, S - w + r, or S when empty.
inline uint32_t KvRing_RawFree(uint32_t w, uint32_t r, uint32_t S)
{
    return r > w ? r - w : S - w + r;
}
// Bytes a byte append can take now (F - 1).
inline uint32_t KvRing_FreeBytes(uint32_t w, uint32_t r, uint32_t S)
{
    return KvRing_RawFree(w, r, S) - 1u;
}
// Bytes held.
inline uint32_t KvRing_Fill(uint32_t w, uint32_t r, uint32_t S)
{
    return w >= r ? w - r : S - r + w;
}

inline uint32_t KvRing_Advance(uint32_t i, uint32_t n, uint32_t S)
{
    const uint64_t v = uint64_t(i) + n;
    return uint32_t(v >= S ? v - S : v);
}

// Takes both indexes; KVRING_BAD_INDEX when one of them is not below S.
inline int KvRing_Snapshot(FIFO* f, uint32_t S, uint32_t* pW, uint32_t* pR)
{
    *pW = KvRing_LoadWrite(f);
    *pR = KvRing_LoadRead(f);
    return (*pW < S && *pR < S) ? KVRING_OK : KVRING_BAD_INDEX;
}

// Moves n bytes between the data area and the caller's buffer by the C
// library's copy. The length reaches it as a value the compiler knows nothing
// about: from the bounds checked before a move it would otherwise expand the
// copy into a string-move instruction, which takes longer to start than the
// whole copy of a short chunk.
inline void KvRing_Move(void* dst, const void* src, uint32_t n)
{
    size_t len = n;
    __asm__("" : "+r"(len));
    std::memcpy(dst, src, len);
}

// Copies n bytes in at w (in at most two moves) and returns the new write
// index. The caller has checked n <= KvRing_FreeBytes.
inline uint32_t KvRing_CopyIn(FIFO* f, uint32_t S, uint32_t w, uint32_t n, const void* src)
{
    uint8_t* d = KvRing_Data(f);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    const uint32_t first = S - w < n ? S - w : n;
    if (first)
        KvRing_Move(d + w, s, first);
    if (n > first)
        KvRing_Move(d, s + first, n - first);
    return KvRing_Advance(w, n, S);
}

// Copies m bytes out from r and returns the new read index. The caller has
// checked m <= KvRing_Fill.
inline uint32_t KvRing_CopyOut(FIFO* f, uint32_t S, uint32_t r, uint32_t m, void* dst)
{
    const uint8_t* d = KvRing_Data(f);
    uint8_t* o = static_cast<uint8_t*>(dst);
    const uint32_t first = S - r < m ? S - r : m;
    if (first)
        KvRing_Move(o, d + r, first);
    if (m > first)
        KvRing_Move(o + first, d, m - first);
    return KvRing_Advance(r, m, S);
}

// Where an item of n bytes goes. On KVRING_OK: *pPos is its offset, *pNext the
// write index to publish, *pWrap nonzero when a wrap marker goes at w first.
// KVRING_FULL when F < n + 1, KVRING_NO_WRAP when it would need offset 0 but
// r < n + 1.
inline int KvRing_PlaceMsg(uint32_t w, uint32_t r, uint32_t S, uint32_t n, uint32_t* pPos, uint32_t* pNext,
                           int* pWrap)
{
    if (uint64_t(KvRing_RawFree(w, r, S)) < uint64_t(n) + 1u)
        return KVRING_FULL;
    if (S - w >= n)
    {
        *pPos = w;
        *pNext = KvRing_Advance(w, n, S);
        *pWrap = 0;
        return KVRING_OK;
    }
    if (uint64_t(r) < uint64_t(n) + 1u)
        return KVRING_NO_WRAP;
    *pPos = 0;
    *pNext = n;
    *pWrap = 1;
    return KVRING_OK;
}

// The head item of a checked snapshot. On KVRING_OK: *pPos is its offset,
// *pHead the private copy of its head that was checked, and *pLen its whole
// length 5 + pHead->wLen, which lies inside both the fill and the data area.
// KVRING_BAD_ITEM for a head that cannot be: a header that does not fit, a
// length past the fill or the end, or a wrap marker in an unwrapped ring.
inline int KvRing_LocateMsg(FIFO* f, uint32_t S, uint32_t w, uint32_t r, uint32_t* pPos, uint32_t* pLen,
                            FIFO_ITEM_HEAD* pHead)
{
    if (r == w)
        return KVRING_EMPTY;
    const uint8_t* d = KvRing_Data(f);
    uint32_t p = r;
    uint32_t room; // bytes of the fill that follow p without a wrap
    if (KvRing_ReadOnce(d + r) == FIFO_WRAP_MARK)
    {
        if (w > r) // nothing was placed at offset 0
            return KVRING_BAD_ITEM;
        p = 0;
        room = w;
    }
    else
        room = w > r ? w - r : S - r;
    if (room < FIFO_ITEM_HEAD_SIZE)
        return KVRING_BAD_ITEM;
    const FIFO_ITEM_HEAD head = KvRing_CopyHead(d + p);
    const uint32_t n = FIFO_ITEM_HEAD_SIZE + head.wLen;
    if (n > room)
        return KVRING_BAD_ITEM;
    *pPos = p;
    *pLen = n;
    *pHead = head;
    return KVRING_OK;
}

// ---- Whole operations (the user-mode side uses these directly) -------------

// A byte producer's private copy of the read index, kept in the producer's own
// memory (never in the shared header), so that an append reads the consumer's
// index only when the copy does not promise room enough. The consumer only
// moves the read index on towards the write index and a reset sets both to 0,
// so the room reckoned from the copy is never more than there is. The copy
// counts only while the header's write index is the one this producer last
// saw or stored; the write index is read and checked on every append, the read
// index each time it is read, and a refused read index drops the copy. A
// consumer keeps no such copy of the write index: a reset moves that index
// back, and a consumer whose own index was already 0 could not tell.
typedef struct _KVRING_PRODUCER
{
    uint32_t dwWrite; // write index when dwRead was taken or last stored; KVRING_NO_INDEX: no copy
    uint32_t dwRead;  // the read index as last read and checked, below the capacity
} KVRING_PRODUCER;

#define KVRING_NO_INDEX 0xFFFFFFFFu // above every index, which is below a 32-bit capacity

inline void KvRing_InitProducer(KVRING_PRODUCER* p)
{
    p->dwWrite = KVRING_NO_INDEX;
    p->dwRead = 0;
}

// KvRing_Append through the producer's copy p, which belongs to this ring of
// capacity S only.
inline int KvRing_ProducerAppend(FIFO* f, uint32_t S, KVRING_PRODUCER* p, uint32_t n, const void* src)
{
    const uint32_t w = KvRing_LoadWrite(f);
    if (w >= S)
        return KVRING_BAD_INDEX;
    if (w != p->dwWrite || KvRing_FreeBytes(w, p->dwRead, S) < n)
    {
        const uint32_t r = KvRing_LoadRead(f);
        if (r >= S)
        {
            p->dwWrite = KVRING_NO_INDEX;
            return KVRING_BAD_INDEX;
        }
        p->dwWrite = w;
        p->dwRead = r;
        if (KvRing_FreeBytes(w, r, S) < n)
            return KVRING_FULL;
    }
    p->dwWrite = KvRing_CopyIn(f, S, w, n, src);
    KvRing_StoreWrite(f, p->dwWrite);
    return KVRING_OK;
}

// KVRING_OK, KVRING_FULL or KVRING_BAD_INDEX; nothing is written unless OK.
inline int KvRing_Append(FIFO* f, uint32_t S, uint32_t n, const void* src)
{
    KVRING_PRODUCER p;
    KvRing_InitProducer(&p);
    return KvRing_ProducerAppend(f, S, &p, n, src);
}

// Moves at most max bytes out; *pMoved is 0 on any status but KVRING_OK.
inline int KvRing_Read(FIFO* f, uint32_t S, void* dst, uint32_t max, uint32_t* pMoved)
{
    uint32_t w, r;
    *pMoved = 0;
    if (KvRing_Snapshot(f, S, &w, &r) != KVRING_OK)
        return KVRING_BAD_INDEX;
    const uint32_t fill = KvRing_Fill(w, r, S);
    if (fill == 0)
        return KVRING_EMPTY;
    const uint32_t m = fill < max ? fill : max;
    if (m)
        KvRing_StoreRead(f, KvRing_CopyOut(f, S, r, m, dst));
    *pMoved = m;
    return KVRING_OK;
}

inline int KvRing_AppendMsg(FIFO* f, uint32_t S, uint32_t n, const void* item)
{
    uint32_t w, r, pos, next;
    int wrap;
    if (n < FIFO_ITEM_HEAD_SIZE)
        return KVRING_FULL;
    if (KvRing_Snapshot(f, S, &w, &r) != KVRING_OK)
        return KVRING_BAD_INDEX;
    const int st = KvRing_PlaceMsg(w, r, S, n, &pos, &next, &wrap);
    if (st != KVRING_OK)
        return st;
    std::memcpy(KvRing_Data(f) + pos, item, n);
    if (wrap)
        KvRing_Data(f)[w] = FIFO_WRAP_MARK;
    KvRing_StoreWrite(f, next);
    return KVRING_OK;
}

// An in-place append: KvRing_Reserve, build the item at the pointer, then
// KvRing_Commit with the same reservation.
typedef struct _KVRING_RESERVATION
{
    uint32_t dwWrite; // write index when reserved (where a wrap marker goes)
    uint32_t dwNext;  // write index to publish
    uint32_t dwLen;   // 0: nothing reserved
    int bWrap;
} KVRING_RESERVATION;

inline int KvRing_Reserve(FIFO* f, uint32_t S, uint32_t n, KVRING_RESERVATION* pRes, uint8_t** ppItem)
{
    uint32_t w, r, pos, next;
    int wrap;
    pRes->dwLen = 0;
    *ppItem = nullptr;
    if (n < FIFO_ITEM_HEAD_SIZE)
        return KVRING_FULL;
    if (KvRing_Snapshot(f, S, &w, &r) != KVRING_OK)
        return KVRING_BAD_INDEX;
    const int st = KvRing_PlaceMsg(w, r, S, n, &pos, &next, &wrap);
    if (st != KVRING_OK)
        return st;
    pRes->dwWrite = w;
    pRes->dwNext = next;
    pRes->dwLen = n;
    pRes->bWrap = wrap;
    *ppItem = KvRing_Data(f) + pos;
    return KVRING_OK;
}

inline void KvRing_Commit(FIFO* f, KVRING_RESERVATION* pRes)
{
    if (pRes->dwLen == 0)
        return;
    if (pRes->bWrap)
        KvRing_Data(f)[pRes->dwWrite] = FIFO_WRAP_MARK;
    KvRing_StoreWrite(f, pRes->dwNext);
    pRes->dwLen = 0;
}

// The head item, or null with the status; *pLen is the checked item length
// that KvRing_RemoveMsg takes.
inline FIFO_ITEM* KvRing_PeekMsg(FIFO* f, uint32_t S, uint32_t* pLen, int* pStatus)
{
    uint32_t w, r, pos;
    FIFO_ITEM_HEAD head;
    int st = KvRing_Snapshot(f, S, &w, &r);
    if (st == KVRING_OK)
        st = KvRing_LocateMsg(f, S, w, r, &pos, pLen, &head);
    if (pStatus)
        *pStatus = st;
    return st == KVRING_OK ? reinterpret_cast<FIFO_ITEM*>(KvRing_Data(f) + pos) : nullptr;
}

// Releases the item that KvRing_PeekMsg returned, by the length it checked.
inline void KvRing_RemoveMsg(FIFO* f, uint32_t S, const FIFO_ITEM* item, uint32_t len)
{
    const uint32_t pos = uint32_t(reinterpret_cast<const uint8_t*>(item) - KvRing_Data(f));
    KvRing_StoreRead(f, KvRing_Advance(pos, len, S));
}
