/*
 * Builds test skeletons and loads them into the skeleton data manager. A fixed atlas text with
 * three 4x4 pages is parsed once per load, with a temporary texture-loader hook that hands out the
 * caller's page textures. The skeleton itself comes from JSON text put together by the helpers
 * here, or from bytes made with BinaryWriter. `load` runs the atlas parse, then the JSON or binary
 * reader, then stores the result under a uuid. DisposeCounter uses the runtime's dispose callback
 * to count frees at the addresses it watches.
 */
#include "SkeletonTestSupport.h"

#include <cstring>
#include <sstream>

#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "editor-support/spine-support/KeelTextureLoader.h"
#include "renderer/gfx/Texture.h"

namespace keeltest {

const char kPagesAtlas[] = R"(
white.png
size: 4,4
format: RGBA8888
filter: Nearest,Nearest
repeat: none
white
  rotate: false
  xy: 0, 0
  size: 4, 4
  orig: 4, 4
  offset: 0, 0
  index: -1

blue.png
size: 4,4
format: RGBA8888
filter: Nearest,Nearest
repeat: none
blue
  rotate: false
  xy: 0, 0
  size: 4, 4
  orig: 4, 4
  offset: 0, 0
  index: -1

black.png
size: 4,4
format: RGBA8888
filter: Nearest,Nearest
repeat: none
black
  rotate: false
  xy: 0, 0
  size: 4, 4
  orig: 4, 4
  offset: 0, 0
  index: -1
)";

namespace {

// Default stream formatting drops trailing zeros, so 2.0f prints as "2" and 0.5f as "0.5", with at
// most six significant digits.
std::string number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Set only while `load` parses the atlas, so the hook sees the caller's pages during that parse
// and nothing outside it.
const PageTextures* g_pages = nullptr;

// Null when no parse is under way or the name is not in the map.
keel::middleware::Texture2D* pageTexture(const char* path) {
    if (g_pages == nullptr) {
        return nullptr;
    }
    auto it = g_pages->find(path);
    return it != g_pages->end() ? it->second : nullptr;
}

// One loader, created on first use and never freed, is shared by every atlas parse.
spine::KeelTextureLoader& textureLoader() {
    static spine::KeelTextureLoader* loader = new spine::KeelTextureLoader();
    return *loader;
}

template <typename Read>
std::string load(const std::string& uuid, const PageTextures& pages, Read read) {
    // The hook is installed just around the Atlas constructor and removed straight after, so later
    // texture loads elsewhere do not see these pages.
    g_pages = &pages;
    spine::setTextureLoaderHook(pageTexture);
    auto* atlas = new spine::Atlas(kPagesAtlas, static_cast<int>(std::strlen(kPagesAtlas)), "", &textureLoader());
    spine::setTextureLoaderHook(nullptr);
    g_pages = nullptr;
    auto* loader = new spine::KeelAtlasAttachmentLoader(atlas);
    std::string error;
    spine::SkeletonData* data = read(loader, &error);
    // On failure the loader and atlas made here are deleted, and an empty reader message becomes
    // "no data".
    if (data == nullptr) {
        delete loader;
        delete atlas;
        return error.empty() ? "no data" : error;
    }
    // The indices follow std::map order, which sorts by page name: black.png, blue.png, white.png.
    // Every page's texture must be non-null, because it is dereferenced here.
    std::vector<int32_t> indices;
    for (const auto& page : pages) {
        indices.push_back(page.second->getRealTextureIndex());
    }
    // On success the data, atlas, loader and indices go to the manager, and nothing made here is
    // deleted.
    spine::SkeletonDataMgr::getInstance()->setSkeletonData(uuid, data, atlas, loader, indices);
    return "";
}

} // namespace

