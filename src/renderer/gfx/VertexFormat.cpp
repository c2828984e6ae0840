/*
 * Builds an interleaved vertex layout from a list of attributes. Each element gets its offset in
 * the vertex and its byte size, and once all are placed, the shared stride. Elements are stored
 * under the hash of their name, while _names keeps the order they were given in. Two shared
 * layouts of position, uv and colour are built on first use.
 */
#include "renderer/gfx/VertexFormat.h"

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

// Gives the size of one attribute component by GL type; any other type gets 0, which the
// constructor warns about.
uint32_t VertexFormat::componentBytes(uint16_t type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    default:
        return 0;
    }
}

VertexFormat::VertexFormat(const std::vector<Info>& infos) {
    // 64 bits: num x component bytes, and their sum, may not fit in 32.
    uint64_t offset = 0;
    for (const Info& info : infos) {
        // An element of unknown type is still added, with 0 bytes, so it takes no room in the
        // vertex.
        const uint32_t component = componentBytes(info.type);
        if (component == 0) {
            gfxLog("W/renderer (47): Unknown ATTR_TYPE: %u\n", static_cast<unsigned>(info.type));
        }
        const uint64_t bytes = static_cast<uint64_t>(info.num) * component;
        // Comparing with kMaxVertexBytes - offset keeps the sum from overflowing. offset never
        // exceeds kMaxVertexBytes, because every earlier element passed this test.
        if (bytes > kMaxVertexBytes - offset) {
            gfxLog("E/renderer: vertex format refused: element \"%s\" of %llu bytes at offset %llu passes the "
                   "%llu bytes a vertex may hold",
                   info.name.c_str(), static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(offset),
                   static_cast<unsigned long long>(kMaxVertexBytes));
            // A refusal empties the whole format rather than keeping the elements placed before
            // the offending one.
            _names.clear();
            _elements.clear();
            _bytes = 0;
            _valid = false;
            return;
        }
        Element element;
        element.name = info.name;
        element.offset = static_cast<size_t>(offset);
        element.num = info.num;
        element.bytes = static_cast<uint32_t>(bytes);
        element.type = info.type;
        element.normalize = info.normalize;
        _names.push_back(info.name);
        offset += bytes;
        _elements[hashName(info.name)] = element;
    }
    _bytes = static_cast<uint32_t>(offset);
    // The stride is the full vertex size, known only after the loop. Example for posUvColor:
    // position is 8 bytes at 0, uv 8 bytes at 8 and colour 4 bytes at 16, giving a stride of 20.
    for (auto& entry : _elements) {
        entry.second.stride = _bytes;
    }
}

VertexFormat* VertexFormat::posUvColor() {
    // Built once on the first call and never deleted; every caller shares the same object.
    static VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT, false},
                                                    {"a_uv0", 2, GL_FLOAT, false},
                                                    {"a_color", 4, GL_UNSIGNED_BYTE, true}});
    return format;
}

VertexFormat* VertexFormat::posUvColorColor0() {
    static VertexFormat* format = new VertexFormat({{"a_position", 2, GL_FLOAT, false},
                                                    {"a_uv0", 2, GL_FLOAT, false},
                                                    {"a_color", 4, GL_UNSIGNED_BYTE, true},
                                                    {"a_color0", 4, GL_UNSIGNED_BYTE, true}});
    return format;
}

} // namespace renderer
} // namespace keel
