/*
 * Tests that the script-side jsb.Device functions read and change the native device state held by
 * DeviceLinux and the motion classes. Each test sets native state through DeviceLinux's static
 * setters, runs script through the fixture's eval or call, and compares the joined script result
 * or the captured error text. DeviceLinux keeps its state statically, so the fixture resets it
 * after every test to stop one test's model, rotation or flags from leaking into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestApp.h"
#include "platform/linux/DeviceLinux.h"
#include "platform/linux/KLMotionDispatcher.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keeltest {
namespace {

using keel::DeviceLinux;

class DeviceBindings : public AppTest {
protected:
    void TearDown() override { DeviceLinux::reset(); }
};

TEST_F(DeviceBindings, QueriesReachTheDevice) {
    keel::DeviceSettings settings;
    settings.model = "iPhone14,2";
    settings.batteryLevel = 0.5f;
    settings.networkType = 2;
    settings.safeArea = keel::Vec4(47, 0, 34, 0);
    DeviceLinux::configure(settings);
    DeviceLinux::setRotation(3);
    // The system version is what getSafeAreaEdge consults. With "15.6" the configured insets come
    // back, and with "10.3" they read as all zeros.
    keel::LinuxAppConfig::current().systemVersion = "15.6";
    // The test app's scale is 2, a phone.
    EXPECT_EQ(eval("var D = jsb.Device; [D.getDevicePixelRatio(), D.getDPI(), D.getDeviceRotation(), "
                   "D.getDeviceModel(), D.getBatteryLevel(), D.getNetworkType()].join()")
                  .toString(),
              "2,326,3,iPhone14,2,0.5,2");
    // Two calls give two distinct objects (a !== b), each with exactly the keys x, y, z and w in
    // that order.
    EXPECT_EQ(eval("var a = D.getSafeAreaEdge(), b = D.getSafeAreaEdge();"
                   "[a.x, a.y, a.z, a.w, a !== b, Object.keys(a).join('')].join()")
                  .toString(),
              "47,0,34,0,true,xyzw");
    keel::LinuxAppConfig::current().systemVersion = "10.3";
    EXPECT_EQ(eval("a = D.getSafeAreaEdge(); [a.x, a.y, a.z, a.w].join()").toString(), "0,0,0,0");
    // Cleared here so later tests start without a system version.
    keel::LinuxAppConfig::current().systemVersion.clear();
}

TEST_F(DeviceBindings, KeepScreenOnTakesAnyValueAsAFlag) {
    // Values count as flags by the numeric rule, not by script truthiness. "-2", "'0'" and "{}"
    // turn the flag on, while 0.5, the empty string, null and undefined leave it off.
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"-2", true}, {"0.5", false}, {"''", false}, {"'0'", true},
                 {"null", false}, {"undefined", false}, {"{}", true}};
    for (const auto& c : cases) {
        eval(std::string("jsb.Device.setKeepScreenOn(") + c.value + ")");
        EXPECT_EQ(DeviceLinux::isKeepScreenOn(), c.on) << c.value;
    }
}

TEST_F(DeviceBindings, ArgumentsAreCheckedBeforeTheDeviceIsTouched) {
    Call vibrate = call("jsb.Device.vibrate(0.5)");
    EXPECT_EQ(DeviceLinux::getVibrationCount(), 1);
    // With no argument the arity check fails before vibrate reaches the device, so the count stays
    // at 1.
    vibrate = call("jsb.Device.vibrate()");
    EXPECT_EQ(DeviceLinux::getVibrationCount(), 1);
    EXPECT_NE(vibrate.err.find("[ERROR] (scripting/js-bindings/auto/jsb_keel_auto, "), std::string::npos)
        << vibrate.err;
    EXPECT_NE(vibrate.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos);
    EXPECT_NE(vibrate.err.find("Failed to invoke js_engine_Device_vibrate"), std::string::npos);

    keel::KLMotionDispatcher* motion = keel::KLMotionDispatcher::sharedMotionDispatcher();
    // A string, a boolean and NaN are each refused during argument conversion, and the interval
    // stays at its 1/60 default every time.
    for (const char* bad : {"'1'", "true", "NaN"}) {
        const Call interval = call(std::string("jsb.Device.setAccelerometerInterval(") + bad + ")");
        EXPECT_NE(interval.err.find("js_engine_Device_setAccelerometerInterval : Error processing arguments"),
                  std::string::npos)
            << bad << interval.err;
        EXPECT_FLOAT_EQ(motion->getMotionInterval(), 1.0f / 60.0f);
    }
    // getDPI takes no arguments, so a call with one extra gives undefined rather than a number.
    EXPECT_EQ(call("jsb.Device.getDPI(1)").result.toStringForce(), "undefined");
}

TEST_F(DeviceBindings, MotionArrayIsOneObjectPerEngineRun) {
    // The sample is three 3-vectors, giving nine numbers in all. Until the accelerometer is
    // enabled they read as zeros. Afterwards each is scaled by 9.80665, so index 0 (x of the first
    // vector, 1) gives 9.80665 and index 5 (z of the second, -1) gives -9.80665.
    keel::KLMotionManager::shared().setDeviceMotionSample({{1, 0, 0}, {0, 0, -1}, {0, 0, 0}});
    EXPECT_EQ(eval("var first = jsb.Device.getDeviceMotionValue(); first.join()").toString(), "0,0,0,0,0,0,0,0,0");
    eval("jsb.Device.setAccelerometerEnabled(true)");
    // The arguments are ignored and the same array is returned and refreshed in place, which is
    // why `first` shows the new values.
    EXPECT_EQ(eval("var second = jsb.Device.getDeviceMotionValue(1, 2, 3);"
                   "[first === second, first.length, first[0].toFixed(5), first[5].toFixed(5)].join()")
                  .toString(),
              "true,9,9.80665,-9.80665");
    eval("first.marker = 1;");
    // After a restart the array is a new object (the marker is gone), but it is again stable
    // within the new run.
    restartAndWait();
    EXPECT_EQ(eval("var again = jsb.Device.getDeviceMotionValue();"
                   "[Array.isArray(again), again.marker, again === jsb.Device.getDeviceMotionValue()].join()")
                  .toString(),
              "true,,true");
}

// The view's rotation event and the device query agree: one source.
TEST_F(DeviceBindings, OrientationEventMatchesTheDeviceQuery) {
    // The handler reads getDeviceRotation while the event is being delivered, so each recorded
    // pair compares the event's value with the query's value at that same moment.
    eval("var rotations = []; jsb.onOrientationChanged = function (e) {"
         "rotations.push(e.rotation + '=' + jsb.Device.getDeviceRotation()); };");
    for (int rotation : {1, 2, 3, 0}) {
        DeviceLinux::setRotation(rotation);
        loop()->statusBarOrientationChanged();
    }
    EXPECT_EQ(eval("rotations.join()").toString(), "1=1,2=2,3=3,0=0");
}

} // namespace
} // namespace keeltest
