#pragma once

// Skeletons the tests write themselves, and what they draw with: three 4x4
// atlas pages ("white.png", "blue.png", "black.png", one region each, named
// after the page), skeleton JSON over two bones, and loading through the
// engine's texture and attachment loaders into the skeleton data manager.
//
// Skeleton units are pixels of the tests' 32x32 view once the node is
// scaled by 1/16: the view shows -16..16 in both directions.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/spine.h"

namespace keel {
namespace renderer {
class Texture2D;
}
} // namespace keel

namespace keeltest {

extern const char kPagesAtlas[];

// Bones "root" and "hand" (on root at (8, 0), turned 90 degrees, length 4);
// `slots` and `attachments` are the JSON of the slots array and of the
// default skin's attachments; `animations` and `events` the contents of
// those objects (may be empty).
std::string skeletonJson(const std::string& slots, const std::string& attachments,
                         const std::string& animations = "", const std::string& events = "");

// A region attachment entry: key on `page`'s region, centred at (x, y), w x h.
std::string regionJson(const std::string& key, const std::string& page, float x, float y, float w, float h);
// A four-vertex mesh over `page`'s region, the square (x0, y0)..(x1, y1).
std::string squareMeshJson(const std::string& key, const std::string& page, float x0, float y0, float x1, float y1);
// A clipping attachment: the rectangle (x0, y0)..(x1, y1), ending at `endSlot`.
std::string clipRectJson(const std::string& key, const std::string& endSlot, float x0, float y0, float x1, float y1);

// Page name -> texture for the atlas parse.
using PageTextures = std::map<std::string, keel::middleware::Texture2D*>;

// A middleware texture over `native` (retained), size 4x4. The caller owns
// the returned reference.
keel::middleware::Texture2D* wrapTexture(keel::renderer::Texture2D* native);

// Parses the atlas with the pages' textures (the texture-loader hook
// installed for the parse only) and the skeleton with the engine's
// attachment loader, and puts both under `uuid` in the skeleton data
// manager. The reader's error, or empty.
std::string loadJsonSkeleton(const std::string& uuid, const std::string& json, const PageTextures& pages);
std::string loadBinarySkeleton(const std::string& uuid, const std::vector<unsigned char>& bytes,
                               const PageTextures& pages);

// Writes the binary form's data types (big-endian, varints, strings).
class BinaryWriter {
public:
    void byte(int value) { bytes.push_back(static_cast<unsigned char>(value)); }
    void boolean(bool value) { byte(value ? 1 : 0); }
    void u32(uint32_t value);
    void f(float value);
    void varint(uint32_t value);
    void str(const char* text);
    void floats(std::initializer_list<float> values);

    std::vector<unsigned char> bytes;
};

// The region and mesh skeleton in the binary form: slot "blue" a region on
// "blue" at (-10, 10) 8x8, slot "mesh" (additive) the square (2, 2)..(10, 10)
// on "white", slot colour red.
std::vector<unsigned char> binarySkeleton();

// Counts frees of runtime objects at the addresses it watches, while alive.
// Memory is reused: watch an object while it lives, count right after.
class DisposeCounter {
public:
    DisposeCounter();
    ~DisposeCounter();
    // Counts the frees at `address` from now on (0 so far).
    void watch(const void* address);
    int count(const void* address) const;
    static void record(void* address);

private:
    static inline std::map<const void*, int>* _counts = nullptr;
};

} // namespace keeltest
