// The records of an open board: BOARD, its span records PCM and its channel
// records CHANNEL, with the register maps and the operation table they carry.
// Zero-filled nonpaged blocks; integers unsigned unless marked; member order
// as the driver uses it (CHANNEL.pToneTable points at the start of BOARD,
// which is the DTMF tone table).
#pragma once

#include "core/DevExt.h"
#include "core/DllCmd.h"
#include "core/Fifo.h"

struct _PCM;
typedef struct _PCM PCM, *PPCM;
struct _CHANNEL;
typedef struct _CHANNEL CHANNEL, *PCHANNEL;

// ---------------------------------------------------------------------------
// Register maps.

// DSP host port: select, control, address, data, data with auto-increment,
// data (same register as the fourth), data with auto-increment 32 bits wide.
typedef struct _HPI_REGS
{
    PUCHAR pSel;
    PUSHORT pCtrl;
    PUSHORT pAddr;
    PUSHORT pData;
    PUSHORT pDataInc;
    PUSHORT pData2;
    PULONG pDataInc32;
    UCHAR ucOneHotSel; // last one-hot select written; 255 = none
} HPI_REGS, *PHPI_REGS;

// The "812" CT-bus switch.
typedef struct _SW812_REGS
{
    UCHAR bPresent;
    PUCHAR pIndexReg;
    PUCHAR pDataReg;
    PUCHAR pAuxReg;
} SW812_REGS;

// The CT-interface switch.
typedef struct _CTIF_REGS
{
    UCHAR bPresent;
    PUCHAR pIndexReg;
    PUCHAR pDataReg;
} CTIF_REGS, *PCTIF_REGS;

// Paged DSP memory window of the 16E1 boards.
typedef struct _DSP_WINDOW
{
    PUCHAR pSelReg;
    PUCHAR pPageReg;
    PUCHAR pWinBase;     // 256-byte window
    UCHAR ucCurSel;      // DSP last selected; 255 = none
    UCHAR ucCurPage;     // page last written, when bCurPageValid
    UCHAR ucMode;        // io_WinWriteDspBlock: 0 32-bit, 1 64-bit accesses
    UCHAR bCurPageValid; // 0: the page register is not known (255 is a page)
} DSP_WINDOW, *PDSP_WINDOW;

// DSP memory layout of the DSP5502 families.
typedef struct _DSP_LAYOUT
{
    USHORT wCmdSecBase;     // command section of timeslot 1 (byte address)
    USHORT wStatusRingBase; // PCM status ring
    USHORT wCmdSecWords;    // 16-bit words per timeslot command section
    USHORT wVoxMailboxBase; // PCM pointer block ("status block address")
} DSP_LAYOUT;

// ---------------------------------------------------------------------------
// Operation table.

typedef ULONG (*PFN_DSP_MEM)(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr,
                             PUSHORT pBuf, ULONG nWords);

typedef struct _BOARD_OPS
{
    ULONG (*InitDsp)(PBOARD);
    PFN_DSP_MEM WriteDsp32;
    PFN_DSP_MEM WriteDsp16;
    PFN_DSP_MEM WriteDspBlock;
    PFN_DSP_MEM ReadDsp16;
    PFN_DSP_MEM ReadDspBurstEx;
    PFN_DSP_MEM ReadDspBurst;
    VOID (*PlayHandler)(PCHANNEL, USHORT wEvent, UCHAR ucParam);
    ULONG (*InitCmdSection)(PBOARD);
    VOID (*SetChMode)(PCHANNEL, UCHAR ucMode);
    VOID (*RecStopOnDtmf)(PCHANNEL, UCHAR ucDigit, USHORT wValue);
    VOID (*LinkSetParam)(PPCM, USHORT wCtrl);
    ULONG (*LinkSendFrame)(PPCM, USHORT wLen, PUCHAR pFrame);
    ULONG (*LinkRecvFrame)(PPCM, PUCHAR pBuf);
    ULONG (*LinkGetStatus)(PPCM, USHORT wStatus[3]);
    VOID (*LinkSetCrcMode)(PPCM, UCHAR ucMode);
    VOID (*LinkSetTimers)(PPCM, PUSHORT pWords);
    VOID (*SendCas)(PPCM, PCHANNEL, PCHANNEL pPartner, UCHAR ucCas);
    VOID (*SendR2)(PCHANNEL, USHORT wEvent, const DLLCMD_ITEM* pCmd); // pCmd null on ticks
    VOID (*SetRxR2Mode)(PCHANNEL, UCHAR ucMode);
} BOARD_OPS;

#define BOARD_OPS_SLOTS 20
static_assert(sizeof(BOARD_OPS) == BOARD_OPS_SLOTS * sizeof(void*), "BOARD_OPS holds 20 slots");

// Families of operation tables.
enum
{
    BOARD_FAMILY_NONE = 0,
    BOARD_FAMILY_DSP5502 = 1,
    BOARD_FAMILY_DSP5502_VL30 = 2, // code 325: CAS through the XRT86VL30
    BOARD_FAMILY_16E1_TS = 3,      // 279: command sections by timeslot
    BOARD_FAMILY_16E1_CH = 4,      // 278: command sections by channel
    BOARD_FAMILY_HPI_DIGITAL = 5,
    BOARD_FAMILY_RSERIES = 6,
    BOARD_FAMILY_VESXTK = 7,
    BOARD_FAMILY_USAGE1 = 8,
    BOARD_FAMILY_COUNT = 9
};

// ---------------------------------------------------------------------------
// Small records of BOARD.

// The record gain control parameters of the board configuration.
#pragma pack(push, 1)
typedef struct _AGC_PARAM
{
    USHORT wMaxGain100; // maximum gain x 100
    USHORT wMinGain100; // minimum gain x 100
    ULONG dwHighEnergy; // above it the gain falls
    ULONG dwLowEnergy;  // below it a tick is quiet
    UCHAR ucIncStep;    // gain increase step, percent
    UCHAR ucDecStep;    // gain decrease step, percent
    UCHAR ucHold;       // quiet ticks before the gain rises
} AGC_PARAM;
#pragma pack(pop)
static_assert(sizeof(AGC_PARAM) == 15, "AGC_PARAM is 15 bytes");

