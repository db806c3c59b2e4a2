#include "cardbench/record.h"

#include "cardbench/dialog_values.h"

#include "kvkern.h"

#include <new>

namespace cardbench
{

namespace
{

const FormatRadio kFormats[kRecFormats] = {
    {1083, "-1", -1}, {1084, "A", 6}, {1085, "U", 7}, {1086, "ADPCM", 17}, {1100, "GC8", 131},
};

} // namespace

const FormatRadio& RecFormat(int index)
{
    return kFormats[index];
}

int RecFormatIndex(int code)
{
    return FormatIndexOf(kFormats, code);
}

std::optional<int> ParseHdlcHex(const std::string& text, int empty_value)
{
    if (text.empty())
        return empty_value;
    unsigned value = 0;
    for (char c : text)
    {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<int>(value);
}

RecordCore::RecordCore(Hooks& hooks, MemVoiceTable& mem) : hooks_(hooks), mem_(mem), params_(kMaxChannels)
{
    g_nCurCh = 0;
}

RecordCore::~RecordCore() = default;

void RecordCore::SetUp()
{
    range_ = ClampRange(false, 0, g_nMaxCh - 1, g_nMaxCh);
    poll_ = 1;
    loop_ = loop_ticks_ = loop_recording_ = 0;
    dir_ = hooks_.CurrentDirectory();
    for (REC_CH_PARAM& r : params_)
    {
        r = REC_CH_PARAM{};
        r.szFilePath = JoinPath(dir_, r.szFileName);
    }
}

RecordCore::Getters RecordCore::ShowChannelParams(int ch)
{
    Getters shown;
    if (ch < 0 || ch >= kMaxChannels)
        return shown;
    g_nCurCh = ch;
    // A failed getter leaves only its own controls as they are.
    int flag = 0, volume = 0;
    if (KvdVox_GetBidirRec(ch, &flag, &volume) != -1)
    {
        shown.bidir = flag != 0;
        shown.bidir_volume = volume;
    }
    const int agc = KvdVox_GetAGCRecFlag(ch);
    if (agc != -1)
        shown.agc = agc != 0;
    return shown;
}

void RecordCore::SetChannelRange(int all, int first, int last)
{
    range_ = ClampRange(all != 0, first, last, g_nMaxCh);
}

void RecordCore::SetFileName(const std::string& edit1080)
{
    const std::string name = edit1080.substr(0, 99);
    // The page showing the name it holds keeps the path as it is, so that a
    // file chosen in another folder stays there.
    if (name == R().szFileName)
        return;
    R().szFileName = name;
    R().szFilePath = JoinPath(dir_, name);
}

void RecordCore::SetFormatIndex(int index)
{
    if (index >= 0 && index < kRecFormats)
        R().nFormat = kFormats[index].code;
}

void RecordCore::SetStopMask(int index)
{
    if (index == 0 || index == 1)
        R().nStopMask = index;
}

void RecordCore::SetRecVolumeIndex(int selection)
{
    if (selection >= 0 && selection <= 13)
        R().nRecVolume = selection - 7;
}

void RecordCore::SetBidirVolumeIndex(int selection)
{
    if (selection >= 0 && selection <= 13)
        R().nBidirVolume = selection - 7;
}

template <class Start> void RecordCore::ToFiles(const RecEdits& e, Start start_on)
{
    const int start = ReadSigned(e.start), bytes = ReadSigned(e.bytes), time = ReadSigned(e.time);
    REC_CH_PARAM& r = R();
    if (!range_.all)
    {
        if (start_on(g_nCurCh, r.szFilePath) != -1)
        {
            r.nMaxBytes = bytes;
            r.nMaxTime = time;
            r.nStartPos = start;
        }
        return;
    }
    for (int ch = range_.first; ch <= range_.last; ++ch)
        if (start_on(ch, WithChannelSuffix(r.szFilePath, ch)) == -1)
            break;
}

void RecordCore::FileRec(const RecEdits& e)
{
    const int start = ReadSigned(e.start), bytes = ReadSigned(e.bytes), time = ReadSigned(e.time);
    const REC_CH_PARAM& r = R();
    ToFiles(e, [&](int ch, const std::string& path)
            { return KvdVox_StartFileRec(ch, path.c_str(), r.nFormat, start, bytes, time, r.nStopMask); });
}

bool RecordCore::PrepareBuffer(int size, const char* in_play_text)
{
    MEM_VOICE_BUF& m = mem_[g_nCurCh];
    if (size <= 0)
    {
        hooks_.MessageBox("Cardbench: Error allocating RecMem!");
        return false;
    }
    if (m.pBuf && size != m.nSize)
    {
        if (m.bInPlay)
        {
            hooks_.MessageBox(in_play_text);
            return false;
        }
        // What still writes into the buffer is stopped before it goes.
        if (m.nFilling == MEM_VOICE_BUF::kVoiceRecord)
            KvdVox_StopRec(g_nCurCh);
        else if (m.nFilling == MEM_VOICE_BUF::kHdlcReceive)
            KvdHdlc_StopGetToMem(g_nCurCh);
        m.nFilling = MEM_VOICE_BUF::kNone;
        m.pBuf.reset();
    }
    if (!m.pBuf)
    {
        m.pBuf.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
        if (!m.pBuf)
        {
            hooks_.MessageBox("Cardbench: Error allocating RecMem!");
            return false;
        }
        m.nSize = size;
        m.bInPlay = 0;
    }
    return true;
}

void RecordCore::MemRec(const RecEdits& e)
{
    const int start = ReadSigned(e.start);
    if (!PrepareBuffer(ReadSigned(e.mem_size),
                       "Cardbench: Can't free RecMem because it is been using by KvdVox_MemPlayStart()!"))
        return;
    MEM_VOICE_BUF& m = mem_[g_nCurCh];
    if (KvdVox_StartMemRec(g_nCurCh, m.pBuf.get(), R().nFormat, m.nSize, start) != -1)
    {
        R().nStartPos = start;
        m.nFormat = R().nFormat;
        m.nFilling = MEM_VOICE_BUF::kVoiceRecord;
    }
}

void RecordCore::StopRecOn(bool all, int first, int last)
{
    // A record's stop does not stop a play: the play flags stay.
    auto stop = [this](int ch)
    {
        KvdVox_StopRec(ch);
        if (mem_[ch].nFilling == MEM_VOICE_BUF::kVoiceRecord)
            mem_[ch].nFilling = MEM_VOICE_BUF::kNone;
    };
    if (!all)
    {
        stop(first);
        return;
    }
    for (int ch = first; ch <= last; ++ch)
        stop(ch);
}

void RecordCore::StopRec()
{
    StopRecOn(range_.all, range_.all ? range_.first : g_nCurCh, range_.last);
}

const std::string& RecordCore::LoopSwitch()
{
    if (loop_caption_ == "开始录音")
    {
        loop_caption_ = "停止录音";
        loop_ = 1;
        loop_ticks_ = 0;
        return loop_caption_;
    }
    loop_caption_ = "开始录音";
    loop_ = 0;
    if (loop_recording_ == 1)
    {
        StopRecOn(loop_range_.all, loop_range_.all ? loop_range_.first : loop_ch_, loop_range_.last);
        loop_recording_ = 0;
    }
    return loop_caption_;
}

void RecordCore::RecVolumeAdjust()
{
    KvdVox_RecVolumeAdjust(g_nCurCh, R().nRecVolume);
}

void RecordCore::SetBidirRec(bool on)
{
    KvdVox_SetBidirRec(g_nCurCh, on ? 1 : 0, R().nBidirVolume);
}

void RecordCore::SetAGCRecFlag(bool on)
{
    KvdVox_SetAGCRecFlag(g_nCurCh, on ? 1 : 0);
}

bool RecordCore::ChooseFile()
{
    const std::string path = hooks_.ChooseFile(false, "all files(*.*)|*.*", dir_);
    if (path.empty())
        return false;
    std::string chosen = path;
    // The dialog's default extension.
    if (BaseName(chosen).find('.') == std::string::npos)
        chosen += ".wav";
    R().szFilePath = chosen;
    R().szFileName = BaseName(chosen).substr(0, 99);
    return true;
}

void RecordCore::HdlcGetToFile(const RecEdits& e)
{
    const auto mode = ParseHdlcHex(e.hdlc_mode, 0x101);
    const auto slot = ParseHdlcHex(e.hdlc_slot, 0);
    if (!mode || !slot)
        return;
    ToFiles(e, [&](int ch, const std::string& path)
            { return KvdHdlc_GetToFile(ch, path.c_str(), *mode, *slot); });
}

void RecordCore::HdlcStopGetToFile()
{
    if (!range_.all)
    {
        KvdHdlc_StopGetToFile(g_nCurCh);
        return;
    }
    for (int ch = range_.first; ch <= range_.last; ++ch)
        KvdHdlc_StopGetToFile(ch);
}

void RecordCore::HdlcGetToMem(const RecEdits& e)
{
    const int start = ReadSigned(e.start);
    const int size = ReadSigned(e.mem_size);
    const auto mode = ParseHdlcHex(e.hdlc_mode, 0x101);
    const auto slot = ParseHdlcHex(e.hdlc_slot, 0);
    if (!mode || !slot)
        return;
    if (!PrepareBuffer(size, "Cardbench: Can't free RecMem because it is been using by KvdVox_PlayMem()!"))
        return;
    MEM_VOICE_BUF& m = mem_[g_nCurCh];
    if (KvdHdlc_GetToMem(g_nCurCh, m.pBuf.get(), m.nSize, start, *mode, *slot) != -1)
    {
        R().nStartPos = start;
        m.nFilling = MEM_VOICE_BUF::kHdlcReceive;
    }
}

void RecordCore::HdlcStopGetToMem()
{
    KvdHdlc_StopGetToMem(g_nCurCh);
    MEM_VOICE_BUF& m = mem_[g_nCurCh];
    if (m.nFilling == MEM_VOICE_BUF::kHdlcReceive)
        m.nFilling = MEM_VOICE_BUF::kNone;
}

void RecordCore::HdlcClrRcvBuf()
{
    KvdHdlc_ClrRcvBuf(g_nCurCh);
}

void RecordCore::HdlcStartRcv(const RecEdits& e)
{
    const auto mode = ParseHdlcHex(e.hdlc_mode, 0x101);
    const auto slot = ParseHdlcHex(e.hdlc_slot, 0);
    if (!mode || !slot)
        return;
    if (!range_.all)
    {
        if (KvdHdlc_StartRcv(g_nCurCh, *mode, *slot) == -1)
            return;
    }
    else
    {
        for (int ch = range_.first; ch <= range_.last; ++ch)
            if (KvdHdlc_StartRcv(ch, *mode, *slot) == -1)
                return;
    }
    hdlc_file_.reset(); // a file of an earlier start is closed first
    hdlc_file_.reset(std::fopen(R().szFilePath.c_str(), "wb"));
    if (!hdlc_file_)
        HdlcStopRcv();
}

void RecordCore::HdlcStopRcv()
{
    if (!range_.all)
        KvdHdlc_StartRcv(g_nCurCh, 0, 0);
    else
        for (int ch = range_.first; ch <= range_.last; ++ch)
            if (KvdHdlc_StartRcv(ch, 0, 0) == -1)
                break;
    hdlc_file_.reset();
}

std::optional<RecordCore::Progress> RecordCore::OnTimer(const RecEdits& edits)
{
    if (!poll_)
        return std::nullopt;
    if (loop_)
    {
        ++loop_ticks_;
        if (loop_ticks_ == kLoopStartTick)
        {
            // The loop remembers where it records, whatever channel is
            // current when it stops.
            loop_range_ = range_;
            loop_ch_ = g_nCurCh;
            FileRec(edits);
            loop_recording_ = 1;
        }
        else if (loop_ticks_ >= kLoopStopTick)
        {
            StopRecOn(loop_range_.all, loop_range_.all ? loop_range_.first : loop_ch_, loop_range_.last);
            loop_recording_ = 0;
            loop_ticks_ = 0;
        }
    }
    Progress shown;
    shown.offset = KvdVox_GetMemRecOffset(g_nCurCh, 1);
    KVD_REC_INFO info{};
    if (KvdVox_QueryRecInfo(g_nCurCh, &info) == 1)
        shown.to_record = info.nToRecord & 0xFFFF;
    return shown;
}

void RecordCore::CleanUp()
{
    mem_.StopAndRelease();
    hdlc_file_.reset();
}

} // namespace cardbench
