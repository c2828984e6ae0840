// Atlas pages on the graphics device: one alpha texture per page, and only
// the rows that changed go up again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/gfx/Texture.h"
#include "renderer/label/FontAtlas.h"
#include "support/GLRecorder.h"
#include "support/GfxTest.h"

namespace keeltest {
namespace {

using keel::FontAtlasFrame;
using keel::Rect;
using testing::ElementsAre;

// Fixture for an atlas page's texture on a GfxTest device, where kSize is the 32-pixel side seen
// in the recorded uploads.
class LabelAtlasTexture : public GfxTest {
protected:
    // Records only the GL calls made while the page builds or updates its texture, so a test can
    // check which uploads happened.
    std::vector<std::string> recordGetTexture(FontAtlasFrame& frame, keel::renderer::Texture2D** texture) {
        GLRecorder::start();
        *texture = frame.getTexture();
        return GLRecorder::stop();
    }
    // The alpha of the page at (x, y), drawn over the whole view.
    uint8_t sampledAlpha(keel::renderer::Texture2D* texture, int x, int y) {
        device()->setViewport(0, 0, kSize, kSize);
        device()->setVertexBuffer(0, makeFullQuad());
        device()->setProgram(makeProgram(kPositionUvVertexShader, kTextureFragmentShader));
        device()->setTexture(hashOf("u_texture"), texture, 0);
        // Six vertices draw the two triangles of the full-view quad, so every view pixel samples
        // the texture.
        device()->draw(0, 6);
        return readPixel(x, y)[3];
    }
    // Prints a pointer as a decimal integer, matching how the recorder writes pointer arguments.
    static std::string pointer(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
};

TEST_F(LabelAtlasTexture, APageIsOneAlphaTextureUpdatedByItsChangedRows) {
    FontAtlasFrame frame;
    frame.reinit(1, kSize, kSize);
    Rect placed;
    ASSERT_FALSE(frame.append(4, 4, std::vector<uint8_t>(16, 255), &placed));

    keel::renderer::Texture2D* texture = nullptr;
    std::vector<std::string> calls = recordGetTexture(frame, &texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), kSize);
    // The first getTexture uploads the whole page in one glTexImage2D straight from the frame's
    // pixel buffer, with no sub-image update.
    EXPECT_THAT(GLRecorder::only(calls, "glTexImage2D"),
                ElementsAre("glTexImage2D(3553, 0, 6406, 32, 32, 0, 6406, 5121, " +
                            pointer(frame.getPixels().data()) + ")"));
    EXPECT_FALSE(GLRecorder::contains(calls, "glTexSubImage2D"));
    EXPECT_THAT(GLRecorder::only(calls, "glTexParameteri"),
                ElementsAre("glTexParameteri(3553, 10241, 9729)", "glTexParameteri(3553, 10240, 9729)",
                            "glTexParameteri(3553, 10242, 33071)", "glTexParameteri(3553, 10243, 33071)"));
    // Building the texture also clears the page's dirty region.
    EXPECT_FALSE(frame.isDirty());

    // A glyph in the first row: rows 2 .. 4 of the whole width go up.
    ASSERT_FALSE(frame.append(6, 3, std::vector<uint8_t>(18, 128), &placed));
    // The first glyph spans x 2..5, and a 2-pixel gap puts the next one at x 8 in the same row,
    // starting at the 2-pixel top margin.
    EXPECT_EQ(placed, Rect(8, 2, 6, 3));
    keel::renderer::Texture2D* again = nullptr;
    calls = recordGetTexture(frame, &again);
    EXPECT_EQ(again, texture);
    // Only the dirty rows 2..4 go up, at full width; the data pointer skips 2 * kSize bytes, which
    // is the start of row 2 at one byte per pixel.
    EXPECT_THAT(GLRecorder::only(calls, "glTexSubImage2D"),
                ElementsAre("glTexSubImage2D(3553, 0, 0, 2, 32, 3, 6406, 5121, " +
                            pointer(frame.getPixels().data() + 2 * kSize) + ")"));
    EXPECT_FALSE(GLRecorder::contains(calls, "glTexImage2D"));

    // Nothing changed: nothing is sent.
    calls = recordGetTexture(frame, &again);
    EXPECT_FALSE(GLRecorder::contains(calls, "glTexSubImage2D"));

    // (3,3) lies in the first glyph (255), (9,3) in the second (128), (7,3) in the gap between
    // them, and (20,20) is untouched page.
    EXPECT_EQ(sampledAlpha(texture, 3, 3), 255);
    EXPECT_EQ(sampledAlpha(texture, 9, 3), 128);
    EXPECT_EQ(sampledAlpha(texture, 7, 3), 0);
    EXPECT_EQ(sampledAlpha(texture, 20, 20), 0);
}

TEST_F(LabelAtlasTexture, AReinitialisedPageGetsAFreshTexture) {
    FontAtlasFrame frame;
    frame.reinit(1, 16, 16);
    keel::renderer::Texture2D* first = frame.getTexture();
    ASSERT_NE(first, nullptr);
    // The extra retain keeps the first texture alive after reinit, so its count can be read and
    // the page's own hold shown to be gone.
    first->retain();
    frame.reinit(1, 16, 16);
    keel::renderer::Texture2D* second = frame.getTexture();
    EXPECT_NE(second, nullptr);
    // The first page's texture is no longer held by the page.
    EXPECT_EQ(first->getReferenceCount(), 1);
    first->release();
}

} // namespace
} // namespace keeltest
