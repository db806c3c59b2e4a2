// The record command, the host-port record service, the stop on a
// terminator digit and the record gain control.
#include "services/Record.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/RemapWindow.h"
#include "services/ServiceCores.h"

namespace
{

constexpr USHORT kRecNibble = 0x00F0; // record bits of the control words
constexpr USHORT kRecALaw = 0x80, kRecMuLaw = 0x90, kRecAdpcm = 0xA0;
constexpr UCHAR kPollRecAgc = 0x10;               // ucStatusPollFlags: recording with AGC on
constexpr ULONG kTermDigitsMax = 17;              // characters of szTermDigits
constexpr ULONG kAdpcmUnit = 256;                 // ADPCM reaches the library in whole units of this
constexpr ULONG kG729RingWords = 200;             // the G.729 record ring of a slot
constexpr ULONG kG729Slots = E1_VOICE_TS_ENTRIES; // slots the G.729 path of the DSP words serves
constexpr USHORT kRec400Ctrl = 38604;             // control words of the recorders 400 to 402 on DSP 5
constexpr UCHAR kRec400Dsp = 5;
constexpr UCHAR kFmtALaw = 6, kFmtMuLaw = 7, kFmtAdpcm = 17, kFmtG729 = 0x83;

BOOLEAN IsRecorder400(PBOARD pB)
{
    return BoardCodeHas(pB->wBoardMode, BOARD_F_DMA_9050);
}

// Boards whose capability nibble is 1, 2, 4 or 11 record from a 128-word
// ring in every format and may record G.729A.
BOOLEAN SmallRing(PBOARD pB)
{
    const UCHAR c = pB->ucBoardCaps & 15;
    return c == 1 || c == 2 || c == 4 || c == 11;
}

// The channel's G.729 slot (its voice slot), or kG729Slots when it has none.
ULONG G729Slot(PCHANNEL pCh)
{
    const ULONG index = GetVoiceDspSlot(pCh, nullptr);
    return index < kG729Slots ? index : kG729Slots;
}

BOOLEAN G729Records(PCHANNEL pCh)
{
    const ULONG slot = G729Slot(pCh);
    return slot < kG729Slots && pCh->pBoard->bG729Rec[slot] == 1;
}

// The control word to the DSP: on the recorders 400 to 402 at once to DSP 5
// through the remap window, elsewhere through the host port.
VOID WriteRecCtrlWord(PCHANNEL pCh)
{
    if (IsRecorder400(pCh->pBoard))
    {
        USHORT w = pCh->wCtrlWord;
        (void)io_RemapWriteDsp(pCh->pDevExt, nullptr, kRec400Dsp, USHORT(kRec400Ctrl + 2 * pCh->wChNo), &w,
                               1);
        return;
    }
    io_WriteChCtrlWord(pCh);
}

VOID HpiStartRecord(PBOARD pB, PCHANNEL pCh, UCHAR f)
{
    REC_CTRL& R = pCh->Rec;
    if (pCh->bRecAgc)
        pCh->ucStatusPollFlags |= kPollRecAgc;
    FIFO_Reset(R.pQ);
    R.wAdpcmFill = 0;
    R.dwDropped = 0;
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord & ~kRecNibble);
    const ULONG slot = G729Slot(pCh);
    if (!SmallRing(pB))
    {
        if (f == kFmtALaw || f == kFmtMuLaw)
        {
            pCh->wCtrlWord |= f == kFmtALaw ? kRecALaw : kRecMuLaw;
            R.wRingEnd = USHORT(R.wRingStart + 192);
        }
        else if (f == kFmtAdpcm)
        {
            pCh->wCtrlWord |= kRecAdpcm;
            R.wRingEnd = USHORT(R.wRingStart + 128);
        }
    }
    else
    {
        R.wRingEnd = USHORT(R.wRingStart + 128);
        if (f == kFmtALaw || f == kFmtMuLaw || f == kFmtAdpcm)
        {
            pCh->wCtrlWord |= f == kFmtALaw ? kRecALaw : f == kFmtMuLaw ? kRecMuLaw : kRecAdpcm;
            if (slot < kG729Slots)
                pB->bG729Rec[slot] = 0;
        }
        else if (f == kFmtG729 && slot < kG729Slots)
        {
            pB->bG729Rec[slot] = 1;
            R.wAltRingEnd = USHORT(R.wAltRingStart + kG729RingWords);
            const ULONG n = pB->nChPerPcm != 0 ? pB->nChPerPcm : 30;
            if (pB->bG729Route[slot] == 0)
                io_SetG729RecMode(pB, slot, (pCh->wChNo / n) % 2, 16);
        }
        if (IsRecorder400(pB))
        {
            WriteRecCtrlWord(pCh);
            DbgPrint("StartRec:---dsp=5,ch=%d,add:%x,ctrl: %x ---", pCh->wChNo, kRec400Ctrl + 2 * pCh->wChNo,
                     pCh->wCtrlWord);
        }
    }
    R.wReadPtr = R.wRingStart;
    if (f == kFmtG729 && G729Records(pCh))
    {
        // The DSP's position in the G.729 ring, in whole 10-word frames; a
        // position beyond the ring starts from the ring's start.
        const USHORT p = io_ReadVoxReg(pCh);
        R.wReadPtr = USHORT(R.wAltRingStart + (p < kG729RingWords ? p - p % 10 : 0));
    }
    pCh->ucRecState = 3;
}