typedef struct _TONE_DESC
{
    USHORT wLevel;
    USHORT wFreq1;
    USHORT wFreq2;
} TONE_DESC;

// A signalling-resource DSP: the spans or links it serves, and where its
// rings and mailboxes lie.
typedef struct _SSX_DSP
{
    ULONG dwResType;    // 0xFFFFFFFF free, 7 SS7, 0 ISDN user side, 2 ISDN network side
    UCHAR ucSsxNum;     // spans or links served, at most 4
    UCHAR ucPcmList[4]; // the span of each slot
    UCHAR ucTsList[4];  // work mode 4: the timeslot (link number) of each slot
    PDSP_WINDOW pDspWin;
    UCHAR ucResDspSel; // the DSP's select value
    USHORT wChoRdPntrAddr;
    USHORT wChoRdPntr; // driver read pointer in the changeover ring, in words
    USHORT wRxRdPntr;  // driver read pointer in the receive ring, in words
    USHORT wStatusAddr;
    USHORT wRxMsu_DspWrite_Data;  // status word 0 of the last read
    USHORT wChgMsu_DspWrite_Data; // status word 1 of the last read
    USHORT wRxRingAddr;
    USHORT wChoRingAddr;
} SSX_DSP;

#define SSX_DSP_COUNT 20

// One entry of the monitor pair table, also named MON_PAIR_ENTRY with the
// second name of each member.
typedef struct _STREAM_PAIR
{
    union
    {
        USHORT wState; // 0 idle; 1 or 2 the side that records
        USHORT wDir;
    };
    union
    {
        USHORT wStreamEven; // span of the first direction
        USHORT wPcm1;
    };
    union
    {
        USHORT wStreamOdd; // span of the second direction
        USHORT wPcm2;
    };
    USHORT wTs;
    union
    {
        USHORT wDspWord; // gain word written to the DSP; 0x1010 at set-up
        USHORT wGain;
    };
} STREAM_PAIR, MON_PAIR_ENTRY;

static_assert(sizeof(STREAM_PAIR) == 10, "STREAM_PAIR holds five 16-bit words");

typedef struct _STRM_284
{
    USHORT wDwnStrmSize;
    USHORT wUpStrmSize;
    PUCHAR pDwnStrmBase;
    PUCHAR pUpStrmBase;
} STRM_284;

// A line module's host port: 60 channels behind one DSP select, with the
// module's control and status words.
typedef struct _MODULE_HPI
{
    PHPI_REGS pHpi;
    UCHAR ucSel;
    USHORT wCtrlAddr;
    USHORT wStatusAddr;
} MODULE_HPI;

typedef struct _PCM_LED
{
    UCHAR uLightF;
    UCHAR uLightFBak;
    UCHAR uFLightF;
} PCM_LED;

// ---------------------------------------------------------------------------
// Span record.

#define SS7_MTP2_STATUS_WORDS 7

// An SS7 link: record 0 of a span is its single link, record 1 + k link k of
// a multi-link span (the link on timeslot k in work mode 4).
typedef struct _SS7_LINK_CTRL
{
    PFIFO_CTRL pSendMsu; // "SendMsu": MSUs waiting for room in the DSP's transmit ring
    USHORT wRcvMsuCredit;
    USHORT wChoMsuCredit;
    USHORT wMtp2Status[SS7_MTP2_STATUS_WORDS]; // the MTP2 status last reported
    USHORT wStatusCredit;
    USHORT wErrCodeCredit;
    USHORT wErrRdOffset;
    // DSP5502 byte addresses and pointers of the link.
    USHORT wTxWrPntrAddr;
    USHORT wParaAddr; // the seven-word parameter block
    USHORT wRxStopAddr;
    USHORT wTxWrPntr;
    USHORT wRxStop;
    USHORT wTxMsu_DspRead_Data;
    USHORT wTxRingAddr;
    USHORT wSentMsuCount;
    // Work mode 4: the link exists, its slot on its DSP and that DSP.
    USHORT wEnabled;
    UCHAR ucSsxLink;
    UCHAR ucSsxDspIdx;
} SS7_LINK_CTRL;

#define ISDN_LAPD_STATUS_WORDS 3

// A span's LAPD link.
typedef struct _ISDN_LINK_CTRL
{
    union
    {
        USHORT wLapdAddr;    // the LAPD address word: 0x15EE or 0x15EF
        USHORT wCrcModeAddr; // host-port boards: the word address of the link's CRC-mode word
    };
    PFIFO_CTRL pSendIFrm; // "SendIFrm": I-frames waiting for the DSP
    UCHAR ucRcvIFrmCredit;
    UCHAR ucLapdStatusCredit;
    USHORT wLapdStatus[ISDN_LAPD_STATUS_WORDS]; // the LAPD status last reported
    ULONG dwLinkUpPolls;
    USHORT wLinkCtrl; // link control value last written; 0xFFFF none yet
    UCHAR ucSysISDNSendIFrmCount;
} ISDN_LINK_CTRL;

typedef struct _IP_DSP_WORDS
{
    USHORT wIpSysWRAddr;
    USHORT wDspSendRdAddr; // the DSP's send-ring read position, a word address
    USHORT wIpSysWRPntr;   // driver write position in the send ring, bytes
    USHORT wIpWord3;
    USHORT wDspRcvWrAddr; // the DSP's receive-ring write position, in words
    USHORT wRcvRdPntr;    // driver read position in the receive ring, bytes
    USHORT wIpWord6;
    USHORT wSendRingDspAddr;
    USHORT wRcvRingDspAddr;
    USHORT wDspSentNumAddr; // packets the DSP has taken
    USHORT wSysSndedNumAddr;
    USHORT wSysSendPacketNum;
    USHORT wDspSentNum;
} IP_DSP_WORDS;

#define PCM_IP_PACKET_BYTES 1600

// Link records of a span: the single link and the 32 links of work mode 4.
#define PCM_LINK_RECORDS 33

