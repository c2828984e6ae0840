// Binds AssemblerSprite and the classes built on it. AssemblerSprite sits under Assembler. The
// four sprite kinds sit under AssemblerSprite and share the registerSpriteKind helper, which a
// macro stamps out once per kind. MaskAssembler sits under SimpleSprite2D, so SimpleSprite2D's
// prototype global must be written before MaskAssembler registers.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "AssemblerSprite" and the sprite kinds: "SimpleSprite2D", "SlicedSprite2D",
// "SimpleSprite3D", "SlicedSprite3D" and "MaskAssembler".

#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include "renderer/scene/assembler/AssemblerSprite.h"
#include "renderer/scene/assembler/MaskAssembler.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/scene/assembler/SlicedSprite.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_shared_memory.hpp"

using keel::renderer::AssemblerSprite;
using keel::renderer::MaskAssembler;
using keel::renderer::SimpleSprite2D;
using keel::renderer::SimpleSprite3D;
using keel::renderer::SlicedSprite2D;
using keel::renderer::SlicedSprite3D;

namespace {

// --- AssemblerSprite ---

SE_BIND_SHARED_MEMORY_METHOD(js_renderer_AssemblerSprite_setLocalData, AssemblerSprite, setLocalData)
JSB_RENDERER_EXTENDABLE_CLASS(AssemblerSprite)

// --- the sprite kinds: only `ctor` of their own ---

JSB_RENDERER_EXTENDABLE_CLASS(SimpleSprite2D)
JSB_RENDERER_EXTENDABLE_CLASS(SlicedSprite2D)
JSB_RENDERER_EXTENDABLE_CLASS(SimpleSprite3D)
JSB_RENDERER_EXTENDABLE_CLASS(SlicedSprite3D)

// --- MaskAssembler ---

SE_BIND_METHOD(js_renderer_MaskAssembler_setMaskInverted, MaskAssembler, setMaskInverted)
SE_BIND_METHOD(js_renderer_MaskAssembler_setImageStencil, MaskAssembler, setImageStencil)
SE_BIND_METHOD(js_renderer_MaskAssembler_setClearSubHandle, MaskAssembler, setClearSubHandle)
SE_BIND_METHOD(js_renderer_MaskAssembler_getMaskInverted, MaskAssembler, getMaskInverted)
SE_BIND_METHOD(js_renderer_MaskAssembler_setRenderSubHandle, MaskAssembler, setRenderSubHandle)
JSB_RENDERER_EXTENDABLE_CLASS(MaskAssembler)

// A sprite kind whose only method is `ctor`.
template <typename Native>
bool registerSpriteKind(const char* name, se::Object* ns, v8::FunctionCallback ctor,
                        se::Class::FinalizeFunc finalizer, v8::FunctionCallback ctorMethod, se::Class** cls,
                        se::Object** proto) {
    // The parent is AssemblerSprite's prototype for every kind. The lambda captures ctorMethod by
    // value and defines only "ctor" on the new class.
    return jsb_register_class<Native>(name, ns, jsb_keel_renderer_AssemblerSprite_proto, ctor, finalizer,
                                               cls, proto,
                                               [ctorMethod](se::Class* c) { c->defineFunction("ctor", ctorMethod); });
}

} // namespace

bool js_register_renderer_AssemblerSprite(se::Object* ns) {
    // AssemblerSprite's parent is Assembler's prototype; register_all_renderer calls Assembler's
    // registration immediately before this one.
    return jsb_register_class<AssemblerSprite>(
        "AssemblerSprite", ns, jsb_keel_renderer_Assembler_proto, _SE(js_renderer_AssemblerSprite_constructor),
        _SE(js_keel_renderer_AssemblerSprite_finalize), &jsb_keel_renderer_AssemblerSprite_class,
        &jsb_keel_renderer_AssemblerSprite_proto, [](se::Class* cls) {
            // setLocalData uses the shared-memory binding, unlike MaskAssembler's plain method
            // wrappers.
            cls->defineFunction("setLocalData", _SE(js_renderer_AssemblerSprite_setLocalData));
            cls->defineFunction("ctor", _SE(js_renderer_AssemblerSprite_ctor));
        });
}

// The registration of a sprite kind, named after its native class.
#define JSB_RENDERER_REGISTER_SPRITE_KIND(Native)                                                              \
    bool js_register_renderer_##Native(se::Object* ns) {                                                       \
        return registerSpriteKind<Native>(#Native, ns, _SE(js_renderer_##Native##_constructor),                \
                                          _SE(js_keel_renderer_##Native##_finalize),                           \
                                          _SE(js_renderer_##Native##_ctor),                                    \
                                          &jsb_keel_renderer_##Native##_class,                                 \
                                          &jsb_keel_renderer_##Native##_proto);                                \
    }
// For example, SimpleSprite2D expands to js_register_renderer_SimpleSprite2D, which calls
// registerSpriteKind<SimpleSprite2D> with the script name "SimpleSprite2D", the wrappers
// js_renderer_SimpleSprite2D_constructor, js_keel_renderer_SimpleSprite2D_finalize and
// js_renderer_SimpleSprite2D_ctor, and the addresses of jsb_keel_renderer_SimpleSprite2D_class and
// its _proto.
JSB_RENDERER_REGISTER_SPRITE_KIND(SimpleSprite2D)
JSB_RENDERER_REGISTER_SPRITE_KIND(SlicedSprite2D)
JSB_RENDERER_REGISTER_SPRITE_KIND(SimpleSprite3D)
JSB_RENDERER_REGISTER_SPRITE_KIND(SlicedSprite3D)
#undef JSB_RENDERER_REGISTER_SPRITE_KIND

bool js_register_renderer_MaskAssembler(se::Object* ns) {
    // The parent is SimpleSprite2D's prototype, not AssemblerSprite's. register_all_renderer
    // registers SimpleSprite2D tenth and MaskAssembler fifteenth, so that prototype is already
    // written when this runs.
    return jsb_register_class<MaskAssembler>(
        "MaskAssembler", ns, jsb_keel_renderer_SimpleSprite2D_proto, _SE(js_renderer_MaskAssembler_constructor),
        _SE(js_keel_renderer_MaskAssembler_finalize), &jsb_keel_renderer_MaskAssembler_class,
        &jsb_keel_renderer_MaskAssembler_proto, [](se::Class* cls) {
            // The five methods keep their native names: a setter and getter pair for the inverted
            // flag, the image-stencil setter, and setters for the clear and render sub handles.
            cls->defineFunction("setMaskInverted", _SE(js_renderer_MaskAssembler_setMaskInverted));
            cls->defineFunction("setImageStencil", _SE(js_renderer_MaskAssembler_setImageStencil));
            cls->defineFunction("setClearSubHandle", _SE(js_renderer_MaskAssembler_setClearSubHandle));
            cls->defineFunction("getMaskInverted", _SE(js_renderer_MaskAssembler_getMaskInverted));
            cls->defineFunction("setRenderSubHandle", _SE(js_renderer_MaskAssembler_setRenderSubHandle));
            cls->defineFunction("ctor", _SE(js_renderer_MaskAssembler_ctor));
        });
}
