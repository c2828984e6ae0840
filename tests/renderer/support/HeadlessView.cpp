/*
 * Opens the headless GL view for a test and leaves GL drawing into its default frame buffer, with
 * a fresh state cache and no graphics device.
 */
#include "HeadlessView.h"

#include <gtest/gtest.h>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"

namespace keeltest {

void openHeadlessView(std::unique_ptr<KLEAGLView>& view, int size) {
    view.reset(KLEAGLView::viewWithFrame(size, size, KLEAGLView::ColorFormat::RGBA8, GL_DEPTH24_STENCIL8, false,
                                         nullptr, false, 0, 1));
    // On failure the assertion returns here, before any GL call on a context that was not made.
    ASSERT_TRUE(view->getFailure().empty()) << view->getFailure();
    view->layoutSubviews();
    glBindFramebuffer(GL_FRAMEBUFFER, view->getDefaultFramebuffer());
    glViewport(0, 0, size, size);
    keel::glcache::reset();
    keel::renderer::DeviceGraphics::destroy();
}

} // namespace keeltest
