// The audio engine on OpenAL Soft's null device: its own main-thread cost
// per frame with the engine's full 24 sounds playing (whole-buffer and
// streamed), the streaming threads' CPU, and the time from play2d to a
// playing source for a cached and an uncached WAV, each beside the raw
// OpenAL calls in the same run.

#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"
#include "base/Scheduler.h"

namespace {

using keel::AudioEngine;

constexpr int kSounds = AudioEngine::kMaxInstanceLimit;
constexpr float kFrame = 1.0f / 60.0f;

void writeTone(const std::string& path, int frames, int channels, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> pcm(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<short>(6000.0 * std::sin(static_cast<double>(i / channels) * 0.0627));
    }
    sf_writef_short(file, pcm.data(), frames);
    sf_close(file);
}

struct Setup {
    std::shared_ptr<keel::Scheduler> scheduler = std::make_shared<keel::Scheduler>();
    std::string folder;
    std::string shortWav;
    std::string loopWav;
    std::string longWav;

    Setup() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        keel::Scheduler::setShared(scheduler);
        char pattern[] = "/tmp/keel-audio-bench-XXXXXX";
        folder = mkdtemp(pattern);
        shortWav = folder + "/short.wav";
        loopWav = folder + "/loop.wav";
        longWav = folder + "/long.wav";
        writeTone(shortWav, 4410, 1, 44100);
        writeTone(loopWav, 44100, 2, 44100);
        writeTone(longWav, 44100 * 10, 2, 44100); // 1.7 MiB of PCM: streamed
        AudioEngine::lazyInit();
        for (const std::string* path : {&shortWav, &loopWav, &longWav}) {
            bool done = false;
            AudioEngine::preload(*path, [&](bool) { done = true; });
            while (!done) {
                scheduler->update(kFrame);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ~Setup() {
        AudioEngine::end();
        std::filesystem::remove_all(folder);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Looping sounds, whole-buffer and streamed; turns frames at 60 per second
// and reports the process CPU per frame besides the main thread's own time,
// which the benchmark times.
void runFrames(benchmark::State& state, int wholeBuffer, int streamed) {
    Setup& s = setup();
    for (int i = 0; i < wholeBuffer + streamed; ++i) {
        AudioEngine::play2d(i < streamed ? s.longWav : s.loopWav, true, 0.2f);
    }
    s.scheduler->update(kFrame);
    const double cpuBefore = processCpuSeconds();
    int64_t frames = 0;
    auto nextFrame = std::chrono::steady_clock::now();
    for (auto _ : state) {
        s.scheduler->update(kFrame);
        ++frames;
        state.PauseTiming();
        nextFrame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame);
        state.ResumeTiming();
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    state.counters["process_cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(frames);
    state.counters["playing"] = AudioEngine::getPlayingAudioCount();
    AudioEngine::stopAll();
}

void BM_FrameWith24WholeBufferSounds(benchmark::State& state) {
    runFrames(state, kSounds, 0);
}
BENCHMARK(BM_FrameWith24WholeBufferSounds)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_FrameWith24StreamedSounds(benchmark::State& state) {
    runFrames(state, 0, kSounds);
}
BENCHMARK(BM_FrameWith24StreamedSounds)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The engine asleep: OpenAL's mixer alone, for the process CPU baseline.
void BM_FrameWithNoSound(benchmark::State& state) {
    runFrames(state, 0, 0);
}
BENCHMARK(BM_FrameWithNoSound)->Iterations(300)->Unit(benchmark::kMicrosecond);

// What the engine's update asks OpenAL per pass, called directly.
void BM_RawSourceStatePolls(benchmark::State& state) {
    setup();
    ALuint sources[kSounds];
    alGenSources(kSounds, sources);
    for (auto _ : state) {
        for (ALuint source : sources) {
            ALint value = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    alDeleteSources(kSounds, sources);
}
BENCHMARK(BM_RawSourceStatePolls)->Unit(benchmark::kMicrosecond);

void BM_PlayCachedWavUntilTheSourcePlays(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        const int id = AudioEngine::play2d(s.shortWav);
        // A decoded file starts its source inside play2d.
        while (!AudioEngine::getImpl()->isPlayerStarted(id)) {
        }
        state.PauseTiming();
        AudioEngine::stop(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayCachedWavUntilTheSourcePlays)->Unit(benchmark::kMicrosecond);

void BM_PlayUncachedWavUntilTheSourcePlays(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        AudioEngine::uncache(s.shortWav);
        state.ResumeTiming();
        const int id = AudioEngine::play2d(s.shortWav);
        // Decoded on an audio worker, which then starts the source.
        while (!AudioEngine::getImpl()->isPlayerStarted(id)) {
            std::this_thread::yield();
        }
        state.PauseTiming();
        AudioEngine::stop(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayUncachedWavUntilTheSourcePlays)->Unit(benchmark::kMicrosecond);

// The same start done with OpenAL directly: a buffer attached and played.
void BM_RawAlSourcePlay(benchmark::State& state) {
    setup();
    std::vector<short> pcm(4410, 1000);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), 44100);
    alGenSources(1, &source);
    for (auto _ : state) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(source);
        ALint playing = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &playing);
        benchmark::DoNotOptimize(playing);
        state.PauseTiming();
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        state.ResumeTiming();
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_RawAlSourcePlay)->Unit(benchmark::kMicrosecond);

} // namespace
