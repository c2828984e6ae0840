#pragma once

// The audio engine's tagged log lines ("E/AudioCache (270): ..."), written
// to standard output as one line each, from any thread.

namespace keel {

void audioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace keel
