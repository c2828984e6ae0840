// "loadImage" end to end: 100 small PNG files read, decoded on the image
// pool and handed to the script callback, with the main thread turning the
// scheduler the way the frame loop does.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "platform/linux/FileUtilsLinux.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace {

// This creates 100 files of 32 x 32 pixels.
constexpr int kImages = 100;
constexpr int kSide = 32;

struct Setup {
    std::shared_ptr<keel::Scheduler> scheduler = std::make_shared<keel::Scheduler>();
    std::string folder;

    Setup() {
        // Setup installs its scheduler as the shared one. The load loop turns it with update(0).
        keel::Scheduler::setShared(scheduler);
        char pattern[] = "/tmp/keel-loadimage-bench-XXXXXX";
        // mkdtemp rewrites the X's in pattern in place and returns it, so folder gets the unique
        // path.
        folder = mkdtemp(pattern);
        std::vector<unsigned char> pixels(kSide * kSide * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<unsigned char>(i * 7);
        }
        keel::Image image;
        // 32 * 32 * 4 = 4096 bytes of pixels are saved under 100 names, 0.png to 99.png.
        image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8, false);
        for (int i = 0; i < kImages; ++i) {
            image.saveToFile(folder + "/" + std::to_string(i) + ".png", false);
        }
        keel::FileUtils::getInstance()->addSearchPath(folder);
        keel::FileUtilsLinux::setDocumentsPath(folder); // local storage goes there
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        engine->start();
        // onImage counts only images that arrive with a nonzero width.
        engine->evalString("var loaded = 0; function onImage(img) { if (img.width) ++loaded; }");
    }
    ~Setup() { std::filesystem::remove_all(folder); }
};

int32_t evalInt(const char* code) {
    se::Value result;
    se::ScriptEngine::getInstance()->evalString(code, -1, &result);
    return result.toInt32();
}

void BM_LoadImageHundredPngs(benchmark::State& state) {
    // The static Setup is built once per process, on the first run and before the timed loop.
    static Setup setup;
    const std::string requests = "loaded = 0; for (var i = 0; i < " + std::to_string(kImages) +
                                 "; ++i) jsb.loadImage(i + '.png', onImage);";
    for (auto _ : state) {
        se::ScriptEngine::getInstance()->evalString(requests.c_str());
        // The main thread polls the script counter until all 100 images report. Each pass turns
        // the scheduler once with delta 0, then yields.
        while (evalInt("loaded") < kImages) {
            setup.scheduler->update(0);
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
// Real time is used because decoding runs on pool threads, which the main thread's CPU time would
// not include.
BENCHMARK(BM_LoadImageHundredPngs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