VOID HpiStopRecord(PCHANNEL pCh)
{
    if (pCh->ucRecState == 0)
        return;
    if (pCh->bRecAgc)
        pCh->ucStatusPollFlags &= UCHAR(~kPollRecAgc);
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord & ~kRecNibble);
    WriteRecCtrlWord(pCh);
    pCh->ucRecState = 0;
    (void)ISR_SendChMsgToDll(pCh, SYS_REC_END, 0, nullptr);
}

VOID HpiSetRecordAgc(PCHANNEL pCh, UCHAR b)
{
    REC_CTRL& R = pCh->Rec;
    if (pCh->bRecAgc != b && pCh->ucRecState != 0)
    {
        if (b != 0)
            pCh->ucStatusPollFlags |= kPollRecAgc;
        else
            pCh->ucStatusPollFlags &= UCHAR(~kPollRecAgc);
    }
    pCh->bRecAgc = b;
    if (b != 0)
    {
        R.wAgcGain = USHORT(R.wGainWord & 0xFF);
        R.wAgcGain100 = USHORT(R.wAgcGain * 100);
    }
    else
    {
        R.wGainWord = USHORT((R.wGainWord & 0xFF00) | (R.wManualGain & 0xFF));
        io_WriteVoxReg(pCh, R.wGainWord);
    }
    UpdateDetectMode(pCh);
}

VOID HpiEnableG729Record(PBOARD pB, PCHANNEL pCh, UCHAR b)
{
    const ULONG slot = G729Slot(pCh);
    if (slot >= kG729Slots)
        return;
    const ULONG was = pB->bG729Route[slot];
    pB->bG729Route[slot] = b > 0;
    if (was == 0 && b > 0)
        io_SetG729RecMode(pB, slot, 2, b);
}

VOID DllCmd_RecordHpi(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    REC_CTRL& R = pCh->Rec;
    const UCHAR b = RecByte0(pCmd);
    switch (pCmd->Head.ucCmd)
    {
    case DLLCMD_StartRecord:
        HpiStartRecord(pB, pCh, b);
        break;
    case E_DLLCMD_StopRecord:
        HpiStopRecord(pCh);
        break;
    case E_DLLCMD_SetRecordTermDigits:
        RecSetTermDigits(pCh, pCmd);
        break;
    case E_DLLCMD_SetRecordAgc:
        HpiSetRecordAgc(pCh, b);
        break;
    case E_DLLCMD_SetRecordGain:
        R.wGainWord = USHORT((R.wGainWord & 0xFF00) | b);
        io_WriteVoxReg(pCh, R.wGainWord);
        R.wManualGain = b;
        break;
    case E_DLLCMD_SetRecordGainHiByte:
        R.wGainWord = USHORT((R.wGainWord & 0x00FF) | (b << 8));
        io_WriteVoxReg(pCh, R.wGainWord);
        break;
    case E_DLLCMD_EnableG729Record:
        HpiEnableG729Record(pB, pCh, b);
        break;
    default:
        break;
    }
}

// Appends n staged bytes to the record FIFO and reports them.
VOID RecAppend(PCHANNEL pCh, ULONG n)
{
    if (FIFO_QueryFreeBytes(pCh->Rec.pQ) >= n && FIFO_Append(pCh->Rec.pQ, n, pCh->Rec.ucStaging))
        (void)RecPostU16(pCh, SYS_REC_DATALEN, USHORT(n));
    else
        pCh->Rec.dwDropped += n;
}