struct _PCM
{
    UCHAR ucPcmId;
    USHORT wDspBlockId;
    UCHAR ucDspSel;
    UCHAR ucDspSelTs;
    UCHAR ucSsx;
    USHORT wLineStatus;
    USHORT wResyncCount;
    PUCHAR pFramerAddrReg;
    PUCHAR pFramerDataReg;
    ULONG nTs16AsCircuit;
    ULONG dwLineFlags;
    USHORT wTsToCh[32];
    SS7_LINK_CTRL Ss7Link[PCM_LINK_RECORDS];
    ISDN_LINK_CTRL IsdnLink;
    UCHAR ucIpDspSel;
    PPCM pIpPairPcm;
    UCHAR ucIpPcmNo;
    ULONG dwSendMask; // bit (timeslot - 1) set while that channel sends
    ULONG dwIpCount2;
    PLX_PHYSICAL_MEM IpDmaMem1;
    PLX_PHYSICAL_MEM IpDmaMem2;
    IP_DSP_WORDS IpWords;
    PUCHAR pIpDmaBuf1;
    PUCHAR pIpDmaBuf2;
    UCHAR Payload[PCM_IP_PACKET_BYTES]; // frames of the packet being built
    UCHAR ucPacketSeq;
    PHPI_REGS pHpiReg;
    PFIFO_CTRL pQ_SysToDll;
    PULONG pdwSs7Module;
    PULONG pdwWorkMode;
    PBOARD pBoard;
    USHORT wHdlcCtrlRdAddr;
    USHORT wHdlcCtrlWrAddr;
    PUCHAR pDs21q50AddrReg;
    PUCHAR pDs21q50DataReg;
    UCHAR ucDs21q50Framer;
    PDSP_WINDOW pDspWin;
    PDEVICE_EXTENSION pDevExt;
    UCHAR ucChipClkRef;
    // The DSP of each link record: [0] the span's single link (its HDLC DSP),
    // [1 + k] link k of work mode 4, as the records of Ss7Link.
    UCHAR ucLinkDspSel[PCM_LINK_RECORDS];
    USHORT wStsBlockAddr;
    USHORT wStsRingAddr;
    USHORT wStsRdIdx;
    union
    {
        USHORT wDmaRdPos;  // end of the data the last record DMA copied
        USHORT wRecDmaPos; // (the record walks run up to it)
    };
    UCHAR ucVoxDspSel;
    UCHAR ucVoxDspSelHi;
    ULONG dwPlayTsMask;
    ULONG dwRecTsMask;
    union
    {
        USHORT wHdlcDmaPos; // host read position in the HDLC or monitoring capture ring
        USHORT wSysHdlcRdRQueuePntr;
    };
    ULONG dwHdlcDmaCount;
    UCHAR ucLineStartState[8];
    ULONG nSs7SignalingTS;
    ULONG dwSs7TsMask;
    ULONG dwDs21q50Opt1;
    ULONG dwDs21q50Opt2;
    // The play ring of the 9054 tick: the host write position, the DSP's
    // count of blocks consumed as last read, and the host's count of blocks
    // written.
    union
    {
        USHORT wTickDma[3];
        struct
        {
            USHORT wPlayWrPos;
            USHORT wDspPlayBlk;
            USHORT wHostPlayBlk;
        };
    };
    PUCHAR pPlayDmaBuf;
    PLX_PHYSICAL_MEM PlayDmaMem;
    PUCHAR pRecDmaBuf;
    PLX_PHYSICAL_MEM RecDmaMem;
    PUCHAR pHdlcDmaBuf;
    PLX_PHYSICAL_MEM HdlcDmaMem;
    ULONG dwFraming;
    UCHAR ucLoopback;
    ULONG dwBaudRate;
    ULONG dwCrcMode;
    ULONG dwCasScan;
    UCHAR ucLineByte;
    // The module board: hook bit mask of its E&M channels, one bit per channel.
    UCHAR ucEmHookMask;
    // Copied from the span entry; not used by the driver.
    ULONG dwCfgReserved1;
    ULONG dwCfgReserved2;
    // The capture read position waits for its fetch to complete before the
    // DSP is told of it.
    UCHAR bHdlcRdPosPending;
    // Sequence number of the frames the signalling monitor took from this
    // span's ring.
    ULONG dwSpySeq;
};

// ---------------------------------------------------------------------------
// Channel record. The service blocks carry the members that the bring-up
// fills; the services that own them add theirs.

#define CH_STOP_DIGITS_BYTES 20 // 19 digits and the terminator

typedef struct _TONE_SEND
{
    union
    {
        ULONG dwParam;
        ULONG dwStartTick; // tick count at which the current on or off period began
    };
    USHORT wToneSendPara; // 35190 by default
    USHORT wToneOnTicks;
    USHORT wToneOffTicks;
} TONE_SEND;

typedef struct _DTMF_RCV
{
    UCHAR ucParam1;
    UCHAR ucDtmfMinHits;  // on count
    UCHAR ucDtmfOffCount; // off count
    UCHAR ucParam4;
    UCHAR ucOffCount; // consecutive tone-free ticks
    UCHAR ucHits[16];
    UCHAR ucBest;
    UCHAR bAbcdEnable;
} DTMF_RCV;

// The staging area holds one pass's data behind up to 255 bytes of ADPCM
// waiting for a whole unit, with room for a word read past an odd count.
#define REC_STAGING_BYTES 1024
// The timeslots 1-31 that the HDLC capture can take, and the bytes of each
// one's frame assembly buffer.
#define HDLC_SPY_SLOTS 31
#define HDLC_SPY_SLOT_BYTES 2000

