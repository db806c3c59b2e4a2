// KvdVox_: plays of more than one source and what ends or holds a play:
// the channel's file list, the library's memory list, the prompt segments
// and prompt strings, pause and restart, and the stop conditions. A list or
// prompt play is one play of the driver: the library reads its sources at
// the start, one after the other, into the play's own bytes, so that the
// sources follow each other without a gap; they must share one format.
#include "g711.h"
#include "library.h"

#include "kvdllcmd.h"

#include <algorithm>
#include <cstring>

namespace kvkern::lib
{
namespace
{

constexpr int kFmtALaw = 6;
constexpr int kFmtLinear = -2; // 16-bit linear, coded to A-law by the library

// A memory-list entry: its bytes (the caller's buffer, copied) and format.
struct Listed
{
    std::vector<uint8_t> bytes;
    int format = kFmtALaw;
};

// A prompt segment: empty while nothing was appended to its identifier.
struct Segment
{
    std::string alias;
    std::vector<uint8_t> bytes;
    int format = kFmtALaw;
};

std::vector<Listed> g_memList;
std::vector<Segment> g_segments;

int NotAFormat(int f)
{
    return Fail(kErrArgument, "format " + std::to_string(f) + " is not a format the library plays");
}

// Reads the bytes a play of the file takes: the window from nStart, at
// most nMaxBytes of it (-1 no limit), of the WAVE data or of the whole
// file; format -1 is the file's own (A-law when it is no WAVE file) and -2
// 16-bit linear, which comes back coded to A-law.
int ReadVoice(const char* path, int format, int nStart, int nMaxBytes, std::vector<uint8_t>* bytes,
              int* played)
{
    int fmt = 0;
    uint64_t offset = 0, size = 0;
    std::FILE* f = OpenVoice(path, format, &fmt, &offset, &size);
    if (!f)
        return -1;
    uint64_t total = 0;
    int r = 0;
    if (!DriverFormat(fmt) && fmt != kFmtLinear)
        r = NotAFormat(fmt);
    else if (!PlayWindow(size, nStart, nMaxBytes, &total) ||
             std::fseek(f, long(offset + uint64_t(nStart)), SEEK_SET) != 0)
        r = Fail(kErrArgument, "the start or the most bytes of the play is not one");
    else
    {
        bytes->resize(size_t(total));
        bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f));
    }
    std::fclose(f);
    if (r != 0)
        return r;
    if (fmt == kFmtLinear)
    {
        std::vector<uint8_t> coded(bytes->size() / 2);
        for (size_t i = 0; i < coded.size(); ++i)
            coded[i] = ALawOf(int16_t((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8));
        *bytes = std::move(coded);
    }
    *played = fmt == kFmtLinear ? kFmtALaw : fmt;
    return 0;
}

// Adds a source to a play being put together; every source has the format
// of the first.
int AddSource(std::vector<uint8_t>* all, int* format, const std::vector<uint8_t>& bytes, int f)
{
    if (*format != 0 && f != *format)
        return Fail(kErrArgument, "the parts of a play have formats " + std::to_string(*format) + " and " +
                                      std::to_string(f) + ": a play has one format");
    *format = f;
    all->insert(all->end(), bytes.begin(), bytes.end());
    return 0;
}

// Starts the play of bytes put together on the channel.
int StartOwned(Channel* c, std::vector<uint8_t> bytes, int format)
{
    Play& p = c->play;
    p.owned = std::move(bytes);
    p.data = p.owned.data();
    p.total = p.owned.size();
    return StartPlay(c, format);
}

// A channel that can start a play: none runs (a paused one ends).
Channel* PlayableChannel(int nCh)
{
    Channel* c = ChannelOf(nCh);
    if (!c)
        return nullptr;
    if (c->play.active)
    {
        Fail(kErrBusy, "channel " + std::to_string(nCh) + " plays already");
        return nullptr;
    }
    ForgetPlay(c);
    return c;
}

int SegmentOf(int nId)
{
    if (nId < 0 || size_t(nId) >= g_segments.size())
        return Fail(kErrArgument, "prompt segment " + std::to_string(nId) + " is not one (0 to " +
                                      std::to_string(int(g_segments.size()) - 1) + ")");
    return 0;
}

bool IsDigitChar(char d)
{
    return (d >= '0' && d <= '9') || d == '*' || d == '#';
}

} // namespace

void SetPromptSegments(int n)
{
    g_segments.assign(size_t(std::max(n, 0)), Segment());
}

void ClearVoiceLists()
{
    g_memList.clear();
    g_segments.clear();
}

} // namespace kvkern::lib

using namespace kvkern::lib;

