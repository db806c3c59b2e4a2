// KvdVox_: plays from memory and files through the channel's play ring,
// records into memory and files from its record ring, DTMF receive and
// send, the library's user tones, and what the driver reports of the line.
// The service thread moves the bytes; the calls here start, stop and report.
#include "library.h"

#include "kvdllcmd.h"

#include <algorithm>
#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kFmtALaw = 6, kFmtULaw = 7, kFmtAdpcm = 17, kFmtOki = 23;

} // namespace

bool DriverFormat(int f)
{
    return f == kFmtALaw || f == kFmtULaw || f == kFmtAdpcm || f == kFmtOki;
}

namespace
{

// Bytes of a second of voice in the format.
uint64_t BytesPerSecond(int format)
{
    return format == kFmtAdpcm || format == kFmtOki ? 4000 : 8000;
}

int BadFormat(int f)
{
    return Fail(kErrArgument,
                "format " + std::to_string(f) + " is not a format the library plays or records");
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

// The data of a WAVE file: its format tag, offset and size; false when the
// file is no WAVE file (it is then played whole).
bool WaveData(std::FILE* f, int* tag, uint64_t* offset, uint64_t* size)
{
    uint8_t h[12];
    if (std::fread(h, 1, 12, f) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
        return false;
    uint64_t at = 12;
    *tag = -1;
    for (;;)
    {
        uint8_t c[8];
        if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(c, 1, 8, f) != 8)
            return false;
        const uint32_t n = Le32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0)
        {
            uint8_t t[2];
            if (n < 2 || std::fread(t, 1, 2, f) != 2)
                return false;
            *tag = t[0] | t[1] << 8;
        }
        else if (std::memcmp(c, "data", 4) == 0)
        {
            *offset = at + 8;
            *size = n;
            return *tag >= 0;
        }
        at += 8 + n + (n & 1);
    }
}

uint64_t FileSize(std::FILE* f)
{
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    return n > 0 ? uint64_t(n) : 0;
}

} // namespace

// The bytes a play takes from a source of `size` bytes.
bool PlayWindow(uint64_t size, int nStart, int nMaxBytes, uint64_t* total)
{
    if (nStart < 0 || uint64_t(nStart) > size || nMaxBytes < -1)
        return false;
    *total = size - uint64_t(nStart);
    if (nMaxBytes >= 0)
        *total = std::min<uint64_t>(*total, uint64_t(nMaxBytes));
    return true;
}

std::FILE* OpenVoice(const char* path, int nFormat, int* format, uint64_t* offset, uint64_t* size)
{
    if (!path)
        return Fail(kErrArgument, "the file name is missing"), nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return Fail(kErrFile, std::string("the file ") + path + " cannot be read"), nullptr;
    int tag = -1;
    const bool wave = WaveData(f, &tag, offset, size);
    if (!wave)
    {
        *offset = 0;
        *size = FileSize(f);
    }
    *format = nFormat != -1 ? nFormat : wave ? tag : kFmtALaw;
    return f;
}

int StartPlay(Channel* c, int format, uint64_t fed, uint64_t played)
{
    Play& p = c->play;
    // A new play begins on an empty play ring: the bytes a stopped play left
    // in it are dropped (the write index set back to the driver's read
    // index) once the driver has answered the stop, when it reads no more
    // until the start. Before that they stay, and are played first.
    const BoardQueues& q = Boards()[size_t(c->board)].info.queues;
    uint32_t w = 0, r = 0;
    if (fed == 0 && p.stopsInFlight == 0 &&
        KvRing_Snapshot(q.play[c->local], q.playCapacity, &w, &r) == KVRING_OK && w != r)
        KvRing_StoreWrite(q.play[c->local], r);
    p.format = format;
    p.fed = fed;
    p.played = played;
    p.dataEnd = false;
    p.result = 0;
    p.active = true;
    FeedPlay(c, false);
    if (!p.active)
        return Fail(kErrQueues, "the play ring's header does not hold");
    const uint8_t f = uint8_t(format);
    if (!SendCommand(*c, DLLCMD_STARTPLAY, &f, 1))
    {
        ForgetPlay(c);
        p.result = 5;
        return -1;
    }
    return 0;
}

