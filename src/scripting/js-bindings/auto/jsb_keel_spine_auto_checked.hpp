#pragma once

// Calls whose arguments the runtime would take on trust (a frame index, a
// slot or bone index): the class files check them in a short free
// function and refuse what does not fit. A refused call reports like an
// argument that did not convert (" : Error processing arguments") and
// leaves the runtime untouched.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// Frames are numbered from 0 to the count less one.
inline bool spineFrameInRange(int64_t index, size_t count) {
    return index >= 0 && static_cast<uint64_t>(index) < count;
}

// The script's form of an index the runtime takes as `Index`: an `int` one
// converts like every int argument (a number truncated and saturated, or a
// boolean as 0 or 1), a wider one like a long (numbers only).
template <typename Index>
using SpineScriptIndex = std::conditional_t<std::is_same_v<Index, int>, int32_t, int64_t>;

namespace detail {
template <typename Frame, typename R, typename Timeline, typename Call>
Checked<R> spineFrameCall(const Timeline& timeline, int64_t frame, Call&& call) {
    if (!spineFrameInRange(frame, timeline.getFrameCount())) {
        return refused<R>();
    }
    if constexpr (std::is_void_v<R>) {
        call(static_cast<Frame>(frame));
        return accepted();
    } else {
        return accepted(call(static_cast<Frame>(frame)));
    }
}
} // namespace detail

// A member of a timeline taking a frame first (`setFrame(frame, values...)`,
// `setCurve`, `getCurveType`...), for frames the timeline has only; a frame
// outside the timeline is refused and nothing is written.
template <auto Member>
struct SpineCheckedFrame;
template <typename Timeline, typename R, typename Frame, typename... Values, R (Timeline::*Member)(Frame, Values...)>
struct SpineCheckedFrame<Member> {
    static Checked<R> call(Timeline* self, SpineScriptIndex<Frame> frame, Values... values) {
        return detail::spineFrameCall<Frame, R>(
            *self, frame, [&](Frame index) -> R { return (self->*Member)(index, values...); });
    }
};
template <typename Timeline, typename R, typename Frame, typename... Values,
          R (Timeline::*Member)(Frame, Values...) const>
struct SpineCheckedFrame<Member> {
    static Checked<R> call(Timeline* self, SpineScriptIndex<Frame> frame, Values... values) {
        return detail::spineFrameCall<Frame, R>(
            *self, frame, [&](Frame index) -> R { return (self->*Member)(index, values...); });
    }
};

// Slot and bone indexes share a timeline's property id with its kind, which
// takes the top bits: from 0 to 2^24 less one.
constexpr int64_t kSpineIndexLimit = int64_t{1} << 24;

// An index setter (slot, bone) that refuses negative indexes, which no
// skeleton has, and those reaching into the kind's bits of the property id.
// An index past a skeleton's count is skipped when the timeline is applied.
template <auto SetIndex>
struct SpineCheckedIndex;
template <typename Class, typename Index, void (Class::*SetIndex)(Index)>
struct SpineCheckedIndex<SetIndex> {
    static Checked<> call(Class* self, SpineScriptIndex<Index> index) {
        if (index < 0 || index >= kSpineIndexLimit) {
            return refused();
        }
        (self->*SetIndex)(static_cast<Index>(index));
        return accepted();
    }
};

} // namespace jsb