typedef struct _REC_CTRL
{
    FIFO_CTRL Q; // the channel's record ring "VQSysToDll%d" in the voice block
    PFIFO_CTRL pQ;
    USHORT wRecOption; // low + (high << 8)
    USHORT wRecOptionLow;
    union
    {
        UCHAR ucStopDigits[CH_STOP_DIGITS_BYTES];
        CHAR szTermDigits[CH_STOP_DIGITS_BYTES]; // terminator digits, NUL-terminated
    };
    USHORT wReadPtr; // next DSP word the driver reads (host-port ring)
    union
    {
        USHORT wDspRingStart;
        USHORT wRingStart;
    };
    USHORT wRingEnd; // one past the ring's last word
    union
    {
        USHORT wG729SlotAddr; // the G.729 record ring of the channel's slot
        USHORT wAltRingStart;
    };
    USHORT wAltRingEnd;
    USHORT wGainWord;   // the record gain word: low byte gain, high byte second gain byte
    USHORT wManualGain; // low gain byte last set by command, restored when AGC goes off
    USHORT wAgcGain100; // AGC gain x 100
    USHORT wAgcGain;    // AGC gain byte last written
    USHORT wAgcQuiet;   // consecutive quiet ticks, capped at the hold value
    USHORT wRingRd;
    USHORT wRingWr;
    ULONG dwStagingCount;
    UCHAR ucStaging[REC_STAGING_BYTES];
    // Frame assembly of the spy capture: two header bytes, then the frame
    // (a fill of 2 is empty), and the sequence of each slot's last fragment.
    UCHAR SpySlot[HDLC_SPY_SLOTS][HDLC_SPY_SLOT_BYTES];
    USHORT wSpyFill[HDLC_SPY_SLOTS];
    USHORT wSpySeq[HDLC_SPY_SLOTS];
    USHORT wAdpcmFill;  // ADPCM bytes in ucStaging waiting for a whole 256-byte unit
    USHORT wAdpcmFrame; // expected frame counter of DMA-fed ADPCM records
    ULONG dwDropped;    // bytes dropped because the FIFO was full
    UCHAR ucReadBlock;  // driver read block of a 16E1 record ring
} REC_CTRL;

// The play stop digits that E_DLLCMD_SetPlayStopDigits keeps at most.
#define PLAY_STOP_DIGITS_MAX 16

typedef struct _PLAY_CTRL
{
    FIFO_CTRL Q; // the channel's play ring "VQDllToSys%d" in the voice block
    PFIFO_CTRL pQ;
    UCHAR ucFormat; // 6 A-law, 7 mu-law, 17 ADPCM, 23 the DSP5502 ADPCM
    // The host-port play ring in DSP words: its first word, one past its last
    // word, and the next word the driver writes.
    union
    {
        USHORT wDspRingStart;
        USHORT wRingStart;
    };
    USHORT wRingEnd;
    USHORT wWritePtr;
    UCHAR ucDrainTicks;
    union
    {
        ULONG dwStopOptA; // the configured stop option A: stop on barge-in
        ULONG bStopOnBargeIn;
    };
    union
    {
        ULONG dwStopOptB; // the configured stop option B: stop on a stop digit
        ULONG bStopOnDigit;
    };
    union
    {
        UCHAR ucStopDigits[CH_STOP_DIGITS_BYTES];
        CHAR szStopDigits[CH_STOP_DIGITS_BYTES];
    };
    UCHAR ucBlock; // the 16E1 play ring: the driver's next block 0-11
} PLAY_CTRL;

typedef struct _USER_TONE
{
    UCHAR ucUserToneState; // 0 idle, 1 tone on, 2 tone off (pause)
    USHORT wToneCmdAddr;
    USHORT wTone1;
    USHORT wTone2;
    USHORT wLevel1;
    USHORT wLevel2;
    ULONG dwOnTicks;
    ULONG dwOffTicks;
    ULONG dwTicks; // ticks counted in the current on or off period
} USER_TONE;

typedef struct _BI_CTRL
{
    USHORT wHits;       // consecutive hit ticks
    UCHAR bIsBargeIn;   // a barge-in reported and its end not yet
    UCHAR bHit;         // the current tick is a hit
    USHORT wHitsNeeded; // configured tone-analysis word 5 >> 4
    USHORT wLevel;      // tone-analysis word 6
    ULONG dwMinLevel;   // the configured channel option double word: a tick below it is quiet
    UCHAR bFloorSet;    // loud-background state reached
    ULONG dwQuietTicks; // in steps of 16 per quiet tick
    ULONG dwLoudTicks;  // in steps of 16 per loud tick
    UCHAR bEnergyArmed; // energy detection armed
} BI_CTRL;

typedef struct _SS1_CTRL
{
    USHORT wPartnerCh;   // the channel that shares the framer's CAS byte; 65535 none
    UCHAR ucSs1TxCas;    // ABCD last sent
    UCHAR ucRxCas;       // 0x88 at start, which no received nibble equals
    ULONG dwCasChgTick;  // tick of the last received change
    ULONG dwCasDebounce; // timing pair, first value
    ULONG dwR2MinTicks;  // timing pair, second value
    UCHAR ucSendR2Step;  // 1 while an R2 tone is being sent
    UCHAR ucR2RcvState;  // 1 armed, 3 timing, 4 reported, 5 off-timing
    ULONG dwR2SendTicks; // ticks left of the R2 tone being sent
    UCHAR ucRcvR2Mode;   // 2 forward signals expected, 3 backward
    UCHAR ucR2Index;     // detector index being timed (255 none)
    ULONG dwR2StartTick; // start of the R2 tone being timed
    ULONG dwR2EndTick;   // end of the reported R2 tone
    UCHAR ucCasReported; // ABCD last reported; 0x88 at start
    // Monitoring direction.
    USHORT wSpyPartnerCh;
    ULONG dwSpyCasDebounce;
    ULONG dwSpyR2MinTicks;
    UCHAR ucSpyRxCas;
    ULONG dwSpyCasChgTick;
    UCHAR ucSpyR2State;     // 1 armed, 3 timing, 4 found, 5 off-timing
    UCHAR ucSpyRcvR2Mode;   // 2 this direction carries forward signals, 3 backward
    UCHAR ucSpyR2Index;     // detector index being timed (255 none)
    ULONG dwSpyR2StartTick; // tick at which the current index began
    UCHAR ucSpyR2Digit;     // signal number found, reported when the tone ends
    UCHAR ucSpyCasReported; // ABCD last reported; 0x88 at start
} SS1_CTRL;

typedef struct _CID_RCV
{
    UCHAR ucState;
    USHORT wEndTicks; // configured ms limited to 100..500, / 8
    ULONG dwTick;
} CID_RCV;

