/*
 * Keeps the motion settings on Linux and turns the manager's samples into the engine's motion
 * value. KLMotionManager is a function-local static; starting updates marks them active and counts
 * the start, and the getters copy the newest sample into a delivered copy only while active, so
 * after a stop they keep returning the last one delivered. KLMotionDispatcher lives in a
 * unique_ptr made on first use. For enabling, the interval and polling it uses device motion when
 * the manager reports it available, and the accelerometer otherwise. Enable before polling, or the
 * samples do not move.
 */
#include "platform/linux/KLMotionDispatcher.h"

#include <memory>

namespace keel {

namespace {

// Standard gravity in m/s²: the manager's accelerations are in g, so 0.5 g becomes 4.903 m/s².
constexpr float kGravity = 9.80665f;
// 180 / pi: a rotation rate of 1 rad/s becomes about 57.3 degrees per second.
constexpr float kDegreesPerRadian = 57.29578f;

// Held in a function-local static so that sharedMotionDispatcher and destroy reach the same
// pointer; after destroy resets it, the next sharedMotionDispatcher call makes a new dispatcher.
std::unique_ptr<KLMotionDispatcher>& singleton() {
    static std::unique_ptr<KLMotionDispatcher> dispatcher;
    return dispatcher;
}

} // namespace

KLMotionManager& KLMotionManager::shared() {
    static KLMotionManager manager;
    return manager;
}

void KLMotionManager::startDeviceMotionUpdates() {
    _deviceMotionActive = true;
    ++_deviceMotionStarts;
}

void KLMotionManager::startAccelerometerUpdates() {
    _accelerometerActive = true;
    ++_accelerometerStarts;
}

// While updates are active each call takes the newest sample; once stopped, the copy last taken is
// returned unchanged.
KLMotionManager::DeviceMotion KLMotionManager::getDeviceMotion() {
    if (_deviceMotionActive) {
        _deliveredMotion = _deviceMotionSample;
    }
    return _deliveredMotion;
}

Vec3 KLMotionManager::getAccelerometerAcceleration() {
    if (_accelerometerActive) {
        _deliveredAcceleration = _accelerometerSample;
    }
    return _deliveredAcceleration;
}

KLMotionDispatcher* KLMotionDispatcher::sharedMotionDispatcher() {
    std::unique_ptr<KLMotionDispatcher>& dispatcher = singleton();
    if (!dispatcher) {
        dispatcher.reset(new KLMotionDispatcher());
    }
    return dispatcher.get();
}

void KLMotionDispatcher::destroy() {
    singleton().reset();
}

// The early return keeps a repeated enable from counting another start. The interval is set after
// the start, from the value setMotionInterval stored while disabled.
void KLMotionDispatcher::setMotionEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    if (_motionManager.isDeviceMotionAvailable()) {
        if (enabled) {
            _motionManager.startDeviceMotionUpdates();
            _motionManager.setDeviceMotionUpdateInterval(_interval);
        } else {
            _motionManager.stopDeviceMotionUpdates();
        }
    } else {
        if (enabled) {
            _motionManager.startAccelerometerUpdates();
            _motionManager.setAccelerometerUpdateInterval(_interval);
        } else {
            _motionManager.stopAccelerometerUpdates();
        }
    }
    _enabled = enabled;
}

// Always stored, but pushed to the manager only while enabled; otherwise setMotionEnabled(true)
// applies it later.
void KLMotionDispatcher::setMotionInterval(float seconds) {
    _interval = seconds;
    if (_enabled) {
        applyInterval();
    }
}

void KLMotionDispatcher::applyInterval() {
    if (_motionManager.isDeviceMotionAvailable()) {
        _motionManager.setDeviceMotionUpdateInterval(_interval);
    } else {
        _motionManager.setAccelerometerUpdateInterval(_interval);
    }
}

// With device motion, gravity is added back for the including-gravity values: user x 0.1 g and
// gravity x -1 g give (0.1 - 1) * 9.80665 = -8.826. The accelerometer branch writes only the three
// including-gravity fields; the others keep whatever they last held.
const Device::MotionValue& KLMotionDispatcher::getMotionValue() {
    if (_motionManager.isDeviceMotionAvailable()) {
        const KLMotionManager::DeviceMotion motion = _motionManager.getDeviceMotion();
        _motionValue.accelerationX = motion.userAcceleration.x * kGravity;
        _motionValue.accelerationY = motion.userAcceleration.y * kGravity;
        _motionValue.accelerationZ = motion.userAcceleration.z * kGravity;
        _motionValue.accelerationIncludingGravityX = (motion.userAcceleration.x + motion.gravity.x) * kGravity;
        _motionValue.accelerationIncludingGravityY = (motion.userAcceleration.y + motion.gravity.y) * kGravity;
        _motionValue.accelerationIncludingGravityZ = (motion.userAcceleration.z + motion.gravity.z) * kGravity;
        // Alpha, beta and gamma take the x, y and z rates in that order.
        _motionValue.rotationRateAlpha = motion.rotationRate.x * kDegreesPerRadian;
        _motionValue.rotationRateBeta = motion.rotationRate.y * kDegreesPerRadian;
        _motionValue.rotationRateGamma = motion.rotationRate.z * kDegreesPerRadian;
    } else {
        const Vec3 acceleration = _motionManager.getAccelerometerAcceleration();
        _motionValue.accelerationIncludingGravityX = acceleration.x * kGravity;
        _motionValue.accelerationIncludingGravityY = acceleration.y * kGravity;
        _motionValue.accelerationIncludingGravityZ = acceleration.z * kGravity;
    }
    return _motionValue;
}

} // namespace keel
