#pragma once

// The layout of one vertex: named attributes packed in the given order.
// Sizes come from the scripts: a layout whose vertex would pass
// kMaxVertexBytes is refused and left empty (no elements, 0 bytes).

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"

namespace keel {
namespace renderer {

class VertexFormat : public Ref {
public:
    struct Info {
        std::string name;
        uint32_t num = 0;
        uint16_t type = 0;
        bool normalize = false;
    };
    struct Element {
        std::string name;
        size_t offset = 0;
        uint32_t stride = 0;
        int32_t stream = -1;
        uint32_t num = 0;
        uint32_t bytes = 0;
        uint16_t type = 0;
        bool normalize = false;
    };

    // The largest vertex a format describes: the smallest stride limit GL
    // ES guarantees (MAX_VERTEX_ATTRIB_STRIDE).
    static constexpr uint64_t kMaxVertexBytes = 2048;

    // Refused (logged, left empty) when the vertex would pass kMaxVertexBytes.
    explicit VertexFormat(const std::vector<Info>& infos);

    // False for a refused layout.
    bool isValid() const { return _valid; }

    // The element for the hash of an attribute name, or null.
    const Element* getElement(size_t nameHash) const {
        auto it = _elements.find(nameHash);
        return it != _elements.end() ? &it->second : nullptr;
    }
    uint32_t getBytes() const { return _bytes; }
    const std::vector<std::string>& getNames() const { return _names; }

    // Bytes of one component of a GL attribute type; 0 for types outside the table.
    static uint32_t componentBytes(uint16_t type);
    // The name hash attributes and uniforms are known by.
    static size_t hashName(const std::string& name) { return std::hash<std::string>{}(name); }

    // Position, uv and colour (20 bytes), and with a second colour (24 bytes):
    // the middleware's mesh formats. Made once, never freed.
    static VertexFormat* posUvColor();
    static VertexFormat* posUvColorColor0();

private:
    std::vector<std::string> _names;
    std::unordered_map<size_t, Element> _elements;
    uint32_t _bytes = 0;
    bool _valid = true;
};

} // namespace renderer
} // namespace keel
