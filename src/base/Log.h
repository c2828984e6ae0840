#pragma once

namespace keel {

// Writes one formatted line to standard output: the text (cut at 16380
// characters) followed by "\n", flushed at once. Safe to call from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace keel