namespace
{

int PlayRuns(int nCh)
{
    return Fail(kErrBusy, "channel " + std::to_string(nCh) + " plays already");
}

int RecRuns(int nCh)
{
    return Fail(kErrBusy, "channel " + std::to_string(nCh) + " records already");
}

int StartRec(Channel* c, int format, uint64_t limit)
{
    Rec& r = c->rec;
    // Bytes left in the ring from before belong to no record.
    const BoardQueues& q = Boards()[size_t(c->board)].info.queues;
    uint8_t buf[4096];
    uint32_t moved = 0;
    while (KvRing_Read(q.rec[c->local], q.recCapacity, buf, sizeof buf, &moved) == KVRING_OK && moved != 0)
    {
    }
    r.format = format;
    r.limit = limit;
    r.taken = 0;
    r.active = true;
    const uint8_t f = uint8_t(format);
    if (!SendCommand(*c, DLLCMD_StartRecord, &f, 1))
    {
        ForgetRec(c);
        return -1;
    }
    return 0;
}

int RecFormat(int nFormat)
{
    if (nFormat == -1)
        return kFmtALaw;
    return nFormat == kFmtALaw || nFormat == kFmtULaw || nFormat == kFmtAdpcm ? nFormat : -1;
}

// Copies a digit string into a caller buffer of KVD_NUMBER_SIZE bytes.
int CopyDigits(const std::string& s, char* out)
{
    const size_t n = std::min<size_t>(s.size(), KVD_NUMBER_SIZE - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return n == 0 ? 0 : int(n);
}

bool IsDtmfDigit(char d)
{
    return (d >= '0' && d <= '9') || (d >= 'A' && d <= 'D') || d == '*' || d == '#';
}

// The on and off times of the channel's DTMF send, in ms.
bool SendTimes(Channel* c, int onMs, int offMs)
{
    const uint8_t d[4] = {uint8_t(onMs), uint8_t(onMs >> 8), uint8_t(offMs), uint8_t(offMs >> 8)};
    if (!SendCommand(*c, E_DLLCMD_SetSendToneTime, d, sizeof d))
        return false;
    c->dtmfOnMs = onMs;
    c->dtmfOffMs = offMs;
    c->dtmfTimesSent = true;
    return true;
}

} // namespace
} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    // ---- play ---------------------------------------------------------------

    int KvdVox_MemPlayStart(int nCh, int nFormat, const void* pData, int nSize, int nStart, int nMaxBytes)
    {
        KVD_CHANNEL(c);
        if (c->play.active)
            return PlayRuns(nCh);
        ForgetPlay(c); // a paused play ends here
        const int format = nFormat == -1 ? kFmtALaw : nFormat;
        if (!DriverFormat(format))
            return BadFormat(nFormat);
        uint64_t total = 0;
        if (!pData || nSize < 0 || !PlayWindow(uint64_t(nSize), nStart, nMaxBytes, &total))
            return Fail(kErrArgument, "the play buffer, its size or its start is not one");
        c->play.data = static_cast<const uint8_t*>(pData) + nStart;
        c->play.total = total;
        return StartPlay(c, format);
    }

    int KvdVox_FilePlayStart(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes)
    {
        KVD_CHANNEL(c);
        if (c->play.active)
            return PlayRuns(nCh);
        ForgetPlay(c); // a paused play ends here
        int format = 0;
        uint64_t offset = 0, size = 0;
        std::FILE* f = OpenVoice(szPath, nFormat, &format, &offset, &size);
        if (!f)
            return -1;
        uint64_t total = 0;
        if (!DriverFormat(format) || !PlayWindow(size, nStart, nMaxBytes, &total) ||
            std::fseek(f, long(offset + uint64_t(nStart)), SEEK_SET) != 0)
        {
            std::fclose(f);
            return DriverFormat(format)
                       ? Fail(kErrArgument, "the start or the most bytes of the play is not one")
                       : BadFormat(format);
        }
        c->play.file = f;
        c->play.total = total;
        return StartPlay(c, format);
    }

    int KvdVox_StopPlay(int nCh)
    {
        KVD_CHANNEL(c);
        if (!c->play.active && !c->play.paused)
            return 0;
        // A paused play was stopped on the driver by its pause.
        if (c->play.active && !SendCommand(*c, E_DLLCMD_STOPPLAY, nullptr, 0))
            return -1;
        if (c->play.active)
            ++c->play.stopsInFlight;
        ForgetPlay(c);
        c->play.result = 5;
        QueueEvent(KVD_EVT_PROC_PLAYEND, uint32_t(nCh), 5);
        return 0;
    }

    int KvdVox_QueryPlayInfo(int nCh, KVD_PLAY_INFO* pInfo)
    {
        KVD_CHANNEL(c);
        if (!pInfo)
            return Fail(kErrArgument, "the play information record is missing");
        const Play& p = c->play;
        *pInfo = KVD_PLAY_INFO{};
        pInfo->nResult = p.active ? 0 : p.result;
        pInfo->nPlayed = int32_t(std::min<uint64_t>(p.played, 0x7FFFFFFF));
        pInfo->nRemaining = int32_t(std::min<uint64_t>(p.total - p.played, 0x7FFFFFFF));
        pInfo->nTime = int32_t(p.played / BytesPerSecond(p.format));
        pInfo->nPercent = p.total ? int32_t(p.played * 100 / p.total) : 0;
        return 1;
    }

    int KvdVox_GetPlayOffset(int nCh)
    {
        KVD_CHANNEL(c);
        return int(std::min<uint64_t>(c->play.played, 0x7FFFFFFF));
    }

    // ---- record -------------------------------------------------------------

    int KvdVox_StartMemRec(int nCh, void* pData, int nFormat, int nSize, int nStart)
    {
        KVD_CHANNEL(c);
        if (c->rec.active)
            return RecRuns(nCh);
        const int format = RecFormat(nFormat);
        if (format < 0)
            return BadFormat(nFormat);
        if (!pData || nSize <= 0 || nStart < 0 || nStart >= nSize)
            return Fail(kErrArgument, "the record buffer, its size or its start is not one");
        c->rec.data = static_cast<uint8_t*>(pData);
        c->rec.offset = uint64_t(nStart);
        return StartRec(c, format, uint64_t(nSize - nStart));
    }

    int KvdVox_StartFileRec(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes, int nMaxTime,
                            int nStopMask)
    {
        KVD_CHANNEL(c);
        if (c->rec.active)
            return RecRuns(nCh);
        const int format = RecFormat(nFormat);
        if (format < 0)
            return BadFormat(nFormat);
        if (!szPath)
            return Fail(kErrArgument, "the file name is missing");
        if (nStart < 0 || nMaxBytes < -1 || nMaxTime < -1 || (nStopMask != 0 && nStopMask != 1))
            return Fail(kErrArgument, "the start, the limits or the stop mask of the record is not one");
        uint64_t limit = UINT64_MAX;
        if (nStopMask == 0 && nMaxBytes >= 0)
            limit = uint64_t(nMaxBytes);
        if (nStopMask == 1 && nMaxTime >= 0)
            limit = uint64_t(nMaxTime) * BytesPerSecond(format) / 1000;
        std::FILE* f = std::fopen(szPath, nStart > 0 ? "r+b" : "wb");
        if (!f && nStart > 0)
            f = std::fopen(szPath, "wb");
        if (!f)
            return Fail(kErrFile, std::string("the file ") + szPath + " cannot be written");
        if (std::fseek(f, nStart, SEEK_SET) != 0)
        {
            std::fclose(f);
            return Fail(kErrFile, std::string("the file ") + szPath + " cannot be written from byte " +
                                      std::to_string(nStart));
        }
        c->rec.file = f;
        return StartRec(c, format, limit);
    }

    int KvdVox_StopRec(int nCh)
    {
        KVD_CHANNEL(c);
        if (!c->rec.active)
            return 0;
        if (!SendCommand(*c, E_DLLCMD_StopRecord, nullptr, 0))
            return -1;
        ForgetRec(c);
        QueueEvent(KVD_EVT_RECORD_END, uint32_t(nCh), uint32_t(c->rec.taken));
        return 0;
    }

    int KvdVox_QueryRecInfo(int nCh, KVD_REC_INFO* pInfo)
    {
        KVD_CHANNEL(c);
        if (!pInfo)
            return Fail(kErrArgument, "the record information record is missing");
        const Rec& r = c->rec;
        *pInfo = KVD_REC_INFO{};
        const uint64_t left = r.active && r.limit != UINT64_MAX ? r.limit - r.taken : 0;
        pInfo->nToRecord = int32_t(left & 0xFFFF);
        pInfo->nTime = int32_t(r.taken / BytesPerSecond(r.format));
        return 1;
    }

    int KvdVox_GetMemRecOffset(int nCh, int nFlag)
    {
        (void)nFlag;
        KVD_CHANNEL(c);
        return int(std::min<uint64_t>(c->rec.offset, 0x7FFFFFFF));
    }

    // ---- DTMF ---------------------------------------------------------------

    int KvdVox_GetDtmfStr(int nCh, char* szDigits, int bClear)
    {
        KVD_CHANNEL(c);
        if (!szDigits)
            return Fail(kErrArgument, "the digit buffer is missing");
        const int r = CopyDigits(c->digits, szDigits);
        if (bClear)
            c->digits.clear();
        return r;
    }

    int KvdVox_ClrRcvDtmfBuf(int nCh)
    {
        KVD_CHANNEL(c);
        c->digits.clear();
        return 0;
    }

    int KvdVox_GetRcvDtmfLen(int nCh)
    {
        KVD_CHANNEL(c);
        return int(c->digits.size());
    }

    int KvdVox_GetFirstDtmfCode(int nCh, char* pcDigit, int bClear)
    {
        KVD_CHANNEL(c);
        if (!pcDigit)
            return Fail(kErrArgument, "the digit is missing");
        if (c->digits.empty())
            return 0;
        *pcDigit = c->digits.front();
        if (bClear)
            c->digits.erase(0, 1);
        return 1;
    }

    int KvdVox_GetLastDtmfCode(int nCh, char* pcDigit)
    {
        KVD_CHANNEL(c);
        if (!pcDigit)
            return Fail(kErrArgument, "the digit is missing");
        if (c->digits.empty())
            return 0;
        *pcDigit = c->digits.back();
        return 1;
    }

    int KvdVox_SetRcvDtmfFlag(int nCh, int bOn)
    {
        KVD_CHANNEL(c);
        return SendCommand(*c, bOn ? DLLCMD_ENABLE_RCVDTMF : DLLCMD_DISABLE_RCVDTMF, nullptr, 0) ? 0 : -1;
    }

    int KvdVox_SendDtmf(int nCh, const char* szDigits)
    {
        KVD_CHANNEL(c);
        if (!szDigits)
            return Fail(kErrArgument, "the digits are missing");
        std::string digits;
        for (const char* p = szDigits; *p; ++p)
        {
            const char d = *p >= 'a' && *p <= 'd' ? char(*p - 'a' + 'A') : *p;
            if (!IsDtmfDigit(d))
                return Fail(kErrArgument, std::string("'") + *p + "' is not a DTMF digit");
            digits += d;
        }
        if (!c->toSend.empty())
            return Fail(kErrBusy, "channel " + std::to_string(nCh) + " sends digits already");
        if (!c->dtmfTimesSent && !SendTimes(c, c->dtmfOnMs, c->dtmfOffMs))
            return -1;
        c->toSend = digits;
        return 0;
    }

    int KvdVox_QuerySendDtmfProc(int nCh, int nFlag)
    {
        (void)nFlag;
        KVD_CHANNEL(c);
        return int(c->toSend.size());
    }

    int KvdVox_StopSendDtmf(int nCh)
    {
        KVD_CHANNEL(c);
        // The digit being sent ends by itself; the others are not sent.
        if (c->toSend.size() > 1)
            c->toSend.erase(1);
        if (!c->sending)
            c->toSend.clear();
        return 0;
    }

    int KvdVox_SetSendDtmfPara(int nCh, int nOnMs, int nOffMs)
    {
        KVD_CHANNEL(c);
        if (nOnMs < 8 || nOnMs > 0xFFFF || nOffMs < 8 || nOffMs > 0xFFFF)
            return Fail(kErrArgument, "DTMF on and off times are 8 to 65535 ms");
        return SendTimes(c, nOnMs, nOffMs) ? 0 : -1;
    }

    int KvdVox_GetSendDtmfPara(int nCh, int* pnOnMs, int* pnOffMs)
    {
        KVD_CHANNEL(c);
        if (!pnOnMs || !pnOffMs)
            return Fail(kErrArgument, "the times are missing");
        *pnOnMs = c->dtmfOnMs;
        *pnOffMs = c->dtmfOffMs;
        return 0;
    }

    // ---- tones --------------------------------------------------------------

    int KvdVox_StartSendTone(int nCh, int nType, int nReserved1, int nReserved2)
    {
        (void)nReserved1;
        (void)nReserved2;
        KVD_CHANNEL(c);
        // The library's tones: tone indexes (both halves alike, a single
        // frequency), level, on and off ticks of the cadence (0 off: steady).
        struct ToneRow
        {
            uint32_t tone, level, on, off;
        };
        static const ToneRow kTones[] = {
            {1, 8, 125, 0},   // dial tone, steady
            {1, 8, 44, 44},   // busy tone, 350 ms on and off
            {1, 8, 125, 500}, // ringback, 1 s on and 4 s off
            {2, 8, 25, 25},   // howler
        };
        if (nType < 0 || nType > 3)
            return Fail(kErrArgument, "tone type " + std::to_string(nType) + " is not a tone (0 to 3)");
        if (c->toneOn && !SendCommand(*c, E_DLLCMD_StopUserTone, nullptr, 0))
            return -1;
        const ToneRow& t = kTones[nType];
        const uint32_t words[6] = {t.tone, t.level, t.tone, t.level, t.on, t.off};
        uint8_t d[24];
        for (int i = 0; i < 6; ++i)
            for (int b = 0; b < 4; ++b)
                d[4 * i + b] = uint8_t(words[i] >> (8 * b));
        if (!SendCommand(*c, E_DLLCMD_StartUserTone, d, sizeof d))
            return -1;
        c->toneOn = true;
        return 0;
    }

    int KvdVox_StopSendTone(int nCh)
    {
        KVD_CHANNEL(c);
        if (!SendCommand(*c, E_DLLCMD_StopUserTone, nullptr, 0))
            return -1;
        c->toneOn = false;
        return 0;
    }

    // ---- the line -----------------------------------------------------------

    int KvdVox_GetHookState(int nCh)
    {
        KVD_CHANNEL(c);
        return c->hook;
    }

    int KvdVox_GetLineVoltage(int nCh)
    {
        KVD_CHANNEL(c);
        if (c->lineVoltage < 0)
            return Fail(kErrNotAvailable,
                        "the driver has measured no line voltage on channel " + std::to_string(nCh));
        return c->lineVoltage;
    }

    int KvdVox_QueryBargeInState(int nCh)
    {
        KVD_CHANNEL(c);
        return c->bargeIn;
    }
}
