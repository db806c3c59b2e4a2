#include "sim/host_voice_model.h"

namespace sim::dsp
{

HostVoiceModel::HostVoiceModel(const ModelSite& site) : dsp_(site.dsp)
{
    for (const HostVoiceChannel& w : host_voice_channels(site.board_code, site.dsp_index))
    {
        SamplePort* port = site.port ? site.port(w.position) : nullptr;
        if (!port)
            continue;
        Channel c;
        c.words = w;
        c.port = port;
        c.play = std::make_unique<HostPlayModel>(
            dsp_, HostPlayModel::Channel{w.control_word, w.play_pointer, w.play_ring, kHostRingWords},
            [port](std::span<const uint8_t> s) { port->send(s); });
        channels_.push_back(std::move(c));
    }
}

void HostVoiceModel::tick()
{
    for (Channel& c : channels_)
        c.play->tick();
}

std::unique_ptr<FirmwareModel> make_host_voice_model(const ModelSite& site)
{
    if (site.dsp.kind() != DspKind::HostPort || host_voice_channels(site.board_code, site.dsp_index).empty())
        return nullptr;
    return std::make_unique<HostVoiceModel>(site);
}

} // namespace sim::dsp
