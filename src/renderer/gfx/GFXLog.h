#pragma once

// The device's tagged log lines ("E/renderer (127): ..."), written to
// standard output with a line end.

namespace keel {
namespace renderer {

void gfxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace renderer
} // namespace keel
