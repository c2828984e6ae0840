#pragma once

// One GLSL ES program: two sources compiled and linked, with the active
// attributes and uniforms GL reports. Each uniform keeps the upload function
// for its GL type, chosen once at link time.

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/gfx/GraphicsHandle.h"

namespace keel {
namespace renderer {

class DeviceGraphics;

class Program final : public GraphicsHandle {
public:
    struct Attribute {
        std::string name;
        size_t hash = 0;
        GLint size = 0;
        GLint location = 0;
        GLenum type = 0;
    };

    // Uploads `count` elements from `value`, which holds 32-bit integers
    // when `isInt` is set and floats otherwise.
    using Setter = void (*)(GLint location, GLsizei count, const void* value, bool isInt);

    struct Uniform {
        std::string name;
        size_t hash = 0;
        // -1 when not an array.
        GLint size = -1;
        GLint location = -1;
        GLenum type = 0;
        // Null for a type the device cannot set: such a uniform is never uploaded.
        Setter setter = nullptr;
        // Bytes of one element of the type (4 per component).
        uint32_t elementBytes = 0;

        // Uploads at most as many elements as `bytes` holds, and for an array
        // at most its size (one for a single uniform).
        void setUniform(const void* value, size_t bytes, bool isInt, size_t count) const;
    };

    Program() = default;
    ~Program() override;

    // False without a device. Takes a new id, and forgets an earlier link.
    bool init(DeviceGraphics* device, const std::string& vertSource, const std::string& fragSource);
    void link();

    uint32_t getID() const { return _id; }
    uint64_t getKey() const { return _key; }
    void setKey(uint64_t key) { _key = key; }
    bool isLinked() const { return _linked; }
    const std::vector<Attribute>& getAttributes() const { return _attributes; }
    const std::vector<Uniform>& getUniforms() const { return _uniforms; }

private:
    DeviceGraphics* _device = nullptr;
    std::vector<Attribute> _attributes;
    std::vector<Uniform> _uniforms;
    std::string _vertSource;
    std::string _fragSource;
    uint32_t _id = 0;
    bool _linked = false;
    uint64_t _key = 0;
};

} // namespace renderer
} // namespace keel
