// The blocks shared with the board library: the message block with the two
// board queues, the voice block, the IP block and the stream block of board
// 284. Each is nonpaged pool described by an MDL and mapped a second time
// into the process that opened the board; the reply of HwInitBoard hands the
// user addresses to the library.
#include "bringup/BringUp.h"

namespace
{

const ULONG kPage = 4096;

// Bytes of the whole pages that hold a block.
ULONG64 PagesOf(ULONG64 size)
{
    return (size + kPage - 1) & ~ULONG64(kPage - 1);
}

// One block: pool (whole pages, zeroed so that nothing of the kernel reaches
// user mode), its MDL and its user mapping into the current process, which
// becomes the blocks' owner. FALSE leaves nothing behind.
BOOLEAN MapBlock(PDEVICE_EXTENSION pDevExt, ULONG idx, ULONG64 size, PCSTR pszFailText)
{
    SHARED_BLOCK_MAP* m = &pDevExt->SharedMap[idx];
    ULONG64 rounded = PagesOf(size);
    PVOID p = ExAllocatePoolWithTag(NonPagedPool, SIZE_T(rounded), SHARED_POOL_TAG);
    if (p == nullptr)
    {
        if (pszFailText != nullptr)
            DbgPrint(pszFailText, ULONG(size));
        return FALSE;
    }
    RtlZeroMemory(p, SIZE_T(rounded));
    PMDL mdl = IoAllocateMdl(p, ULONG(rounded), FALSE, FALSE, nullptr);
    if (mdl == nullptr)
    {
        ExFreePoolWithTag(p, SHARED_POOL_TAG);
        return FALSE;
    }
    MmBuildMdlForNonPagedPool(mdl);
    PVOID user = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority);
    if (user == nullptr)
    {
        IoFreeMdl(mdl);
        ExFreePoolWithTag(p, SHARED_POOL_TAG);
        return FALSE;
    }
    m->pMdl = mdl;
    m->pKernelVa = p;
    m->pUserVa = user;
    pDevExt->pSharedOwner = PsGetCurrentProcess();
    return TRUE;
}

// Whether any block is recorded as mapped.
BOOLEAN AnyBlockMapped(PDEVICE_EXTENSION pDevExt)
{
    for (const SHARED_BLOCK_MAP& m : pDevExt->SharedMap)
        if (m.pMdl != nullptr || m.pKernelVa != nullptr || m.pUserVa != nullptr)
            return TRUE;
    return FALSE;
}

// Unmaps and frees every block the device's own records hold, whatever the
// board's fields say now, in the owner's process: a stop closes the board
// from the Plug-and-Play thread, in another process.
VOID UnmapBlocks(PDEVICE_EXTENSION pDevExt)
{
    static const ULONG order[SHARED_BLOCK_COUNT] = {SHARED_BLOCK_QUEUES, SHARED_BLOCK_VOICE, SHARED_BLOCK_IP,
                                                    SHARED_BLOCK_284};
    KAPC_STATE apc;
    PEPROCESS owner = pDevExt->pSharedOwner;
    const BOOLEAN attach = owner != nullptr && owner != PsGetCurrentProcess();
    if (attach)
        KeStackAttachProcess(owner, &apc);
    for (ULONG idx : order)
    {
        SHARED_BLOCK_MAP* m = &pDevExt->SharedMap[idx];
        if (m->pUserVa != nullptr && m->pMdl != nullptr)
            MmUnmapLockedPages(m->pUserVa, m->pMdl);
        if (m->pMdl != nullptr)
            IoFreeMdl(m->pMdl);
        if (m->pKernelVa != nullptr)
            ExFreePoolWithTag(m->pKernelVa, SHARED_POOL_TAG);
        m->pUserVa = nullptr;
        m->pMdl = nullptr;
        m->pKernelVa = nullptr;
    }
    if (attach)
        KeUnstackDetachProcess(&apc);
    pDevExt->pSharedOwner = nullptr;
}

// Lays out a board queue and hides the driver's data address from the
// library: the library does not use it, and a kernel address has no business
// in memory that user mode reads.
VOID LayQueue(PFIFO_CTRL pQ, PUCHAR pHeader, ULONG capacity, PCWSTR pszName)
{
    FIFO_InitShared(pQ, reinterpret_cast<PFIFO>(pHeader), capacity, pszName);
    reinterpret_cast<PFIFO>(pHeader)->pData = 0;
}

VOID ClearBoardPointers(PBOARD pB)
{
    pB->pQ_SysToDll = nullptr;
    pB->pQ_DllToSys = nullptr;
    pB->pPlayFifoBase = nullptr;
    pB->pRecFifoBase = nullptr;
    pB->pIpDllToSysBase = nullptr;
    pB->pIpSysToDllBase = nullptr;
    pB->Strm284.pDwnStrmBase = nullptr;
    pB->Strm284.pUpStrmBase = nullptr;
}

