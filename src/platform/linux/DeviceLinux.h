#pragma once

namespace keel {

// What the Linux platform knows of the device: a desktop has no physical
// orientation, so the rotation is what the window, the settings or a test
// last reported.
class DeviceLinux {
public:
    static void setRotation(int rotation);
    static int getRotation();
};

} // namespace keel
