#pragma once

// glibc's allocator tuned at start-up so the heap stays as large as a frame
// needs it. Each frame the GL driver (llvmpipe) allocates tens of megabytes
// of binned scene data and frees them once the frame is drawn; with glibc's
// defaults the freed top of the heap goes back to the kernel and every page
// of it is faulted in again the next frame, and so would every block of a
// few megabytes a script makes and drops each frame. Every arena keeps what
// it held, the loading threads' too: decoded images therefore come from
// image memory (platform/ImageMemory.h), not from malloc: it keeps what
// images released for the next ones while images load, and gives it back
// to the kernel once loading rests. See HeapSettings.cpp for the values and the
// measurements behind them.
//
// KEEL_MALLOC_DEFAULTS=1 leaves glibc at its defaults (to compare); any
// malloc setting given to glibc itself through the environment
// (MALLOC_*_ variables, glibc.malloc tunables) also leaves it alone.

#include <functional>

namespace keel {

enum class HeapSettingsChoice {
    Apply,
    // KEEL_MALLOC_DEFAULTS asked for glibc's defaults.
    KeepDefaults,
    // The environment sets glibc's malloc parameters itself.
    LeaveToEnvironment,
};

// The choice the environment makes, read through `lookup` (getenv's shape).
HeapSettingsChoice heapSettingsChoice(const std::function<const char*(const char*)>& lookup);

// Applies the settings when the process environment lets it; true when applied.
bool applyHeapSettings();

} // namespace keel