VOID ReleaseAll(PBOARD pB)
{
    UnmapBlocks(pB->pDevExt);
    ClearBoardPointers(pB);
}

} // namespace

VOID SysSizeParamsOf(PBOARD pB, SYS_SIZE_PARAMS* p)
{
    RtlZeroMemory(p, sizeof(*p));
    p->wQueueUnit = pB->wQueueUnit;
    p->wMaxBCh = pB->wMaxBCh;
    p->ucQueueDepth = pB->ucQueueDepth;
    p->dwWorkMode = pB->dwWorkMode;
    p->wPlayBufSize = pB->wPlayBufSize;
    p->wRecBufSize = pB->wRecBufSize;
    p->ucIpEnable = pB->ucIpEnable;
    p->wIpChNum = pB->wIpChNum;
    p->wIpPlayBufSize = pB->wIpPlayBufSize;
    p->wIpRecBufSize = pB->wIpRecBufSize;
    p->bStream = BoardCodeHas(pB->wBoardMode, BOARD_F_STREAM_BLOCK);
    p->wDwnStrmSize = pB->Strm284.wDwnStrmSize;
    p->wUpStrmSize = pB->Strm284.wUpStrmSize;
}

ULONG SysBlockSizes(const SYS_SIZE_PARAMS* p, SYS_BLOCK_SIZES* s, PCWSTR* ppszWhy)
{
    RtlZeroMemory(s, sizeof(*s));
    PCWSTR why = nullptr;
    // Every ring header lies on a multiple of FIFO_ALIGN in its block, so
    // that no index field straddles a cache line: the queue and ring sizes
    // are rounded up to it (the library lays out its view by the same sizes).
    s->Q = ULONG64(p->wQueueUnit) * p->wMaxBCh * p->ucQueueDepth;
    if (p->dwWorkMode == 3)
        s->Q *= 30;
    s->Q = FIFO_ALIGN_UP(s->Q);
    s->Message = 2 * s->Q;
    s->P = FIFO_SLOT_SIZE(ULONG64(p->wPlayBufSize));
    s->R = FIFO_SLOT_SIZE(ULONG64(p->wRecBufSize));
    s->Voice = (s->P + s->R) * p->wMaxBCh;
    if (p->ucIpEnable)
    {
        s->Pip = FIFO_SLOT_SIZE(ULONG64(p->wIpPlayBufSize));
        s->Rip = FIFO_SLOT_SIZE(ULONG64(p->wIpRecBufSize));
        s->Ip = (s->Pip + s->Rip) * p->wIpChNum;
    }
    if (p->bStream)
    {
        s->D = FIFO_SLOT_SIZE(ULONG64(p->wDwnStrmSize));
        s->U = FIFO_SLOT_SIZE(ULONG64(p->wUpStrmSize));
        s->Stream = (s->D + s->U) * p->wMaxBCh;
    }

    s->Total = PagesOf(s->Message) + PagesOf(s->Voice) + PagesOf(s->Ip) + PagesOf(s->Stream);

    if (p->wMaxBCh == 0)
        why = CFG_ERR_CHANNELS;
    else if (s->Q < SHARED_FIFO_HEADER_BYTES + SHARED_QUEUE_MIN_DATA || s->Message > SHARED_BOARD_MAX_BYTES)
        why = CFG_ERR_QUEUES;
    else if (s->Voice > SHARED_BOARD_MAX_BYTES)
        why = CFG_ERR_VOICE;
    else if (p->ucIpEnable && (p->wIpChNum == 0 || s->Ip > SHARED_BOARD_MAX_BYTES))
        why = CFG_ERR_IP;
    else if (p->bStream && s->Stream > SHARED_BOARD_MAX_BYTES)
        why = CFG_ERR_STREAM;
    else if (s->Total > SHARED_BOARD_MAX_BYTES)
        why = CFG_ERR_SHARED;
    if (ppszWhy != nullptr)
        *ppszWhy = why;
    return why == nullptr ? 1 : 0;
}

