// The skeleton and what it is made of: "Skeleton", "SkeletonData", bones,
// slots, skins, colours, events, and the bounds with their polygons.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBounds.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

JSB_SPINE_RUNTIME_CLASS(Slot, nullptr)
JSB_SPINE_RUNTIME_CLASS(Polygon, nullptr)
JSB_SPINE_RUNTIME_CLASS(SkeletonData, nullptr)
JSB_SPINE_RUNTIME_CLASS(SkeletonBounds, nullptr)
JSB_SPINE_RUNTIME_CLASS(Skeleton, nullptr)
JSB_SPINE_RUNTIME_CLASS(Color, nullptr)
JSB_SPINE_RUNTIME_CLASS(SlotData, nullptr)
JSB_SPINE_RUNTIME_CLASS(Skin, nullptr)
JSB_SPINE_RUNTIME_CLASS(EventData, nullptr)
JSB_SPINE_RUNTIME_CLASS(Event, nullptr)
