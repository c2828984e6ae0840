// Exposes CustomAssembler, chained to AssemblerBase's prototype, and MeshAssembler, chained to
// CustomAssembler's. A MeshAssembler object therefore also answers clearEffect, updateEffect and
// updateIABuffer. JSB_RENDERER_EXTENDABLE_CLASS provides the constructor, finalizer and ctor
// binding that each registration names. Each parent prototype is passed by value, so AssemblerBase
// and then CustomAssembler must be registered before the class chaining to it.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "CustomAssembler" and "MeshAssembler": assemblers that bring input
// assemblers of their own.

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "renderer/scene/assembler/MeshAssembler.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::CustomAssembler;
using keel::renderer::MeshAssembler;

namespace {

// --- CustomAssembler ---

SE_BIND_METHOD(js_renderer_CustomAssembler_clearEffect, CustomAssembler, clearEffect)
SE_BIND_METHOD(js_renderer_CustomAssembler_updateEffect, CustomAssembler, updateEffect)
SE_BIND_METHOD(js_renderer_CustomAssembler_updateIABuffer, CustomAssembler, updateIABuffer)
JSB_RENDERER_EXTENDABLE_CLASS(CustomAssembler)

// --- MeshAssembler ---

SE_BIND_METHOD(js_renderer_MeshAssembler_setNode, MeshAssembler, setNode)
SE_BIND_SHARED_MEMORY_METHOD(js_renderer_MeshAssembler_updateIAData, MeshAssembler, updateIAData)
JSB_RENDERER_EXTENDABLE_CLASS(MeshAssembler)

} // namespace

bool js_register_renderer_CustomAssembler(se::Object* ns) {
    return jsb_register_class<CustomAssembler>(
        "CustomAssembler", ns, jsb_keel_renderer_AssemblerBase_proto, _SE(js_renderer_CustomAssembler_constructor),
        _SE(js_keel_renderer_CustomAssembler_finalize), &jsb_keel_renderer_CustomAssembler_class,
        &jsb_keel_renderer_CustomAssembler_proto, [](se::Class* cls) {
            cls->defineFunction("clearEffect", _SE(js_renderer_CustomAssembler_clearEffect));
            cls->defineFunction("updateEffect", _SE(js_renderer_CustomAssembler_updateEffect));
            cls->defineFunction("updateIABuffer", _SE(js_renderer_CustomAssembler_updateIABuffer));
            // ctor lets a script subclass bind a native to an existing `this`. It is refused for
            // the global object, for an object already holding a native, or for one made from
            // another class template. Otherwise it wraps `this`, builds the native and calls
            // "_ctor" with the same arguments.
            cls->defineFunction("ctor", _SE(js_renderer_CustomAssembler_ctor));
        });
}

bool js_register_renderer_MeshAssembler(se::Object* ns) {
    return jsb_register_class<MeshAssembler>(
        "MeshAssembler", ns, jsb_keel_renderer_CustomAssembler_proto, _SE(js_renderer_MeshAssembler_constructor),
        _SE(js_keel_renderer_MeshAssembler_finalize), &jsb_keel_renderer_MeshAssembler_class,
        &jsb_keel_renderer_MeshAssembler_proto, [](se::Class* cls) {
            cls->defineFunction("setNode", _SE(js_renderer_MeshAssembler_setNode));
            cls->defineFunction("updateIAData", _SE(js_renderer_MeshAssembler_updateIAData));
            // Defined again on MeshAssembler's prototype, so its objects reach their own ctor
            // binding rather than the inherited CustomAssembler one.
            cls->defineFunction("ctor", _SE(js_renderer_MeshAssembler_ctor));
        });
}
