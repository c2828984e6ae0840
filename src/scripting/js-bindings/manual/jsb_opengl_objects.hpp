#pragma once

// The GL objects scripts make through `__gl`: their native side, the map
// from GL name to native object of each kind, the table that keeps shader
// objects alive until they are deleted, and the frame buffer that stands in
// for "no frame buffer". Main thread only, like GL and the scripts.

#include <GLES3/gl3.h>

#include <cstdint>

#include "base/Ref.h"

namespace se {
class Class;
class Object;
class Value;
} // namespace se

// The native side of one GL object made through `__gl`. The script object
// owns the one reference it starts with.
class WebGLObject : public keel::Ref {
public:
    enum class Type : uint32_t { TEXTURE = 0, BUFFER = 1, RENDERBUFFER = 2, FRAMEBUFFER = 3, PROGRAM = 4, SHADER = 5 };
    static constexpr int kTypeCount = 6;

    WebGLObject(GLuint id, Type type) : _id(id), _type(type) {}

    // The GL name; the kind's empty name once the GL object is deleted.
    GLuint _id;
    const Type _type;

protected:
    // Deletes a still-named GL object and forgets its map entry, announcing it.
    void destroyGLObject(const char* className);
};

class WebGLTexture final : public WebGLObject {
public:
    explicit WebGLTexture(GLuint id) : WebGLObject(id, Type::TEXTURE) {}
    ~WebGLTexture() override { destroyGLObject("WebGLTexture"); }
};

class WebGLBuffer final : public WebGLObject {
public:
    explicit WebGLBuffer(GLuint id) : WebGLObject(id, Type::BUFFER) {}
    ~WebGLBuffer() override { destroyGLObject("WebGLBuffer"); }
};

class WebGLRenderbuffer final : public WebGLObject {
public:
    explicit WebGLRenderbuffer(GLuint id) : WebGLObject(id, Type::RENDERBUFFER) {}
    ~WebGLRenderbuffer() override { destroyGLObject("WebGLRenderbuffer"); }
};

class WebGLFramebuffer final : public WebGLObject {
public:
    explicit WebGLFramebuffer(GLuint id) : WebGLObject(id, Type::FRAMEBUFFER) {}
    ~WebGLFramebuffer() override { destroyGLObject("WebGLFramebuffer"); }
};

class WebGLProgram final : public WebGLObject {
public:
    explicit WebGLProgram(GLuint id) : WebGLObject(id, Type::PROGRAM) {}
    ~WebGLProgram() override { destroyGLObject("WebGLProgram"); }
};

class WebGLShader final : public WebGLObject {
public:
    explicit WebGLShader(GLuint id) : WebGLObject(id, Type::SHADER) {}
    ~WebGLShader() override { destroyGLObject("WebGLShader"); }
};

namespace jsb_gl {

// The frame buffer bound when no script frame buffer is: the view's own.
GLuint defaultFramebuffer();
// "No object" of a kind: 0, or the default frame buffer for frame buffers.
GLuint emptyName(WebGLObject::Type type);

// Creates the WebGLObject classes on the global object (again at every
// engine start) and remembers the default frame buffer.
void registerObjectClasses(se::Object* global);
// The native object of a script value, when the value is a script object of
// one of the WebGL object classes with a native object; else null.
WebGLObject* objectOf(const se::Value& value);
// The class of the plain records of getActiveAttrib and getActiveUniform.
se::Class* activeInfoClass();

// Makes the GL object's script object and native object for a new name, as
// the call's result (rooted while it is the result). Shaders also go into
// the shader table. False when the script object could not be made.
bool wrapNewName(WebGLObject::Type type, GLuint name, se::Value* result);
// Whether a native object made through `__gl` holds this name now.
bool isMapped(WebGLObject::Type type, GLuint name);
// That native object, or null.
WebGLObject* nativeOf(WebGLObject::Type type, GLuint name);
// Forgets the name: its native object takes the empty name.
void eraseName(WebGLObject::Type type, GLuint name);
// Deletes the GL object of a name made through `__gl`, forgets it, and
// drops a shader's table entry. Names not made through `__gl` (the
// device's, or stale numbers) are left alone: false.
bool deleteName(WebGLObject::Type type, GLuint name);

enum class Lookup { Found, NotMapped, NoScriptObject };
// The script object of a mapped name (not retained).
Lookup scriptObjectOf(WebGLObject::Type type, GLuint name, se::Object** object);

// The shader table: shader name to its script object, held alive.
se::Object* shaderTableFind(GLuint name);
void shaderTableRemove(GLuint name);
void shaderTableClear();

} // namespace jsb_gl