std::string skeletonJson(const std::string& slots, const std::string& attachments, const std::string& animations,
                         const std::string& events) {
    // Events come before animations, and an empty string leaves out that key entirely.
    return R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "hand", "parent": "root", "x": 8, "rotation": 90, "length": 4}],
  "slots": [)" +
           slots + R"(],
  "skins": [{"name": "default", "attachments": {)" +
           attachments + "}}]" + (events.empty() ? "" : ", \"events\": {" + events + "}") +
           (animations.empty() ? "" : ", \"animations\": {" + animations + "}") + "}";
}

// For example, regionJson("q", "white", 0, 0, 2, 2) gives "q": {"path": "white", "x": 0, "y": 0,
// "width": 2, "height": 2}.
std::string regionJson(const std::string& key, const std::string& page, float x, float y, float w, float h) {
    return "\"" + key + "\": {\"path\": \"" + page + "\", \"x\": " + number(x) + ", \"y\": " + number(y) +
           ", \"width\": " + number(w) + ", \"height\": " + number(h) + "}";
}

// Vertices run (x0,y0), (x1,y0), (x1,y1), (x0,y1) and pair in order with the uvs, and the two
// triangles 0-1-2 and 2-3-0 cover the square.
std::string squareMeshJson(const std::string& key, const std::string& page, float x0, float y0, float x1, float y1) {
    return "\"" + key + "\": {\"type\": \"mesh\", \"path\": \"" + page +
           "\", \"uvs\": [0, 1, 1, 1, 1, 0, 0, 0], \"triangles\": [0, 1, 2, 2, 3, 0], \"vertices\": [" + number(x0) +
           ", " + number(y0) + ", " + number(x1) + ", " + number(y0) + ", " + number(x1) + ", " + number(y1) + ", " +
           number(x0) + ", " + number(y1) + "], \"hull\": 4}";
}

// Same corner order as squareMeshJson, with four vertices and no uvs.
std::string clipRectJson(const std::string& key, const std::string& endSlot, float x0, float y0, float x1, float y1) {
    return "\"" + key + "\": {\"type\": \"clipping\", \"end\": \"" + endSlot + "\", \"vertexCount\": 4, \"vertices\": [" +
           number(x0) + ", " + number(y0) + ", " + number(x1) + ", " + number(y0) + ", " + number(x1) + ", " +
           number(y1) + ", " + number(x0) + ", " + number(y1) + "]}";
}

keel::middleware::Texture2D* wrapTexture(keel::renderer::Texture2D* native) {
    auto* texture = new keel::middleware::Texture2D();
    texture->setNativeTexture(native);
    // 4x4, the size every page in kPagesAtlas declares.
    texture->setPixelsWide(4);
    texture->setPixelsHigh(4);
    return texture;
}

std::string loadJsonSkeleton(const std::string& uuid, const std::string& json, const PageTextures& pages) {
    return load(uuid, pages, [&json](spine::AttachmentLoader* loader, std::string* error) {
        spine::SkeletonJson reader(loader);
        spine::SkeletonData* data = reader.readSkeletonData(json.c_str());
        // The reader's message is copied only when reading failed and a message exists.
        if (data == nullptr && reader.getError().buffer() != nullptr) {
            *error = reader.getError().buffer();
        }
        return data;
    });
}

std::string loadBinarySkeleton(const std::string& uuid, const std::vector<unsigned char>& bytes,
                               const PageTextures& pages) {
    return load(uuid, pages, [&bytes](spine::AttachmentLoader* loader, std::string* error) {
        spine::SkeletonBinary reader(loader);
        spine::SkeletonData* data = reader.readSkeletonData(bytes.data(), static_cast<int>(bytes.size()));
        if (data == nullptr && reader.getError().buffer() != nullptr) {
            *error = reader.getError().buffer();
        }
        return data;
    });
}

// Big-endian: 0xff0000ff becomes the bytes ff 00 00 ff.
void BinaryWriter::u32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        byte(static_cast<int>((value >> shift) & 0xFF));
    }
}

// The float's bit pattern, written big-endian like any u32.
void BinaryWriter::f(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    u32(bits);
}

// Seven bits at a time, low group first, with the top bit set on every byte but the last. For
// example, 300 becomes 0xAC 0x02, and 0 becomes a single 0 byte because the loop body always runs
// once.
void BinaryWriter::varint(uint32_t value) {
    do {
        unsigned char b = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            b |= 0x80;
        }
        byte(b);
    } while (value != 0);
}

