// An image's worth of memory taken, written in full and released, over and
// over, as loading image after image does: image memory (which keeps
// released mappings for the next image) beside glibc's malloc with Keel's
// heap settings, and beside a fresh mapping each time (what every load cost
// when released mappings went straight back). "faults" is the minor page
// faults per iteration.

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/ImageMemory.h"
#include "platform/linux/HeapSettings.h"

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <typename Take, typename Give>
void writeAndRelease(benchmark::State& state, Take take, Give give) {
    static const bool settings = keel::applyHeapSettings();
    (void)settings;
    const auto bytes = static_cast<size_t>(state.range(0));
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        auto* block = static_cast<unsigned char*>(take(bytes));
        if (block == nullptr) {
            state.SkipWithError("out of memory");
            break;
        }
        std::memset(block, 0x5A, bytes);
        benchmark::DoNotOptimize(block);
        give(block, bytes);
    }
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ImageMemory(benchmark::State& state) {
    writeAndRelease(
        state, [](size_t bytes) { return keel::allocateImageMemory(bytes); },
        [](unsigned char* block, size_t) { keel::releaseImageMemory(block); });
}

void BM_Malloc(benchmark::State& state) {
    writeAndRelease(
        state, [](size_t bytes) { return std::malloc(bytes); }, [](unsigned char* block, size_t) { std::free(block); });
}

void BM_FreshMapping(benchmark::State& state) {
    writeAndRelease(
        state,
        [](size_t bytes) {
            void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            return start == MAP_FAILED ? nullptr : start;
        },
        [](unsigned char* block, size_t bytes) { munmap(block, bytes); });
}

// 64 KiB (the smallest mapped block) to a 2048 x 2048 image.
void imageSizes(benchmark::internal::Benchmark* bench) {
    for (const long bytes : {64L << 10, 256L << 10, 1L << 20, 8L << 20, 16L << 20}) {
        bench->Arg(bytes);
    }
}
BENCHMARK(BM_ImageMemory)->Apply(imageSizes);
BENCHMARK(BM_Malloc)->Apply(imageSizes);
BENCHMARK(BM_FreshMapping)->Apply(imageSizes);

} // namespace
