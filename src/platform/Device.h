#pragma once

namespace keel {

// Device queries the engine needs. Rotation codes: 0 upright, 1 turned 90
// degrees, 2 180 degrees, 3 270 degrees.
class Device {
public:
    // The application's content scale factor, truncated.
    static int getDevicePixelRatio();
    static int getDeviceRotation();
};

} // namespace keel