// A null string is written as length 0. Any other string is written as its length plus one, then
// its bytes with no terminator, so "" becomes the single byte 1.
void BinaryWriter::str(const char* text) {
    if (text == nullptr) {
        varint(0);
        return;
    }
    const size_t n = std::strlen(text);
    varint(static_cast<uint32_t>(n + 1));
    bytes.insert(bytes.end(), text, text + n);
}

void BinaryWriter::floats(std::initializer_list<float> values) {
    for (float value : values) {
        f(value);
    }
}

// The bytes must follow the reader's field order exactly, and each group's count varint comes
// before its entries.
std::vector<unsigned char> binarySkeleton() {
    BinaryWriter w;
    w.str("binary");
    w.str("3.8.99");
    w.floats({0, 0, 32, 32});
    w.boolean(false);
    // Strings: 1 blue, 2 white, 3 mesh.
    w.varint(3);
    for (const char* text : {"blue", "white", "mesh"}) {
        w.str(text);
    }
    // Bones: root, hand.
    w.varint(2);
    w.str("root");
    w.floats({0, 0, 0, 1, 1, 0, 0, 0});
    w.varint(0);
    w.boolean(false);
    w.str("hand");
    w.varint(0);
    w.floats({90, 8, 0, 1, 1, 0, 0, 4});
    w.varint(0);
    w.boolean(false);
    // Slots: blue (normal), mesh (additive, red).
    w.varint(2);
    w.str("blue");
    w.varint(0);
    w.u32(0xffffffff);
    w.u32(0xffffffff);
    w.varint(1);
    w.varint(0);
    w.str("mesh");
    w.varint(0);
    w.u32(0xff0000ff);
    w.u32(0xffffffff);
    w.varint(3);
    w.varint(1);
    // No IK, transform or path constraints.
    w.varint(0);
    w.varint(0);
    w.varint(0);
    // Default skin.
    w.varint(2);
    w.varint(0);
    w.varint(1);
    w.varint(1), w.varint(0), w.byte(0), w.varint(0);
    w.floats({0, -10, 10, 1, 1, 8, 8});
    w.u32(0xffffffff);
    w.varint(1);
    w.varint(1);
    w.varint(3), w.varint(0), w.byte(2), w.varint(2);
    w.u32(0xffffffff);
    w.varint(4);
    w.floats({0, 1, 1, 1, 1, 0, 0, 0});
    w.varint(6);
    // Each triangle index goes out as two bytes, high byte first.
    for (int index : {0, 1, 2, 2, 3, 0}) {
        w.byte(0), w.byte(index);
    }
    w.boolean(false);
    w.floats({2, 2, 10, 2, 10, 10, 2, 10});
    w.varint(4);
    // No other skins, events or animations.
    w.varint(0);
    w.varint(0);
    w.varint(0);
    return w.bytes;
}

DisposeCounter::DisposeCounter() {
    // Installing the callback on every construction means that only the most recent counter's map
    // receives counts.
    _counts = new std::map<const void*, int>();
    spine::setObjectDisposeCallback(record);
}

DisposeCounter::~DisposeCounter() {
    // The callback is removed before the map is deleted, and `record` checks for null, so a free
    // after this point touches nothing.
    spine::setObjectDisposeCallback(nullptr);
    delete _counts;
    _counts = nullptr;
}

int DisposeCounter::count(const void* address) const {
    auto it = _counts->find(address);
    return it != _counts->end() ? it->second : 0;
}

// Watching an address again resets its count to 0.
void DisposeCounter::watch(const void* address) { (*_counts)[address] = 0; }

void DisposeCounter::record(void* address) {
    if (_counts == nullptr) {
        return;
    }
    // Frees at addresses that were never watched are ignored; no entry is added for them.
    auto it = _counts->find(address);
    if (it != _counts->end()) {
        ++it->second;
    }
}

} // namespace keeltest

namespace {
// Every runtime allocation and free of the test program goes through the
// engine's extension, as in the engine, from before the first test.
const bool kExtensionInstalled = (spine::KeelExtension::install(), true);
} // namespace
