/*
 * Checks how Settings::load reads the "device" object of a settings file. It covers the values it
 * fills in, the defaults it leaves when keys are absent, and the values it refuses. Each case
 * writes a file holding only a device object and loads it. When a load is refused, the error must
 * name that file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/Settings.h"

namespace {

class DeviceSettingsFile : public testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }
    // Wraps the given text as the value of "device". For example, "{}" becomes {"device": {}}, and
    // the file is written again on every call.
    bool load(const std::string& device, keel::Settings* settings, std::string* error) {
        std::ofstream(path) << R"({"device": )" << device << "}";
        return keel::Settings::load(path, settings, error);
    }

    // One file per process: ctest runs the cases of this suite side by side.
    std::string path = testing::TempDir() + "keel-device-settings-" + std::to_string(getpid()) + ".json";
};

TEST_F(DeviceSettingsFile, DeviceValues) {
    keel::Settings settings;
    std::string error;
    ASSERT_TRUE(load(R"({"model": "iPad13,4", "safeArea": {"top": 24, "right": 10},
                         "batteryLevel": 0.75, "networkType": "cellular",
                         "motion": {"deviceMotion": false, "acceleration": [0, 0.5, -1],
                                    "rotationRate": [1, 2, 3]},
                         "keyboardScript": ["type:a:b", "compose:", "commit", "confirm", "return", "tap",
                                            "dismiss"]})",
                     &settings, &error))
        << error;
    const keel::DeviceSettings& device = settings.device;
    EXPECT_EQ(device.model, "iPad13,4");
    // Only top and right are given, so the other two sides stay 0. Top lands in the first
    // component and right in the last.
    EXPECT_EQ(device.safeArea, keel::Vec4(24, 0, 0, 10));
    EXPECT_EQ(device.batteryLevel, 0.75f);
    // The text "cellular" is stored as the number 2.
    EXPECT_EQ(device.networkType, 2);
    EXPECT_FALSE(device.deviceMotionAvailable);
    // The acceleration array fills x, y and z in order.
    EXPECT_EQ(device.acceleration.y, 0.5f);
    EXPECT_EQ(device.acceleration.z, -1.0f);
    EXPECT_EQ(device.rotationRate.z, 3.0f);
    EXPECT_EQ(device.keyboardScript.size(), 7u);
    EXPECT_EQ(device.keyboardScript[0], "type:a:b");

    keel::Settings defaults;
    // An empty device object leaves every default.
    ASSERT_TRUE(load("{}", &defaults, &error));
    EXPECT_TRUE(defaults.device.model.empty());
    // Battery level and network type stay unset when absent, not zero.
    EXPECT_FALSE(defaults.device.batteryLevel.has_value());
    EXPECT_FALSE(defaults.device.networkType.has_value());
    // Device motion counts as available unless the file says otherwise.
    EXPECT_TRUE(defaults.device.deviceMotionAvailable);
    EXPECT_EQ(defaults.device.safeArea, keel::Vec4());
}

TEST_F(DeviceSettingsFile, BadDeviceValuesAreRefused) {
    // Each case has one wrong type, range, shape or keyboard step. A safe area given as an array
    // is refused, and so is a gravity array with two items or with a text item.
    const char* cases[] = {
        R"({"model": 3})",
        R"({"safeArea": [0, 0, 0, 0]})",
        R"({"safeArea": {"top": -1}})",
        R"({"batteryLevel": 1.5})",
        R"({"batteryLevel": "full"})",
        R"({"networkType": "5g"})",
        R"({"motion": {"deviceMotion": 1}})",
        R"({"motion": {"gravity": [0, 1]}})",
        R"({"motion": {"gravity": [0, "1", 0]}})",
        R"({"keyboardScript": "type:a"})",
        R"({"keyboardScript": ["press"]})",
        R"({"keyboardScript": ["confirm:now"]})",
        R"({"keyboardScript": ["type"]})",
    };
    for (const char* device : cases) {
        keel::Settings settings;
        std::string error;
        EXPECT_FALSE(load(device, &settings, &error)) << device;
        // The error names the file it came from.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    keel::Settings settings;
    std::string error;
    // A battery level of -1 is accepted while 1.5 is refused, so the check is not a plain 0 to 1
    // range.
    EXPECT_TRUE(load(R"({"batteryLevel": -1})", &settings, &error)) << error;
    EXPECT_EQ(settings.device.batteryLevel, -1.0f);
}

} // namespace