// n words of the DSP ring from wAddr into the staging area at byte offset
// at, through an aligned buffer (the reads come in pairs of words).
VOID ReadRingWords(PCHANNEL pCh, USHORT wAddr, ULONG n, ULONG at)
{
    ULONG buf[(kG729RingWords + 2) / 2];
    if (n == 0 || n > kG729RingWords || at + 2 * n > sizeof pCh->Rec.ucStaging)
        return;
    io_ReadRecordWords(pCh, wAddr, buf, USHORT(n + (n & 1)));
    RtlCopyMemory(pCh->Rec.ucStaging + at, buf, 2 * n);
}

} // namespace

UCHAR RecordClass(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->wBoardMode);
    if (!BoardFamilyIsDsp5502(pRow->ucFamily))
        return REC_CLASS_HPI;
    if (pRow->ucSpanDma == SPAN_DMA_PAIRS)
        return REC_CLASS_MONITOR;
    if (pRow->ucSpanDma == SPAN_DMA_NONE && (pRow->dwFlags & BOARD_F_DSP_WINDOW) == 0)
        return REC_CLASS_NONE;
    return REC_CLASS_DSP5502;
}

BOOLEAN RecIsTermDigit(PCHANNEL pCh, UCHAR ucDigit)
{
    if (ucDigit == 0)
        return FALSE;
    const CHAR* p = pCh->Rec.szTermDigits;
    for (ULONG i = 0; i < sizeof pCh->Rec.szTermDigits && p[i] != 0; ++i)
        if (UCHAR(p[i]) == ucDigit)
            return TRUE;
    return FALSE;
}

UCHAR RecByte0(const DLLCMD_ITEM* pCmd)
{
    return pCmd->Head.wLen != 0 ? pCmd->pMsg[0] : 0;
}

VOID RecDeliver(PCHANNEL pCh, ULONG n, BOOLEAN bAdpcm, BOOLEAN b16E1Text)
{
    REC_CTRL& R = pCh->Rec;
    if (!bAdpcm)
    {
        RecAppend(pCh, n);
        return;
    }
    R.wAdpcmFill = USHORT(R.wAdpcmFill + n);
    if (R.wAdpcmFill < kAdpcmUnit)
        return;
    if (FIFO_QueryFreeBytes(R.pQ) < kAdpcmUnit)
    {
        if (b16E1Text)
            DbgPrint("$16E1 @ISR_HDCRecordHandler fatal error: <ch=%u>: discard ADPCM record data!!",
                     pCh->wChNo);
        else
            DbgPrint("fatal error <ch=%u>: discard ADPCM record data!!", pCh->wChNo);
        R.dwDropped += kAdpcmUnit;
    }
    else
    {
        RecAppend(pCh, kAdpcmUnit);
    }
    R.wAdpcmFill = USHORT(R.wAdpcmFill - kAdpcmUnit);
    RtlMoveMemory(R.ucStaging, R.ucStaging + kAdpcmUnit, R.wAdpcmFill);
}

VOID SwapU16(PUSHORT pA, PUSHORT pB)
{
    const USHORT t = *pA;
    *pA = *pB;
    *pB = t;
}

BOOLEAN RecPostU16(PCHANNEL pCh, UCHAR ucCode, USHORT wValue)
{
    const UCHAR b[2] = {UCHAR(wValue), UCHAR(wValue >> 8)};
    return ISR_SendChMsgToDll(pCh, ucCode, 2, b);
}

VOID RecSetTermDigits(PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    const ULONG n = pCmd->Head.wLen < kTermDigitsMax ? pCmd->Head.wLen : kTermDigitsMax;
    RtlZeroMemory(pCh->Rec.szTermDigits, sizeof pCh->Rec.szTermDigits);
    for (ULONG i = 0; i < n; ++i)
        pCh->Rec.szTermDigits[i] = CHAR(pCmd->pMsg[i]);
}

VOID DllCmd_Record(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (pB->pBCh == nullptr || pCmd->Head.wPara >= pB->wMaxBCh)
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    switch (RecordClass(pB))
    {
    case REC_CLASS_NONE:
        break;
    case REC_CLASS_MONITOR:
        if (pB->dwWorkMode == 1)
            DllCmd_RecordMonitor(pB, pCh, pCmd);
        break;
    case REC_CLASS_DSP5502:
        DllCmd_Record5502(pB, pCh, pCmd);
        break;
    default:
        DllCmd_RecordHpi(pB, pCh, pCmd);
        break;
    }
}

