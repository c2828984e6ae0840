#pragma once

// The clock that decides how long image memory keeps released mappings (see
// platform/ImageMemory.h): the system's, or one a test sets and moves by
// hand, so that what is kept follows what the test does and not how fast it
// runs.

#include "platform/linux/image-memory/ImageMemoryCache.h"

namespace keel {

// Any thread; null sets the system's clock again. A clock set reads about
// what the system's does when it is set and when it is taken away: times
// read before and after are set against its own.
void setImageMemoryClock(ImageMemoryCache::Clock::time_point (*now)());

} // namespace keel
