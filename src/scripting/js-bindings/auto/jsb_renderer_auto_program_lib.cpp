#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "ProgramLib": shader templates turned into programs.

#include "scripting/js-bindings/auto/jsb_renderer_auto_program_lib.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "renderer/gfx/DeviceGraphics.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::ValueVector;
using keel::renderer::BaseRenderer;
using keel::renderer::DeviceGraphics;
using keel::renderer::ProgramLib;

namespace {

// Libraries handed out by a renderer whose script object is alive, and the
// renderer each one keeps (one reference per entry).
std::unordered_map<const void*, BaseRenderer*>& handedOut() {
    static std::unordered_map<const void*, BaseRenderer*> libraries;
    return libraries;
}

void releaseOwner(const void* library) {
    auto it = handedOut().find(library);
    if (it != handedOut().end()) {
        BaseRenderer* owner = it->second;
        handedOut().erase(it);
        owner->release();
    }
}

// A script-made library is deleted; for a handed-out one the renderer's
// reference goes back. A live script object bound to the same address means
// this binding's library was replaced and the address reused: nothing here
// belongs to it any more.
bool js_keel_renderer_ProgramLib_finalize(se::State& s) {
    void* native = s.nativeThisObject();
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(native);
    if (made != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(made);
        delete static_cast<ProgramLib*>(native);
        return true;
    }
    auto bound = se::NativePtrToObjectMap::find(native);
    if (bound != se::NativePtrToObjectMap::end() && !bound->second->_isBindingCollected()) {
        return true;
    }
    releaseOwner(native);
    return true;
}
SE_BIND_FINALIZE_FUNC(js_keel_renderer_ProgramLib_finalize)

// (device, templates); the count is checked (the library reads both).
JSB_RENDERER_CONSTRUCTOR_WITH(js_renderer_ProgramLib_constructor, jsb_keel_renderer_ProgramLib_class,
                              js_keel_renderer_ProgramLib_finalize, ProgramLib, DeviceGraphics*,
                              std::vector<ProgramLib::Template>)

// No result for the scripts: a name taken before keeps its template (the
// library warns).
void defineTemplate(ProgramLib* library, const std::string& name, const std::string& vert,
                    const std::string& frag, ValueVector defines) {
    library->define(name, vert, frag, std::move(defines));
}
SE_BIND_METHOD_FN(js_renderer_ProgramLib_define, defineTemplate)

} // namespace

se::Value jsb_renderer_program_lib_of(BaseRenderer* renderer) {
    se::Value result;
    result.setNull();
    ProgramLib* library = renderer->getProgramLib();
    if (library == nullptr) {
        return result;
    }
    bool cached = false;
    if (!native_ptr_to_seval(library, &result, &cached)) {
        result.setNull();
        return result;
    }
    if (!cached) {
        // An entry left at this address belongs to a library gone before.
        releaseOwner(library);
        renderer->retain();
        handedOut().emplace(library, renderer);
    }
    return result;
}

void jsb_renderer_forget_program_lib(BaseRenderer* renderer) {
    ProgramLib* library = renderer->getProgramLib();
    if (library == nullptr) {
        return;
    }
    auto bound = se::NativePtrToObjectMap::find(library);
    if (bound != se::NativePtrToObjectMap::end() && !bound->second->_isBindingCollected()) {
        se::Object* wrapper = bound->second;
        wrapper->clearPrivateData();
        // Nothing finalizes an object without native: the script side's
        // reference goes now (the script object itself stays, unbound).
        wrapper->decRef();
    }
    releaseOwner(library);
}

bool js_register_renderer_ProgramLib(se::Object* ns) {
    return jsb_register_class<ProgramLib>(
        "ProgramLib", ns, nullptr, _SE(js_renderer_ProgramLib_constructor),
        _SE(js_keel_renderer_ProgramLib_finalize), &jsb_keel_renderer_ProgramLib_class,
        &jsb_keel_renderer_ProgramLib_proto,
        [](se::Class* cls) { cls->defineFunction("define", _SE(js_renderer_ProgramLib_define)); });
}
