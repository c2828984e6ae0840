// Bones and their data, colours and events.

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventData.h"

JSB_SPINE_RUNTIME_CLASS(BoneData, nullptr)
JSB_SPINE_RUNTIME_CLASS(Bone, nullptr)
