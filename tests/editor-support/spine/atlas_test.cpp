// The 3.8 atlas text: pages, regions, texture loading and refusals.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace spine;
using namespace spine_test;

namespace {

// Builds an atlas from text in memory and the caller owns the result. The dir is placed in front
// of each page name that goes to the loader, and the loader may be null.
Atlas* parse(const std::string& text, TextureLoader* loader = nullptr, const char* dir = "") {
    return new Atlas(text.data(), static_cast<int>(text.size()), dir, loader);
}

TEST(Atlas, PagesAndRegions) {
    RecordingTextureLoader loader;
    std::unique_ptr<Atlas> atlas(parse(kAtlas, &loader));
    ASSERT_TRUE(atlas->isValid()) << atlas->getError().buffer();
    ASSERT_EQ(1u, atlas->getPages().size());
    AtlasPage& page = *atlas->getPages()[0];
    EXPECT_STREQ("fixture.png", page.name.buffer());
    EXPECT_EQ(4, page.width);
    EXPECT_EQ(TextureFilter_Linear, page.minFilter);
    EXPECT_EQ(TextureFilter_Linear, page.magFilter);
    EXPECT_EQ(TextureWrap_ClampToEdge, page.uWrap);
    EXPECT_EQ(TextureWrap_ClampToEdge, page.vWrap);
    // With no folder, the loader gets the page name as it is.
    EXPECT_EQ(std::vector<std::string>{"fixture.png"}, loader.loaded);
    EXPECT_EQ(&loader.token, page.getRendererObject());

    ASSERT_EQ(2u, atlas->getRegions().size());
    AtlasRegion* body = atlas->findRegion("body");
    ASSERT_TRUE(body);
    EXPECT_EQ(&page, body->page);
    // Body spans 0 to 0.5 of the 4 px page, so it is 2 px wide.
    EXPECT_FLOAT_EQ(0, body->u);
    EXPECT_FLOAT_EQ(0.5f, body->u2);
    EXPECT_FLOAT_EQ(1, body->v2);
    EXPECT_FALSE(body->rotate);
    AtlasRegion* arm = atlas->findRegion("arm");
    EXPECT_TRUE(arm->rotate);
    EXPECT_EQ(90, arm->degrees);
    EXPECT_FLOAT_EQ(0.5f, arm->u);
    EXPECT_FLOAT_EQ(1, arm->u2);  // a rotated region covers height x width pixels
    EXPECT_FLOAT_EQ(0.5f, arm->v2);
    // Region lookup is case-sensitive.
    EXPECT_EQ(nullptr, atlas->findRegion("Body"));

    atlas.reset();
    // Destroying the atlas returns to the loader the same object it gave for the page.
    EXPECT_EQ(std::vector<void*>{&loader.token}, loader.unloaded);
}

TEST(Atlas, TextureLoaderMaySetThePageSizeFirst) {
    RecordingTextureLoader loader;
    // The loader overrides the page width of 4 given in the text with 8.
    loader.sizeFromFile = 8;
    std::unique_ptr<Atlas> atlas(parse(kAtlas, &loader, "assets/"));
    // The dir is joined to the page name as it is, with no separator added.
    EXPECT_EQ(std::vector<std::string>{"assets/fixture.png"}, loader.loaded);
    // Body's 2 px over a width of 8 gives 2 / 8 = 0.25, so region coordinates use the size the
    // loader set.
    EXPECT_FLOAT_EQ(0.25f, atlas->findRegion("body")->u2);
}

TEST(Atlas, ReadsFilesBesideTheirPages) {
    char dir[] = "/tmp/spine_atlas_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string atlasPath = std::string(dir) + "/fixture.atlas";
    std::ofstream(atlasPath) << kAtlas;
    std::ofstream png(std::string(dir) + "/fixture.png", std::ios::binary);
    png.write(reinterpret_cast<const char*>(kPagePng), sizeof(kPagePng));
    png.close();

    RecordingTextureLoader loader;
    {
        // Built from a file path, pages are looked for in the same directory as the atlas file.
        Atlas atlas(atlasPath.c_str(), &loader);
        ASSERT_TRUE(atlas.isValid()) << atlas.getError().buffer();
        ASSERT_EQ(1u, loader.loaded.size());
        EXPECT_EQ(std::string(dir) + "/fixture.png", loader.loaded[0]);
        // The page the loader is given exists: it is the 4x4 PNG.
        std::ifstream page(loader.loaded[0], std::ios::binary);
        char header[24] = {};
        page.read(header, 24);
        // In a PNG header, bytes 19 and 23 are the low bytes of the big-endian width and height.
        EXPECT_EQ(4, header[19]);
        EXPECT_EQ(4, header[23]);
    }
    Atlas missing((std::string(dir) + "/missing.atlas").c_str(), &loader);
    EXPECT_FALSE(missing.isValid());
    std::remove(atlasPath.c_str());
    std::remove((std::string(dir) + "/fixture.png").c_str());
    // The files must be removed first, because rmdir only removes an empty directory.
    rmdir(dir);
}

TEST(Atlas, OptionalLinesAndOldPages) {
    std::unique_ptr<Atlas> atlas(parse(R"(
old.png
format: RGB888
filter: MipMapLinearLinear,Nearest
repeat: xy
nine
  rotate: 180
  xy: 1, 2
  size: 3, 4
  split: 1, 1, 2, 2
  pad: 0, 1, 0, 1
  orig: 5, 6
  offset: 1, 1
  index: 7

second.png
size: 2,2
format: Alpha
filter: Nearest,Nearest
repeat: x
tile
  rotate: false
  xy: 0, 0
  size: 2, 2
  orig: 2, 2
  offset: 0, 0
  index: -1
)"));
    ASSERT_TRUE(atlas->isValid()) << atlas->getError().buffer();
    ASSERT_EQ(2u, atlas->getPages().size());
    AtlasPage& old = *atlas->getPages()[0];
    EXPECT_EQ(0, old.width);  // old packers leave the size out
    EXPECT_EQ(Format_RGB888, old.format);
    EXPECT_EQ(TextureFilter_MipMapLinearLinear, old.minFilter);
    // repeat: xy sets both wraps to Repeat. On the second page, x sets only the u wrap.
    EXPECT_EQ(TextureWrap_Repeat, old.uWrap);
    EXPECT_EQ(TextureWrap_Repeat, old.vWrap);
    AtlasRegion* nine = atlas->findRegion("nine");
    EXPECT_EQ(180, nine->degrees);
    // The 180 is kept as degrees, while the rotate flag stays false.
    EXPECT_FALSE(nine->rotate);
    ASSERT_EQ(4u, nine->splits.size());
    EXPECT_EQ(2, nine->splits[3]);
    ASSERT_EQ(4u, nine->pads.size());
    EXPECT_EQ(7, nine->index);
    EXPECT_FLOAT_EQ(0, nine->u2);  // no page size: no coordinates rather than infinities
    AtlasPage& second = *atlas->getPages()[1];
    EXPECT_EQ(TextureWrap_Repeat, second.uWrap);
    EXPECT_EQ(TextureWrap_ClampToEdge, second.vWrap);
    // Each region belongs to the page named most recently above it. A blank line starts a new
    // page.
    EXPECT_EQ(&second, atlas->findRegion("tile")->page);
}

TEST(Atlas, RefusesMalformedText) {
    std::string good = kAtlas;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each case changes or cuts one part of the good text.
    const std::string cases[] = {
        good.substr(0, good.find("orig")),                          // truncated region
        good.substr(0, good.find("filter")),                        // truncated page
        replaced("xy: 0, 0", "xy: zero, 0"),                         // not a number
        replaced("xy: 0, 0", "xy: 0, 99999999999"),                  // beyond any page
        replaced("xy: 0, 0", "xy: 0"),                               // one value
        replaced("Linear,Linear", "Linear,Blurry"),                  // unknown filter word
        replaced("Linear,Linear", "linear,linear"),                  // words match exactly
        replaced("RGBA8888", "RGBA9999"),                            // unknown format
        replaced("  rotate: false\n  xy: 0, 0", "  bounds: 0, 0, 2, 4"),  // 4.x region lines
        replaced("size: 2, 4", "size: 2, 4, 1, 1, 1"),               // too many values
    };
    for (const std::string& text : cases) {
        RecordingTextureLoader loader;
        std::unique_ptr<Atlas> atlas(parse(text, &loader));
        EXPECT_FALSE(atlas->isValid()) << text;
        // A failed parse keeps no pages and no regions.
        EXPECT_EQ(0u, atlas->getPages().size());
        EXPECT_EQ(0u, atlas->getRegions().size());
        // A page whose texture was loaded before the failure is unloaded.
        EXPECT_EQ(loader.loaded.size(), loader.unloaded.size());
    }
}

} // namespace
