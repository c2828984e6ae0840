#include "platform/linux/HeapSettings.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace keel {

namespace {

// Free memory at the top of a heap is given back only beyond this. A frame of
// 800 skeletons puts about 80 MiB of scene data through the driver; with the
// default (128 KiB, raised only by freed mappings) 200 skeletons fault
// 4,500 pages a frame and spend about four times as long per frame as with
// the heap kept (bench/skeleton_crowd). 32 MiB still gave memory back at 800
// skeletons; 128 MiB leaves room above the largest frame measured.
constexpr int kTrimThreshold = 128 * 1024 * 1024;
// Blocks from this size up get mappings of their own, unmapped on free.
// Setting the trim threshold fixes glibc's dynamic threshold at 128 KiB, so
// this is set with it, between two kinds of block:
// - the driver's, which must stay in the heap: per frame 16-32 KiB and
//   64 KiB blocks (bench/skeleton_crowd, 800 skeletons); its largest
//   (1.25 MiB) are made once;
// - decoded images (4 MiB for 1024 x 1024), which must go back when freed.
//   The loading threads decode them in their own arenas, and an arena's
//   first heap (at most 64 MiB) never shrinks under the trim threshold
//   above: at 32 MiB six 2048 x 2048 loads left 128 MiB resident after
//   they were collected. Trimming after each load instead (malloc_trim)
//   would trim the main arena too, and the next frame would fault all of
//   the driver's scene data in again.
constexpr int kMmapThreshold = 4 * 1024 * 1024;

// The variables glibc reads its malloc parameters from.
constexpr const char* kGlibcMallocVariables[] = {"MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_",
                                                 "MALLOC_MMAP_THRESHOLD_", "MALLOC_MMAP_MAX_", "MALLOC_ARENA_MAX",
                                                 "MALLOC_ARENA_TEST"};

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

} // namespace

HeapSettingsChoice heapSettingsChoice(const std::function<const char*(const char*)>& lookup) {
    const char* defaults = lookup("KEEL_MALLOC_DEFAULTS");
    if (isSet(defaults) && std::strcmp(defaults, "0") != 0) {
        return HeapSettingsChoice::KeepDefaults;
    }
    for (const char* name : kGlibcMallocVariables) {
        if (isSet(lookup(name))) {
            return HeapSettingsChoice::LeaveToEnvironment;
        }
    }
    const char* tunables = lookup("GLIBC_TUNABLES");
    if (isSet(tunables) && std::strstr(tunables, "glibc.malloc.") != nullptr) {
        return HeapSettingsChoice::LeaveToEnvironment;
    }
    return HeapSettingsChoice::Apply;
}

bool applyHeapSettings() {
    if (heapSettingsChoice([](const char* name) { return std::getenv(name); }) != HeapSettingsChoice::Apply) {
        return false;
    }
    // mallopt returns 1 on success; an allocator that is not glibc's (a
    // sanitizer's) refuses, and the process runs on its defaults.
    const bool trim = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
    return trim && mmap;
}

} // namespace keel
