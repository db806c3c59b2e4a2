#include "cardbench/play.h"

#include "cardbench/dialog_values.h"
#include "cardbench/voice_file.h"

#include "kvkern.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <new>

namespace cardbench
{

namespace
{

const FormatRadio kFormats[kPlayFormats] = {
    {1048, "-1", -1},    {1049, "A", 6},    {1050, "U", 7},
    {1051, "ADPCM", 17}, {1235, "VOX", 23}, {1030, "PCM16", -2},
};

constexpr int kAlaw = 6;

} // namespace

const char* const PlayCore::kMemListFiles[3] = {"D0.wav", "D1.wav", "D2.wav"};

const FormatRadio& PlayFormat(int index)
{
    return kFormats[index];
}

int PlayFormatIndex(int code)
{
    return FormatIndexOf(kFormats, code);
}

PlayCore::PlayCore(Hooks& hooks, MemVoiceTable& mem) : hooks_(hooks), mem_(mem), params_(kMaxChannels) {}

PlayCore::~PlayCore() = default;

void PlayCore::SetUp()
{
    range_ = ClampRange(false, 0, g_nMaxCh - 1, g_nMaxCh);
    poll_ = 1;
    dir_ = hooks_.CurrentDirectory();
    for (PLAY_CH_PARAM& p : params_)
    {
        p = PLAY_CH_PARAM{};
        p.szFilePath = JoinPath(dir_, p.szFileName);
    }
    max_prompts_ = KvdVox_GetMaxPromtSeg();
    prompt_entries_ = std::max(max_prompts_, 0);
    cur_ = 0;
}

void PlayCore::SetCurrentChannel(int ch)
{
    if (ch >= 0 && ch < kMaxChannels)
        cur_ = ch;
}

void PlayCore::SetChannelRange(int all, int first, int last)
{
    range_ = ClampRange(all != 0, first, last, g_nMaxCh);
}

void PlayCore::SetFormatIndex(int index)
{
    if (index >= 0 && index < kPlayFormats)
        P().nFormat = kFormats[index].code;
}

void PlayCore::SetStartPos(const std::string& edit1052)
{
    P().nStartPos = ReadSigned(edit1052);
}

void PlayCore::SetMaxBytes(const std::string& edit1053)
{
    P().nMaxBytes = ReadSigned(edit1053);
}

void PlayCore::SetVolumeIndex(int selection)
{
    if (selection >= 0 && selection <= 12)
        P().nVolume = selection - 6;
}

void PlayCore::Checked(int result)
{
    if (result == -1)
        ShowApiError(hooks_, 0xFFFF);
}

template <class F> void PlayCore::OnRangeOrCurrent(F call)
{
    if (range_.all)
    {
        for (int ch = range_.first; ch <= range_.last; ++ch)
            call(ch);
        return;
    }
    Checked(call(cur_));
}

void PlayCore::FilePlayStart()
{
    const PLAY_CH_PARAM p = P();
    OnRangeOrCurrent(
        [&p](int ch)
        { return KvdVox_FilePlayStart(ch, p.szFilePath.c_str(), p.nFormat, p.nStartPos, p.nMaxBytes); });
}

void PlayCore::StopPlay()
{
    OnRangeOrCurrent(
        [this](int ch)
        {
            const int r = KvdVox_StopPlay(ch);
            if (r != -1)
                mem_[ch].bInPlay = 0;
            return r;
        });
}

void PlayCore::PauseFilePlay()
{
    Checked(KvdVox_PauseFilePlay(cur_));
}

void PlayCore::RestartFilePlay()
{
    Checked(KvdVox_RestartFilePlay(cur_));
}

void PlayCore::FileListAppend()
{
    const PLAY_CH_PARAM& p = P();
    Checked(KvdVox_FileListAppend(cur_, p.szFilePath.c_str(), p.nFormat, p.nStartPos, p.nMaxBytes));
}

void PlayCore::FileListDelete()
{
    Checked(KvdVox_FileListDelete(cur_));
}

void PlayCore::FileListPlayStart()
{
    Checked(KvdVox_FileListPlayStart(cur_));
}

void PlayCore::MemPlayStart()
{
    MEM_VOICE_BUF& m = mem_[cur_];
    if (!m.pBuf)
    {
        hooks_.MessageBox("Cardbench: PlayMemBuf not allocated!");
        return;
    }
    // Only what the record has written, in the coding it was recorded in:
    // the rest of the buffer holds nothing of the recording.
    const int recorded = KvdVox_GetMemRecOffset(cur_, 1);
    if (recorded == -1)
    {
        ShowApiError(hooks_, 0xFFFF);
        return;
    }
    const int bytes = std::clamp(recorded, 0, m.nSize);
    const int r = KvdVox_MemPlayStart(cur_, m.nFormat, m.pBuf.get(), bytes, P().nStartPos, kMemPlayMax);
    Checked(r);
    if (r != -1)
        m.bInPlay = 1;
}

void PlayCore::MemListAppend()
{
    for (const char* name : kMemListFiles)
    {
        const std::string file = std::string("\"") + name + "\"";
        const auto bytes = ReadWholeFile(hooks_.CurrentDirectory() + "/" + name);
        if (!bytes)
        {
            hooks_.MessageBox("Cardbench: Error open file! FileName=" + file);
            return;
        }
        const auto wave = ParseWave(*bytes);
        if (!wave || wave->format_tag != kAlaw || wave->channels != 1 || wave->data_size > INT_MAX)
        {
            hooks_.MessageBox("Cardbench: Not an A-law WAVE file! FileName=" + file);
            return;
        }
        std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[std::max<size_t>(wave->data_size, 1)]);
        if (!buf)
        {
            hooks_.MessageBox("Cardbench: Error allocating memory! size=" + std::to_string(bytes->size()));
            return;
        }
        std::copy_n(bytes->data() + wave->data_offset, wave->data_size, buf.get());
        if (KvdVox_MemListAppend(buf.get(), static_cast<int>(wave->data_size), kAlaw) == -1)
        {
            ShowApiError(hooks_, 0xFFFF);
            return;
        }
        mem_list_.push_back(std::move(buf));
    }
}

