// The play page without its widgets: the play parameters of every channel,
// the buttons' calls on the current channel or the range, the memory list
// read from its WAVE files, the prompt segments, loop play and the progress
// of the current channel. What a button reads from the page is passed in as
// it stands at the click.
#pragma once

#include "cardbench/hooks.h"
#include "cardbench/mem_voice.h"
#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cardbench
{

struct PLAY_CH_PARAM
{
    std::string szFileName = "dtmf.wav";
    std::string szFilePath; // the saved current directory + the name
    int32_t nFormat = -1;
    int32_t nStartPos = 0;
    int32_t nMaxBytes = -1;
    int32_t nVolume = 0; // -6 to +6
    int32_t bPlayToBus = 0;
    std::string szPromptText = "promt";
    int32_t bLoopPlay = 0;
    uint32_t nLoopTicks = 0; // timer ticks since a looped play ended
};

constexpr int kPlayFormats = 6;
const FormatRadio& PlayFormat(int index);
int PlayFormatIndex(int code); // 0 ("-1") for a code without a radio

class PlayCore
{
  public:
    static constexpr int kMemPlayMax = 32768;
    static constexpr int kLoopTicks = 20; // a looped play starts again at the tick after these
    static const char* const kMemListFiles[3];

    PlayCore(Hooks& hooks, MemVoiceTable& mem);
    ~PlayCore();

    void SetUp();
    void SetCurrentChannel(int ch);
    void SetPollFlag(int flag) { poll_ = flag; }
    void SetChannelRange(int all, int first, int last);
    int current() const { return cur_; }
    int poll_flag() const { return poll_; }
    const ChannelRange& range() const { return range_; }
    const PLAY_CH_PARAM& param(int ch) const { return params_.at(static_cast<size_t>(ch)); }
    const std::string& directory() const { return dir_; }

    // The controls that store into the current channel's parameters.
    void SetFormatIndex(int index);
    void SetStartPos(const std::string& edit1052);
    void SetMaxBytes(const std::string& edit1053);
    void SetVolumeIndex(int selection); // combo 1073

    // The buttons.
    void FilePlayStart();
    void StopPlay();
    void PauseFilePlay();
    void RestartFilePlay();
    void FileListAppend();
    void FileListDelete();
    void FileListPlayStart();
    void MemPlayStart();
    void MemListAppend();
    void MemListDelet();
    void MemListPlayStart();
    void StartPlayPromptString(const std::string& edit1070);
    // True when the library took the count; the combo then has its entries.
    bool SetMaxPromtSeg(const std::string& edit1074);
    void AppendDataToPromt(int id, const std::string& alias);
    void DelDataToPromt(int id);
    void PlayVolumeAdjust();
    void SetStopPlayCond(bool dtmf, bool disconnect, bool voice, const std::string& digits);
    void SetPlayToBus(bool on);
    void LoopPlayOn();
    void LoopPlayOff();
    // The file dialog; true when a file was chosen.
    bool ChooseFile();

    // The number of prompt segments (edit 1074) and of combo 1075's entries.
    int max_prompts() const { return max_prompts_; }
    int prompt_entries() const { return prompt_entries_; }

    // The page's timer: nothing while the poll flag is clear.
    struct Progress
    {
        int offset = 0, remaining = 0, played = 0;
    };
    std::optional<Progress> OnTimer();
    // What went wrong where no box may open (a loop restart in the timer).
    const std::string& status() const { return status_; }

    // Before the boards are disabled: the memory list is given up.
    void CleanUp();

  private:
    PLAY_CH_PARAM& P() { return params_[static_cast<size_t>(cur_)]; }
    void Checked(int result);
    template <class F> void OnRangeOrCurrent(F call);
    void SetLoop(int on);

    Hooks& hooks_;
    MemVoiceTable& mem_;
    std::vector<PLAY_CH_PARAM> params_;
    std::vector<std::unique_ptr<uint8_t[]>> mem_list_; // the buffers the library's memory list holds
    int cur_ = 0;
    int poll_ = 1;
    ChannelRange range_;
    std::string dir_;
    int max_prompts_ = 0;
    int prompt_entries_ = 0;
    std::string status_;
};

} // namespace cardbench
