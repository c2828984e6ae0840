#pragma once

// Colours put into an XImage of whatever visual the screen has (the frames
// the view presents and the text-input box's picture both go out so).

#include <X11/Xlib.h>

#include <cstdint>

namespace keel {

// The pixel of the image's visual for a colour 0x??RRGGBB.
inline unsigned long x11ImagePixel(const XImage* image, uint32_t rgb) {
    auto channel = [](unsigned long mask, uint32_t value) -> unsigned long {
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1) == 0) {
            ++shift;
        }
        return ((value * (mask >> shift) + 127) / 255) << shift;
    };
    return channel(image->red_mask, (rgb >> 16) & 0xFF) | channel(image->green_mask, (rgb >> 8) & 0xFF) |
           channel(image->blue_mask, rgb & 0xFF);
}

} // namespace keel
