// Binds AssemblerBase, the root of the renderer's assembler classes, with five native methods and
// a ctor method, registered through jsb_register_class without a parent prototype.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "AssemblerBase": the base scripts extend for every assembler.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/scene/assembler/AssemblerBase.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::AssemblerBase;

namespace {

// Of these methods, only setDirty goes through SE_BIND_SHARED_MEMORY_METHOD from the shared-memory
// header; the other four are plain method wrappers.
SE_BIND_METHOD(js_renderer_AssemblerBase_disableDirty, AssemblerBase, disableDirty)
SE_BIND_METHOD(js_renderer_AssemblerBase_reset, AssemblerBase, reset)
SE_BIND_METHOD(js_renderer_AssemblerBase_setUseModel, AssemblerBase, setUseModel)
SE_BIND_METHOD(js_renderer_AssemblerBase_isDirty, AssemblerBase, isDirty)
SE_BIND_SHARED_MEMORY_METHOD(js_renderer_AssemblerBase_setDirty, AssemblerBase, setDirty)
JSB_RENDERER_EXTENDABLE_CLASS(AssemblerBase)

} // namespace

bool js_register_renderer_AssemblerBase(se::Object* ns) {
    // The nullptr parent makes this class the root. Assembler, and through it every sprite kind,
    // reads the prototype written here, so this registration has to run before theirs.
    return jsb_register_class<AssemblerBase>(
        "AssemblerBase", ns, nullptr, _SE(js_renderer_AssemblerBase_constructor),
        _SE(js_keel_renderer_AssemblerBase_finalize), &jsb_keel_renderer_AssemblerBase_class,
        &jsb_keel_renderer_AssemblerBase_proto, [](se::Class* cls) {
            cls->defineFunction("disableDirty", _SE(js_renderer_AssemblerBase_disableDirty));
            cls->defineFunction("reset", _SE(js_renderer_AssemblerBase_reset));
            cls->defineFunction("setUseModel", _SE(js_renderer_AssemblerBase_setUseModel));
            cls->defineFunction("isDirty", _SE(js_renderer_AssemblerBase_isDirty));
            cls->defineFunction("setDirty", _SE(js_renderer_AssemblerBase_setDirty));
            cls->defineFunction("ctor", _SE(js_renderer_AssemblerBase_ctor));
        });
}
