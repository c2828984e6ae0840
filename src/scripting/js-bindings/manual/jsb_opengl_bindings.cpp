#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"

#include <vector>

#include "renderer/gfx/GLStateCache.h"

namespace jsb_gl {

namespace {

using Type = WebGLObject::Type;

// Texture units beyond this are not tracked: no GL has that many.
constexpr GLint kMaxTrackedUnits = 256;

struct Holds {
    WebGLObject* arrayBuffer = nullptr;
    WebGLObject* elementBuffer = nullptr;
    WebGLObject* renderbuffer = nullptr;
    WebGLObject* framebuffer = nullptr;
    // The attribute locations the state cache passes on to GL.
    WebGLObject* attributes[keel::glcache::kMaxCachedAttributes] = {};
    // Per texture unit, grown as units are used.
    std::vector<WebGLObject*> textures2D;
    std::vector<WebGLObject*> texturesCube;
};

// Never destroyed: an engine cleanup at the process' exit may still let go.
Holds& holds() {
    static auto* made = new Holds();
    return *made;
}

void hold(WebGLObject*& slot, Type type, GLuint name) {
    keel::replaceRetained(slot, nativeOf(type, name));
}

template <typename F>
void forEachSlot(F&& visit) {
    Holds& h = holds();
    visit(h.arrayBuffer);
    visit(h.elementBuffer);
    visit(h.renderbuffer);
    visit(h.framebuffer);
    for (WebGLObject*& slot : h.attributes) {
        visit(slot);
    }
    for (WebGLObject*& slot : h.textures2D) {
        visit(slot);
    }
    for (WebGLObject*& slot : h.texturesCube) {
        visit(slot);
    }
}

} // namespace

void holdBuffer(GLenum target, GLuint name) {
    if (target == GL_ARRAY_BUFFER) {
        hold(holds().arrayBuffer, Type::BUFFER, name);
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        hold(holds().elementBuffer, Type::BUFFER, name);
    }
}

void holdAttributeBuffer(GLuint index) {
    if (index >= keel::glcache::kMaxCachedAttributes) {
        return;
    }
    // What GL recorded: a pointer GL refused left the previous buffer there.
    GLint buffer = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    hold(holds().attributes[index], Type::BUFFER, buffer > 0 ? static_cast<GLuint>(buffer) : 0);
}

void holdTexture(GLenum target) {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) {
        return;
    }
    // The unit GL binds at, whoever chose it last, and what GL bound there:
    // a texture of another target is refused and leaves the previous one.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    const GLint unit = active - static_cast<GLint>(GL_TEXTURE0);
    if (unit < 0 || unit >= kMaxTrackedUnits) {
        return;
    }
    GLint bound = 0;
    glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    std::vector<WebGLObject*>& units = target == GL_TEXTURE_2D ? holds().textures2D : holds().texturesCube;
    if (static_cast<size_t>(unit) >= units.size()) {
        units.resize(static_cast<size_t>(unit) + 1, nullptr);
    }
    hold(units[static_cast<size_t>(unit)], Type::TEXTURE, bound > 0 ? static_cast<GLuint>(bound) : 0);
}

void holdRenderbuffer(GLuint name) {
    hold(holds().renderbuffer, Type::RENDERBUFFER, name);
}

void holdFramebuffer(GLuint name) {
    hold(holds().framebuffer, Type::FRAMEBUFFER, name);
}

void releaseHolds(WebGLObject* object) {
    if (object == nullptr) {
        return;
    }
    // Every slot is emptied before the last reference may go.
    int held = 0;
    forEachSlot([object, &held](WebGLObject*& slot) {
        if (slot == object) {
            slot = nullptr;
            ++held;
        }
    });
    for (; held > 0; --held) {
        object->release();
    }
}

void releaseAllHolds() {
    std::vector<WebGLObject*> held;
    forEachSlot([&held](WebGLObject*& slot) {
        if (slot != nullptr) {
            held.push_back(slot);
            slot = nullptr;
        }
    });
    for (WebGLObject* object : held) {
        object->release();
    }
}

} // namespace jsb_gl
