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
// Blocks from this size up get mappings of their own, unmapped (and faulted
// in again) on every free. Setting the trim threshold fixes glibc's dynamic
// threshold at 128 KiB, so this is raised with it, to the largest value glibc
// accepts (and the ceiling of its own dynamic threshold). A lower one makes
// every large short-lived block fault: at 4 MiB, a script that made and
// dropped a 4 MiB typed array each frame faulted 1,025 pages a frame, and
// its ticks took 50 times as long.
//
// The price: a loading thread's arena keeps what it once held (a thread's
// heaps, 64 MiB at most each, never shrink under the trim threshold above,
// and malloc_trim leaves their tops alone while it trims the main arena, so
// the next frame would fault the driver's scene data in again). Decoded
// images and the image-sized buffers on the way to them therefore come not
// from malloc but from image memory (platform/ImageMemory.h), which gives
// them back to the system once image loading rests.
constexpr int kMmapThreshold = 32 * 1024 * 1024;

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
