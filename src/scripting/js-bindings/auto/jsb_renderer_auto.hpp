/*
 * Declares the renderer module's shared pieces: the source name its messages use, an X-macro list
 * of 27 native classes that expands into extern class and prototype pointers, one registration
 * function per script class, and the module entry point. Each class file writes its own pair of
 * pointers and reads its parent's pair, which is why register_all_renderer calls the registrations
 * in a fixed order.
 */
#pragma once

// The generated renderer module: the renderer's classes on the "renderer"
// namespace object, one file per class. Their messages name the module's
// source; the hand-written additions extend the prototypes kept here.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Where every class of the module reports its failures.
#define JSB_RENDERER_AUTO_SOURCE "scripting/js-bindings/auto/jsb_renderer_auto"

// Each class's script class and prototype (named by the native class),
// written by its registration at every engine start.
#define JSB_RENDERER_CLASS_VARIABLES(Name)                                                                     \
    extern se::Object* jsb_keel_renderer_##Name##_proto;                                                       \
    extern se::Class* jsb_keel_renderer_##Name##_class;
// Applies the macro X to each native class name in turn. JSB_RENDERER_CLASS_VARIABLES turns the
// list into the declarations here, and the module's .cpp applies a defining macro to the same
// list, so declarations and definitions come from one source. Adding a class means adding an entry
// here, a registration declaration below and a call in register_all_renderer.
#define JSB_RENDERER_CLASSES(X)                                                                                \
    X(ProgramLib)                                                                                              \
    X(EffectBase)                                                                                              \
    X(Camera)                                                                                                  \
    X(AssemblerBase)                                                                                           \
    X(Assembler)                                                                                               \
    X(AssemblerSprite)                                                                                         \
    X(SimpleSprite3D)                                                                                          \
    X(MemPool)                                                                                                 \
    X(NodeProxy)                                                                                               \
    X(SimpleSprite2D)                                                                                          \
    X(SlicedSprite3D)                                                                                          \
    X(Effect)                                                                                                  \
    X(CustomAssembler)                                                                                         \
    X(MeshAssembler)                                                                                           \
    X(MaskAssembler)                                                                                           \
    X(Light)                                                                                                   \
    X(NodeMemPool)                                                                                             \
    X(TiledMapAssembler)                                                                                       \
    X(Particle3DAssembler)                                                                                     \
    X(BaseRenderer)                                                                                            \
    X(ForwardRenderer)                                                                                         \
    X(View)                                                                                                    \
    X(RenderFlow)                                                                                              \
    X(SlicedSprite2D)                                                                                          \
    X(EffectVariant)                                                                                           \
    X(Scene)                                                                                                   \
    X(RenderDataList)
// Expands to 54 extern declarations: a prototype pointer and a class pointer for each of the 27
// entries.
JSB_RENDERER_CLASSES(JSB_RENDERER_CLASS_VARIABLES)

// One registration per class (named by the script class), given the
// "renderer" object.
bool js_register_renderer_ProgramLib(se::Object* ns);
// Each registration returns bool, but register_all_renderer ignores these results.
bool js_register_renderer_EffectBase(se::Object* ns);
bool js_register_renderer_Camera(se::Object* ns);
bool js_register_renderer_AssemblerBase(se::Object* ns);
bool js_register_renderer_Assembler(se::Object* ns);
bool js_register_renderer_AssemblerSprite(se::Object* ns);
bool js_register_renderer_SimpleSprite3D(se::Object* ns);
bool js_register_renderer_MemPool(se::Object* ns);
bool js_register_renderer_NodeProxy(se::Object* ns);
bool js_register_renderer_SimpleSprite2D(se::Object* ns);
bool js_register_renderer_SlicedSprite3D(se::Object* ns);
// The registration name EffectNative differs from the list entry Effect, whose pointers are
// jsb_keel_renderer_Effect_proto and jsb_keel_renderer_Effect_class.
bool js_register_renderer_EffectNative(se::Object* ns);
bool js_register_renderer_CustomAssembler(se::Object* ns);
bool js_register_renderer_MeshAssembler(se::Object* ns);
bool js_register_renderer_MaskAssembler(se::Object* ns);
bool js_register_renderer_Light(se::Object* ns);
bool js_register_renderer_NodeMemPool(se::Object* ns);
bool js_register_renderer_TiledMapAssembler(se::Object* ns);
bool js_register_renderer_Particle3DAssembler(se::Object* ns);
// Likewise, the registration name Base differs from the list entry BaseRenderer.
bool js_register_renderer_Base(se::Object* ns);
bool js_register_renderer_ForwardRenderer(se::Object* ns);
bool js_register_renderer_View(se::Object* ns);
bool js_register_renderer_RenderFlow(se::Object* ns);
bool js_register_renderer_SlicedSprite2D(se::Object* ns);
bool js_register_renderer_EffectVariant(se::Object* ns);
bool js_register_renderer_Scene(se::Object* ns);
bool js_register_renderer_RenderDataList(se::Object* ns);

// The module's registration callback: finds or makes "renderer" and
// registers the 27 classes in their fixed order.
bool register_all_renderer(se::Object* global);
