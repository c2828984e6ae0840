/*
 * Maps a track entry's track time onto its animation's own timeline.
 */
#include "editor-support/spine/TrackEntry.h"

#include "editor-support/spine/MathUtil.h"

namespace spine {

TrackEntry::TrackEntry() = default;

TrackEntry::~TrackEntry() = default;

float TrackEntry::getAnimationTime() const {
    if (_loop) {
        float duration = _animationEnd - _animationStart;
        if (duration == 0) return _animationStart;
        // Looping wraps into the duration: start 1, end 3, track time 5 gives 1 + 1 = 2.
        return MathUtil::fmod(_trackTime, duration) + _animationStart;
    }
    // Without loop the time holds at the end: start 1, end 3, track time 5 gives 3.
    return MathUtil::min(_trackTime + _animationStart, _animationEnd);
}

} // namespace spine
