/*
 * Each given-up attempt doubles the patience up to kLongest, and keys wait only while the patience
 * is still the first.
 */
#include "platform/linux/x11/XimPatience.h"

#include <algorithm>

namespace keel {

void XimPatience::gaveUp() {
    _patience = std::min<Clock::duration>(_patience * 2, kLongest);
}

bool XimPatience::keysWait(bool reached, Clock::time_point now) const {
    return _patience == kFirst && (reached || now - _attemptSince < kFirst);
}

} // namespace keel
