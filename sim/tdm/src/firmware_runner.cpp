#include "sim/firmware_runner.h"

#include "sim/dsp5502_voice_model.h"
#include "sim/host_voice_model.h"
#include "sim/lapd_link_model.h"
#include "sim/ss7_link_model.h"
#include "sim/tdm_fabric.h"

#include <algorithm>

namespace sim::tdm
{

namespace
{

using dsp::Behaviour;
using dsp::DspKind;

struct MakerRow
{
    DspKind kind;
    Behaviour behaviour;
    dsp::ModelMaker make;
};

// One line per maker.
const MakerRow kMakers[] = {
    {DspKind::HostPort, Behaviour::Voice, dsp::make_host_voice_model},
    {DspKind::HostPort, Behaviour::Ss7, dsp::make_ss7_link_model},
    {DspKind::HostPort, Behaviour::Lapd, dsp::make_lapd_link_model},
    {DspKind::Dsp5502, Behaviour::Voice, dsp::make_dsp5502_voice_model},
};

} // namespace

std::vector<dsp::ModelMaker> model_makers(DspKind kind, Behaviour behaviour)
{
    std::vector<dsp::ModelMaker> out;
    for (const MakerRow& r : kMakers)
        if (r.kind == kind && r.behaviour == behaviour)
            out.push_back(r.make);
    return out;
}

struct FirmwareRunner::Site
{
    unsigned slot = 0;
    uint16_t code = 0;
    DspKind kind = DspKind::HostPort;
    unsigned index = 0;
    dsp::Dsp* dsp = nullptr;
    uint64_t starts = 0;
    Behaviour behaviour = Behaviour::None;
    std::vector<std::unique_ptr<dsp::FirmwareModel>> models;
};

FirmwareRunner::FirmwareRunner(Fabric& fabric, const std::vector<boards::Board*>& boards) : fabric_(fabric)
{
    const auto add = [&](const boards::Board& b, DspKind kind, unsigned index, dsp::Dsp* d)
    {
        if (!d)
            return;
        auto s = std::make_unique<Site>();
        s->slot = b.slot;
        s->code = b.code;
        s->kind = kind;
        s->index = index;
        s->dsp = d;
        sites_.push_back(std::move(s));
    };
    std::vector<boards::Board*> sorted(boards);
    std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) { return x->slot < y->slot; });
    for (const boards::Board* b : sorted)
    {
        for (unsigned i = 0; i < b->host_port_dsps.size(); ++i)
            add(*b, DspKind::HostPort, i, b->host_port_dsps[i].get());
        for (unsigned i = 0; i < b->dsp5502s.size(); ++i)
            add(*b, DspKind::Dsp5502, i, b->dsp5502s[i].get());
    }
}

FirmwareRunner::~FirmwareRunner() = default;

void FirmwareRunner::tick()
{
    if (!enabled_)
        return;
    for (auto& s : sites_)
    {
        const dsp::Program& p = s->dsp->program();
        if (p.starts == s->starts && p.behaviour == s->behaviour)
            continue;
        s->starts = p.starts;
        s->behaviour = p.behaviour;
        s->models.clear();
        if (p.behaviour == Behaviour::None)
            continue;
        const unsigned slot = s->slot;
        const dsp::ModelSite site{*s->dsp, s->code, s->index,
                                  [this, slot](uint32_t position) -> dsp::SamplePort*
                                  { return fabric_.channel_port(slot, position); }};
        for (dsp::ModelMaker make : model_makers(s->kind, p.behaviour))
            if (auto m = make(site))
                s->models.push_back(std::move(m));
    }
    for (auto& s : sites_)
        for (auto& m : s->models)
            m->tick();
}

size_t FirmwareRunner::models(unsigned slot, DspKind kind, unsigned index) const
{
    for (const auto& s : sites_)
        if (s->slot == slot && s->kind == kind && s->index == index)
            return s->models.size();
    return 0;
}

} // namespace sim::tdm