typedef struct _IP_STREAM
{
    FIFO_CTRL Q; // "VQDwnStrm%d" or "VQUpStrm%d" in the stream block
    PFIFO_CTRL pQ;
    USHORT wRdPtrAddr; // DSP words holding the ring's read and write positions,
    USHORT wWrPtrAddr; // in words from wRingStart
    USHORT wRingStart;
    USHORT wRingEnd;
    USHORT wRdPtr; // read and write positions in the DSP ring, DSP word
    USHORT wWrPtr; // addresses: the driver's and the DSP's, by direction
    USHORT wCtrl;  // 2 A-law, 3 mu-law, 1 G.729A, 0 closed
    USHORT wCtrlAddr;
    UCHAR ucCodec;
    UCHAR ucState;
} IP_STREAM;

// A partner channel (CAS pairs, monitoring directions) that the board does
// not have.
#define CH_NO_PARTNER 0xFFFF

#define CH_FSK_BYTES 256
#define CH_PLAY_BYTES 64

struct _CHANNEL
{
    // 1 Identity.
    USHORT wChNo;
    UCHAR ucChType;
    UCHAR ucPcmIdx;
    UCHAR ucTs;
    USHORT wDspChFuncBlockId;
    UCHAR ucDspSel;
    PBOARD pBoard;

    // 2 Control and detectors.
    USHORT wCtrlWord;
    ULONG bRecAgc;
    UCHAR ucDetectMode;
    USHORT wLastStatus;
    UCHAR ucFlashState;
    USHORT wFlashTicks;
    ULONG dwFlashStart;
    UCHAR ucScanQuiet;
    UCHAR bLineActive;
    UCHAR ucLineValue;
    UCHAR bLineFirst;
    UCHAR ucLineReport;
    // The DSP caller-ID receiver (CID_RCV): its state (0 off; 1 DSP-decoded
    // message; 2 byte stream; 3 restart delay), the state and FFT mode taken
    // after the delay (0 closes it), the length last read or the bytes
    // collected, and the tick of the last change or of the message end.
    // CidRcv holds its configured end gap (wEndTicks).
    UCHAR ucDspCidState;
    UCHAR ucFskFftMode;
    USHORT wDspCidLen;
    ULONG dwCidStartTick;
    CID_RCV CidRcv;
    USHORT wCfgWord;  // configuration word
    UCHAR ucCfgByte0; // configuration byte 0
    ULONG dwEnergy;
    UCHAR ucDeferCtrl;
    UCHAR ucDeferCtrlPending;
    ULONG dwDeferCount;
    ULONG dwLevel;
    union
    {
        UCHAR ucEnergyDetCfg;  // configuration byte 1: energy-detection enable
        UCHAR ucEnergyDetPara; // the init-word value that switches energy detection on
    };
    UCHAR ucCfgByte2;
    UCHAR bNoEnergyGate; // configuration byte 3
    UCHAR ucCfgByte4;
    UCHAR ucCfgByte5;

    // 3 DSP word addresses.
    USHORT wStatusAddr;
    USHORT wMixerAddr;
    USHORT wCtrlWordAddr;
    USHORT wModeAddr;
    USHORT wDeferCtrlAddr;
    USHORT wFFTModeAddr;
    USHORT wPlayPntrAddr;
    USHORT wVoxWrAddr;
    USHORT wVoxRdAddr;
    USHORT wCtrlModeAddr;
    USHORT wCtrlBitAddr;
    USHORT wInitWordAddr;
    USHORT wCtrlField5Addr;
    USHORT wGainAddr;
    USHORT wEventAddr;
    USHORT wFskStatusAddr;
    USHORT wCallerIdAddr;
    USHORT wBlockAddr;
    USHORT wFskCtrlAddr;

    // 4 Tone send.
    UCHAR ucToneSendState;
    TONE_SEND ToneSend;

    // 5 DTMF receive.
    UCHAR ucDtmfState;
    DTMF_RCV DtmfRcv;

    // 6 Record.
    UCHAR ucRecState;
    REC_CTRL Rec;

    // 7 Play.
    UCHAR ucPlayState;
    ULONG bKeepPlaying;
    PLAY_CTRL Play;
    UCHAR ucPlayBytes[CH_PLAY_BYTES];
    ULONG dwPlayByteCount;

    // 8 Tone analysis and user tone.
    union
    {
        UCHAR bTaEnable; // tone-analysis reporting on; the configured enable until channel initialisation
        UCHAR bTaReport;
    };
    USHORT wTaParaAddr;
    USHORT wLevelAddr[2];
    UCHAR bTaParaA;
    UCHAR bTaParaB;
    UCHAR ucTaBlock[8];
    UCHAR ucTaBytes[5];
    USHORT wTaWord[4];
    ULONG dwTaDword[2];
    USHORT wTaParaB[6]; // tone-analysis parameter B
    UCHAR ucTaParaWord;
    USER_TONE UserTone;

    // 9 Barge-in.
    BI_CTRL BiCtrl;
    union
    {
        UCHAR ucOpBIEnable;
        UCHAR bEnergyDetect; // energy detection on: detect mode 2 while no tone is sent
    };
    union
    {
        ULONG dwEnergyDetect;
        ULONG dwEnergyUsers; // users of energy detection, at most 255
    };
    union
    {
        UCHAR bEnergyDetOn; // barge-in detection allowed (analog line commands)
        UCHAR bBargeInAllowed;
    };

    // 10 SS1.
    UCHAR ucCasScan;
    UCHAR bR2RcvOn;
    SS1_CTRL Ss1;

    // 11 FSK receive (FSK_RCV): state (0 off; 1 armed; 2 receiving; 3 restart
    // delay; 4 and 5 the caller-ID receiver of the DSP5502 boards), bytes
    // collected in ucFskBuf, the driver's read position in the DSP's FSK
    // buffer (bytes) and the tick of the last bytes received.
    UCHAR ucFskState;
    ULONG dwCidCount;
    USHORT wFskRcvCount;
    ULONG dwFskLastTick;

    // 12 Fax.
    PFIFO_CTRL pFaxTxQ;
    PFIFO_CTRL pFaxRxQ;
    USHORT wFaxStatus;   // the fax status word last posted
    USHORT wType16Param; // the init word last set on a channel of type 16