VOID RecordStopOnDtmf(PCHANNEL pCh, UCHAR ucDigit, USHORT wValue)
{
    if (pCh->ucRecState == 0 || !RecIsTermDigit(pCh, ucDigit))
        return;
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord & ~kRecNibble);
    WriteRecCtrlWord(pCh);
    (void)RecPostU16(pCh, SYS_REC_STOPBYDTMF, wValue);
    pCh->ucRecState = 0;
}

VOID io_ReadRecData(PBOARD, PCHANNEL pCh)
{
    REC_CTRL& R = pCh->Rec;
    const BOOLEAN g729 = G729Records(pCh);
    if (g729)
    {
        SwapU16(&R.wRingStart, &R.wAltRingStart);
        SwapU16(&R.wRingEnd, &R.wAltRingEnd);
    }
    do
    {
        ULONG p = io_ReadVoxReg(pCh);
        if (g729)
            p += R.wRingStart;
        if (p < R.wRingStart || p > R.wRingEnd)
        {
            DbgPrint(
                "fata error: @io_ReadRecData(ch=%u): DSP Writer-pointer=%04x (%04x - %04x) out of range! ",
                pCh->wChNo, p, R.wRingStart, R.wRingEnd);
            break;
        }
        p &= ~ULONG(1);
        if (R.wReadPtr < R.wRingStart || R.wReadPtr >= R.wRingEnd)
            R.wReadPtr = R.wRingStart; // a ring whose bounds changed starts again at its start
        if (p == R.wReadPtr)
            break;
        ULONG first, second;
        if (p > R.wReadPtr)
        {
            first = p - R.wReadPtr;
            second = 0;
        }
        else
        {
            first = R.wRingEnd - R.wReadPtr;
            second = p - R.wRingStart;
        }
        const BOOLEAN adpcm = (pCh->wCtrlWord & kRecNibble) == kRecAdpcm;
        const ULONG at = adpcm ? R.wAdpcmFill : 0;
        ReadRingWords(pCh, R.wReadPtr, first, at);
        if (second != 0)
        {
            ReadRingWords(pCh, R.wRingStart, second, at + 2 * first);
            R.wReadPtr = USHORT(R.wRingStart + second);
        }
        else
        {
            R.wReadPtr = USHORT(R.wReadPtr + first);
            if (R.wReadPtr >= R.wRingEnd)
                R.wReadPtr = R.wRingStart;
        }
        if ((first + second) & 1)
            DbgPrint("BCH=%d: Record Error", pCh->wChNo);
        RecDeliver(pCh, 2 * (first + second), adpcm, FALSE);
    } while (FALSE);
    if (g729)
    {
        SwapU16(&R.wRingStart, &R.wAltRingStart);
        SwapU16(&R.wRingEnd, &R.wAltRingEnd);
    }
}

LONG RecAgcStep(PCHANNEL pCh, ULONG dwEnergy)
{
    const AGC_PARAM* A = pCh->pAgcParam;
    REC_CTRL& R = pCh->Rec;
    if (A == nullptr)
        return -1;
    const ULONG g = R.wAgcGain;
    const ULONG e = ((dwEnergy >> 8) * g / 100) * g;
    ULONG g100 = R.wAgcGain100;
    if (e >= A->dwLowEnergy)
    {
        R.wAgcQuiet = 0;
        if (e > A->dwHighEnergy)
        {
            const ULONG step = (g100 / 100) * A->ucDecStep;
            g100 = step < g100 ? g100 - step : 0;
            if (g100 < A->wMinGain100)
                g100 = A->wMinGain100;
        }
    }
    else
    {
        R.wAgcQuiet = USHORT(R.wAgcQuiet + 1);
        if (R.wAgcQuiet > A->ucHold)
        {
            R.wAgcQuiet = A->ucHold;
            g100 += (g100 / 100) * A->ucIncStep;
            if (g100 > A->wMaxGain100)
                g100 = A->wMaxGain100;
        }
    }
    R.wAgcGain100 = USHORT(g100);
    const USHORT gNew = USHORT((g100 / 100) & 0xFF);
    if (gNew == R.wAgcGain)
        return -1;
    R.wAgcGain = gNew;
    return gNew;
}

VOID ISR_RecordAgc(PCHANNEL pCh, ULONG dwEnergy)
{
    const LONG g = RecAgcStep(pCh, dwEnergy);
    if (g < 0)
        return;
    pCh->Rec.wGainWord = USHORT((pCh->Rec.wGainWord & 0xFF00) | ULONG(g));
    io_WriteVoxReg(pCh, pCh->Rec.wGainWord);
}
