// The record page without its widgets: the record parameters of every
// channel, file and memory record on the current channel or the range, the
// memory voice buffers' life, loop record, HDLC receive and the progress of
// the current channel. What a button reads from the page's edits is passed
// in as it stands at the click.
#pragma once

#include "cardbench/hooks.h"
#include "cardbench/mem_voice.h"
#include "cardbench/play.h"
#include "cardbench/program.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cardbench
{

struct REC_CH_PARAM
{
    std::string szFileName = "Rec.pcm";
    std::string szFilePath; // of the record and HDLC files
    int32_t nFormat = -1;
    int32_t nStopMask = 0; // 0 bytes, 1 time
    int32_t nMaxBytes = -1;
    int32_t nMaxTime = 8000;
    int32_t nStartPos = 0;
    int32_t nRecVolume = 0;   // -7 to +6
    int32_t nBidirVolume = 0; // -7 to +6
};

constexpr int kRecFormats = 5;
const FormatRadio& RecFormat(int index);
int RecFormatIndex(int code); // 0 ("-1") for a code without a radio

// An HDLC mode or slot text as a hexadecimal number; empty gives
// empty_value; no value when a character is no hexadecimal digit.
std::optional<int> ParseHdlcHex(const std::string& text, int empty_value);

// The edits a record button reads.
struct RecEdits
{
    std::string start;     // 1082 "StPos:"
    std::string bytes;     // 1088 "字节:"
    std::string time;      // 1087 "时间:"
    std::string mem_size;  // 1089 "MemSize:"
    std::string hdlc_mode; // 1107
    std::string hdlc_slot; // 1108
};

class RecordCore
{
  public:
    static constexpr int kLoopStartTick = 50;
    static constexpr int kLoopStopTick = 5250;

    RecordCore(Hooks& hooks, MemVoiceTable& mem);
    ~RecordCore();

    void SetUp();
    // The view's new current channel: the two getters' values (none where
    // a getter failed), then the channel's stored parameters are shown.
    struct Getters
    {
        std::optional<bool> bidir;
        std::optional<int> bidir_volume;
        std::optional<bool> agc;
    };
    Getters ShowChannelParams(int ch);
    void SetPollFlag(int flag) { poll_ = flag; }
    void SetChannelRange(int all, int first, int last);
    int current() const { return g_nCurCh; }
    const ChannelRange& range() const { return range_; }
    const REC_CH_PARAM& param(int ch) const { return params_.at(static_cast<size_t>(ch)); }
    const std::string& directory() const { return dir_; }

    // The controls that store into the current channel's parameters.
    void SetFileName(const std::string& edit1080);
    void SetFormatIndex(int index);
    void SetStopMask(int index);
    void SetRecVolumeIndex(int selection);   // combo 1097
    void SetBidirVolumeIndex(int selection); // combo 1101

    // The buttons.
    void FileRec(const RecEdits& e);
    void MemRec(const RecEdits& e);
    void StopRec();
    // The loop switch: the button's new caption.
    const std::string& LoopSwitch();
    const std::string& loop_caption() const { return loop_caption_; }
    void RecVolumeAdjust();
    void SetBidirRec(bool on);
    void SetAGCRecFlag(bool on);
    bool ChooseFile(); // the save dialog; true when a file was chosen
    void HdlcGetToFile(const RecEdits& e);
    void HdlcStopGetToFile();
    void HdlcGetToMem(const RecEdits& e);
    void HdlcStopGetToMem();
    void HdlcClrRcvBuf();
    void HdlcStartRcv(const RecEdits& e);
    void HdlcStopRcv();
    bool hdlc_file_open() const { return hdlc_file_ != nullptr; }

    // The page's timer, with the edits as they stand (the loop records
    // with them): nothing while the poll flag is clear.
    struct Progress
    {
        int offset = 0;
        int to_record = 0;
    };
    std::optional<Progress> OnTimer(const RecEdits& edits);

    // Before the boards are disabled: every use of the memory buffers is
    // stopped, the buffers released, the HDLC file closed.
    void CleanUp();

  private:
    REC_CH_PARAM& R() { return params_[static_cast<size_t>(g_nCurCh)]; }
    // The memory steps shared by memory record and HDLC to memory; false
    // when the buffer cannot serve.
    bool PrepareBuffer(int size, const char* in_play_text);
    void StopRecOn(bool all, int first, int last);
    // A file start on the current channel (whose limits are kept on
    // success) or on every channel of the range with the channel's suffix
    // (up to the first failure).
    template <class Start> void ToFiles(const RecEdits& e, Start start_on);

    struct FileCloser
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    Hooks& hooks_;
    MemVoiceTable& mem_;
    std::vector<REC_CH_PARAM> params_;
    int poll_ = 1;
    ChannelRange range_;
    std::string dir_;
    std::string loop_caption_ = "循环录音";
    int loop_ = 0;
    int loop_ticks_ = 0;
    int loop_recording_ = 0;
    ChannelRange loop_range_; // where the loop's recording runs
    int loop_ch_ = 0;
    std::unique_ptr<std::FILE, FileCloser> hdlc_file_;
};

} // namespace cardbench
