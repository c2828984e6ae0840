// Saving a 1 MB file from a script's writeDataToFile, which writes a new file
// beside the target and renames it over the target once whole, against
// writing the target in place with stdio (a full disk or a kill then leaves
// it cut).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Data.h"
#include "platform/FileUtils.h"

namespace {

constexpr size_t kSaveBytes = 1 << 20;

// A temporary folder holding save.bin, written once before the runs so
// each run replaces a file as a game's save does.
struct SaveFolder {
    std::string folder;
    std::string target;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kSaveBytes, 's');

    SaveFolder() {
        char pattern[] = "/tmp/keel-file-write-bench-XXXXXX";
        folder = mkdtemp(pattern);
        target = folder + "/save.bin";
        std::FILE* file = std::fopen(target.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    ~SaveFolder() { std::filesystem::remove_all(folder); }
};

void BM_SaveInPlaceWithStdio(benchmark::State& state) {
    SaveFolder save;
    for (auto _ : state) {
        std::FILE* file = std::fopen(save.target.c_str(), "wb");
        const size_t written = std::fwrite(save.bytes.data(), 1, save.bytes.size(), file);
        const bool closed = std::fclose(file) == 0;
        benchmark::DoNotOptimize(written == save.bytes.size() && closed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSaveBytes));
}
BENCHMARK(BM_SaveInPlaceWithStdio)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SaveWithWriteDataToFile(benchmark::State& state) {
    SaveFolder save;
    keel::Data data;
    data.copy(save.bytes.data(), static_cast<ssize_t>(save.bytes.size()));
    keel::FileUtils* files = keel::FileUtils::getInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(files->writeDataToFile(data, save.target));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSaveBytes));
}
BENCHMARK(BM_SaveWithWriteDataToFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
