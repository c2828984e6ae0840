/*
 * Checks how Configuration turns a GL version string, an extension string and a list of compressed
 * texture formats into capability flags. It then checks that the shared instance reads the same
 * kind of flags from a live context made by a view.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <memory>

#include "base/Configuration.h"
#include "platform/linux/KLEAGLView.h"

namespace {

using keel::Configuration;

// Each row holds a version, the extensions, the formats and the expected flags, in the order of
// the struct fields.
TEST(Configuration, CapabilitiesFromContextStrings) {
    // The ES 3.0 row lists both ETC2 formats and expects ETC2. The ES 2.0 row lists only the RGB8
    // one and expects no ETC2.
    const std::vector<int> bothEtc2 = {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGBA8_ETC2_EAC};
    const std::vector<int> oneEtc2 = {GL_COMPRESSED_RGB8_ETC2};
    const struct {
        const char* version;
        const char* extensions;
        std::vector<int> formats;
        // In the ES 3.2 row, with its second line, isGLES3 is expected false. In the null row,
        // every flag is expected false.
        bool gles3, etc2, pvrtc, astc, bgra, floatTexture, derivatives;
    } cases[] = {
        {"OpenGL ES 3.0 Apple A12 GPU", "", bothEtc2, true, true, false, false, false, true, true},
        {"OpenGL ES 2.0 Mesa", "GL_OES_standard_derivatives", oneEtc2, false, false, false, false, false, false, true},
        {"OpenGL ES 2.0", "GL_ARB_texture_float GL_IMG_texture_compression_pvrtc", {}, false, false, true, false,
         false, true, false},
        {"OpenGL ES 3.2\nsecond line", "GL_KHR_texture_compression_astc_ldr GL_IMG_texture_format_BGRA888", {},
         false, false, false, true, true, false, false},
        {nullptr, nullptr, {}, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const Configuration::Capabilities caps = Configuration::capabilitiesFrom(c.version, c.extensions, c.formats);
        // Names the failing row in messages, because the last row has no version string to print.
        const char* label = c.version != nullptr ? c.version : "(null)";
        EXPECT_EQ(caps.isGLES3, c.gles3) << label;
        EXPECT_EQ(caps.supportsETC2, c.etc2) << label;
        EXPECT_EQ(caps.supportsPVRTC, c.pvrtc) << label;
        EXPECT_EQ(caps.supportsASTC, c.astc) << label;
        EXPECT_EQ(caps.supportsBGRA8888, c.bgra) << label;
        EXPECT_EQ(caps.supportsFloatTexture, c.floatTexture) << label;
        EXPECT_EQ(caps.supportsStandardDerivatives, c.derivatives) << label;
        // NPOT is expected in every row, the null one included.
        EXPECT_TRUE(caps.supportsNPOT);
    }
}

TEST(Configuration, GathersFromTheLiveContext) {
    std::unique_ptr<KLEAGLView> view(
        KLEAGLView::viewWithFrame(8, 8, KLEAGLView::ColorFormat::RGB565, 0, false, nullptr, false, 0, 1));
    // The live-context checks below depend on the view having made its context.
    ASSERT_TRUE(view->getFailure().empty());
    Configuration* configuration = Configuration::getInstance();
    // Mesa's llvmpipe gives an OpenGL ES 3 context with both ETC2 formats.
    EXPECT_TRUE(configuration->isGLES3());
    EXPECT_TRUE(configuration->supportsETC2());
    EXPECT_TRUE(configuration->supportsFloatTexture());
    EXPECT_FALSE(configuration->supportsETC());
    EXPECT_FALSE(configuration->supportsS3TC());
    // A second call returns the same object.
    EXPECT_EQ(Configuration::getInstance(), configuration);
}

} // namespace