    // 13 Board resources.
    PFIFO_CTRL pQ_SysToDll;
    union
    {
        PUCHAR pRecAgcTable;
        struct _AGC_PARAM* pAgcParam; // the board's AGC_PARAM (BOARD.AgcParam)
    };
    PULONG pdwIntCount;
    PVOID pToneTable;
    TONE_DESC* pR2FwdToneTable;
    TONE_DESC* pR2BwdToneTable;
    PHPI_REGS pHpiReg;
    union
    {
        PULONG pEnergyTable;
        PULONG pBiLevelTable;
    };
    union
    {
        PUSHORT pLevelTable;
        PUSHORT pBiRatioTable;
    };
    PCHAR pDigitMap;
    PUCHAR pR2DigitMap;

    // 14 Command flags.
    UCHAR ucCtrlBit0;
    UCHAR ucRingCount;
    // Bit 0 tone-analysis report, bit 1 DTMF, bit 2 R2, bit 3 energy
    // detection, bit 4 recording with AGC on: the tick reads the channel's
    // DSP status while any is set.
    union
    {
        UCHAR ucDetectUsers;
        UCHAR ucStatusPollFlags;
    };
    USHORT wCmdCfgValue;
    UCHAR ucEnergyCmd; // the energy-detect control (command 67), as ucEnergyDetPara
    union
    {
        UCHAR ucFlagA; // configuration byte 6, then command 77
        UCHAR ucDspPara30;
    };
    USHORT wFlagAAddr;
    UCHAR uc450HzClear;
    USHORT w450HzClearAddr;
    union
    {
        UCHAR ucFlagB; // configuration byte 7, then command 78
        UCHAR ucDspPara31;
    };
    USHORT wFlagBAddr;
    USHORT wCmdWord;
    UCHAR ucGainHi; // the gain word's bytes last set by command
    UCHAR ucGainLo;
    UCHAR ucBIEnable2;
    USHORT wFskMinGate;
    USHORT wFskMinGateAddr;
    // Further words of the channel's DSP parameter section.
    UCHAR bFskAltMode; // the class-8 FSK receive runs in FFT mode 3 (else 2)
    USHORT wDspPara29;
    UCHAR ucFxoPara;
    UCHAR ucModulePara;
    UCHAR ucFskCtrl;
    USHORT wDspFlags;

    // 15 DSP5502 parameter block: the HDLC capture's settings.
    union
    {
        USHORT wHdcParam0;
        USHORT wHdlcMode; // 1 plain byte stream, 0 spy slots
    };
    union
    {
        USHORT wHdcParamCtrl;
        USHORT wHdlcParam; // the HDLC parameter word for the DSP; 0 capture off
    };
    union
    {
        USHORT wHdcParamBlock[HDLC_SPY_SLOTS];
        USHORT wHdlcSlotMap[HDLC_SPY_SLOTS]; // entry t - 1: link of timeslot t, 65535 not captured
    };
    union
    {
        USHORT wHdcParamCtrlAddr;
        USHORT wHdlcParamAddr;
    };
    union
    {
        USHORT wHdcParamBlockAddr;
        USHORT wHdlcMapAddr;
    };
    union
    {
        USHORT wHdlcCtrlRdAddr;
        USHORT wHdlcPtrSrcAddr; // the DSP's HDLC write pointer
    };
    union
    {
        USHORT wHdlcCtrlWrAddr;
        USHORT wHdlcPtrDstAddr; // the read pointer that the capture start sets to it
    };

    // 16 Configuration bytes.
    union
    {
        UCHAR ucBIEnableCfg; // barge-in enable: energy reports in place of the noise measure
        UCHAR bEnergyReport;
    };
    union
    {
        UCHAR ucToneCfg;
        UCHAR HighAndLowFreqEnScale; // DtmfRcvrFreqEnScale high byte
    };
    union
    {
        UCHAR ucGainCfg;
        UCHAR DualToneAndAllFreqEnScale; // DtmfRcvrFreqEnScale low byte
    };

    // 17 Board register records.
    PCTIF_REGS pCtIfRegs;
    PDSP_WINDOW pDspWin;

    // 18 DSP5502 command words.
    USHORT wHdcCmdAddr;
    USHORT wHdcCmdWord;
    USHORT wHdcCmd1Addr;
    USHORT wHdcCmd1;
    USHORT wHdcCtrlAddr;
    USHORT wHdcCtrlWord;
    USHORT wHdcAgcAddr;
    USHORT wHdcAgc;
    USHORT wHdcTaParaAddr;
    USHORT wHdcToneAddr;
    USHORT wHdcMixerAddr;
    USHORT wHdcRecRingAddr;
    USHORT wHdcPlayRingAddr;

    // 19 DSP5502 detector cache.
    UCHAR ucRecBlk;
    UCHAR ucPlayBlk;
    USHORT wHdcTaCache[7]; // element 5 is wInitWord
    UCHAR ucHdcDtmf;
    USHORT wHdcEvent[2];

    // 20 Device and voice DSP.
    PDEVICE_EXTENSION pDevExt;
    UCHAR ucVoxDspSel;
    USHORT wHdcGainAddr;
    union
    {
        USHORT wHdcGainValue; // configured (tone byte << 8) + gain byte
        USHORT wChGainWord;
    };
    UCHAR ucMixPlayCfg; // the configured link flag: lets the mixer commands stop a running play

    // 21 Analog line and E&M.
    UCHAR ucLineCfg[2];   // analog line bytes 0, 1
    UCHAR ucLineBytes[4]; // analog line bytes 2..5
    UCHAR ucLineByte5;
    UCHAR ucLineByte6;
    USHORT wLineWord;
    USHORT wCidEndCfg; // configured caller-ID end time in ticks
    USHORT wLineStart;
    USHORT wHookWordAddr;
    UCHAR ucLineStartBytes[4];
    UCHAR ucLastHook;
    UCHAR ucLastLineActive;
    UCHAR ucLineCmd;
    USHORT wLineCmd1;
    USHORT wLineCmd2;
    UCHAR ucLastHookCas; // 255 = none seen yet
    USHORT wLineTick;
    UCHAR ucLineCount; // 5 at initialisation
    UCHAR bAdScanOff;  // left out of the AD line scan list
    ULONG dwLineTick;
    ULONG dwLineAux;
    UCHAR ucModuleCfg;
    USHORT wCasPartnerCh; // E&M: the channel sharing the signalling register; 65535 none
    UCHAR ucEmTxCas;
    UCHAR ucEmLastRxCas;     // 255 at start
    ULONG dwEmDebounceTick;  // tick of the last received change
    ULONG dwEmDebounceTicks; // ticks a new nibble must stay before it is reported; 0
    UCHAR ucRxLineBits;      // bits A and B of the received nibble

