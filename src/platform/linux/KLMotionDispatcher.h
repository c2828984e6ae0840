#pragma once

// Device motion on Linux. KLMotionManager stands in for the platform's
// motion manager: its samples come from the settings or a test, and it
// tells what was started and at which interval. KLMotionDispatcher is the
// singleton the device queries switch on and poll.

#include "math/Vec3.h"
#include "platform/Device.h"

namespace keel {

class KLMotionManager {
public:
    // Accelerations in g, the rotation rate in radians per second.
    struct DeviceMotion {
        Vec3 userAcceleration;
        Vec3 gravity;
        Vec3 rotationRate;
    };

    static KLMotionManager& shared();

    bool isDeviceMotionAvailable() const { return _deviceMotionAvailable; }
    void startDeviceMotionUpdates();
    void stopDeviceMotionUpdates() { _deviceMotionActive = false; }
    bool isDeviceMotionActive() const { return _deviceMotionActive; }
    void setDeviceMotionUpdateInterval(double seconds) { _deviceMotionInterval = seconds; }
    double getDeviceMotionUpdateInterval() const { return _deviceMotionInterval; }

    void startAccelerometerUpdates();
    void stopAccelerometerUpdates() { _accelerometerActive = false; }
    bool isAccelerometerActive() const { return _accelerometerActive; }
    void setAccelerometerUpdateInterval(double seconds) { _accelerometerInterval = seconds; }
    double getAccelerometerUpdateInterval() const { return _accelerometerInterval; }

    // The latest samples: zero until updates start, the last one delivered
    // after they stop.
    DeviceMotion getDeviceMotion();
    Vec3 getAccelerometerAcceleration();

    // The source, for the settings and tests.
    void setDeviceMotionAvailable(bool available) { _deviceMotionAvailable = available; }
    void setDeviceMotionSample(const DeviceMotion& sample) { _deviceMotionSample = sample; }
    void setAccelerometerSample(const Vec3& acceleration) { _accelerometerSample = acceleration; }
    // How often each kind of update was started.
    int getDeviceMotionStarts() const { return _deviceMotionStarts; }
    int getAccelerometerStarts() const { return _accelerometerStarts; }
    // Nothing started, no samples, device motion available.
    void reset() { *this = KLMotionManager(); }

private:
    bool _deviceMotionAvailable = true;
    bool _deviceMotionActive = false;
    bool _accelerometerActive = false;
    double _deviceMotionInterval = 0.01;
    double _accelerometerInterval = 0.01;
    int _deviceMotionStarts = 0;
    int _accelerometerStarts = 0;
    DeviceMotion _deviceMotionSample;
    Vec3 _accelerometerSample;
    DeviceMotion _deliveredMotion;
    Vec3 _deliveredAcceleration;
};

class KLMotionDispatcher {
public:
    // Made on first use, kept for the process.
    static KLMotionDispatcher* sharedMotionDispatcher();
    // Forgets the singleton (tests); the next use makes a new one.
    static void destroy();

    void setMotionEnabled(bool enabled);
    void setMotionInterval(float seconds);
    // Polls the manager into the one motion value and returns it.
    const Device::MotionValue& getMotionValue();

    bool isMotionEnabled() const { return _enabled; }
    float getMotionInterval() const { return _interval; }

private:
    KLMotionDispatcher() = default;
    void applyInterval();

    KLMotionManager& _motionManager = KLMotionManager::shared();
    Device::MotionValue _motionValue;
    float _interval = 1.0f / 60.0f;
    bool _enabled = false;
};

} // namespace keel
