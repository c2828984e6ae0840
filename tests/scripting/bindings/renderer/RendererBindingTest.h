#pragma once

// The renderer module's classes on a fresh script engine over a headless GL
// context, with the gfx module registered before them as at start-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "renderer/support/HeadlessView.h"

namespace keeltest {

// A node pool and one unit of `slots` (4) slots laid out as the scripts lay
// it out: `blocks` are the node arrays in block order, `register()` binds
// them as unit 0, `use(slot, x, y)` puts a node at (x, y) in a slot, and
// `setParent(slot, parentSlot)` names its parent (a proxy made for a slot
// starts as a root).
extern const char* const kNodeUnitScript;

class RendererBindingTest : public EngineTest {
protected:
    static constexpr int kSize = 16;

    void SetUp() override;
    void TearDown() override;

    // The message a binding prints when its count check fails.
    static std::string countMessage(size_t given, size_t expected);

    // Clears the view to a colour; the pixel at (x, y), bottom-up.
    static void clearView(float r, float g, float b);
    static Pixel readPixel(int x, int y);

private:
    std::unique_ptr<KLEAGLView> _view;
};

} // namespace keeltest
