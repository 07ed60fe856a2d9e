// Parsing the registry store, which the program reads at start-up: a file of
// many keys, and one key of many values. Both must grow linearly.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/registry_store.h"

namespace {

std::string ManyKeys(int count)
{
    std::string text = "REGEDIT4\n";
    for (int i = 0; i < count; ++i) {
        text += "\n[HKEY_CURRENT_USER\\Software\\Bench\\Key " + std::to_string(i) + "]\n";
        text += "\"Value\"=\"" + std::to_string(i) + "\"\n";
    }
    return text;
}

std::string ManyValues(int count)
{
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Bench]\n";
    for (int i = 0; i < count; ++i)
        text += "\"Value " + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    return text;
}

void ParseText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        CRegistryParseError error;
        std::optional<CRegistryImage> image = CRegistryImage::Parse(text, error);
        if (!image)
            state.SkipWithError("the text did not parse");
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseRegistryKeys(benchmark::State& state)
{
    ParseText(state, ManyKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseRegistryKeys)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ParseRegistryValues(benchmark::State& state)
{
    ParseText(state, ManyValues(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseRegistryValues)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
