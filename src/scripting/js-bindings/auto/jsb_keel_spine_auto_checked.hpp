#pragma once

// Calls whose arguments the runtime would take on trust (a frame index, a
// target, an event to own): the class files check them in a short free
// function and refuse what does not fit. A refused call reports like an
// argument that did not convert (" : Error processing arguments") and
// leaves the runtime untouched.

#include <cstddef>
#include <cstdint>

#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// Frames are numbered from 0 to the count less one.
template <typename Index>
bool spineFrameInRange(Index index, size_t count) {
    return index >= 0 && static_cast<uint64_t>(index) < count;
}

// `setFrame(int frame, values...)` of a timeline, for frames it has only.
template <auto SetFrame>
struct SpineCheckedFrame;
template <typename Timeline, typename... Values, void (Timeline::*SetFrame)(int, Values...)>
struct SpineCheckedFrame<SetFrame> {
    static Checked<> call(Timeline* self, int frame, Values... values) {
        if (!spineFrameInRange(frame, self->getFrameCount())) {
            return {};
        }
        (self->*SetFrame)(frame, values...);
        return {true};
    }
};

// An index setter (slot, bone) that refuses negative indexes: no skeleton
// has them. One past a skeleton's count is skipped when the timeline is
// applied.
template <auto SetIndex>
struct SpineCheckedIndex;
template <typename Class, void (Class::*SetIndex)(int)>
struct SpineCheckedIndex<SetIndex> {
    static Checked<> call(Class* self, int index) {
        if (index < 0) {
            return {};
        }
        (self->*SetIndex)(index);
        return {true};
    }
};

// A pointer setter that takes objects only: null would reach the runtime
// where it reads the target unchecked (objects of another class are
// refused by the pointer conversion itself).
template <auto Set>
struct SpineCheckedTarget;
template <typename Class, typename Target, void (Class::*Set)(Target*)>
struct SpineCheckedTarget<Set> {
    static Checked<> call(Class* self, Target* target) {
        if (target == nullptr) {
            return {};
        }
        (self->*Set)(target);
        return {true};
    }
};

} // namespace jsb
