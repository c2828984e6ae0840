/*
 * Adds the static Device.getDeviceMotionValue to the scripts. Each call reads the platform's
 * current motion sample and writes its nine numbers into one rooted array, which stays the same
 * object for the whole engine run. A cleanup hook that register_device installs drops the array.
 */
#include "scripting/js-bindings/manual/jsb_device_motion.h"

#include "platform/Device.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace {

// The one motion array of this engine run, rooted; null until first asked.
se::Object* s_motionArray = nullptr;

bool js_engine_Device_getDeviceMotionValue(se::State& s) {
    if (s_motionArray == nullptr) {
        // Made on the first call only; every later call overwrites this same array in place.
        s_motionArray = se::Object::createArrayObject(9);
        if (s_motionArray == nullptr) {
            return true;
        }
        s_motionArray->root();
    }
    const keel::Device::MotionValue& motion = keel::Device::getDeviceMotionValue();
    // The index order the scripts read: 0-2 acceleration, 3-5 acceleration including gravity, 6-8
    // rotation rates alpha, beta, gamma.
    const float values[9] = {motion.accelerationX,
                             motion.accelerationY,
                             motion.accelerationZ,
                             motion.accelerationIncludingGravityX,
                             motion.accelerationIncludingGravityY,
                             motion.accelerationIncludingGravityZ,
                             motion.rotationRateAlpha,
                             motion.rotationRateBeta,
                             motion.rotationRateGamma};
    for (uint32_t i = 0; i < 9; ++i) {
        s_motionArray->setArrayElement(i, se::Value(values[i]));
    }
    s.rval().setObject(s_motionArray);
    return true;
}
SE_BIND_FUNC(js_engine_Device_getDeviceMotionValue)

} // namespace

bool register_device(se::Object* /*global*/) {
    se::Value device;
    if (jsbObj == nullptr || !jsbObj->getProperty("Device", &device) || !device.isObject()) {
        return true;
    }
    device.toObject()->defineFunction("getDeviceMotionValue", _SE(js_engine_Device_getDeviceMotionValue));
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        if (s_motionArray != nullptr) {
            s_motionArray->unroot();
            // Cleared so that a later engine run creates and roots a fresh array.
            s_motionArray->decRef();
            s_motionArray = nullptr;
        }
    });
    return true;
}
