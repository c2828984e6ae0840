#pragma once

// Small device queries and switches the scripts reach through jsb.Device:
// density, rotation, model, battery, network, safe area, vibration,
// keep-screen-on and device motion.

#include <string>

#include "math/Vec4.h"

namespace keel {

class Device {
public:
    // The latest motion sample, overwritten by every poll: accelerations in
    // metres per second squared, the rotation rate in degrees per second.
    struct MotionValue {
        float accelerationX = 0.0f;
        float accelerationY = 0.0f;
        float accelerationZ = 0.0f;
        float accelerationIncludingGravityX = 0.0f;
        float accelerationIncludingGravityY = 0.0f;
        float accelerationIncludingGravityZ = 0.0f;
        float rotationRateAlpha = 0.0f;
        float rotationRateBeta = 0.0f;
        float rotationRateGamma = 0.0f;
    };

    // The application's content scale factor, truncated.
    static int getDevicePixelRatio();
    // The screen's scale times 132 on a tablet, 163 on a phone, 160 for
    // other devices; computed once for the process.
    static int getDPI();
    // 0 upright, 1 turned 90 degrees, 2 180 degrees, 3 270 degrees.
    static int getDeviceRotation();
    static std::string getDeviceModel();
    static void setKeepScreenOn(bool keepScreenOn);
    // The duration is not used: the device has one vibration.
    static void vibrate(float duration);
    // From 0 to 1; -1 when the device has no battery.
    static float getBatteryLevel();
    // 0 no network, 1 Wi-Fi or another local network, 2 cellular.
    static int getNetworkType();
    // The view's insets in points: x top, y left, z bottom, w right; zeros
    // on systems older than version 11.
    static Vec4 getSafeAreaEdge();

    static void setAccelerometerEnabled(bool enabled);
    static void setAccelerometerInterval(float seconds);
    static const MotionValue& getDeviceMotionValue();
};

} // namespace keel
