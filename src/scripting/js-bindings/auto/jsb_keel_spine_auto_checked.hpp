#pragma once

// Calls whose arguments the runtime would take on trust (a frame index, a
// target, an event to own): the class files check them in a short free
// function and refuse what does not fit. A refused call reports like an
// argument that did not convert (" : Error processing arguments") and
// leaves the runtime untouched.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// The outcome of a checked call: whether it was made, and its result.
template <typename T = void>
struct SpineChecked {
    bool accepted = false;
    T value{};
};
template <>
struct SpineChecked<void> {
    bool accepted = false;
};

template <typename T>
struct ResultConverter<SpineChecked<T>> {
    static bool convert(const SpineChecked<T>& v, se::Value* out) {
        if (!v.accepted) {
            return false;
        }
        if constexpr (std::is_void_v<T>) {
            return true;
        } else {
            return ResultConverter<T>::convert(v.value, out);
        }
    }
};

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
    static SpineChecked<> call(Timeline* self, int frame, Values... values) {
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
    static SpineChecked<> call(Class* self, int index) {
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
    static SpineChecked<> call(Class* self, Target* target) {
        if (target == nullptr) {
            return {};
        }
        (self->*Set)(target);
        return {true};
    }
};

} // namespace jsb
