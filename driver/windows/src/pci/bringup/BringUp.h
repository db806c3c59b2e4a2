// Bring-up routines over the board records: configuration intake and its
// checks, board identification, operation tables, register maps, and the
// shared blocks with the HwInitBoard reply.
#pragma once

#include "core/Board.h"
#include "core/BoardCodes.h"
#include "core/LastError.h"
#include "kvboardcfg.h"

// ---------------------------------------------------------------------------
// The board record.

// A zero-filled BOARD for the device (tag "Wdm "), linked both ways, with the
// register window, no DSP selected and the voice-program variant 1; null when
// the pool has no room.
PBOARD BoardCreate(PDEVICE_EXTENSION pDevExt);
// Frees the record itself and clears DEVICE_EXTENSION.pBoard.
VOID BoardFree(PDEVICE_EXTENSION pDevExt);
// Frees the board's records: the shared blocks (bSys: InitSys was asked
// for), the channel and coefficient arrays, the spans' link handlers and DMA
// buffers (bBPcm: span set-up ran) and the span array, the record DMA buffer
// of the recorders, then the BOARD. The device's pBoard must be set.
VOID FreeBoardRecords(PDEVICE_EXTENSION pdx, BOOLEAN bSys, BOOLEAN bBPcm);
// A zero-filled nonpaged block of the board's records (tag "Wdm "); null
// when the pool has no room.
PVOID PoolZeroed(ULONG cb);

// ---------------------------------------------------------------------------
// Configuration intake.

// Little-endian words of a configuration record, at any byte offset.
inline USHORT CfgRd16(const UCHAR* p)
{
    return USHORT(p[0] | (p[1] << 8));
}
inline ULONG CfgRd32(const UCHAR* p)
{
    return ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
}

// Layout of the configuration record of an identified board (CFG_LAYOUT_*).
ULONG BConfigLayout(PBOARD pB);

// Texts of the refusals.
#define CFG_ERR_TOO_SMALL u"fatalerror@HwInitBoard()inputparameteristoosmall!\n"
#define CFG_ERR_SPANS u"fatalerror@BReadConfig()spancountoutofrange!\n"
#define CFG_ERR_SPAN_MAP u"fatalerror@BReadConfig()span2pcmoutofrange!\n"
#define CFG_ERR_CHANNELS u"fatalerror@BReadConfig()channelcountoutofrange!\n"
#define CFG_ERR_ENTRIES u"fatalerror@BReadConfig()entrycountoutofrange!\n"
#define CFG_ERR_QUEUES u"fatalerror@BReadConfig()queuesizeoutofrange!\n"
#define CFG_ERR_VOICE u"fatalerror@BReadConfig()voicebuffersizeoutofrange!\n"
#define CFG_ERR_IP u"fatalerror@BReadConfig()ipbuffersizeoutofrange!\n"
#define CFG_ERR_STREAM u"fatalerror@BReadConfig()streambuffersizeoutofrange!\n"
#define CFG_ERR_SHARED u"fatalerror@BReadConfig()sharedmemoryoutofrange!\n"
#define CFG_ERR_FAX u"fatalerror@BReadConfig()faxchannelcountoutofrange!\n"
#define CFG_ERR_WORK_MODE u"fatalerror@BReadConfig()workmodeoutofrange!\n"
#define CFG_ERR_SPAN_TYPE u"fatalerror@BReadConfig()spantypeoutofrange!\n"
#define CFG_ERR_SIGNALING u"fatalerror@BReadConfig()signalingtypeoutofrange!\n"
#define CFG_ERR_SIGNALING_TS u"fatalerror@BReadConfig()signalingtimeslotoutofrange!\n"
#define CFG_ERR_IP_CHANNELS u"fatalerror@BReadConfig()ipchannelcountoutofrange!\n"

// The limits of an identified board (BOARD.wBoardMode); null for a code
// that identification does not serve.
const BOARD_LIMITS* BoardLimits(USHORT wBoardMode);

// Checks the whole record of an identified board (InitBoardMode done) before
// anything is read from it: its length, every count, index and size, against
// the board's limits and the bound of the shared blocks. On a refusal the
// device's last-error string holds the reason and the result is
// STATUS_INVALID_PARAMETER; nothing in the board has been changed.
NTSTATUS BCheckConfig(PBOARD pB, const UCHAR* pCfg, ULONG cbCfg);

VOID InitBoardToneTables(PBOARD pB);
// The record must have passed BCheckConfig.
VOID BReadConfig(PBOARD pB, const UCHAR* pCfg);
VOID TBChReadConfig(PBOARD pB, const UCHAR* pCfg);
VOID TBChReadConfigModule(PBOARD pB, const UCHAR* pCfg);
// The channel type of line n of the module board's kind: 8 recorder (kind
// 6), 6 trunk (7), 7 subscriber (8), 7 on even and 6 on odd lines (9); 0 for
// another kind.
UCHAR ModuleLineType(UCHAR ucModuleKind, ULONG n);
// One channel entry of a configuration record, by its layout (CH_ENTRY_*):
// pBoardCfg is the start of the record, whose board fields give the TB_CFG
// entries some of their fields (null for the other layouts).
enum
{
    CH_ENTRY_TB = 0,      // the 82-byte entry of TB_CFG and of the usage-mode-1 record
    CH_ENTRY_DIGITAL = 1, // the common entry of B_CFG
    CH_ENTRY_284 = 2,     // the entry of the code-284 record
    CH_ENTRY_COUNT = 3
};
VOID ChReadEntry(PCHANNEL pCh, ULONG kind, const UCHAR* pEntry, const UCHAR* pBoardCfg);
VOID ChReadDigitalConfig(PCHANNEL pCh, const CH_CFG* pEntry);
VOID ChReadConfig8et(PCHANNEL pCh, const CH_CFG* pEntry);
VOID ChReadConfigShv(PCHANNEL pCh, const CH_CFG* pEntry);
VOID ChReadConfig284(PCHANNEL pCh, const CH_CFG_284* pEntry);
VOID PcmReadConfig(PPCM pPcm, const PCM_CFG* pEntry, ULONG nSpan);

