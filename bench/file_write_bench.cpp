// Saving a 1 MB file from a script's writeDataToFile, which writes a new file
// beside the target and renames it over the target once whole, against
// writing the target in place with stdio (a full disk or a kill then leaves
// it cut).
// And 200 saves of a small file alone in its folder, against the same beside
// 12,000 other files (a level cache, say): their ratio is what a crowded
// folder costs each save (the folder is swept once in a run, at its first
// save, not at every save).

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

// A folder holding score.json alone, or beside `others` small files.
struct CrowdedFolder {
    std::string folder;
    std::string target;

    explicit CrowdedFolder(int others) {
        char pattern[] = "/tmp/keel-file-write-bench-XXXXXX";
        folder = mkdtemp(pattern);
        target = folder + "/score.json";
        for (int i = 0; i < others; ++i) {
            std::FILE* file = std::fopen((folder + "/level-" + std::to_string(i) + ".json").c_str(), "wb");
            std::fputs("level", file);
            std::fclose(file);
        }
    }
    ~CrowdedFolder() { std::filesystem::remove_all(folder); }
};

constexpr int kSavesPerRun = 200;

void saveScores(benchmark::State& state, const CrowdedFolder& crowd) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    for (auto _ : state) {
        for (int i = 0; i < kSavesPerRun; ++i) {
            benchmark::DoNotOptimize(files->writeStringToFile("score " + std::to_string(i), crowd.target));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSavesPerRun);
}

void BM_200SmallSavesAlone(benchmark::State& state) {
    static const CrowdedFolder alone(0);
    saveScores(state, alone);
}
BENCHMARK(BM_200SmallSavesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_200SmallSavesBeside12000Files(benchmark::State& state) {
    static const CrowdedFolder crowded(12000);
    saveScores(state, crowded);
}
BENCHMARK(BM_200SmallSavesBeside12000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
