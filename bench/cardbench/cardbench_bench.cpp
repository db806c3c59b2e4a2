// The channel list's poll of 5000 channels, in milliseconds per 200 ms tick,
// beside a reference: the same getter calls on the same stand-in without
// caches, cells or formatting. Printed: poll_ms, getters_ms, their ratio
// (medians of the rounds) and the share of the tick the poll takes.
#include "cardbench/auto_call.h"
#include "cardbench/channel_list.h"
#include "cardbench/channel_poll.h"
#include "cardbench/program.h"

#include "kvkern/fake.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

using namespace cardbench;
namespace fake = kvkern::fake;

class NoHooks : public Hooks
{
  public:
    void MessageBox(const std::string&, const std::string&) override {}
    std::string ChooseFile(bool, const std::string&, const std::string&) override { return {}; }
    bool RunAndWait(const std::string&) override { return false; }
    uint32_t TickCount() override { return 0; }
    std::string CurrentDirectory() override { return {}; }
};

// The getters of one tick, as the poll calls them, with nothing kept.
void Getters(int channels)
{
    char text[KVD_NUMBER_SIZE];
    for (int ch = 0; ch < channels; ++ch)
        benchmark::DoNotOptimize(KvdVox_GetLineVoltage(ch));
    for (int ch = 0; ch < channels; ++ch)
    {
        KVD_PLAY_INFO play{};
        KVD_REC_INFO rec{};
        benchmark::DoNotOptimize(KvdChl_GetState(ch));
        benchmark::DoNotOptimize(KvdVox_GetDtmfStr(ch, text, 0));
        benchmark::DoNotOptimize(KvdVox_GetToneAnalyzeResult(ch));
        benchmark::DoNotOptimize(KvdVox_GetTmEnergy(ch));
        benchmark::DoNotOptimize(KvdVox_GetPeakFreq(ch));
        benchmark::DoNotOptimize(KvdVox_QueryBargeInState(ch));
        benchmark::DoNotOptimize(KvdVox_QueryIsSound(ch));
        benchmark::DoNotOptimize(KvdVox_GetNoSoundTime(ch));
        benchmark::DoNotOptimize(KvdVox_QueryPlayInfo(ch, &play));
        benchmark::DoNotOptimize(KvdVox_QueryRecInfo(ch, &rec));
        benchmark::DoNotOptimize(KvdChl_GetEchoTrapStat(ch));
        benchmark::DoNotOptimize(KvdChl_CallerNumberGet(ch, text));
        benchmark::DoNotOptimize(KvdChl_GetRxOriginalNumLen(ch));
        benchmark::DoNotOptimize(KvdSs1_GetRxCas(ch));
        benchmark::DoNotOptimize(KvdSs1_GetRxR2(ch));
        benchmark::DoNotOptimize(KvdChl_GetStateDuration(ch));
        benchmark::DoNotOptimize(KvdChl_CalleeNumberGet(ch, text));
    }
}

template <typename F> double Ms(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PollOf5000Channels(benchmark::State& state)
{
    constexpr int kChannels = 5000;
    fake::reset({.enabled = true, .max_ch = kChannels});
    g_nMaxCh = ReadMaxCh();
    g_bPolling = 1;
    NoHooks hooks;
    ChannelList list;
    AutoCalls runs(hooks, list);
    ChannelPoll poll(list, runs);
    poll.InitChannelList();
    poll.OnTimer(); // the first tick writes every cached cell
    std::vector<double> polls, refs, ratios;
    for (auto _ : state)
    {
        // A tenth of the channels change state at every tick.
        for (int ch = 0; ch < kChannels; ch += 10)
            fake::script("KvdChl_GetState", ch).always({.result = static_cast<int>(polls.size() % 3)});
        fake::clear_calls(); // the stand-in's call log is not what is measured
        const double p = Ms([&] { poll.OnTimer(); });
        fake::clear_calls();
        const double r = Ms([&] { Getters(kChannels); });
        polls.push_back(p);
        refs.push_back(r);
        ratios.push_back(p / r);
    }
    state.counters["poll_ms"] = Median(polls);
    state.counters["getters_ms"] = Median(refs);
    state.counters["ratio"] = Median(ratios);
    state.counters["tick_share"] = Median(polls) / 200.0;
}
BENCHMARK(BM_PollOf5000Channels)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
