// Preparing a hot update records a download state for every asset of the
// new manifest. The cost per asset must stay flat as manifests grow: the
// items-per-second figure is about the same at 10,000 and at 80,000 assets.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "extensions/assets-manager/Manifest.h"

namespace {

using keel::extension::AssetState;
using keel::extension::Manifest;

std::string keyOf(int64_t i) {
    return "a/" + std::to_string(i) + ".png";
}

std::string manifestOf(int64_t count) {
    std::string text = "{\"version\": \"2.0\", \"packageUrl\": \"http://127.0.0.1/pkg\", \"assets\": {";
    for (int64_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\"" : ", \"") + keyOf(i) + "\": {\"md5\": \"" + std::to_string(i) + "\", \"size\": 100}";
    }
    return text + "}}";
}

void BM_RecordEveryAssetState(benchmark::State& state) {
    const int64_t count = state.range(0);
    const std::string text = manifestOf(count);
    std::vector<std::string> keys;
    for (int64_t i = 0; i < count; ++i) {
        keys.push_back(keyOf(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* manifest = new Manifest(text, "/tmp/");
        state.ResumeTiming();
        for (const std::string& key : keys) {
            manifest->markAssetState(key, AssetState::Pending);
        }
        state.PauseTiming();
        manifest->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordEveryAssetState)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond);

} // namespace
