// Preparing a hot update records a download state for every asset of the
// new manifest. The time per asset must not double with each doubling of
// the manifest, as it did while each state change searched the manifest:
// from 10,000 to 320,000 assets it grows only as the manifest outgrows the
// caches (about 0.2 to 0.6 us per asset on the build machine; the search
// made 80,000 assets take seconds).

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
BENCHMARK(BM_RecordEveryAssetState)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Arg(160000)->Arg(320000)->Unit(benchmark::kMillisecond);

} // namespace
