// Binds Assembler, TiledMapAssembler and Particle3DAssembler to scripts. SE_BIND_METHOD wraps each
// native method, and JSB_RENDERER_EXTENDABLE_CLASS supplies each class's extendable-class pieces.
// Each registration hands jsb_register_class the parent prototype, the constructor, the finalizer,
// slots for the two globals and a lambda that defines the methods. Assembler sits under
// AssemblerBase, and the other two sit under Assembler, so each can register only after its
// parent's prototype global is written.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "Assembler" and the assemblers that keep its records as they are:
// "TiledMapAssembler" and "Particle3DAssembler".

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/assembler/Assembler.h"
#include "renderer/scene/assembler/Particle3DAssembler.h"
#include "renderer/scene/assembler/RenderData.h"
#include "renderer/scene/assembler/TiledMapAssembler.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::Assembler;
using keel::renderer::Particle3DAssembler;
using keel::renderer::TiledMapAssembler;

namespace {

// --- Assembler ---

SE_BIND_METHOD(js_renderer_Assembler_setVertexFormat, Assembler, setVertexFormat)
SE_BIND_METHOD(js_renderer_Assembler_isIgnoreOpacityFlag, Assembler, isIgnoreOpacityFlag)
SE_BIND_METHOD(js_renderer_Assembler_ignoreWorldMatrix, Assembler, ignoreWorldMatrix)
SE_BIND_METHOD(js_renderer_Assembler_updateVerticesRange, Assembler, updateVerticesRange)
SE_BIND_METHOD(js_renderer_Assembler_setRenderDataList, Assembler, setRenderDataList)
SE_BIND_METHOD(js_renderer_Assembler_updateMeshIndex, Assembler, updateMeshIndex)
SE_BIND_METHOD(js_renderer_Assembler_updateEffect, Assembler, updateEffect)
SE_BIND_METHOD(js_renderer_Assembler_updateIndicesRange, Assembler, updateIndicesRange)
SE_BIND_METHOD(js_renderer_Assembler_ignoreOpacityFlag, Assembler, ignoreOpacityFlag)
JSB_RENDERER_EXTENDABLE_CLASS(Assembler)

// --- TiledMapAssembler ---

SE_BIND_METHOD(js_renderer_TiledMapAssembler_updateNodes, TiledMapAssembler, updateNodes)
SE_BIND_METHOD(js_renderer_TiledMapAssembler_clearNodes, TiledMapAssembler, clearNodes)
JSB_RENDERER_EXTENDABLE_CLASS(TiledMapAssembler)

// --- Particle3DAssembler ---

SE_BIND_METHOD(js_renderer_Particle3DAssembler_setTrailSpace, Particle3DAssembler, setTrailSpace)
SE_BIND_METHOD(js_renderer_Particle3DAssembler_setTrailVertexFormat, Particle3DAssembler, setTrailVertexFormat)
SE_BIND_METHOD(js_renderer_Particle3DAssembler_setParticleSpace, Particle3DAssembler, setParticleSpace)
SE_BIND_METHOD(js_renderer_Particle3DAssembler_setTrailModuleEnable, Particle3DAssembler, setTrailModuleEnable)
JSB_RENDERER_EXTENDABLE_CLASS(Particle3DAssembler)

} // namespace

bool js_register_renderer_Assembler(se::Object* ns) {
    // The parent is jsb_keel_renderer_AssemblerBase_proto as it stands at the moment of this call.
    // register_all_renderer calls the AssemblerBase registration just before this one, so the
    // chain is in place. The new class and prototype are written through the two pointer
    // arguments.
    return jsb_register_class<Assembler>(
        "Assembler", ns, jsb_keel_renderer_AssemblerBase_proto, _SE(js_renderer_Assembler_constructor),
        _SE(js_keel_renderer_Assembler_finalize), &jsb_keel_renderer_Assembler_class,
        &jsb_keel_renderer_Assembler_proto, [](se::Class* cls) {
            // The lambda runs on the newly made class. Each defineFunction pairs a script name
            // with its wrapper, and the names equal the native members; for example,
            // "updateVerticesRange" reaches Assembler::updateVerticesRange.
            cls->defineFunction("setVertexFormat", _SE(js_renderer_Assembler_setVertexFormat));
            cls->defineFunction("isIgnoreOpacityFlag", _SE(js_renderer_Assembler_isIgnoreOpacityFlag));
            cls->defineFunction("ignoreWorldMatrix", _SE(js_renderer_Assembler_ignoreWorldMatrix));
            cls->defineFunction("updateVerticesRange", _SE(js_renderer_Assembler_updateVerticesRange));
            cls->defineFunction("setRenderDataList", _SE(js_renderer_Assembler_setRenderDataList));
            cls->defineFunction("updateMeshIndex", _SE(js_renderer_Assembler_updateMeshIndex));
            cls->defineFunction("updateEffect", _SE(js_renderer_Assembler_updateEffect));
            cls->defineFunction("updateIndicesRange", _SE(js_renderer_Assembler_updateIndicesRange));
            cls->defineFunction("ignoreOpacityFlag", _SE(js_renderer_Assembler_ignoreOpacityFlag));
            // "ctor" is defined as an ordinary method, separate from the constructor callback
            // passed to jsb_register_class.
            cls->defineFunction("ctor", _SE(js_renderer_Assembler_ctor));
        });
}

bool js_register_renderer_TiledMapAssembler(se::Object* ns) {
    // Taking jsb_keel_renderer_Assembler_proto as its parent, TiledMapAssembler adds only
    // updateNodes, clearNodes and its own ctor. It is registered well after Assembler in
    // register_all_renderer's order.
    return jsb_register_class<TiledMapAssembler>(
        "TiledMapAssembler", ns, jsb_keel_renderer_Assembler_proto, _SE(js_renderer_TiledMapAssembler_constructor),
        _SE(js_keel_renderer_TiledMapAssembler_finalize), &jsb_keel_renderer_TiledMapAssembler_class,
        &jsb_keel_renderer_TiledMapAssembler_proto, [](se::Class* cls) {
            cls->defineFunction("updateNodes", _SE(js_renderer_TiledMapAssembler_updateNodes));
            cls->defineFunction("clearNodes", _SE(js_renderer_TiledMapAssembler_clearNodes));
            cls->defineFunction("ctor", _SE(js_renderer_TiledMapAssembler_ctor));
        });
}

bool js_register_renderer_Particle3DAssembler(se::Object* ns) {
    // Particle3DAssembler has the same parent as TiledMapAssembler, and its four setters take the
    // trail space, the particle space, the trail vertex format and whether the trail module is
    // enabled.
    return jsb_register_class<Particle3DAssembler>(
        "Particle3DAssembler", ns, jsb_keel_renderer_Assembler_proto,
        _SE(js_renderer_Particle3DAssembler_constructor), _SE(js_keel_renderer_Particle3DAssembler_finalize),
        &jsb_keel_renderer_Particle3DAssembler_class, &jsb_keel_renderer_Particle3DAssembler_proto,
        [](se::Class* cls) {
            cls->defineFunction("setTrailSpace", _SE(js_renderer_Particle3DAssembler_setTrailSpace));
            cls->defineFunction("setTrailVertexFormat", _SE(js_renderer_Particle3DAssembler_setTrailVertexFormat));
            cls->defineFunction("setParticleSpace", _SE(js_renderer_Particle3DAssembler_setParticleSpace));
            cls->defineFunction("setTrailModuleEnable", _SE(js_renderer_Particle3DAssembler_setTrailModuleEnable));
            cls->defineFunction("ctor", _SE(js_renderer_Particle3DAssembler_ctor));
        });
}