    // 22.
    USHORT wCtrlBitWord;
    USHORT wIsr9054Word;

    // 23 Record extensions.
    USHORT wHdlcCtrlWord; // the host-port boards' HDLC record control word
    UCHAR bHdlcRec;
    UCHAR bG729Rec;
    // The DSP5502 channel's G.729 DSP and the word address of its G.729
    // control word there.
    UCHAR ucG729Dsp;
    USHORT wG729CtrlAddr;
    ULONG dwRecExtCount;
    USHORT wRecExtRd;
    USHORT wRecExtWr;

    // 24 IP voice of board 284: downstream, upstream.
    IP_STREAM IpStream[2];

    // 25.
    union
    {
        UCHAR ucIpDtmfMode;
        UCHAR ucDtmfSource; // the 32-channel board's DTMF source; 2: no digit injection
    };

    // 26 IP voice of the DSP5502 boards.
    ULONG dwIpChNo;
    UCHAR ucIpDspSel;
    LONG nIpDspCh;
    ULONG dwIpPcmNo;
    PFIFO_CTRL pIpDllToSysQ;
    ULONG dwIpAux;
    UCHAR ucIpAux;
    PFIFO_CTRL pIpSysToDllQ;
    UCHAR bSendOn; // the channel sends IP frames
    USHORT wRcvCmdAddr;
    USHORT wRcvCmd;
    USHORT wSndCmdAddr;
    USHORT wSndCmd;

    // 27 FSK caller ID: the caller-ID mode of the FSK receive and its bytes.
    ULONG bCallerIdMode;
    UCHAR ucFskBuf[CH_FSK_BYTES];
    ULONG dwFskBufCount;

    // Records of the channel's rings in the IP block ("pIP_DllToSys%d",
    // "pIP_SysToDll%d"), behind pIpDllToSysQ and pIpSysToDllQ.
    FIFO_CTRL IpDllToSysQ;
    FIFO_CTRL IpSysToDllQ;

    // 28 Play DMA assembly of the 9054 tick: the play bytes moved since the
    // last report, the ADPCM bytes moved modulo 256 and the staging chunk.
    USHORT wPlayMoved;
    UCHAR ucPlayStageCnt;
    UCHAR PlayStage[32];
};

// ---------------------------------------------------------------------------
// Board record.

#define BOARD_SCAN_LIST_BYTES 122
// The ring groups of BOARD.ucRingGroup, the channel slots of one, and the
// value of a free slot.
#define BOARD_RING_GROUPS 5
#define BOARD_RING_GROUP_SLOTS 4
#define BOARD_RING_SLOT_FREE 255
#define BOARD_MAX_SPAN_MAP 8
#define BOARD_DSP_COUNT 20
#define BOARD_REC_PCM_BUFFER_BYTES 4352
#define BOARD_SLIC_AREA_BYTES 512

struct _BOARD
{
    // 1 Tone tables.
    TONE_DESC DtmfTone[16];
    TONE_DESC R2FwdTone[16];
    TONE_DESC R2BwdTone[7];
    USHORT R2FwdPair[16][2];
    USHORT R2BwdPair[7][2];
    USHORT DtmfPair[16][2];
    // The barge-in detectors' tables by sensitivity level 0..31.
    union
    {
        USHORT wLevelTable[32];
        USHORT BiRatioTable[32];
    };
    union
    {
        ULONG dwEnergyTable[32];
        ULONG BiLevelTable[32];
    };
    CHAR szDigitMap[16];
    UCHAR ucR2DigitMap[20];

    // 2 Identity, sizing and configuration.
    UCHAR ucDspExist[BOARD_DSP_COUNT];
    UCHAR ucQueueDepth;
    USHORT wQueueUnit;
    USHORT wPlayBufSize;
    USHORT wRecBufSize;
    UCHAR ucCertificate;
    USHORT wBoardMode;
    UCHAR ucBoardCaps;
    union
    {
        ULONG dwChTypeMap; // module or channel-type map, two bits per channel
        ULONG dwModuleID;
    };
    union
    {
        ULONG dwChModule[15]; // received CAS or line kind, a nibble per channel
        ULONG dwChCasMap[15];
    };
    ULONG64 pRegBase;
    ULONG dwIntCount;
    UCHAR ucClockRef;
    ULONG bClockMaster;
    USHORT wMaxBCh;
    UCHAR ucMaxPcm;
    UCHAR ucModuleKind;

    // 3 The span record of the analog recorders 400-402.
    PCM RecPcm;

    // 4 Arrays and IP block.
    PCHANNEL pBCh;
    PPCM pPcm;
    USHORT wIpChNum;
    UCHAR ucIpEnable;
    PUCHAR pIpSysToDllBase;
    PUCHAR pIpDllToSysBase;
    USHORT wIpPlayBufSize;
    USHORT wIpRecBufSize;

    // 5 Signalling and analog configuration.
    ULONG bSs7Daughter;
    ULONG bRunAsSS7Spy;
    union
    {
        ULONG dwBiTimeLimit1; // quiet time limit of the class-2 and class-8 barge-in detector
        ULONG dwBiQuietLimit;
    };
    union
    {
        ULONG dwBiTimeLimit2; // loud-background time limit of that detector
        ULONG dwBiLoudLimit;
    };
    UCHAR ucRingCfg;
    ULONG nMaxFaxChNum;
    UCHAR ucModuleDspParam;
    ULONG dwDtmfMinLevel;
    USHORT wLineRelayMask;
    UCHAR bLineRelayDirty;
    USHORT wAuxRelayMask;
    UCHAR bAuxRelayDirty;
    UCHAR ucRingGroupCnt;
    UCHAR ucRingGroup[BOARD_RING_GROUPS][BOARD_RING_GROUP_SLOTS];
    UCHAR ucRingGroupIdx;
    UCHAR ucScanSelShadow;
    UCHAR ucCtrlShadow;
    ULONG dwHookMap;
    UCHAR ucScanList[BOARD_SCAN_LIST_BYTES];
    union
    {
        UCHAR RecAgcTable[15]; // record gain parameters of the configuration
        UCHAR AgcParam[15];
    };

