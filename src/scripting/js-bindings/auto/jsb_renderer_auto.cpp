/*
 * Defines the class and prototype globals for every entry of the JSB_RENDERER_CLASSES list, and
 * registers all the renderer classes on the "renderer" namespace object.
 */
#include "scripting/js-bindings/auto/jsb_renderer_auto.hpp"

#include "scripting/js-bindings/manual/jsb_namespace.h"

// For each list entry Name this gives a null-initialized prototype pointer and class pointer; for
// example, X(Camera) yields jsb_keel_renderer_Camera_proto and jsb_keel_renderer_Camera_class,
// which match the header's extern declarations.
#define JSB_RENDERER_CLASS_DEFINITIONS(Name)                                                                   \
    se::Object* jsb_keel_renderer_##Name##_proto = nullptr;                                                    \
    se::Class* jsb_keel_renderer_##Name##_class = nullptr;
JSB_RENDERER_CLASSES(JSB_RENDERER_CLASS_DEFINITIONS)
#undef JSB_RENDERER_CLASS_DEFINITIONS

bool register_all_renderer(se::Object* global) {
    // The namespace object is looked up, or made, under the global object, and all 27
    // registrations receive it.
    const se::Value nsValue = jsb_namespace_object(global, "renderer");
    se::Object* ns = nsValue.toObject();
    // Parents come before their children; the results are not examined.
    js_register_renderer_ProgramLib(ns);
    js_register_renderer_EffectBase(ns);
    js_register_renderer_Camera(ns);
    // For example, Assembler reads jsb_keel_renderer_AssemblerBase_proto as its parent, so
    // AssemblerBase's registration, one call earlier, must already have written it.
    js_register_renderer_AssemblerBase(ns);
    js_register_renderer_Assembler(ns);
    js_register_renderer_AssemblerSprite(ns);
    js_register_renderer_SimpleSprite3D(ns);
    js_register_renderer_MemPool(ns);
    js_register_renderer_NodeProxy(ns);
    js_register_renderer_SimpleSprite2D(ns);
    js_register_renderer_SlicedSprite3D(ns);
    js_register_renderer_EffectNative(ns);
    js_register_renderer_CustomAssembler(ns);
    js_register_renderer_MeshAssembler(ns);
    js_register_renderer_MaskAssembler(ns);
    js_register_renderer_Light(ns);
    js_register_renderer_NodeMemPool(ns);
    js_register_renderer_TiledMapAssembler(ns);
    js_register_renderer_Particle3DAssembler(ns);
    js_register_renderer_Base(ns);
    js_register_renderer_ForwardRenderer(ns);
    js_register_renderer_View(ns);
    js_register_renderer_RenderFlow(ns);
    js_register_renderer_SlicedSprite2D(ns);
    js_register_renderer_EffectVariant(ns);
    js_register_renderer_Scene(ns);
    js_register_renderer_RenderDataList(ns);
    return true;
}
