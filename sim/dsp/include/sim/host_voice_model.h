// Behaviour model of a host-port voice DSP's firmware: every voice channel the
// DSP serves (sim/host_voice_layout.h gives which, their words and their TDM
// positions), each channel played from its play ring (sim/host_play_model.h)
// into the sample port of its position.
//
// Choices left to the firmware, made here:
// - a channel whose position has no sample port on the board runs nothing.
#pragma once

#include "sim/firmware_model.h"
#include "sim/host_play_model.h"
#include "sim/host_voice_layout.h"

#include <memory>
#include <vector>

namespace sim::dsp
{

class HostVoiceModel : public FirmwareModel
{
  public:
    explicit HostVoiceModel(const ModelSite& site);

    void tick() override;
    // The channels it serves.
    size_t channels() const { return channels_.size(); }

  private:
    struct Channel
    {
        HostVoiceChannel words;
        SamplePort* port = nullptr;
        std::unique_ptr<HostPlayModel> play;
    };
    Dsp& dsp_;
    std::vector<Channel> channels_;
};

// The maker of the runner's table: a HostVoiceModel where the board's layout
// gives the DSP voice channels.
std::unique_ptr<FirmwareModel> make_host_voice_model(const ModelSite& site);

} // namespace sim::dsp
