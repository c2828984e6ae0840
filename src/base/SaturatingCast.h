#pragma once

#include <cmath>
#include <limits>

namespace keel {

// Float-to-integer conversion toward zero that saturates at the ends of the
// target range and gives 0 for NaN (a plain cast is undefined there).
template <typename Int, typename Float>
Int saturatingCast(Float v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= static_cast<Float>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (v >= static_cast<Float>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(v);
}

} // namespace keel
