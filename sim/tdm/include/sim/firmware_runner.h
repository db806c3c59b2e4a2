// The firmware runner: makes every started DSP of the fabric's boards run the
// behaviour its firmware names, and ticks those behaviour models.
//
// The fabric makes it and runs it as its first tick hook. Each tick, for
// every fitted DSP of every board (host-port DSPs by slot, DSP5502s by
// index), it looks at the DSP's program: when the DSP was started (again)
// since the last tick, or halted, the DSP's models are dropped, and a started
// DSP gets a new model from every maker registered for its kind and
// behaviour (the table in firmware_runner.cpp) that has something to run
// there. A halted DSP (behaviour None) runs nothing. Then every model ticks,
// board by board in slot order, DSPs in index order.
//
// While disabled (set_enabled(false)) it neither watches nor ticks: tests
// that play a DSP's firmware side by hand stop it so. Enabled again, it
// picks up the DSPs' programs as they then stand.
#pragma once

#include "sim/boards.h"
#include "sim/firmware_model.h"

#include <memory>
#include <vector>

namespace sim::tdm
{

class Fabric;

// The makers registered for a kind of DSP running a behaviour.
std::vector<dsp::ModelMaker> model_makers(dsp::DspKind kind, dsp::Behaviour behaviour);

class FirmwareRunner
{
  public:
    FirmwareRunner(Fabric& fabric, const std::vector<boards::Board*>& boards);
    ~FirmwareRunner();
    FirmwareRunner(const FirmwareRunner&) = delete;
    FirmwareRunner& operator=(const FirmwareRunner&) = delete;

    void tick();
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // The models running on a DSP of the board in slot.
    size_t models(unsigned slot, dsp::DspKind kind, unsigned index) const;

  private:
    struct Site;

    Fabric& fabric_;
    std::vector<std::unique_ptr<Site>> sites_;
    bool enabled_ = true;
};

} // namespace sim::tdm
