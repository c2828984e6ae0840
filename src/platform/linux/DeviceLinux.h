#pragma once

// What the Linux platform knows of the device. A desktop has no physical
// orientation, safe area, vibrator or motion sensors: those are values the
// settings, the window or a test give. Battery, network and model come from
// the machine unless the settings say otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/Vec3.h"
#include "math/Vec4.h"

namespace keel {

// Device values from the settings; what is left unset is read from the machine.
struct DeviceSettings {
    // Empty: the machine field of uname.
    std::string model;
    // Insets in points: x top, y left, z bottom, w right.
    Vec4 safeArea;
    // From 0 to 1, or -1 for no battery; unset: /sys/class/power_supply.
    std::optional<float> batteryLevel;
    // 0 none, 1 Wi-Fi, 2 cellular; unset: the machine's interfaces.
    std::optional<int> networkType;
    // The motion sensors: with device motion, or an accelerometer alone.
    // Accelerations in g, the rotation rate in radians per second.
    bool deviceMotionAvailable = true;
    Vec3 userAcceleration;
    Vec3 gravity;
    Vec3 rotationRate;
    Vec3 acceleration;
    // Steps a scripted keyboard plays into the text-input box (tests).
    std::vector<std::string> keyboardScript;
};

class DeviceLinux {
public:
    // The user interface's orientation, with the platform's values.
    enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
    // The device's physical orientation, with the platform's values.
    enum class DeviceOrientation {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        FaceUp = 5,
        FaceDown = 6
    };
    enum class Idiom { Unspecified, Phone, Pad, Other };

    // Applies the settings (at launch, before the application is made).
    static void configure(const DeviceSettings& settings);
    // Back to a device nobody configured (tests).
    static void reset();

    // The one orientation source: the view and the device queries both
    // read it. A rotation code selects the orientation that reports it.
    static void setRotation(int rotation);
    static void setInterfaceOrientation(InterfaceOrientation orientation);
    static InterfaceOrientation getInterfaceOrientation();
    // The physical orientation that holds the interface in its orientation.
    static DeviceOrientation getDeviceOrientation();
    // The device queries' mapping of the interface orientation.
    static int rotationForInterfaceOrientation(InterfaceOrientation orientation);
    // The view's mapping of the physical orientation.
    static int rotationForDeviceOrientation(DeviceOrientation orientation);

    static int dpiFor(float screenScale, Idiom idiom);
    // The system version as a number ("15.6" -> 15.6).
    static float systemVersion();
    static void setSafeAreaInsets(const Vec4& insets);
    // The view's safe-area insets in points (x top, y left, z bottom, w right).
    static Vec4 getSafeAreaInsets();

    static bool isKeepScreenOn();
    static int getVibrationCount();

    // The level of the first battery under `directory` (a power_supply
    // folder) that reports a capacity; -1 when there is none.
    static float batteryLevelFrom(const std::string& directory);

    // One network interface as the reachability probe sees it.
    struct NetworkInterface {
        std::string name;
        unsigned flags = 0; // IFF_*
        bool hasAddress = false;
    };
    // Reachable when a non-loopback interface with an address is up and
    // running; cellular when every such interface is a modem ("wwan...").
    static uint32_t reachabilityFlagsFor(const std::vector<NetworkInterface>& interfaces);
    // The settings' network type when given, else the machine's interfaces.
    static bool readReachabilityFlags(uint32_t* flags);
};

} // namespace keel
