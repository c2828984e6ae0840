/*
 * Declares the spine module's class list and, from it, the globals and registration functions that
 * the module's sources define. JSB_SPINE_CLASSES is an X-macro: each user defines a one-argument
 * macro, expands the list, then undefines it. Adding a name to the list therefore declares its two
 * globals and its js_register_keel_spine_ function, and makes register_all_keel_spine call it.
 * Every registration named in the list must be defined in some source of the module, or the link
 * fails.
 */
#pragma once

// The generated spine module: the classes of the skeletal runtime and of
// the engine's skeletons on the "spine" namespace object, parents before
// children. Its messages name the module's source.
//
// "Skeleton" is registered twice: first for the engine's renderer
// (spine::SkeletonRenderer, the parent of "SkeletonAnimation"), later for
// the runtime's skeleton, which keeps the name. The renderer class stays
// registered under its own native type and reaches the scripts as the
// prototype of "SkeletonAnimation".

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Binding sites record this one string as their source. The animation source uses it as
// JSB_SOURCE_FILE, so its messages name the module rather than that file.
#define JSB_KEEL_SPINE_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_spine_auto"

// Every class, named by its native class, in the order of registration.
#define JSB_SPINE_CLASSES(X)                                                                                   \
    X(Slot)                                                                                                    \
    X(AttachUtilBase)                                                                                          \
    X(RealTimeAttachUtil)                                                                                      \
    X(ConstraintData)                                                                                          \
    X(Polygon)                                                                                                 \
    X(SkeletonCacheAnimation)                                                                                  \
    X(Attachment)                                                                                              \
    X(VertexAttachment)                                                                                        \
    X(SkeletonDataMgr)                                                                                         \
    X(VertexEffect)                                                                                            \
    X(JitterVertexEffect)                                                                                      \
    X(SkeletonCacheMgr)                                                                                        \
    X(Timeline)                                                                                                \
    X(CurveTimeline)                                                                                           \
    X(IkConstraintTimeline)                                                                                    \
    X(SkeletonRenderer)                                                                                        \
    X(Animation)                                                                                               \
    X(MeshAttachment)                                                                                          \
    X(TranslateTimeline)                                                                                       \
    X(ShearTimeline)                                                                                           \
    X(AttachmentTimeline)                                                                                      \
    X(PathConstraintMixTimeline)                                                                               \
    X(PathConstraintPositionTimeline)                                                                          \
    X(PathConstraintSpacingTimeline)                                                                           \
    X(SkeletonAnimation)                                                                                       \
    X(IkConstraintData)                                                                                        \
    X(SwirlVertexEffect)                                                                                       \
    X(AnimationStateData)                                                                                      \
    X(PointAttachment)                                                                                         \
    X(AnimationState)                                                                                          \
    X(TrackEntry)                                                                                              \
    X(BoneData)                                                                                                \
    X(ScaleTimeline)                                                                                           \
    X(SkeletonData)                                                                                            \
    X(PathAttachment)                                                                                          \
    X(TransformConstraint)                                                                                     \
    X(BoundingBoxAttachment)                                                                                   \
    X(ClippingAttachment)                                                                                      \
    X(DeformTimeline)                                                                                          \
    X(SkeletonBounds)                                                                                          \
    X(TransformConstraintData)                                                                                 \
    X(ColorTimeline)                                                                                           \
    X(PathConstraint)                                                                                          \
    X(TransformConstraintTimeline)                                                                             \
    X(Bone)                                                                                                    \
    X(EventTimeline)                                                                                           \
    X(Skeleton)                                                                                                \
    X(TwoColorTimeline)                                                                                        \
    X(Color)                                                                                                   \
    X(DrawOrderTimeline)                                                                                       \
    X(RegionAttachment)                                                                                        \
    X(IkConstraint)                                                                                            \
    X(RotateTimeline)                                                                                          \
    X(SlotData)                                                                                                \
    X(CacheModeAttachUtil)                                                                                     \
    X(Skin)                                                                                                    \
    X(VertexEffectDelegate)                                                                                    \
    X(EventData)                                                                                               \
    X(Event)                                                                                                   \
    X(PathConstraintData)

// Each class's script class and prototype, written by its registration at
// every engine start; null after a cleanup.
#define JSB_SPINE_CLASS_VARIABLES(Name)                                                                        \
    extern se::Object* jsb_spine_##Name##_proto;                                                               \
    extern se::Class* jsb_spine_##Name##_class;
// The #undef after this expansion lets the module's source define the same macro name again to
// emit the matching definitions, without a redefinition.
JSB_SPINE_CLASSES(JSB_SPINE_CLASS_VARIABLES)
#undef JSB_SPINE_CLASS_VARIABLES

// One registration per class, given the "spine" object.
#define JSB_SPINE_REGISTRATION(Name) bool js_register_keel_spine_##Name(se::Object* ns);
JSB_SPINE_CLASSES(JSB_SPINE_REGISTRATION)
#undef JSB_SPINE_REGISTRATION

// The module's registration callback: finds or makes "spine" (a value there
// that is not an object is replaced) and registers every class in order.
bool register_all_keel_spine(se::Object* global);