// ---------------------------------------------------------------------------
// Identification and operation tables.

// 1 identified, 0 unsupported. Needs pDevExt, pRegBase, pdwRegSize and
// ucUsageMode of the zeroed BOARD.
UCHAR InitBoardMode(PBOARD pB);

// The DSP5502 layouts of the 9054 boards and of the 16E1 boards.
extern const DSP_LAYOUT g_DspLayout5502;
extern const DSP_LAYOUT g_DspLayout16E1;

// The table of a family (BOARD_FAMILY_*); null for an unknown family.
const BOARD_OPS* BoardOpsTable(ULONG family);
// Copies the family's table into BOARD.ops and records the family.
VOID BoardOpsFill(PBOARD pB, ULONG family);
// Logs a call of a slot that the board's family leaves empty.
VOID BoardOpsEmptySlot(PBOARD pB, PCSTR pszSlot);
// A slot that the bring-up needs is empty: logs it, puts pszText into the
// device's last-error string and gives 0, the failure of every such slot.
ULONG BoardOpsMissing(PBOARD pB, PCSTR pszSlot, PCWSTR pszText);

// Calls a slot, or logs and does nothing when it is empty. The value form
// gives 0 for an empty slot: nothing done, nothing taken, or refused, as each
// value slot's result means.
#define BOARD_OPS_CALL(pB, slot, ...)                                                                        \
    ((pB)->ops.slot != nullptr ? (pB)->ops.slot(__VA_ARGS__) : (BoardOpsEmptySlot((pB), #slot), 0u))
// Calls a slot that the bring-up cannot do without (InitDsp, InitCmdSection):
// an empty one fails the step with pszText, the bring-up's text for a board it
// does not support.
#define BOARD_OPS_NEED(pB, slot, pszText, ...)                                                               \
    ((pB)->ops.slot != nullptr ? (pB)->ops.slot(__VA_ARGS__) : BoardOpsMissing((pB), #slot, (pszText)))
#define BOARD_OPS_CALL_VOID(pB, slot, ...)                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        if ((pB)->ops.slot != nullptr)                                                                       \
            (pB)->ops.slot(__VA_ARGS__);                                                                     \
        else                                                                                                 \
            BoardOpsEmptySlot((pB), #slot);                                                                  \
    } while (0)

// ---------------------------------------------------------------------------
// Shared blocks and the reply.

#define SHARED_FIFO_HEADER_BYTES 52
// Least data room of a message queue, and the most that the shared blocks of
// one board may take together, in whole pages (64 MiB: a 480-channel board
// with 8000-byte play and 4000-byte record rings and monitoring-size queues
// needs about 13 MiB).
#define SHARED_QUEUE_MIN_DATA 64
#define SHARED_BOARD_MAX_BYTES 0x4000000ULL
#define SHARED_POOL_TAG KV_POOL_TAG("MapM")

typedef struct _SYS_BLOCK_SIZES
{
    ULONG64 Q;       // one message queue, header included, a multiple of FIFO_ALIGN
    ULONG64 Message; // 2Q
    ULONG64 P, R;    // per-channel play and record ring bytes (FIFO_SLOT_SIZE)
    ULONG64 Voice;
    ULONG64 Pip, Rip; // per-channel IP ring bytes
    ULONG64 Ip;       // 0 when the IP block is off
    ULONG64 D, U;     // per-channel stream ring bytes
    ULONG64 Stream;   // 0 unless code 284
    ULONG64 Total;    // the pages of every block together
} SYS_BLOCK_SIZES;

// What the block sizes are computed from.
typedef struct _SYS_SIZE_PARAMS
{
    USHORT wQueueUnit;
    USHORT wMaxBCh;
    UCHAR ucQueueDepth;
    ULONG dwWorkMode;
    USHORT wPlayBufSize;
    USHORT wRecBufSize;
    UCHAR ucIpEnable;
    USHORT wIpChNum;
    USHORT wIpPlayBufSize;
    USHORT wIpRecBufSize;
    BOOLEAN bStream; // code 284
    USHORT wDwnStrmSize;
    USHORT wUpStrmSize;
} SYS_SIZE_PARAMS;

VOID SysSizeParamsOf(PBOARD pB, SYS_SIZE_PARAMS* pParams);

// Computes the sizes in 64 bits. Returns 0 when one is out of range (the
// reason's text in *ppszWhy when given): a queue with less than
// SHARED_QUEUE_MIN_DATA bytes of data room, a voice, IP or stream block of no
// channel or no bytes, a block above SHARED_BOARD_MAX_BYTES, or all blocks
// together above it.
ULONG SysBlockSizes(const SYS_SIZE_PARAMS* pParams, SYS_BLOCK_SIZES* pSizes, PCWSTR* ppszWhy);

// 1 done; 0 when a size is out of range or a block cannot be allocated,
// described or mapped. A failure leaves no block allocated or mapped.
ULONG InitSys(PBOARD pB);
VOID FreeSys(PBOARD pB);

// Writes the reply. b9054: the 9054 families, which give the IP block and
// leave the last field alone.
VOID BuildHwInitReply(PBOARD pB, HWINIT_OUT* pOut, BOOLEAN b9054);
