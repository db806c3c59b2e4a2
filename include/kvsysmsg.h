// Message codes SYS_* of the driver-to-library queue pQ_SysToDll (Head.ucCmd
// of a FIFO_ITEM), shared by the driver and user mode.
//
// Head.wPara names the target: the channel number for channel messages (and
// for the board messages SYS_FLASH_END, SYS_RING_FIRST, SYS_RING_CYCLE), the
// span's PCM number for span messages, PCM number | link index << 8 for
// span-link messages, 0 for SYS_TICK.
#pragma once

#include <cstdint>

enum
{
    SYS_TICK = 0, // board; u32 interrupt count, the last message of every pass
    SYS_FSK_RCVDATA = 1,
    SYS_FSK_RCVEND = 2,
    SYS_SENDTONE_END = 3,
    SYS_DTMF_DIGIT = 4,
    SYS_DTMF_TONEON = 5,
    SYS_DTMF_TONEOFF = 6,
    SYS_REC_DATALEN = 7,
    SYS_REC_STOPBYDTMF = 8,
    SYS_TA_PARA = 9,       // 16 bytes (eight u16), 12 bytes on board codes 320 and 368
    SYS_BARGEIN = 10,      // 1 byte: 1 detected, 0 ended
    SYS_PLAY_DATALEN = 11, // u16: play bytes taken from the play FIFO
    SYS_PLAY_END = 12,
    SYS_PLAY_STOPBYDTMF = 13,
    SYS_PLAY_STOPBYBARGEIN = 14,
    SYS_PCM_STATUS = 15, // span; u16 line status
    SYS_SS1_ENDOFSENDR2 = 16,
    SYS_SS1_R2FOUND = 17,
    SYS_SS1_R2OFF = 18,
    SYS_SS1_CAS = 19,
    SYS_SS7SentMsu = 20,        // span
    SYS_SS7RcvMsu = 21,         // span
    SYS_SS7ChoMsu = 22,         // span
    SYS_SS7RcvMtp2Status = 23,  // span
    SYS_SS7RcvMtp2ErrCode = 24, // span
    SYS_ISDNSentIFrm = 25,      // span
    SYS_ISDNRcvIFrm = 26,       // span
    SYS_ISDNRcvLapdStatus = 27, // span
    SYS_FLASH_END = 28,         // board, wPara = channel; no payload
    SYS_HOOK_CHG = 29,          // 1 byte: the new hook state
    SYS_CHLAD_RESULT = 30,      // 2 bytes: |v - 132|, then 1 when v > 132 else 0
    SYS_FSK_CALLERID = 31,
    SYS_FAX_STATUS = 32,
    SYS_FAX_SENT = 33,
    // 34 is not used
    SYS_PLAY_STOPBYCMD = 35,
    SYS_CH_EVENT = 36, // 8 bytes: the two u32 of the DSP event word pair
    SYS_PLAY_STOPBYMIX = 37,
    SYS_USERTONE_END = 38,
    SYS_SENDTONE_STOP = 39,
    SYS_RING_FIRST = 40, // board, wPara = channel; 1 byte ring count
    SYS_SPY_MSG = 41,    // span
    SYS_SS1_CAS_SPY = 42,
    SYS_SS1_SPY_R2FOUND = 43,
    SYS_REC_END = 44,
    SYS_RING_CYCLE = 45, // board, wPara = channel; no payload
    SYS_EM_CAS = 46,
    // 47 is not used
    SYS_IP_WriteToDSP = 48,
    SYS_IP_ReadToDSP = 49,
    SYS_IP_StopWriteToDSP = 50,
    SYS_IP_StopReadToDSP = 51,
    SYS_IP_RcvPacket = 52,         // board
    SYS_SS7LinkSentMsu = 53,       // span link
    SYS_SS7LinkRcvMsu = 54,        // span link
    SYS_SS7LinkRcvMtp2Status = 55, // span link
};

#define SYS_MSG_CODE_COUNT 56u

// Payload sizes the driver core fixes.
#define SYS_TICK_LEN 4u
#define SYS_TA_PARA_LEN 16u
#define SYS_TA_PARA_LEN_VESX 12u
#define SYS_BARGEIN_LEN 1u
#define SYS_PLAY_DATALEN_LEN 2u
#define SYS_PCM_STATUS_LEN 2u
#define SYS_HOOK_CHG_LEN 1u
#define SYS_CHLAD_RESULT_LEN 2u
#define SYS_CH_EVENT_LEN 8u
#define SYS_RING_FIRST_LEN 1u

// Head.wPara of a span-link message.
#define SYS_PCM_LINK_PARA(pcm, link) (uint16_t(uint16_t(pcm) | uint16_t(uint16_t(link) << 8)))

static_assert(SYS_SS7LinkRcvMtp2Status + 1 == SYS_MSG_CODE_COUNT, "message codes run to 55");
static_assert(SYS_PCM_LINK_PARA(3, 2) == 0x0203, "span-link target");
