/* kvkern: the user-mode board API library, as the board exerciser Cardbench
 * calls it. A plain shared library with C linkage; every function returns int.
 *
 * Conventions that every function keeps:
 * - KvdSys_EnableBoard / KvdSys_EnableBoardEx return 0 when the boards run and
 *   anything else on failure. Until an enable returns 0 (and again after
 *   KvdSys_DisableBoard) every other call fails, except KvdSys_DisableBoard,
 *   KvdSys_GetLastErrMsg, KvdSys_GetLastErrMsgCode and KvdSys_MakeDefaultCfg.
 * - Most calls return -1 on failure; KvdSys_GetLastErrMsg then hands out a
 *   non-empty text and KvdSys_GetLastErrMsgCode its number. A success leaves
 *   the last error as it was.
 * - Channels are numbered 0 to KvdSys_GetMaxCh() - 1 (at most KVD_MAX_CH),
 *   spans 0 to KvdSys_GetMaxPcm() - 1, monitored circuits 0 to
 *   KvdSpy_GetMaxCic() - 1, boards 0 to KvdSys_GetMaxUsableBoard() - 1. A call
 *   with a number outside its range fails with -1.
 * - Getters that copy a number or digit string into a caller buffer return -1
 *   on failure, 0 when there is none and another value when the buffer holds
 *   the text. Where no size is passed, the buffer has the size named in the
 *   description and the library never writes past it: a longer text is cut
 *   (on a character boundary) and always ends with a NUL.
 * - Texts are UTF-8. File names are paths of this system; a relative one is
 *   taken from the process's current directory.
 * - Records are filled with the layout below; a pointer handed out by the
 *   library stays valid for as long as its description says.
 * - Caller buffers given for play, record or receive stay the caller's; the
 *   library uses them until that play, record or receive ends or is stopped,
 *   or until KvdSys_DisableBoard, which stops and forgets every one of them.
 */
#ifndef KVKERN_H
#define KVKERN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KVD_API __attribute__((visibility("default")))
#else
#define KVD_API
#endif

