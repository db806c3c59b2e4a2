// The machine description parser and the profile layer's section list over
// files of n sections; the reported complexity is that of the file's size.
#include "sim/description.h"
#include "win32/profile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

void BM_ParseDescription(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::string text = "[Machine]\nRoot=r\n[Slot0]\nBoard=290\nSerial=1\n[Slot1]\nBoard=16\nSerial=2\n";
    for (int i = 0; i < n; ++i)
        text += "[Line" + std::to_string(i) + "]\nA=0:" + std::to_string(i % 64) + "\nB=1:1\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(sim::parse_description(text, "/base"));
    state.SetComplexityN(n);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseDescription)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

void BM_ListProfileSections(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvbench.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(tmpl) / "sections.ini";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < n; ++i)
            out << "[Section" << i << "]\r\nKey=" << i << "\r\n";
    }
    std::vector<char> buf(size_t(n) * 16 + 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), DWORD(buf.size()), file.c_str()));
    state.SetComplexityN(n);
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_ListProfileSections)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

} // namespace