void PlayCore::MemListDelet()
{
    const int r = KvdVox_MemListDelet();
    Checked(r);
    if (r != -1)
        mem_list_.clear();
}

void PlayCore::MemListPlayStart()
{
    const uint16_t list[3] = {0, 1, 2};
    Checked(KvdVox_MemListPlayStart(cur_, list, 3));
}

void PlayCore::StartPlayPromptString(const std::string& edit1070)
{
    P().szPromptText = edit1070.substr(0, 199);
    Checked(KvdVox_StartPlayPromptString(cur_, P().szPromptText.c_str()));
}

bool PlayCore::SetMaxPromtSeg(const std::string& edit1074)
{
    // A count the combo can list: decimal digits only, at most 65535.
    if (edit1074.empty() || edit1074.size() > 5 ||
        !std::all_of(edit1074.begin(), edit1074.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
        return false;
    const int n = std::stoi(edit1074);
    if (n > 0xFFFF)
        return false;
    if (KvdVox_SetMaxPromtSeg(static_cast<unsigned>(n)) == -1)
    {
        ShowApiError(hooks_, 0xFFFF);
        return false;
    }
    max_prompts_ = n;
    prompt_entries_ = n;
    return true;
}

void PlayCore::AppendDataToPromt(int id, const std::string& alias)
{
    const PLAY_CH_PARAM& p = P();
    Checked(KvdVox_AppendDataToPromt(id, alias.substr(0, 29).c_str(), p.nFormat, p.szFilePath.c_str(),
                                     p.nStartPos, p.nMaxBytes));
}

void PlayCore::DelDataToPromt(int id)
{
    Checked(KvdVox_DelDataToPromt(id));
}

void PlayCore::PlayVolumeAdjust()
{
    Checked(KvdVox_PlayVolumeAdjust(cur_, P().nVolume));
}

void PlayCore::SetStopPlayCond(bool dtmf, bool disconnect, bool voice, const std::string& digits)
{
    KvdVox_SetStopPlayCond(cur_, 7, 0, "");
    int mask = 0;
    std::string stop_digits;
    if (dtmf)
    {
        stop_digits = digits.substr(0, 19);
        mask |= 1;
    }
    if (disconnect)
        mask |= 2;
    if (voice)
        mask |= 4;
    KvdVox_SetStopPlayCond(cur_, mask, 1, stop_digits.c_str());
}

void PlayCore::SetPlayToBus(bool on)
{
    P().bPlayToBus = on ? 1 : 0;
    KvdVox_SetPlayToBus(cur_, P().bPlayToBus);
}

void PlayCore::SetLoop(int on)
{
    if (!range_.all)
    {
        P().bLoopPlay = on;
        return;
    }
    for (int ch = range_.first; ch <= range_.last; ++ch)
        params_[static_cast<size_t>(ch)].bLoopPlay = on;
}

void PlayCore::LoopPlayOn()
{
    SetLoop(1);
    FilePlayStart();
}

void PlayCore::LoopPlayOff()
{
    SetLoop(0);
}

bool PlayCore::ChooseFile()
{
    const std::string path = hooks_.ChooseFile(true, "all files(*.*)|*.*|", dir_);
    if (path.empty())
        return false;
    const std::string name = BaseName(path);
    if (!range_.all)
    {
        P().szFilePath = path;
        P().szFileName = name;
        return true;
    }
    for (int ch = range_.first; ch <= range_.last; ++ch)
    {
        params_[static_cast<size_t>(ch)].szFilePath = path;
        params_[static_cast<size_t>(ch)].szFileName = name;
    }
    return true;
}

std::optional<PlayCore::Progress> PlayCore::OnTimer()
{
    if (!poll_)
        return std::nullopt;
    for (int ch = 0; ch < g_nMaxCh; ++ch)
    {
        KVD_PLAY_INFO info{};
        if (KvdVox_QueryPlayInfo(ch, &info) != 1)
            continue;
        // 0 playing, 6 paused; every other result above 0 ends the play.
        const bool ended = info.nResult > 0 && info.nResult != 6;
        if (ended)
            mem_[ch].bInPlay = 0;
        PLAY_CH_PARAM& p = params_[static_cast<size_t>(ch)];
        if (!p.bLoopPlay || !ended)
            continue;
        if (++p.nLoopTicks <= kLoopTicks)
            continue;
        p.nLoopTicks = 0;
        if (KvdVox_FilePlayStart(ch, p.szFilePath.c_str(), p.nFormat, p.nStartPos, p.nMaxBytes) == -1)
        {
            // No box from the timer: loop play ends on this channel and the
            // failure shows in the page's status line.
            p.bLoopPlay = 0;
            status_ = "ch=" + std::to_string(ch) + " " + LastErrorText();
        }
    }
    Progress shown;
    KVD_PLAY_INFO info{};
    const bool valid = KvdVox_QueryPlayInfo(cur_, &info) == 1;
    shown.offset = KvdVox_GetPlayOffset(cur_);
    if (valid)
    {
        shown.remaining = info.nRemaining;
        shown.played = info.nPlayed;
    }
    return shown;
}

void PlayCore::CleanUp()
{
    if (!mem_list_.empty())
        KvdVox_MemListDelet();
    mem_list_.clear();
}

} // namespace cardbench
