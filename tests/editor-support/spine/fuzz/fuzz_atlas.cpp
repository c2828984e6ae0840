// libFuzzer target: the atlas text reader.

#include "editor-support/spine/Atlas.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input bytes are taken as atlas text of exactly size bytes, with no texture loader.
    spine::Atlas atlas(reinterpret_cast<const char*>(data), static_cast<int>(size), "dir", nullptr);
    // Reading each page name follows every region's page pointer.
    for (spine::AtlasRegion* region : atlas.getRegions()) (void)region->page->name.length();
    return 0;
}
