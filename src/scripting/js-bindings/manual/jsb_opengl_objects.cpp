#include "scripting/js-bindings/manual/jsb_opengl_objects.hpp"

#include <cstdio>
#include <new>
#include <unordered_map>

#include "platform/Application.h"
#include "platform/linux/KLEAGLView.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bindings.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_guards.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace jsb_gl {

namespace {

using Type = WebGLObject::Type;
using ObjectMap = std::unordered_map<GLuint, WebGLObject*>;

// Never destroyed: natives and the table's script values may outlive the
// statics of the process' exit.
ObjectMap& objectMap(Type type) {
    static ObjectMap* maps = [] {
        auto* made = new ObjectMap[WebGLObject::kTypeCount];
        for (int i = 0; i < WebGLObject::kTypeCount; ++i) {
            made[i].max_load_factor(1.0f);
        }
        return made;
    }();
    return maps[static_cast<int>(type)];
}

std::unordered_map<GLuint, se::Value>& shaderTable() {
    static auto* table = new std::unordered_map<GLuint, se::Value>();
    return *table;
}

GLuint s_defaultFramebuffer = 0;
// The view's frame buffer stands for the default one, but the view was still
// being set up at registration: it is asked on first use.
bool s_defaultFramebufferPending = false;
se::Class* s_classes[WebGLObject::kTypeCount] = {};
se::Class* s_activeInfoClass = nullptr;

WebGLObject* newNative(Type type, GLuint name) {
    switch (type) {
    case Type::TEXTURE:
        return new (std::nothrow) WebGLTexture(name);
    case Type::BUFFER:
        return new (std::nothrow) WebGLBuffer(name);
    case Type::RENDERBUFFER:
        return new (std::nothrow) WebGLRenderbuffer(name);
    case Type::FRAMEBUFFER:
        return new (std::nothrow) WebGLFramebuffer(name);
    case Type::PROGRAM:
        return new (std::nothrow) WebGLProgram(name);
    case Type::SHADER:
        return new (std::nothrow) WebGLShader(name);
    }
    return nullptr;
}

void deleteGLObject(Type type, GLuint name) {
    // A freed name may come back as another object: draws check again. Also
    // when a collection deletes it, outside any `__gl` call, the device's
    // record of the bindings no longer holds.
    noteDrawStateChanged();
    keel::renderer::DeviceGraphics::markStateStale();
    switch (type) {
    case Type::TEXTURE:
        glDeleteTextures(1, &name);
        break;
    case Type::BUFFER:
        keel::glcache::deleteBuffers(1, &name);
        break;
    case Type::RENDERBUFFER:
        glDeleteRenderbuffers(1, &name);
        break;
    case Type::FRAMEBUFFER: {
        // GL falls back to no frame buffer at all, which a headless view
        // does not even have: the view's own stands for "none".
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glDeleteFramebuffers(1, &name);
        if (bound > 0 && static_cast<GLuint>(bound) == name) {
            keel::glcache::bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
        }
        break;
    }
    case Type::PROGRAM:
        glDeleteProgram(name);
        break;
    case Type::SHADER:
        glDeleteShader(name);
        break;
    }
}

// The view draws into its own frame buffer; without a view (tests of the
// bindings alone) whatever is bound stands for it.
GLuint readDefaultFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // A script frame buffer left bound, or none at all after the cleanup
    // deleted it, is not the view's: take the view's own then.
    const bool scriptOwned = bound > 0 && isMapped(Type::FRAMEBUFFER, static_cast<GLuint>(bound));
    if (bound <= 0 || scriptOwned) {
        keel::Application* application = keel::Application::getInstance();
        if (application != nullptr && application->getView() != nullptr) {
            return application->getView()->getDefaultFramebuffer();
        }
        return scriptOwned ? 0 : static_cast<GLuint>(bound);
    }
    return static_cast<GLuint>(bound);
}

