#include "renderer/gfx/VertexFormat.h"

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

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
    size_t offset = 0;
    for (const Info& info : infos) {
        Element element;
        element.name = info.name;
        element.offset = offset;
        element.num = info.num;
        element.type = info.type;
        element.normalize = info.normalize;
        const uint32_t component = componentBytes(info.type);
        if (component == 0) {
            gfxLog("W/renderer (47): Unknown ATTR_TYPE: %u\n", static_cast<unsigned>(info.type));
        }
        element.bytes = info.num * component;
        _names.push_back(info.name);
        offset += element.bytes;
        _bytes += element.bytes;
        _elements[hashName(info.name)] = element;
    }
    for (auto& entry : _elements) {
        entry.second.stride = _bytes;
    }
}

VertexFormat* VertexFormat::posUvColor() {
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
