#pragma once

#include "editor-support/spine/Enums.h"
#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Event;
class Skeleton;

// Keys of one property over time. Applying poses the skeleton at time; an
// index that names no bone, slot or constraint of the skeleton is skipped.
// A time that is not a number counts as before the first key.
class Timeline : public SpineObject {
    SPINE_RTTI_ROOT

public:
    Timeline();
    ~Timeline() override;

    virtual void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;

    // Kind << 24 plus the index of what the timeline drives.
    virtual int getPropertyId() = 0;
};

} // namespace spine