    // 6 Register maps.
    HPI_REGS pHpiReg;
    SW812_REGS b812Present;

    // 7 Shared queues: the driver's records of the two board queues, which
    // lie in the message block.
    PFIFO_CTRL pQ_SysToDll;
    PFIFO_CTRL pQ_DllToSys;
    PUCHAR pRecFifoBase;
    PUCHAR pPlayFifoBase;
    STRM_284 Strm284;

    // 8 Links to the device.
    PDEVICE_EXTENSION pDevExt;
    PULONG pdwRegSize;

    // 9 Echo-canceller coefficients.
    UCHAR ucAdjustParamLenOfChl;
    USHORT usMaxChlOnBoard;
    PUSHORT pAdjustParam;

    // 10 Modes, host-port state and line registers.
    ULONG bResetOnClose;
    ULONG dwWorkMode;
    UCHAR ucCurDspSel;
    // Line registers of the analog boards, each also under its second name.
    union
    {
        UCHAR ucScanSelMask;
        UCHAR ucLineSelMask;
    };
    union
    {
        PUCHAR pScanSelReg;
        PUCHAR pLineSelReg;
    };
    union
    {
        PUCHAR pScanDataReg;
        PUCHAR pLineStatReg;
    };
    union
    {
        PUSHORT pHookReg;
        PUSHORT pHookMapReg;
    };
    union
    {
        UCHAR ucRingBit;
        UCHAR ucRingEnBit;
    };
    union
    {
        PUCHAR pCtrlShadow;
        PUCHAR pRingShadow;
    };
    union
    {
        PUCHAR pCtrlReg;
        PUCHAR pRingCtrlReg;
    };
    PUSHORT pLineRelayReg;
    PUSHORT pAuxRelayReg;
    UCHAR ucDspStartMode;
    USHORT wDspGainValue;
    CTIF_REGS bCTInterface;
    DSP_WINDOW DspWin;
    UCHAR ucCTInterfaceMode;
    UCHAR ucDspWinMode;
    UCHAR ucLref;
    UCHAR ucClkRefSpan;

    // 11 Signalling DSPs and the span signalling counters.
    SSX_DSP pSsxDsp[SSX_DSP_COUNT];
    UCHAR ucSs7PcmCnt;
    UCHAR ucIsdnUPcmCnt;
    UCHAR ucIsdnNPcmCnt;

    // 12 Interrupt-service work areas.
    MODULE_HPI ModuleHpi[2];
    UCHAR ucModuleCount;
    UCHAR ucNibBuf[16];
    UCHAR ucTsPlayBlk[31];
    UCHAR ucTsRecBlk[31];
    USHORT wTsStatus[31];
    UCHAR ucTsFskCnt[31];
    UCHAR ucTsFskData[31][6];
    UCHAR ucTsDigit[31];
    USHORT wStsBuf[640];

    // 13 Service flags and bring-up state.
    ULONG bFskEventPoll;
    ULONG dwHpiDspVariant;
    UCHAR ucRingMode;
    UCHAR ucUsageMode;
    UCHAR ucResDspNum;
    ULONG nChPerPcm;
    union
    {
        ULONG dwG729Rec[60]; // per G.729 slot: 1 while it records G.729A
        ULONG bG729Rec[60];
    };
    ULONG bG729Route[60]; // per G.729 slot: the routing enable of the G.729 record command
    ULONG dwG729ChPerDsp;
    UCHAR ucHdcCtrlOpt;
    ULONG nCardType;
    UCHAR ucVoxFormat;
    ULONG bT1Alt;
    ULONG dwDs2652xDataOfs;
    PCM_LED PcmLed[4];
    UCHAR ucLedUpdate;
    UCHAR ucLedBlink; // blink phase of the LED step of the 9054 tick

    // 14 Operation table.
    BOARD_OPS ops;

    // 15 Span maps, watchdog and monitor pairs.
    ULONG dwFirstVoxDsp;
    USHORT wSpan2Pcm[BOARD_MAX_SPAN_MAP];
    USHORT wPcm2Span[BOARD_MAX_SPAN_MAP];
    UCHAR ucWdKickSeen;
    UCHAR ucWdKickReq;
    USHORT wWdIdleTicks;
    ULONG bWatchDog;
    ULONG bWatchDogActive;
    union
    {
        STREAM_PAIR StreamPair[16][16];
        MON_PAIR_ENTRY MonPairTable[16][16];
    };

    // 16 Echo-canceller image and the module board's line interfaces: the
    // line-chip API's channel and device objects of its eight channels
    // (SlicChan, SlicDev), its control interface (SlicCtrl) and timer
    // (SlicTimer), laid out here by the line-interface access (hw/Slic.h),
    // as core does not use the API.
    ULONG bEcImage;
    alignas(8) UCHAR SlicArea[BOARD_SLIC_AREA_BYTES];

    // Kept per board rather than driver-wide, so that two bring-ups cannot
    // disturb each other's layout.
    DSP_LAYOUT DspLayout;
    // The operation-table family chosen by the identification.
    UCHAR ucOpsFamily;
    // The records behind pQ_SysToDll and pQ_DllToSys.
    FIFO_CTRL QSysToDll;
    FIFO_CTRL QDllToSys;
};

// The first member is the DTMF tone table (CHANNEL.pToneTable).
static_assert(offsetof(BOARD, DtmfTone) == 0, "the DTMF tone table opens BOARD");

// Pool tag of BOARD and its arrays.
#define BOARD_POOL_TAG KV_POOL_TAG("Wdm ")
