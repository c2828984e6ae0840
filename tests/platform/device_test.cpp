/*
 * Exercises the Linux device layer in two ways. Pure table functions such as `dpiFor`,
 * `statusForFlags`, `reachabilityFlagsFor` and `batteryLevelFrom` are checked directly against
 * case tables. Stateful `Device` queries run under a fixture that saves the global
 * `LinuxAppConfig` and calls `DeviceLinux::reset()` around each test, so cached values and
 * `configure()` settings never carry from one test into the next. The motion tests inject samples
 * into `KLMotionManager::shared()` and read its start counters and intervals to see what `Device`
 * asked of it.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/Reachability.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/KLMotionDispatcher.h"
#include "platform/linux/LinuxAppConfig.h"

using keel::Device;
using keel::DeviceLinux;
using keel::KLMotionDispatcher;
using keel::KLMotionManager;
using keel::Reachability;

namespace {

class DeviceTest : public testing::Test {
protected:
    // The config is copied before the reset, so the test body can change
    // `LinuxAppConfig::current()` freely.
    void SetUp() override {
        _savedConfig = keel::LinuxAppConfig::current();
        DeviceLinux::reset();
    }
    // Teardown undoes setup in reverse order: state is reset first, then the saved config is put
    // back.
    void TearDown() override {
        DeviceLinux::reset();
        keel::LinuxAppConfig::current() = _savedConfig;
    }

private:
    // Copy of the global config as it stood before the test began.
    keel::LinuxAppConfig _savedConfig;
};

// The idiom matters as well as the scale: at scale 2.0 a Pad gives 264, Unspecified gives 326 and
// Other gives 320.
TEST(DeviceTable, DotsPerInchByScaleAndIdiom) {
    const struct {
        float scale;
        DeviceLinux::Idiom idiom;
        int dpi;
    } cases[] = {
        {3.0f, DeviceLinux::Idiom::Phone, 489},       {2.0f, DeviceLinux::Idiom::Pad, 264},
        {2.0f, DeviceLinux::Idiom::Unspecified, 326}, {2.0f, DeviceLinux::Idiom::Other, 320},
        {1.0f, DeviceLinux::Idiom::Pad, 132},
    };
    for (const auto& c : cases) {
        // The idiom is streamed as an int because a scoped enum has no stream operator.
        EXPECT_EQ(DeviceLinux::dpiFor(c.scale, c.idiom), c.dpi) << c.scale << " " << static_cast<int>(c.idiom);
    }
}

TEST_F(DeviceTest, DotsPerInchAreComputedOnce) {
    keel::LinuxAppConfig::current().contentScale = 2.0f;
    keel::LinuxAppConfig::current().padIdiom = true;
    EXPECT_EQ(Device::getDPI(), 264);
    keel::LinuxAppConfig::current().contentScale = 3.0f;
    // The scale changed to 3.0 yet the result stays 264, so the first `getDPI()` result is kept
    // until `reset()`.
    EXPECT_EQ(Device::getDPI(), 264);
}

// The view (physical orientation) and the device queries (interface
// orientation) read one source, so both report the same rotation.
TEST_F(DeviceTest, OrientationTableAgreesForViewAndDevice) {
    using Interface = DeviceLinux::InterfaceOrientation;
    using Physical = DeviceLinux::DeviceOrientation;
    const struct {
        Interface interface;
        Physical physical;
        int rotation;
    } cases[] = {
        {Interface::Portrait, Physical::Portrait, 0},
        {Interface::LandscapeRight, Physical::LandscapeLeft, 1},
        {Interface::PortraitUpsideDown, Physical::PortraitUpsideDown, 2},
        {Interface::LandscapeLeft, Physical::LandscapeRight, 3},
    };
    for (const auto& c : cases) {
        // Left and right swap between the two enums: interface LandscapeRight pairs with physical
        // LandscapeLeft, and both give rotation 1.
        DeviceLinux::setInterfaceOrientation(c.interface);
        EXPECT_EQ(DeviceLinux::getDeviceOrientation(), c.physical) << c.rotation;
        EXPECT_EQ(Device::getDeviceRotation(), c.rotation);
        EXPECT_EQ(DeviceLinux::rotationForDeviceOrientation(DeviceLinux::getDeviceOrientation()), c.rotation);
        // `setRotation` is checked as the inverse, turning each rotation back into the interface
        // orientation it came from.
        DeviceLinux::setRotation(c.rotation);
        EXPECT_EQ(DeviceLinux::getInterfaceOrientation(), c.interface);
    }
    // Orientations with no screen rotation, namely flat or unknown, all map to rotation 0.
    for (Physical flat : {Physical::FaceUp, Physical::FaceDown, Physical::Unknown}) {
        EXPECT_EQ(DeviceLinux::rotationForDeviceOrientation(flat), 0);
    }
    // An out-of-range rotation such as 7 leaves the reported rotation at 0.
    DeviceLinux::setRotation(7);
    EXPECT_EQ(Device::getDeviceRotation(), 0);
}

// Status is 0 when not reachable, 1 when reachable and 2 when reachable over WWAN. WWAN wins even
// when a connection is required. Otherwise a required connection gives 0, unless it comes up on
// traffic or on demand. On-demand with intervention gives 0 again, while intervention without a
// required connection leaves 1.
TEST(DeviceTable, ReachabilityStatusFromFlags) {
    const uint32_t reachable = Reachability::kReachable;
    const uint32_t required = Reachability::kConnectionRequired;
    const struct {
        uint32_t flags;
        int status;
    } cases[] = {
        {0, 0},
        {Reachability::kIsWWAN, 0},
        {reachable, 1},
        {reachable | Reachability::kIsWWAN, 2},
        {reachable | Reachability::kIsWWAN | required, 2},
        {reachable | required, 0},
        {reachable | required | Reachability::kConnectionOnTraffic, 1},
        {reachable | required | Reachability::kConnectionOnDemand, 1},
        {reachable | required | Reachability::kConnectionOnDemand | Reachability::kInterventionRequired, 0},
        {reachable | Reachability::kInterventionRequired, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reachability::statusForFlags(c.flags), c.status) << std::hex << c.flags;
    }
}

TEST(DeviceTable, ReachabilityFlagsFromInterfaces) {
    using Interfaces = std::vector<DeviceLinux::NetworkInterface>;
    // An interface counts as up only when both `IFF_UP` and `IFF_RUNNING` are set; the "up but not
    // running" case shows that `IFF_UP` alone gives 0.
    const unsigned up = IFF_UP | IFF_RUNNING;
    const uint32_t reachable = Reachability::kReachable;
    const struct {
        const char* name;
        Interfaces interfaces;
        uint32_t flags;
    } cases[] = {
        {"none", {}, 0},
        {"loopback only", {{"lo", up | IFF_LOOPBACK, true}}, 0},
        {"ethernet", {{"lo", up | IFF_LOOPBACK, true}, {"eth0", up, true}}, reachable},
        {"up but not running", {{"eth0", IFF_UP, true}}, 0},
        {"no address", {{"eth0", up, false}}, 0},
        {"modem only", {{"wwan0", up, true}}, reachable | Reachability::kIsWWAN},
        {"modem and wi-fi", {{"wwan0", up, true}, {"wlan0", up, true}}, reachable},
    };
    for (const auto& c : cases) {
        // Loopback and interfaces whose third field is false add nothing. `kIsWWAN` is set only
        // when a modem is the sole usable interface, so adding wlan0 drops it.
        EXPECT_EQ(DeviceLinux::reachabilityFlagsFor(c.interfaces), c.flags) << c.name;
    }
}

TEST_F(DeviceTest, NetworkTypeFromSettings) {
    keel::DeviceSettings settings;
    // Each explicit type round-trips through `configure()`; the order 2, 0, 1 shows a later call
    // replaces an earlier one.
    for (int type : {2, 0, 1}) {
        settings.networkType = type;
        DeviceLinux::configure(settings);
        EXPECT_EQ(Device::getNetworkType(), type);
    }
    settings.networkType.reset();
    DeviceLinux::configure(settings);
    const int machine = Device::getNetworkType();
    // With `networkType` cleared, the value comes from the machine, so only its range can be
    // checked.
    EXPECT_TRUE(machine >= 0 && machine <= 2) << machine;
}

// Temporary folder laid out like a power-supply tree: one subfolder per supply, holding a `type`
// file and an optional `capacity` file.
class PowerSupplyFolder {
public:
    PowerSupplyFolder() {
        char pattern[] = "/tmp/keel-power-XXXXXX";
        // `mkdtemp` fills in the X's of `pattern` in place; the result is copied into `_path`
        // before `pattern` goes out of scope.
        _path = mkdtemp(pattern);
    }
    ~PowerSupplyFolder() { std::filesystem::remove_all(_path); }
    void add(const std::string& name, const std::string& type, const std::string& capacity) {
        const std::string dir = _path + "/" + name;
        mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/type") << type << "\n";
        // An empty capacity writes no file, as for the AC supply below.
        if (!capacity.empty()) {
            std::ofstream(dir + "/capacity") << capacity << "\n";
        }
    }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

TEST(DeviceBattery, LevelOfTheFirstBatteryWithACapacity) {
    PowerSupplyFolder supplies;
    // An empty folder has no battery, which gives -1.
    EXPECT_FLOAT_EQ(DeviceLinux::batteryLevelFrom(supplies.path()), -1.0f);
    supplies.add("AC", "Mains", "");
    supplies.add("BAT0", "Battery", "150");
    supplies.add("BAT1", "Battery", "x7");
    // AC is not a battery, 150 is beyond a percentage and "x7" does not parse, so none of them
    // yields a level.
    EXPECT_FLOAT_EQ(DeviceLinux::batteryLevelFrom(supplies.path()), -1.0f);
    supplies.add("BAT2", "Battery", "57");
    // BAT2 is the first usable battery; its capacity of 57 is read as a percent and becomes 0.57.
    EXPECT_FLOAT_EQ(DeviceLinux::batteryLevelFrom(supplies.path()), 0.57f);
    // A folder that does not exist also gives -1.
    EXPECT_FLOAT_EQ(DeviceLinux::batteryLevelFrom(supplies.path() + "/missing"), -1.0f);
}

TEST_F(DeviceTest, SafeAreaOnlyFromSystemVersion11) {
    keel::DeviceSettings settings;
    settings.safeArea = keel::Vec4(44, 10, 34, 20);
    DeviceLinux::configure(settings);
    const struct {
        const char* version;
        bool insets;
    } cases[] = {{"10.3", false}, {"9", false}, {"11.0", true}, {"15.6", true}};
    for (const auto& c : cases) {
        keel::LinuxAppConfig::current().systemVersion = c.version;
        EXPECT_EQ(Device::getSafeAreaEdge(), c.insets ? settings.safeArea : keel::Vec4()) << c.version;
    }
}

TEST_F(DeviceTest, MotionIsZeroUntilEnabledAndStartsOnce) {
    KLMotionManager& manager = KLMotionManager::shared();
    manager.setDeviceMotionSample({{0.5f, 0, 0}, {0, -1, 0}, {0, 0, 2}});
    // The sample is already set, but values stay zero until motion is enabled.
    const Device::MotionValue& before = Device::getDeviceMotionValue();
    EXPECT_EQ(before.accelerationX, 0.0f);
    EXPECT_EQ(before.accelerationIncludingGravityY, 0.0f);
    EXPECT_EQ(before.rotationRateGamma, 0.0f);

    Device::setAccelerometerEnabled(true);
    // A second enable does not start device motion again, and the accelerometer is never started
    // while device motion is available.
    Device::setAccelerometerEnabled(true);
    EXPECT_EQ(manager.getDeviceMotionStarts(), 1);
    EXPECT_EQ(manager.getAccelerometerStarts(), 0);
    const Device::MotionValue& value = Device::getDeviceMotionValue();
    // The sample holds user acceleration, gravity and rotation rate. Accelerations in g are scaled
    // by 9.80665, and the gravity-including value is their sum: x is 0.5 + 0. Rotation rates are
    // scaled by 57.29578, so z = 2 gives gamma 2 × 57.29578.
    EXPECT_FLOAT_EQ(value.accelerationX, 0.5f * 9.80665f);
    EXPECT_FLOAT_EQ(value.accelerationIncludingGravityX, 0.5f * 9.80665f);
    EXPECT_FLOAT_EQ(value.accelerationIncludingGravityY, -9.80665f);
    EXPECT_FLOAT_EQ(value.rotationRateGamma, 2.0f * 57.29578f);

    Device::setAccelerometerEnabled(false);
    EXPECT_FALSE(manager.isDeviceMotionActive());
}

TEST_F(DeviceTest, IntervalWhileDisabledIsOnlyStored) {
    KLMotionManager& manager = KLMotionManager::shared();
    const double initial = manager.getDeviceMotionUpdateInterval();
    Device::setAccelerometerInterval(0.5f);
    // While disabled the interval is only kept by the dispatcher; the manager sees it when motion
    // is enabled, and at once after that.
    EXPECT_EQ(manager.getDeviceMotionUpdateInterval(), initial);
    EXPECT_FLOAT_EQ(KLMotionDispatcher::sharedMotionDispatcher()->getMotionInterval(), 0.5f);
    Device::setAccelerometerEnabled(true);
    EXPECT_DOUBLE_EQ(manager.getDeviceMotionUpdateInterval(), 0.5f);
    Device::setAccelerometerInterval(0.25f);
    EXPECT_DOUBLE_EQ(manager.getDeviceMotionUpdateInterval(), 0.25f);
}

TEST_F(DeviceTest, AccelerometerOnlyFillsTheGravityValues) {
    KLMotionManager& manager = KLMotionManager::shared();
    // Earlier values stay in the fields an accelerometer cannot fill.
    manager.setDeviceMotionSample({{1, 1, 1}, {0, 0, 0}, {1, 1, 1}});
    Device::setAccelerometerEnabled(true);
    // This read stores the device-motion values, which the accelerometer-only pass must leave in
    // place.
    Device::getDeviceMotionValue();
    Device::setAccelerometerEnabled(false);
    manager.setDeviceMotionAvailable(false);
    manager.setAccelerometerSample({0, 0, -1});
    // An interval set while disabled is applied to the accelerometer when it becomes the source.
    Device::setAccelerometerInterval(0.1f);
    Device::setAccelerometerEnabled(true);
    EXPECT_EQ(manager.getAccelerometerStarts(), 1);
    EXPECT_DOUBLE_EQ(manager.getAccelerometerUpdateInterval(), 0.1f);
    const Device::MotionValue& value = Device::getDeviceMotionValue();
    EXPECT_FLOAT_EQ(value.accelerationIncludingGravityX, 0.0f);
    EXPECT_FLOAT_EQ(value.accelerationIncludingGravityZ, -9.80665f);
    // User acceleration and rotation rate keep the earlier 1 × 9.80665 and 1 × 57.29578, while
    // gravity-including values come from the accelerometer sample.
    EXPECT_FLOAT_EQ(value.accelerationX, 9.80665f);
    EXPECT_FLOAT_EQ(value.rotationRateBeta, 57.29578f);
}

TEST_F(DeviceTest, SwitchesAndModel) {
    Device::setKeepScreenOn(true);
    EXPECT_TRUE(DeviceLinux::isKeepScreenOn());
    Device::vibrate(0.5f);
    Device::vibrate(0.0f);
    // Each call counts, including one with a zero duration.
    EXPECT_EQ(DeviceLinux::getVibrationCount(), 2);
    EXPECT_FALSE(Device::getDeviceModel().empty());
    keel::DeviceSettings settings;
    settings.model = "iPad13,4";
    settings.batteryLevel = 0.25f;
    // `configure()` replaces the model, which is non-empty by default, and sets the battery level
    // that `getBatteryLevel()` then reports.
    DeviceLinux::configure(settings);
    EXPECT_EQ(Device::getDeviceModel(), "iPad13,4");
    EXPECT_FLOAT_EQ(Device::getBatteryLevel(), 0.25f);
}

} // namespace