bool finalizeObject(se::State& s) {
    auto* native = static_cast<WebGLObject*>(s.nativeThisObject());
    if (native == nullptr) {
        return true;
    }
    if (native->_type == Type::SHADER) {
        // Only the entry that holds this very shader: a reused name belongs to another.
        se::Object* held = shaderTableFind(native->_id);
        if (held != nullptr && held->getPrivateData() == native) {
            shaderTableRemove(native->_id);
        }
    }
    if (se::ScriptEngine::getInstance()->isInCleanup()) {
        native->release();
    } else {
        native->autorelease();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(finalizeObject)

} // namespace

GLuint defaultFramebuffer() {
    if (s_defaultFramebufferPending) {
        s_defaultFramebufferPending = false;
        keel::Application* application = keel::Application::getInstance();
        if (application != nullptr && application->getView() != nullptr) {
            s_defaultFramebuffer = application->getView()->getDefaultFramebuffer();
        }
    }
    return s_defaultFramebuffer;
}

GLuint emptyName(Type type) {
    return type == Type::FRAMEBUFFER ? defaultFramebuffer() : 0;
}

void registerObjectClasses(se::Object* global) {
    // At the first start the view may still be setting up on its own thread
    // (the modules register meanwhile); nothing but its frame buffer can be
    // bound then, and it is asked for when first needed, by when the view
    // is ready. Asking now would make the registrations wait for it.
    keel::Application* application = keel::Application::getInstance();
    s_defaultFramebufferPending =
        application != nullptr && application->getView() != nullptr && application->getView()->isSettingUp();
    if (!s_defaultFramebufferPending) {
        s_defaultFramebuffer = readDefaultFramebuffer();
    }
    se::Class* base = se::Class::create("WebGLObject", global, nullptr, nullptr);
    se::Object* parentProto = nullptr;
    if (base != nullptr) {
        base->install();
        parentProto = base->getProto();
    }
    static const struct {
        const char* name;
        Type type;
    } kClasses[] = {{"WebGLTexture", Type::TEXTURE},           {"WebGLProgram", Type::PROGRAM},
                    {"WebGLBuffer", Type::BUFFER},             {"WebGLRenderbuffer", Type::RENDERBUFFER},
                    {"WebGLFramebuffer", Type::FRAMEBUFFER}, {"WebGLShader", Type::SHADER}};
    for (const auto& entry : kClasses) {
        se::Class* cls = se::Class::create(entry.name, global, parentProto, nullptr);
        if (cls != nullptr) {
            cls->defineFinalizeFunction(_SE(finalizeObject));
            cls->install();
        }
        s_classes[static_cast<int>(entry.type)] = cls;
    }
    se::Class* activeInfo = se::Class::create("WebGLActiveInfo", global, nullptr, nullptr);
    if (activeInfo != nullptr) {
        activeInfo->install();
    }
    s_activeInfoClass = activeInfo;
}

se::Class* activeInfoClass() {
    return s_activeInfoClass;
}

WebGLObject* objectOf(const se::Value& value) {
    if (!value.isObject()) {
        return nullptr;
    }
    se::Object* object = value.toObject();
    const se::Class* cls = object->_getClass();
    if (cls == nullptr) {
        return nullptr;
    }
    for (se::Class* known : s_classes) {
        if (known != nullptr && cls == known) {
            return static_cast<WebGLObject*>(object->getPrivateData());
        }
    }
    return nullptr;
}

bool wrapNewName(Type type, GLuint name, se::Value* result) {
    noteDrawStateChanged();
    se::Class* cls = s_classes[static_cast<int>(type)];
    se::Object* object = cls != nullptr ? se::Object::createObjectWithClass(cls) : nullptr;
    if (object == nullptr) {
        return false;
    }
    result->setObject(object, true);
    object->setProperty("_id", se::Value(name));
    WebGLObject* native = newNative(type, name);
    if (native == nullptr) {
        // No native object: the script side has nothing to finalize.
        object->decRef();
        return true;
    }
    object->setPrivateData(native);
    if (object->getPrivateData() != native) {
        // Not bound: the GL object stays, owned by no one, as with a failed allocation.
        native->_id = emptyName(type);
        native->release();
        object->decRef();
        return true;
    }
    // A name still mapped was freed behind our back: the old object must
    // not delete the GL object that now owns it.
    ObjectMap& map = objectMap(type);
    auto [it, inserted] = map.emplace(name, native);
    if (!inserted) {
        it->second->_id = emptyName(type);
        it->second = native;
    }
    if (type == Type::SHADER) {
        shaderTable()[name] = *result;
    }
    return true;
}

bool isMapped(Type type, GLuint name) {
    return nativeOf(type, name) != nullptr;
}

WebGLObject* nativeOf(Type type, GLuint name) {
    const ObjectMap& map = objectMap(type);
    auto it = map.find(name);
    return it != map.end() ? it->second : nullptr;
}

void eraseName(Type type, GLuint name) {
    ObjectMap& map = objectMap(type);
    auto it = map.find(name);
    if (it == map.end()) {
        return;
    }
    it->second->_id = emptyName(type);
    map.erase(it);
}

bool deleteName(Type type, GLuint name) {
    WebGLObject* native = nativeOf(type, name);
    if (native == nullptr) {
        return false;
    }
    deleteGLObject(type, name);
    eraseName(type, name);
    if (type == Type::SHADER) {
        shaderTableRemove(name);
    }
    // Last: the binding points may hold the only references left.
    releaseHolds(native);
    return true;
}

Lookup scriptObjectOf(Type type, GLuint name, se::Object** object) {
    *object = nullptr;
    const ObjectMap& map = objectMap(type);
    auto it = map.find(name);
    if (it == map.end()) {
        return Lookup::NotMapped;
    }
    auto found = se::NativePtrToObjectMap::find(it->second);
    if (found == se::NativePtrToObjectMap::end() || found->second->_isBindingCollected()) {
        return Lookup::NoScriptObject;
    }
    *object = found->second;
    return Lookup::Found;
}

se::Object* shaderTableFind(GLuint name) {
    auto& table = shaderTable();
    auto it = table.find(name);
    return it != table.end() && it->second.isObject() ? it->second.toObject() : nullptr;
}

void shaderTableRemove(GLuint name) {
    auto& table = shaderTable();
    auto it = table.find(name);
    if (it == table.end()) {
        return;
    }
    // Moved out first: unrooting may run code that looks at the table.
    se::Value held = std::move(it->second);
    table.erase(it);
}

void shaderTableClear() {
    auto& table = shaderTable();
    std::unordered_map<GLuint, se::Value> held;
    held.swap(table);
}

} // namespace jsb_gl

void WebGLObject::destroyGLObject(const char* className) {
    if (_id == jsb_gl::emptyName(_type)) {
        return;
    }
    printf("Destroy %s (%u) by GC\n", className, _id);
    fflush(stdout);
    jsb_gl::deleteGLObject(_type, _id);
    jsb_gl::ObjectMap& map = jsb_gl::objectMap(_type);
    auto it = map.find(_id);
    if (it != map.end() && it->second == this) {
        map.erase(it);
    }
}