extern "C"
{

    // ---- the channel's file list ----------------------------------------------

    int KvdVox_FileListAppend(int nCh, const char* szPath, int nFormat, int nStart, int nMaxBytes)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        // The file is read at the list's start; here it is only checked.
        std::vector<uint8_t> bytes;
        int format = 0;
        if (ReadVoice(szPath, nFormat, nStart, nMaxBytes, &bytes, &format) != 0)
            return -1;
        c->vox.files.push_back(ListedFile{szPath, nFormat, nStart, nMaxBytes});
        return 0;
    }

    int KvdVox_FileListDelete(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        c->vox.files.clear();
        return 0;
    }

    // The list stays: it can be played again.
    int KvdVox_FileListPlayStart(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = PlayableChannel(nCh);
        if (!c)
            return -1;
        if (c->vox.files.empty())
            return Fail(kErrArgument, "the file list of channel " + std::to_string(nCh) + " is empty");
        std::vector<uint8_t> all;
        int format = 0;
        for (const ListedFile& l : c->vox.files)
        {
            std::vector<uint8_t> bytes;
            int f = 0;
            if (ReadVoice(l.path.c_str(), l.format, l.start, l.maxBytes, &bytes, &f) != 0 ||
                AddSource(&all, &format, bytes, f) != 0)
                return -1;
        }
        return StartOwned(c, std::move(all), format);
    }

    // ---- the library's memory list ------------------------------------------

    int KvdVox_MemListAppend(const void* pData, int nSize, int nFormat)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        const int format = nFormat == -1 ? kFmtALaw : nFormat;
        if (!DriverFormat(format))
            return NotAFormat(nFormat);
        if (!pData || nSize <= 0)
            return Fail(kErrArgument, "the memory-list buffer or its size is not one");
        const uint8_t* b = static_cast<const uint8_t*>(pData);
        g_memList.push_back(Listed{std::vector<uint8_t>(b, b + nSize), format});
        return 0;
    }

    int KvdVox_MemListDelet(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        g_memList.clear();
        return 0;
    }

    int KvdVox_MemListPlayStart(int nCh, const uint16_t* pIndexes, int nCount)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = PlayableChannel(nCh);
        if (!c)
            return -1;
        if (!pIndexes || nCount <= 0)
            return Fail(kErrArgument, "the memory-list indexes or their count is not one");
        std::vector<uint8_t> all;
        int format = 0;
        for (int i = 0; i < nCount; ++i)
        {
            if (pIndexes[i] >= g_memList.size())
                return Fail(kErrArgument, "the memory list has no entry " + std::to_string(pIndexes[i]) +
                                              " (" + std::to_string(g_memList.size()) + " entries)");
            const Listed& l = g_memList[pIndexes[i]];
            if (AddSource(&all, &format, l.bytes, l.format) != 0)
                return -1;
        }
        return StartOwned(c, std::move(all), format);
    }

    // ---- prompts ------------------------------------------------------------

    int KvdVox_GetMaxPromtSeg(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        return int(g_segments.size());
    }

    // The segments kept are those below the new count; prompt.ini itself
    // is the configuration program's and is not written.
    int KvdVox_SetMaxPromtSeg(unsigned int nSegments)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (nSegments < 1 || nSegments > 65535)
            return Fail(kErrArgument,
                        std::to_string(nSegments) + " is not a number of prompt segments (1 to 65535)");
        g_segments.resize(nSegments);
        return 0;
    }

    // The segment's bytes are read here; its alias names it in prompt
    // strings and is one of its own.
    int KvdVox_AppendDataToPromt(int nId, const char* szAlias, int nFormat, const char* szPath, int nStart,
                                 int nMaxBytes)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (SegmentOf(nId) != 0)
            return -1;
        const std::string alias = szAlias ? szAlias : "";
        if (alias.empty() || alias.size() > 29 || alias.find_first_of(", ") != std::string::npos)
            return Fail(kErrArgument,
                        "the alias \"" + alias + "\" is not one (1 to 29 characters, no comma or blank)");
        for (size_t k = 0; k < g_segments.size(); ++k)
            if (int(k) != nId && g_segments[k].alias == alias)
                return Fail(kErrArgument, "the alias \"" + alias + "\" names prompt segment " +
                                              std::to_string(k) + " already");
        Segment s;
        if (ReadVoice(szPath, nFormat, nStart, nMaxBytes, &s.bytes, &s.format) != 0)
            return -1;
        s.alias = alias;
        g_segments[size_t(nId)] = std::move(s);
        return 0;
    }

    int KvdVox_DelDataToPromt(int nId)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Enabled())
            return Fail(kErrNotEnabled, "the boards are not enabled");
        if (SegmentOf(nId) != 0)
            return -1;
        if (g_segments[size_t(nId)].alias.empty())
            return Fail(kErrArgument, "prompt segment " + std::to_string(nId) + " holds no data");
        g_segments[size_t(nId)] = Segment();
        return 0;
    }

    // A prompt string names segments by their aliases, separated by commas
    // or blanks; they are played in that order.
    int KvdVox_StartPlayPromptString(int nCh, const char* szPrompt)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = PlayableChannel(nCh);
        if (!c)
            return -1;
        if (!szPrompt)
            return Fail(kErrArgument, "the prompt string is missing");
        const std::string text = szPrompt;
        std::vector<uint8_t> all;
        int format = 0;
        size_t at = 0;
        for (;;)
        {
            at = text.find_first_not_of(", ", at);
            if (at == std::string::npos)
                break;
            const size_t end = std::min(text.find_first_of(", ", at), text.size());
            const std::string alias = text.substr(at, end - at);
            at = end;
            const auto s = std::find_if(g_segments.begin(), g_segments.end(),
                                        [&](const Segment& g) { return g.alias == alias; });
            if (s == g_segments.end())
                return Fail(kErrArgument, "no prompt segment is called \"" + alias + "\"");
            if (AddSource(&all, &format, s->bytes, s->format) != 0)
                return -1;
        }
        if (format == 0)
            return Fail(kErrArgument, "the prompt string names no segment");
        return StartOwned(c, std::move(all), format);
    }

    // ---- pause and restart --------------------------------------------------

    // The driver stops the play; the library keeps its source and where the
    // driver had got to. The play's result is 6 until the restart.
    int KvdVox_PauseFilePlay(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        Play& p = c->play;
        if (!p.active)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " plays nothing to pause");
        if (!SendCommand(*c, E_DLLCMD_STOPPLAY, nullptr, 0))
            return -1;
        ++p.stopsInFlight;
        p.active = false;
        p.paused = true;
        p.result = 6;
        return 0;
    }

    // The bytes put into the play ring before the pause are still there
    // (the driver reads them, the library cannot take them back): the play
    // goes on from them, and the feed from where it had got to.
    int KvdVox_RestartFilePlay(int nCh)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        Play& p = c->play;
        if (!p.paused)
            return Fail(kErrArgument, "channel " + std::to_string(nCh) + " has no paused play");
        const auto& q = Boards()[size_t(c->board)].info.queues;
        uint32_t w = 0, r = 0;
        if (KvRing_Snapshot(q.play[c->local], q.playCapacity, &w, &r) != KVRING_OK)
            return Fail(kErrQueues, "the play ring's header does not hold");
        const uint64_t inRing = KvRing_Fill(w, r, q.playCapacity);
        p.paused = false;
        return StartPlay(c, p.format, p.fed, p.fed > inRing ? p.fed - inRing : 0);
    }

    // ---- stop conditions ----------------------------------------------------

    // Mask bit 1: a digit of szDigits stops the play (the driver's stop
    // digits, at most 16); bit 2: the line's release (the library stops the
    // play, result 4); bit 4: voice, the driver's barge-in, for which the
    // library asks the driver's energy detection.
    int KvdVox_SetStopPlayCond(int nCh, int nMask, int bOn, const char* szDigits)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Channel* c = ChannelOf(nCh);
        if (!c)
            return -1;
        if (nMask < 0 || nMask > 7)
            return Fail(kErrArgument, "stop mask " + std::to_string(nMask) + " is not one (bits 1, 2, 4)");
        const std::string digits = szDigits ? szDigits : "";
        const uint8_t on = bOn ? 1 : 0;
        if (nMask & 1)
        {
            if (on && (digits.empty() || digits.size() > 16 ||
                       !std::all_of(digits.begin(), digits.end(), IsDigitChar)))
                return Fail(kErrArgument,
                            "the stop digits \"" + digits + "\" are not 1 to 16 of 0-9, * and #");
            if ((on &&
                 !SendCommand(*c, E_DLLCMD_SetPlayStopDigits, digits.data(), uint16_t(digits.size()))) ||
                !SendCommand(*c, E_DLLCMD_SetPlayStopOnDigit, &on, 1))
                return -1;
        }
        if (nMask & 4)
        {
            static const uint8_t kUser = 1;
            if (on && !c->vox.energyAsked)
            {
                if (!SendCommand(*c, E_DLLCMD_EnergyDetectUser, &kUser, 1))
                    return -1;
                c->vox.energyAsked = true;
            }
            if (!SendCommand(*c, E_DLLCMD_SetPlayStopOnBargeIn, &on, 1))
                return -1;
        }
        if (nMask & 2)
            c->vox.stopOnRelease = on != 0;
        return 0;
    }
}
