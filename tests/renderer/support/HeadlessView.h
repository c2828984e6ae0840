#pragma once

// The headless GL view the GL test fixtures draw into.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/linux/KLEAGLView.h"

namespace keeltest {

using Pixel = std::array<uint8_t, 4>;

// A size x size RGBA8 view with depth and stencil, its frame buffer bound
// with the viewport over all of it, the GL state cache reset and the
// graphics device gone (its next use makes a fresh one). A fatal failure
// when no context can be made: wrap the call in ASSERT_NO_FATAL_FAILURE.
void openHeadlessView(std::unique_ptr<KLEAGLView>& view, int size);

} // namespace keeltest
