// libFuzzer target: the binary reader, then a pose of every animation of
// whatever loads.

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    spine::Atlas atlas(spine_fuzz::kAtlas, static_cast<int>(sizeof(spine_fuzz::kAtlas) - 1), "", nullptr);
    spine::SkeletonBinary reader(&atlas);
    spine::SkeletonData* skeletonData = reader.readSkeletonData(data, static_cast<int>(size));
    spine_fuzz::exercise(skeletonData);
    delete skeletonData;
    return 0;
}
