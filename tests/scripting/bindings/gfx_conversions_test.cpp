// The texture upload records as scripts write them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"
#include "scripting/js-bindings/manual/jsb_conversions_gfx.h"

namespace keeltest {
namespace {

using keel::renderer::Texture;
using testing::HasSubstr;

class GfxConversions : public EngineTest {};

TEST_F(GfxConversions, TextureOptionsOverlayTheCallersDefaults) {
    // Two images: a 16-byte typed array and a null.
    const se::Value images =
        eval("var pixels = new Uint8Array(16); ({width: 256, height: 128, images: [pixels, null]})");
    Texture::Options options;
    ASSERT_TRUE(seval_to_TextureOptions(images, &options));
    ASSERT_EQ(options.images.size(), 2u);
    EXPECT_EQ(options.images[0].length, 16u);
    EXPECT_NE(options.images[0].data, nullptr);
    // A null image is kept as an entry with no data rather than dropped.
    EXPECT_EQ(options.images[1].data, nullptr);
    EXPECT_EQ(options.width, 256);
    EXPECT_EQ(options.height, 128);
    // Fields the object leaves out keep the values of a default-constructed Options.
    const Texture::Options defaults;
    EXPECT_EQ(options.glInternalFormat, defaults.glInternalFormat);
    EXPECT_EQ(options.glFormat, defaults.glFormat);
    EXPECT_EQ(options.wrapS, defaults.wrapS);
    EXPECT_EQ(options.minFilter, defaults.minFilter);
    EXPECT_FALSE(options.flipY);

    // Each case converts into a fresh Options and checks only the fields it names.
    const struct {
        const char* object;
        void (*check)(const Texture::Options&);
    } cases[] = {
        {"({width: null})", [](const Texture::Options& o) { EXPECT_EQ(o.width, 0); }},
        {"({width: undefined})", [](const Texture::Options& o) { EXPECT_EQ(o.width, 0); }},
        {"({minFilter: undefined, flipY: undefined})",
         [](const Texture::Options& o) {
             // For minFilter, undefined gives 1 while null gives 0, so the two are not treated
             // alike.
             EXPECT_EQ(o.minFilter, 1);
             EXPECT_FALSE(o.flipY);
         }},
        {"({minFilter: null, flipY: 1, wrapS: 65536 + 10497})",
         [](const Texture::Options& o) {
             EXPECT_EQ(o.minFilter, 0);
             EXPECT_TRUE(o.flipY);
             // Only the low 16 bits survive, so adding 65536 leaves 10497, which is GL_REPEAT.
             EXPECT_EQ(o.wrapS, GL_REPEAT);
         }},
        {"({glFormat: 6408, genMipmaps: 'yes', compressed: 0})",
         [](const Texture::Options& o) {
             EXPECT_EQ(o.glFormat, static_cast<uint32_t>(GL_RGBA));
             // Flags follow script truthiness: the string 'yes' is true and 0 is false.
             EXPECT_TRUE(o.genMipmaps);
             EXPECT_FALSE(o.compressed);
         }},
    };
    for (const auto& c : cases) {
        Texture::Options o;
        ASSERT_TRUE(seval_to_TextureOptions(eval(c.object), &o)) << c.object;
        c.check(o);
    }

    Texture::Options skipped;
    const CapturedOutput output = captureOutput([&] {
        // Elements that are neither typed arrays nor null are each skipped with an error, and
        // conversion still succeeds with no images.
        EXPECT_TRUE(seval_to_TextureOptions(eval("({images: [new ArrayBuffer(4), 3]})"), &skipped));
        // A value that is not an object fails the whole conversion.
        EXPECT_FALSE(seval_to_TextureOptions(se::Value(3), &skipped));
    });
    EXPECT_TRUE(skipped.images.empty());
    // One message is printed per rejected element, with no separator between them.
    EXPECT_THAT(output.err, HasSubstr("Texture image isn't a typed array object or null!Texture image isn't"));
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to TextureOption failed!"));
}

TEST_F(GfxConversions, ImageOptions) {
    Texture::ImageOption option;
    ASSERT_TRUE(seval_to_TextureImageOption(
        eval("({image: new Uint8Array(12), level: 2, width: 70000, height: 3, flipY: true})"), &option));
    EXPECT_EQ(option.image.length, 12u);
    EXPECT_EQ(option.level, 2);
    // A width of 70000 keeps its low 16 bits, 70000 & 0xFFFF = 4464.
    EXPECT_EQ(option.width, 70000 & 0xFFFF);
    EXPECT_EQ(option.height, 3);
    EXPECT_TRUE(option.flipY);
    EXPECT_FALSE(option.premultiplyAlpha);
    const CapturedOutput output =
        captureOutput([&] { EXPECT_FALSE(seval_to_TextureImageOption(se::Value("x"), &option)); });
    EXPECT_THAT(output.err, HasSubstr("Convert parameter to TextureImageOption failed!"));
}

// A packed sub-image array: the eight header words (x, 4, 16, 8, 0, 1, 0,
// length), then `pixels` bytes.
std::string subImage(uint32_t x, uint32_t length, int pixels) {
    // The header words are written through a Uint32Array view over the same buffer, so they are
    // the array's first 32 bytes.
    return "(function () { var a = new Uint8Array(32 + " + std::to_string(pixels) +
           "); var w = new Uint32Array(a.buffer, 0, 8); w.set([" + std::to_string(x) + ", 4, 16, 8, 0, 1, 0, " +
           std::to_string(length) + "]); return a; })()";
}

TEST_F(GfxConversions, TheSubImageHeaderIsReadAndCheckedAgainstItsArray) {
    Texture::SubImageOption option;
    const se::Value value = eval(subImage(3, 512, 512));
    ASSERT_TRUE(seval_to_TextureSubImageOption(value, &option));
    EXPECT_EQ(option.x, 3);
    EXPECT_EQ(option.y, 4);
    EXPECT_EQ(option.width, 16);
    EXPECT_EQ(option.height, 8);
    EXPECT_EQ(option.level, 0);
    EXPECT_TRUE(option.flipY);
    EXPECT_FALSE(option.premultiplyAlpha);
    EXPECT_EQ(option.imageDataLength, 512u);
    uint8_t* data = nullptr;
    size_t bytes = 0;
    ASSERT_TRUE(value.toObject()->getTypedArrayData(&data, &bytes));
    // imageData points 32 bytes into the array's own storage, just past the header, so the pixels
    // are not copied.
    EXPECT_EQ(option.imageData, data + 32);

    ASSERT_TRUE(seval_to_TextureSubImageOption(eval(subImage(70000, 0, 0)), &option));
    // An x of 70000 is cut to 16 bits, giving 4464.
    EXPECT_EQ(option.x, 4464);

    // In turn: an array too short for the 32-byte header, a plain object, an ArrayBuffer that is
    // not a typed array, and a number.
    const char* refused[] = {"new Uint8Array(20)", "({})", "new ArrayBuffer(64)", "7"};
    for (const char* code : refused) {
        const CapturedOutput output =
            captureOutput([&] { EXPECT_FALSE(seval_to_TextureSubImageOption(eval(code), &option)) << code; });
        EXPECT_THAT(output.err, HasSubstr("Convert parameter to TextureSubImageOption failed!")) << code;
    }
    // A header that promises more pixels than follow it.
    captureOutput([&] { EXPECT_FALSE(seval_to_TextureSubImageOption(eval(subImage(0, 513, 512)), &option)); });
    // Lengths of 513 over 512 bytes and of 0xFFFFFFFF over 8 bytes are both refused.
    captureOutput([&] { EXPECT_FALSE(seval_to_TextureSubImageOption(eval(subImage(0, 0xFFFFFFFFu, 8)), &option)); });
}

} // namespace
} // namespace keeltest