#ifdef __cplusplus
#define KVD_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C"
{
#else
#define KVD_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

    /* ---- Limits ------------------------------------------------------------ */

    enum
    {
        KVD_MAX_CH = 5000,         /* KvdSys_GetMaxCh() never reports more */
        KVD_LASTERR_SIZE = 300,    /* KvdSys_GetLastErrMsg writes at most 299 bytes + NUL */
        KVD_NUMBER_SIZE = 100,     /* number and digit getters: at most 99 bytes + NUL */
        KVD_WAITDTMF_SIZE = 200,   /* KvdVox_QueryWaitDtmf: at most 199 bytes + NUL */
        KVD_USER_DATA_SIZE = 16,   /* the user data area of a board */
        KVD_MAX_CONF = 64,         /* conferences the library holds at one time */
        KVD_MAX_CONF_PARTY = 1200, /* members of one conference */
    };

    /* ---- Channel states (KvdChl_GetState) ---------------------------------- */
    /* Codes 10, 14, 15 and every code not listed here are waiting states. */
    enum
    {
        KVD_CH_IDLE = 0,
        KVD_CH_UNAVAILABLE = 1,
        KVD_CH_TALKING = 2,
        KVD_CH_REMOTE_RELEASED = 3, /* released by the far end, waiting to be cleared */
        KVD_CH_WAIT_RELEASE1 = 4,
        KVD_CH_WAIT_RELEASE2 = 5,
        KVD_CH_REMOTE_BLOCKED = 6,
        KVD_CH_LOCAL_BLOCKED = 7,
        KVD_CH_OFF_HOOK = 8,
        KVD_CH_CALLING_OUT = 9,
        KVD_CH_WAITING_10 = 10,
        KVD_CH_RINGBACK = 11,
        KVD_CH_INCOMING = 12,
        KVD_CH_RINGING = 13,
        KVD_CH_WAITING_14 = 14,
        KVD_CH_WAITING_15 = 15,
        KVD_CH_WAIT_SET_ACM = 16, /* waiting for the address-complete message to be set */
        KVD_CH_LINE_DISCONNECTED = 17,
    };

    /* ---- Channel types (KvdChl_GetType) ------------------------------------ */
    enum
    {
        KVD_CHTYPE_ISDN_USER = 0,
        KVD_CHTYPE_ISDN_NET = 1,
        KVD_CHTYPE_SS1 = 2,
        KVD_CHTYPE_SS7_TUP = 3,
        KVD_CHTYPE_SS7_ISUP = 4,
        KVD_CHTYPE_IP = 5,
        KVD_CHTYPE_FXO = 6,
        KVD_CHTYPE_FXS = 7,
        KVD_CHTYPE_RECORD = 8,
        KVD_CHTYPE_HDLC = 9,
        KVD_CHTYPE_EM = 21,
    };

    /* ---- Call directions (KvdChl_GetCallDir) ------------------------------- */
    enum
    {
        KVD_DIR_IN = 0,
        KVD_DIR_OUT = 1,
        KVD_DIR_BOTH = 2,
        KVD_DIR_MONITOR = 3,
    };

    /* ---- Events ------------------------------------------------------------ */
    /* Event code n reaches the target as message KVD_EVT_BASE + n. Its first word
     * is the channel the event belongs to (KVD_EVT_NO_CHANNEL for events of the
     * whole library), its second word the event's value (for KVD_EVT_TIMEOUT the
     * timer's identifier). Code 12 has no name. */
    enum
    {
        KVD_EVT_BASE = 0x400,
        KVD_EVT_TIMEOUT = 0,
        KVD_EVT_RECORD_END = 1,
        KVD_EVT_SS7MSU_RCV = 2,
        KVD_EVT_SPYSTAT_CHG = 3,
        KVD_EVT_WAITDTMF_END = 4,
        KVD_EVT_DTMF_RCV = 5,
        KVD_EVT_SENDDTMF_END = 6,
        KVD_EVT_PHONUM_RCV = 7,
        KVD_EVT_PROC_PLAYEND = 8,
        KVD_EVT_CAS_RCV = 9,
        KVD_EVT_R2_RCV = 10,
        KVD_EVT_CHSTAT_CHG = 11,
        KVD_EVT_BARGEIN_DTC = 13,
        KVD_EVT_MUTE_DTC = 14,
        KVD_EVT_TONETYPE_CHG = 15,
        KVD_EVT_BUSYTONE_DTC = 16,
        KVD_EVT_PEAKFREQ_DTC = 17,
        KVD_EVT_SENDFSK_END = 18,
        KVD_EVT_FSK_RCV = 19,
        KVD_EVT_CODES = 20,         /* codes run 0 to KVD_EVT_CODES - 1 */
        KVD_EVT_ALL_CODES = 0xFFFF, /* KvdEvt_FilterSet: every code */
        KVD_EVT_ALL_CHANNELS = -1,  /* KvdEvt_FilterSet: every channel and the library's own events */
        KVD_EVT_MODE_POST = 3,      /* KVD_EVT_MODE.nMode: post every event to the target */
    };
#define KVD_EVT_NO_CHANNEL 0xFFFFFFFFu

    /* The target of KVD_EVT_MODE_POST. The library calls it on a thread of its
     * own, one event at a time and in the order the events happened; it must
     * only queue the event (for example as a thread-safe GUI event) and return,
     * and must not call the library. */
    typedef void (*KVD_EVT_POST)(void* pContext, uint32_t uMessage, uint32_t wParam, uint32_t lParam);

    typedef struct KVD_EVT_MODE
    {
        int32_t nMode;        /* KVD_EVT_MODE_POST */
        KVD_EVT_POST pfnPost; /* required in KVD_EVT_MODE_POST */
        void* pContext;       /* handed to pfnPost as it is */
    } KVD_EVT_MODE;

    /* ---- Records ----------------------------------------------------------- */

    /* KvdVox_QueryPlayInfo. */
    typedef struct KVD_PLAY_INFO
    {
        int32_t nReserved0;
        int32_t nResult; /* 0 playing; 1 normal end, 2 digit, 3 barge-in, 4 far-end release,
                            5 stopped, 6 paused, 7 link end, 8 network disconnect */
        int32_t nReserved2;
        int32_t nPlayed;    /* bytes played */
        int32_t nRemaining; /* bytes still to play */
        int32_t nTime;      /* play time */
        int32_t nReserved6;
        int32_t nPercent; /* share played, 0 to 100 */
    } KVD_PLAY_INFO;
    KVD_STATIC_ASSERT(sizeof(KVD_PLAY_INFO) == 32, "play information is eight words");
    KVD_STATIC_ASSERT(offsetof(KVD_PLAY_INFO, nResult) == 4, "result at byte 4");
    KVD_STATIC_ASSERT(offsetof(KVD_PLAY_INFO, nPlayed) == 12, "bytes played at byte 12");
    KVD_STATIC_ASSERT(offsetof(KVD_PLAY_INFO, nRemaining) == 16, "bytes remaining at byte 16");
    KVD_STATIC_ASSERT(offsetof(KVD_PLAY_INFO, nTime) == 20, "play time at byte 20");
    KVD_STATIC_ASSERT(offsetof(KVD_PLAY_INFO, nPercent) == 28, "percentage at byte 28");

    /* KvdVox_QueryRecInfo. */
    typedef struct KVD_REC_INFO
    {
        int32_t nReserved0[3];
        int32_t nToRecord; /* bytes still to record (low 16 bits significant) */
        int32_t nTime;     /* record time */
        int32_t nReserved5[3];
    } KVD_REC_INFO;
    KVD_STATIC_ASSERT(sizeof(KVD_REC_INFO) == 32, "record information is eight words");
    KVD_STATIC_ASSERT(offsetof(KVD_REC_INFO, nToRecord) == 12, "bytes to record at byte 12");
    KVD_STATIC_ASSERT(offsetof(KVD_REC_INFO, nTime) == 16, "record time at byte 16");

    /* KvdTrk_GetPcmInfo. */
    typedef struct KVD_PCM_INFO
    {
        int32_t nSignalling;     /* 0 ISDN, 1 SS1, 2 ISDN network side, 7 SS7 */
        int32_t nBoard;          /* board of the span */
        int32_t nBoardPcm;       /* span number on that board */
        int32_t nSlotMode;       /* 0 signalling, 1 reserved, other: voice */
        int32_t nSignallingSlot; /* signalling time slot */
        int32_t nRcvGain;        /* receive gain index 0-3 */
        int32_t nReserved6[4];
        int32_t nAutoConnect; /* automatic connection setting */
        int32_t nCallDir;     /* call direction setting */
    } KVD_PCM_INFO;
    KVD_STATIC_ASSERT(sizeof(KVD_PCM_INFO) == 48, "span information is twelve words");
    KVD_STATIC_ASSERT(offsetof(KVD_PCM_INFO, nRcvGain) == 20, "gain index is word 5");
    KVD_STATIC_ASSERT(offsetof(KVD_PCM_INFO, nAutoConnect) == 40, "automatic connection is word 10");
    KVD_STATIC_ASSERT(offsetof(KVD_PCM_INFO, nCallDir) == 44, "call direction is word 11");

    /* KvdLnk_GetConfInfo. */
    typedef struct KVD_CONF_INFO
    {
        uint8_t ucReserved0[20];
        uint16_t wMembers; /* number of members */
        uint16_t wReserved22;
        uint16_t wSpeakers; /* speakers */
        uint16_t wReserved26;
        uint16_t wSpeaking; /* members speaking */
        uint16_t wReserved30;
        uint8_t ucReserved32[4];
    } KVD_CONF_INFO;
    KVD_STATIC_ASSERT(sizeof(KVD_CONF_INFO) == 36, "conference information is 36 bytes");
    KVD_STATIC_ASSERT(offsetof(KVD_CONF_INFO, wMembers) == 20, "members at byte 20");
    KVD_STATIC_ASSERT(offsetof(KVD_CONF_INFO, wSpeakers) == 24, "speakers at byte 24");
    KVD_STATIC_ASSERT(offsetof(KVD_CONF_INFO, wSpeaking) == 28, "speaking at byte 28");

    /* KvdLnk_GetChBusInfo: owned by the library. */
    typedef struct KVD_BUS_INFO
    {
        int32_t nToBus;            /* bus time slot the channel is sent to */
        int32_t nVolume;           /* volume step */
        int32_t nListenFrom;       /* channel listened to, -1 none */
        int32_t nListeners;        /* entries of pListeners */
        const int32_t* pListeners; /* channels listening to this one */
    } KVD_BUS_INFO;

    /* ---- Boards, errors and timers ----------------------------------------- */

    /* Reads kvcfg.ini and prompt.ini and starts the boards. 0: running. */
    KVD_API int KvdSys_EnableBoard(void);
    /* The same with the two files named. Fails while the boards run. */
    KVD_API int KvdSys_EnableBoardEx(const char* szCfgIni, const char* szPromptIni);
    /* Stops the boards, the timers and every play, record and receive; forgets
     * every caller buffer. Without running boards it does nothing. Returns 0. */
    KVD_API int KvdSys_DisableBoard(void);
    /* The last error text into text[KVD_LASTERR_SIZE]. 0, or -1 for a null text. */
    KVD_API int KvdSys_GetLastErrMsg(char* szText);
    KVD_API int KvdSys_GetLastErrMsgCode(void);
    KVD_API int KvdSys_GetMaxCh(void);
    KVD_API int KvdSys_GetMaxPcm(void);
    KVD_API int KvdSys_GetMaxUsableBoard(void);
    KVD_API int KvdSys_GetBoardSerialNo(int nBoard);
    /* Copies min(nSize, KVD_USER_DATA_SIZE) bytes of the user data area. */
    KVD_API int KvdSys_ReadBoardUserData(int nBoard, uint8_t* pData, int nSize);
    /* Writes nCount bytes (0 to KVD_USER_DATA_SIZE) from the start of the area. */
    KVD_API int KvdSys_WriteBoardUserData(int nBoard, const uint8_t* pData, int nCount);
    /* The watchdog of the board that carries channel nCh: arm (1) or disarm (0), kick. */
    KVD_API int KvdSys_EnableJkWatchDog(int nCh, int bEnable);
    KVD_API int KvdSys_SetJkWatchDog(int nCh);
    /* Writes the default kvcfg.ini and prompt.ini. */
    KVD_API int KvdSys_MakeDefaultCfg(void);
    /* A library timer of nMs milliseconds (1 or more), periodic when bPeriodic is
     * set, else one-shot; each expiry is event KVD_EVT_TIMEOUT. Returns its
     * identifier (1 or more) or -1. */
    KVD_API int KvdSys_StartTimer(int nMs, int bPeriodic);
    /* After it returns the timer posts nothing more. An identifier that names no
     * running timer (0 included) changes nothing and gives -1. */
    KVD_API int KvdSys_StopTimer(int nId);

    /* ---- Call control ------------------------------------------------------ */

    KVD_API int KvdChl_GetState(int nCh); /* KVD_CH_* or -1 */
    KVD_API int KvdChl_GetType(int nCh);  /* KVD_CHTYPE_* or -1 */
    /* -1, else a flag: not 0 when *pnDir holds the channel's direction (KVD_DIR_IN,
     * KVD_DIR_OUT, KVD_DIR_BOTH); 0 for a monitoring channel (*pnDir is then
     * KVD_DIR_MONITOR) or a channel without a direction. */
    KVD_API int KvdChl_GetCallDir(int nCh, int* pnDir);
    KVD_API int KvdChl_GetStateDuration(int nCh); /* ms since the last state change */
    KVD_API int KvdChl_GetEchoTrapStat(int nCh);  /* 1 on, 0 off */
    KVD_API int KvdChl_EnableEchoTrap(int nCh, int bEnable);
    /* Numbers into text[KVD_NUMBER_SIZE]. */
    KVD_API int KvdChl_CallerNumberGet(int nCh, char* szNumber);
    KVD_API int KvdChl_CalleeNumberGet(int nCh, char* szNumber);
    KVD_API int KvdChl_GetRxOriginalNumLen(int nCh); /* -1, 0 none, else its length */
    KVD_API int KvdChl_GetRxOriginalNumber(int nCh, char* szNumber);
    KVD_API int KvdChl_DisconnectReasonGet(int nCh);
    /* 1 none, 2 dialling cancelled, 3 no answer in time, 8 the called party did not go off hook in time. */
    KVD_API int KvdChl_GetCallFailReason(int nCh);
    /* Answers an incoming call; on an idle channel it does not disturb the
     * KvdChl_CallOut that follows. */
    KVD_API int KvdChl_Pickup(int nCh);
    KVD_API int KvdChl_AnswerCall(int nCh);
    KVD_API int KvdChl_ClearCall(int nCh);
    /* Accepted: 0 or more; the progress shows in KvdChl_GetState and KvdChl_QueryCallOutProc. */
    KVD_API int KvdChl_CallOut(int nCh, const char* szCallee, const char* szCaller);
    KVD_API int KvdChl_SetLocalNumber(int nCh, const char* szNumber);
    KVD_API int KvdChl_SubsequentAddr(int nCh, const char* szDigits);
    KVD_API int KvdChl_ClearCallerNumber(int nCh);
    KVD_API int KvdChl_SetOriginalNumber(int nCh, const char* szNumber);
    KVD_API int KvdChl_SetAcm(int nCh);
    KVD_API int KvdChl_SetAcmEx(int nCh, int nIndicator);
    KVD_API int KvdChl_GetAcm(int nCh);
    KVD_API int KvdChl_SetAutoSendAcm(int nCh, int bAuto); /* on by default */
    KVD_API int KvdChl_GetAutoSendAcm(int nCh);
    KVD_API int KvdChl_LocalBlock(int nCh);
    /* An idle channel that can call out (direction out or both), or -1 when
     * there is none. nSearch selects the search (Cardbench passes 38), nStart is
     * the channel it begins at. A channel handed out is kept for the caller until
     * KvdChl_CallOut or KvdChl_ClearCall on it, so repeated searches end with -1. */
    KVD_API int KvdChl_SearchIdleChCallout(int nSearch, int nStart);
    /* -1; 0 idle, 1 dialling, 2 ringback, 3 no dial tone, 4 busy, 6 no answer,
     * 7 failed, 8 vacant number. */
    KVD_API int KvdChl_QueryCallOutProc(int nCh);

    /* ---- Voice: line, tones, analysis -------------------------------------- */

    KVD_API int KvdVox_GetLineVoltage(int nCh);
    KVD_API int KvdVox_GetTmEnergy(int nCh);
    /* The received digits into text[KVD_NUMBER_SIZE]; bClear 0 leaves them in the
     * receive buffer, any other value empties it after the copy. */
    KVD_API int KvdVox_GetDtmfStr(int nCh, char* szDigits, int bClear);
    /* -1, or 0 to 6: 1 dial tone, 2 busy tone, 3 ringback tone, 4 voice. */
    KVD_API int KvdVox_GetToneAnalyzeResult(int nCh);
    KVD_API int KvdVox_GetPeakFreq(int nCh); /* Hz */
    KVD_API int KvdVox_QueryBargeInState(int nCh);
    /* -1, 0 or 1; Cardbench shows 1 as silence and 0 with KvdVox_GetNoSoundTime. */
    KVD_API int KvdVox_QueryIsSound(int nCh);
    KVD_API int KvdVox_GetNoSoundTime(int nCh); /* ms */
    /* Tone type 0 dial, 1 busy, 2 ringback, 3 howler; the last two arguments are 0. */
    KVD_API int KvdVox_StartSendTone(int nCh, int nType, int nReserved1, int nReserved2);
    KVD_API int KvdVox_StopSendTone(int nCh);
    KVD_API int KvdVox_BlockRemoteCh(int nCh);
    KVD_API int KvdVox_UnblockRemoteCh(int nCh);
    KVD_API int KvdVox_GetHookState(int nCh);
    KVD_API int KvdVox_SetIgnoreLineVoltage(int nCh, int bIgnore);

    /* ---- Voice: play ------------------------------------------------------- */
    /* Format codes: 6 A-law, 7 mu-law, 17 IMA ADPCM, 23 OKI ADPCM (the WAVE format
     * tags); -1 the file's own format (a WAVE header's, else A-law); -2 16-bit
     * linear, converted by the library. Offsets and sizes are in bytes; -1 as
     * the most bytes means no limit. */

    KVD_API int KvdVox_QueryPlayInfo(int nCh, KVD_PLAY_INFO* pInfo); /* 1: filled, even when idle */
    KVD_API int KvdVox_FilePlayStart(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes);
    KVD_API int KvdVox_StopPlay(int nCh);
    KVD_API int KvdVox_PauseFilePlay(int nCh); /* play result 6 until KvdVox_RestartFilePlay */
    KVD_API int KvdVox_RestartFilePlay(int nCh);
    KVD_API int KvdVox_FileListAppend(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes);
    KVD_API int KvdVox_FileListDelete(int nCh);
    KVD_API int KvdVox_FileListPlayStart(int nCh);
    /* Plays nSize bytes at pData from nStart, at most nMaxBytes of them. */
    KVD_API int KvdVox_MemPlayStart(int nCh, int nFormat, const void* pData, int nSize, int nStart,
                                    int nMaxBytes);
    /* Appends a buffer to the library's one memory list; it is kept until
     * KvdVox_MemListDelet or KvdSys_DisableBoard. */
    KVD_API int KvdVox_MemListAppend(const void* pData, int nSize, int nFormat);
    KVD_API int KvdVox_MemListDelet(void);
    /* Plays the memory-list entries named by the nCount indexes; -1 if one is missing. */
    KVD_API int KvdVox_MemListPlayStart(int nCh, const uint16_t* pIndexes, int nCount);
    KVD_API int KvdVox_StartPlayPromptString(int nCh, const char* szPrompt);
    KVD_API int KvdVox_GetMaxPromtSeg(void);
    KVD_API int KvdVox_SetMaxPromtSeg(unsigned int nSegments);
    KVD_API int KvdVox_AppendDataToPromt(int nId, const char* szAlias, int nFormat, const char* szPath,
                                         int nStart, int nMaxBytes);
    KVD_API int KvdVox_DelDataToPromt(int nId);
    KVD_API int KvdVox_PlayVolumeAdjust(int nCh, int nStep); /* -6 to +6 */
    /* Stop conditions: mask bit 1 a digit of szDigits, 2 far-end release,
     * 4 voice; bOn sets or clears the conditions of the mask. */
    KVD_API int KvdVox_SetStopPlayCond(int nCh, int nMask, int bOn, const char* szDigits);
    KVD_API int KvdVox_SetPlayToBus(int nCh, int bOn);
    KVD_API int KvdVox_GetPlayOffset(int nCh);

    /* ---- Voice: record ----------------------------------------------------- */
    /* Format codes: -1 (A-law), 6, 7, 17 as for play, 131 the library's GC8.
     * Stop mask 0 ends at nMaxBytes, 1 at nMaxTime (ms); -1 means no limit. */

    KVD_API int KvdVox_QueryRecInfo(int nCh, KVD_REC_INFO* pInfo); /* 1: filled */
    KVD_API int KvdVox_StartFileRec(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes,
                                    int nMaxTime, int nStopMask);
    KVD_API int KvdVox_StartMemRec(int nCh, void* pData, int nFormat, int nSize, int nStart);
    KVD_API int KvdVox_StopRec(int nCh);
    KVD_API int KvdVox_RecVolumeAdjust(int nCh, int nStep); /* -7 to +6 */
    KVD_API int KvdVox_SetBidirRec(int nCh, int bOn, int nStep);
    KVD_API int KvdVox_GetBidirRec(int nCh, int* pbOn, int* pnStep);
    KVD_API int KvdVox_SetAGCRecFlag(int nCh, int bOn);
    KVD_API int KvdVox_GetAGCRecFlag(int nCh);
    /* The offset in bytes the memory record has reached; Cardbench passes 1. */
    KVD_API int KvdVox_GetMemRecOffset(int nCh, int nFlag);

    /* ---- Voice: DTMF --------------------------------------------------------- */

    KVD_API int KvdVox_SendDtmf(int nCh, const char* szDigits);
    /* -1; 0 once every digit is sent and the sender is idle; else the digits
     * still to send. Cardbench passes 1. */
    KVD_API int KvdVox_QuerySendDtmfProc(int nCh, int nFlag);
    KVD_API int KvdVox_StopSendDtmf(int nCh);
    KVD_API int KvdVox_ClrRcvDtmfBuf(int nCh);
    KVD_API int KvdVox_GetRcvDtmfLen(int nCh);
    /* One character into *pcDigit (nothing more is written); 0 when the buffer
     * is empty. bClear removes the digit from the buffer. */
    KVD_API int KvdVox_GetFirstDtmfCode(int nCh, char* pcDigit, int bClear);
    KVD_API int KvdVox_GetLastDtmfCode(int nCh, char* pcDigit);
    /* Waits for at most wMaxLen digits, ending early at one of szEndChars or
     * after wTimeout ms; event KVD_EVT_WAITDTMF_END at the end. Cardbench passes 1 as nFlag. */
    KVD_API int KvdVox_BeginWaitDtmf(int nCh, const char* szEndChars, uint16_t wMaxLen, uint16_t wTimeout,
                                     int nFlag);
    /* -1; 1 timed out; otherwise the wait's state (0 waiting, 2 ended). Except on
     * -1 the digits received are written into text[KVD_WAITDTMF_SIZE]. */
    KVD_API int KvdVox_QueryWaitDtmf(int nCh, char* szDigits);
    KVD_API int KvdVox_SetRcvDTMFSens(int nCh, int nSens); /* 1 to 6 */
    KVD_API int KvdVox_GetRcvDTMFSens(int nCh);
    KVD_API int KvdVox_SetRcvDtmfFlag(int nCh, int bOn);

    /* ---- Voice: settings --------------------------------------------------- */

    KVD_API int KvdVox_SetSendDtmfPara(int nCh, int nOnMs, int nOffMs);
    KVD_API int KvdVox_GetSendDtmfPara(int nCh, int* pnOnMs, int* pnOffMs);
    KVD_API int KvdVox_SetSendTonePara(int nCh, int nFreq1, int nVolume1, int nFreq2, int nVolume2);
    KVD_API int KvdVox_GetSendTonePara(int nCh, int* pnFreq1, int* pnVolume1, int* pnFreq2, int* pnVolume2);
    KVD_API int KvdVox_SetMinVocEnergy(int nCh, int nEnergy);

    /* ---- Bus links ----------------------------------------------------------- */
    /* Volumes are steps -6 to +6. Time slots below 2 x KvdSys_GetMaxCh() belong
     * to the channels. */

    KVD_API int KvdLnk_InterLinkSet(int nCh1, int nVolume1, int nCh2, int nVolume2); /* both ways */
    KVD_API int KvdLnk_InterLinkClr(int nCh1, int nCh2);
    KVD_API int KvdLnk_LinkFromCh(int nCh1, int nCh2, int nVolume2); /* nCh1 listens to nCh2 */
    KVD_API int KvdLnk_StopLinkFromCh(int nCh1, int nCh2);
    /* nCh listens to the nCount channels of pList; the library copies the list. */
    KVD_API int KvdLnk_LinkFromChList(int nCh, int nVolume, const int* pList, int nCount);
    KVD_API int KvdLnk_StopLinkFromChList(int nCh, const int* pList, int nCount);
    KVD_API int KvdLnk_StopChBusLink(int nCh);
    KVD_API int KvdLnk_LinkToCTBus(int nCh, int nSlot);
    KVD_API int KvdLnk_StopLinkToCTBus(int nCh, int nSlot);
    KVD_API int KvdLnk_LinkFromCTBus(int nSlot, int nCh, int nVolume);
    KVD_API int KvdLnk_StopLinkFromCTBus(int nSlot, int nCh);
    /* -2 when the library has nothing for the channel, -1 on failure, else 0 with
     * *ppInfo set; the record stays valid until the next KvdLnk_ call or
     * KvdSys_DisableBoard. */
    KVD_API int KvdLnk_GetChBusInfo(int nCh, const KVD_BUS_INFO** ppInfo);

    /* ---- Conferences --------------------------------------------------------- */

    /* A new conference: its identifier, or -1 (also when KVD_MAX_CONF exist). */
    KVD_API int KvdLnk_EstablishConf(int nMaxMember, int nMaxSpeaker, int nMaxSpeaking, int nMaxSilence,
                                     int bDelWhenEmpty);
    KVD_API int KvdLnk_DelConf(int nConfId);
    /* 0 added; -1 (also when the conference holds KVD_MAX_CONF_PARTY members).
     * Attribute 0 normal, 1 chairman, 2 listener. */
    KVD_API int KvdLnk_AddToConf(int nConfId, int nCh, uint16_t wAttribute, int bMaskDtmf, int nVolume,
                                 int bLeavePrevious, uint16_t wPriority);
    KVD_API int KvdLnk_LeaveConf(int nCh); /* -1 when the channel is no member */
    KVD_API int KvdLnk_GetTotalConfInSys(void);
    /* The identifiers into pIds[KVD_MAX_CONF]; returns how many were written. */
    KVD_API int KvdLnk_GetConfIdInSys(int32_t* pIds);
    KVD_API int KvdLnk_GetConfInfo(int nConfId, KVD_CONF_INFO* pInfo);
    /* The member identifiers into pParties[KVD_MAX_CONF_PARTY]; returns how many. */
    KVD_API int KvdLnk_GetConfPartyId(int nConfId, int32_t* pParties);
    /* Mode 0 speaker always, 1 speaker dynamic, 2 listener, 3 voice play. */
    KVD_API int KvdLnk_GetConfPartyInfo(int nConfId, int nPartyId, int* pnCh, uint16_t* pwMode,
                                        int* pnSpeaking, int* pnSilence);
    KVD_API int KvdLnk_GetConfCfgInfo(uint16_t* pwMaxMember, uint16_t* pwMaxSpeaker, uint16_t* pwMaxSpeaking,
                                      uint16_t* pwMaxSilence);

    /* ---- Spans --------------------------------------------------------------- */

    KVD_API int KvdTrk_GetPcmInfo(int nPcm, KVD_PCM_INFO* pInfo);
    KVD_API int KvdTrk_GetPcmLinkStatus(int nPcm); /* -1, else the status in the low 16 bits */
    KVD_API int KvdTrk_SetPcmLoopBack(int nPcm, int bOn);

    /* ---- SS7 ----------------------------------------------------------------- */

    /* Sends an MSU of wLength bytes on the link the library routes it to. */
    KVD_API int KvdSs7_SendMsu(uint16_t wLength, const uint8_t* pMsu);
    KVD_API int KvdSs7_SendMtp2Msu(int nLink, const uint8_t* pMsu, int nLength);
    /* The next MSU received on the link into pBuf, which holds nSize bytes: its
     * length, 0 when none is waiting, -1 on failure (also when the next MSU is
     * longer than nSize; it then stays queued). */
    KVD_API int KvdSs7_GetMtp2Msu(int nLink, uint8_t* pBuf, int nSize);
    /* -1; 0 not started, 2 initial alignment, 3 aligned ready, 4 aligned not
     * ready, 5 in service, 6 processor outage. */
    KVD_API int KvdSs7_GetMtp2State(int nLink);
    KVD_API int KvdSs7_GetMaxMtp2Link(void);
    /* The next received MSU: its length (above 0) with *ppMsu set, else 0 or
     * less. The bytes stay valid until the next KvdSs7_GetMsu or KvdSys_DisableBoard. */
    KVD_API int KvdSs7_GetMsu(const uint8_t** ppMsu);

    /* ---- SS1 ----------------------------------------------------------------- */

    KVD_API int KvdSs1_GetRxCas(int nCh);                            /* -1, else the ABCD bits */
    KVD_API int KvdSs1_GetRxR2(int nCh);                             /* -1, else the R2 signal */
    KVD_API int KvdSs1_SetDetectR2Mode(int nCh, int nMode, int bOn); /* mode 0 backward, 1 forward */
    KVD_API int KvdSs1_TxCas(int nCh, uint8_t ucAbcd);
    KVD_API int KvdSs1_StartTxR2(int nCh, int nMode, uint8_t ucSignal); /* sent until KvdSs1_StopTxR2 */
    KVD_API int KvdSs1_StopTxR2(int nCh);

    /* ---- Monitored circuits -------------------------------------------------- */

    KVD_API int KvdSpy_GetMaxCic(void);
    KVD_API int KvdSpy_GetState(int nCic); /* as KvdChl_GetState; 3 waiting for on-hook */
    /* Numbers into text[KVD_NUMBER_SIZE]. */
    KVD_API int KvdSpy_GetCallerId(int nCic, char* szNumber);
    KVD_API int KvdSpy_GetCalleeId(int nCic, char* szNumber);
    KVD_API int KvdSpy_GetReleaseCause(int nCic);
    /* Records both directions of the circuit into one file; format, limits and
     * stop mask as for KvdVox_StartFileRec. */
    KVD_API int KvdSpy_StartRecToFile(int nCic, uint16_t wMode, const char* szPath, int nFormat, int nStart,
                                      int nMaxBytes, int nMaxTime, int nStopMask);
    KVD_API int KvdSpy_StopRecToFile(int nCic);
    KVD_API int KvdSpy_GetCallInCh(int nCic);  /* a channel, or below 0 */
    KVD_API int KvdSpy_GetCallOutCh(int nCic); /* a channel, or below 0 */
    KVD_API int KvdSpy_GetLinkStatus(int nLink, uint8_t ucDir);

    /* ---- HDLC ---------------------------------------------------------------- */
    /* Receive mode 0x101 is the usual one; KvdHdlc_StartRcv(ch, 0, 0) stops. */

    KVD_API int KvdHdlc_StartRcv(int nCh, int nMode, int nSlot);
    /* As KvdSs7_GetMsu, for the received HDLC frames. */
    KVD_API int KvdHdlc_GetMsu(const uint8_t** ppFrame);
    KVD_API int KvdHdlc_GetToFile(int nCh, const char* szPath, int nMode, int nSlot);
    KVD_API int KvdHdlc_StopGetToFile(int nCh);
    KVD_API int KvdHdlc_GetToMem(int nCh, void* pData, int nSize, int nStart, int nMode, int nSlot);
    KVD_API int KvdHdlc_StopGetToMem(int nCh);
    KVD_API int KvdHdlc_ClrRcvBuf(int nCh);

    /* ---- Events -------------------------------------------------------------- */

    /* Copies the record; from then on events go to its target. -1 for a null
     * record, an unknown mode or a post mode without a routine. */
    KVD_API int KvdEvt_ModeSet(const KVD_EVT_MODE* pMode);
    /* Delivers (bOn 1) or withholds (0) event nCode (KVD_EVT_ALL_CODES: every
     * code) of channel nCh (KVD_EVT_ALL_CHANNELS: every channel and the library's
     * own events). A later setting overrides an earlier one for the events it
     * covers. Until the first setting every event is delivered. */
    KVD_API int KvdEvt_FilterSet(int nCode, int nCh, int bOn);

#ifdef __cplusplus
}
#endif

#endif