ULONG InitSys(PBOARD pB)
{
    PDEVICE_EXTENSION pDevExt = pB->pDevExt;
    SYS_SIZE_PARAMS params;
    SYS_BLOCK_SIZES s;
    SysSizeParamsOf(pB, &params);
    if (!SysBlockSizes(&params, &s, nullptr))
    {
        DbgPrint("\n--8et_debug--InitSys alloc sysaddress=%d FAILED", ULONG(s.Message));
        return 0;
    }
    // Blocks still recorded belong to an open that was not torn down: their
    // records are not overwritten.
    if (AnyBlockMapped(pDevExt))
    {
        DbgPrint("\n--8et_debug--InitSys shared blocks still mapped");
        return 0;
    }

    // Message block.
    if (!MapBlock(pDevExt, SHARED_BLOCK_QUEUES, s.Message,
                  "\n--8et_debug--InitSys alloc sysaddress=%d FAILED"))
        return 0;
    DbgPrint("\n--8et_debug--InitSys alloc sysaddress =%d", ULONG(s.Message));
    DbgPrint("\n--8et_debug--InitSys alloc sysaddress %d  %d", pB->wQueueUnit, pB->ucQueueDepth);
    PUCHAR pMsg = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_QUEUES].pKernelVa);
    LayQueue(&pB->QSysToDll, pMsg, ULONG(s.Q - SHARED_FIFO_HEADER_BYTES), u"pQ_SysToDll");
    LayQueue(&pB->QDllToSys, pMsg + s.Q, ULONG(s.Q - SHARED_FIFO_HEADER_BYTES), u"pQ_DllToSys");
    pB->pQ_SysToDll = &pB->QSysToDll;
    pB->pQ_DllToSys = &pB->QDllToSys;

    // Voice block.
    if (!MapBlock(pDevExt, SHARED_BLOCK_VOICE, s.Voice, nullptr))
    {
        ReleaseAll(pB);
        return 0;
    }
    DbgPrint("\n--8et_debug--InitSys alloc vocsysaddress =%d", ULONG(s.Voice));
    PUCHAR pVoice = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_VOICE].pKernelVa);
    pB->pPlayFifoBase = pVoice;
    pB->pRecFifoBase = pVoice + s.P * pB->wMaxBCh;

    // IP block.
    if (pB->ucIpEnable)
    {
        if (!MapBlock(pDevExt, SHARED_BLOCK_IP, s.Ip, nullptr))
        {
            ReleaseAll(pB);
            return 0;
        }
        PUCHAR pIp = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_IP].pKernelVa);
        pB->pIpDllToSysBase = pIp;
        pB->pIpSysToDllBase = pIp + s.Pip * pB->wIpChNum;
        DbgPrint("--8et_debug--tqz InitSys alloc ipsysaddress len =%d,ipsysaddress = %04x\n", ULONG(s.Ip),
                 ULONG(reinterpret_cast<ULONG_PTR>(pIp) & 0xFFFF));
    }

    // Stream block of board 284.
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_STREAM_BLOCK))
    {
        if (!MapBlock(pDevExt, SHARED_BLOCK_284, s.Stream, nullptr))
        {
            ReleaseAll(pB);
            return 0;
        }
        PUCHAR pStrm = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_284].pKernelVa);
        pB->Strm284.pDwnStrmBase = pStrm;
        pB->Strm284.pUpStrmBase = pStrm + s.D * pB->wMaxBCh;
    }
    return 1;
}

VOID FreeSys(PBOARD pB)
{
    ReleaseAll(pB);
}

VOID BuildHwInitReply(PBOARD pB, HWINIT_OUT* pOut, BOOLEAN b9054)
{
    PDEVICE_EXTENSION pDevExt = pB->pDevExt;
    SYS_SIZE_PARAMS params;
    SYS_BLOCK_SIZES s;
    SysSizeParamsOf(pB, &params);
    SysBlockSizes(&params, &s, nullptr);

    PUCHAR pMsgUser = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_QUEUES].pUserVa);
    PUCHAR pVoiceUser = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_VOICE].pUserVa);
    PUCHAR pIpUser = static_cast<PUCHAR>(pDevExt->SharedMap[SHARED_BLOCK_IP].pUserVa);

    pOut->dwSlot = pDevExt->Device.SlotNumber;
    pOut->pQ_SysToDll = reinterpret_cast<ULONG64>(pMsgUser);
    pOut->pQ_DllToSys = pMsgUser != nullptr ? reinterpret_cast<ULONG64>(pMsgUser + s.Q) : 0;
    pOut->pVoiceBase = reinterpret_cast<ULONG64>(pVoiceUser);
    pOut->pRecBase = pVoiceUser != nullptr ? reinterpret_cast<ULONG64>(pVoiceUser + s.P * pB->wMaxBCh) : 0;
    if (b9054)
    {
        pOut->pIpBase = reinterpret_cast<ULONG64>(pIpUser);
        pOut->pIpSysToDllBase =
            pIpUser != nullptr ? reinterpret_cast<ULONG64>(pIpUser + s.Pip * pB->wIpChNum) : 0;
    }
    pOut->ucCertificate = pB->ucCertificate;
    pOut->wBoardMode = pB->wBoardMode;
    if (!b9054)
        pOut->dwChTypeMap = pB->dwChTypeMap;
}
