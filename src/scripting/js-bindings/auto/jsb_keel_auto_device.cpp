// Exposes keel::Device to scripts as a class of static functions only. Each wrapper calls the
// matching static method with the converted arguments and returns its result, with no native
// object behind the call. The class is created without a constructor callback, and no finalizer is
// defined.
#define JSB_SOURCE_FILE JSB_KEEL_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_auto_device.hpp"

#include "platform/Device.h"
#include "scripting/js-bindings/auto/jsb_keel_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"

se::Object* jsb_keel_Device_proto = nullptr;
se::Class* jsb_keel_Device_class = nullptr;

namespace {

using keel::Device;

// SE_BIND_STATIC wrappers need no this object, so jsb.Device.getDPI() is called on the class
// itself.
SE_BIND_STATIC(js_engine_Device_getDevicePixelRatio, Device::getDevicePixelRatio)
SE_BIND_STATIC(js_engine_Device_setAccelerometerEnabled, Device::setAccelerometerEnabled)
SE_BIND_STATIC(js_engine_Device_setAccelerometerInterval, Device::setAccelerometerInterval)
SE_BIND_STATIC(js_engine_Device_vibrate, Device::vibrate)
SE_BIND_STATIC(js_engine_Device_setKeepScreenOn, Device::setKeepScreenOn)
SE_BIND_STATIC(js_engine_Device_getNetworkType, Device::getNetworkType)
SE_BIND_STATIC(js_engine_Device_getBatteryLevel, Device::getBatteryLevel)
SE_BIND_STATIC(js_engine_Device_getDeviceRotation, Device::getDeviceRotation)
SE_BIND_STATIC(js_engine_Device_getDPI, Device::getDPI)
SE_BIND_STATIC(js_engine_Device_getSafeAreaEdge, Device::getSafeAreaEdge)
SE_BIND_STATIC(js_engine_Device_getDeviceModel, Device::getDeviceModel)

} // namespace

bool js_register_engine_Device(se::Object* obj) {
    // No constructor callback is passed; the class only holds the static functions defined below.
    se::Class* cls = se::Class::create("Device", obj, nullptr, nullptr);
    // Cleared before the null check, so a failed create leaves both globals null instead of
    // pointing at an earlier class.
    jsb_keel_Device_proto = nullptr;
    jsb_keel_Device_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class; nothing extends it
    }
    cls->defineStaticFunction("getDevicePixelRatio", _SE(js_engine_Device_getDevicePixelRatio));
    cls->defineStaticFunction("setAccelerometerEnabled", _SE(js_engine_Device_setAccelerometerEnabled));
    cls->defineStaticFunction("setAccelerometerInterval", _SE(js_engine_Device_setAccelerometerInterval));
    cls->defineStaticFunction("vibrate", _SE(js_engine_Device_vibrate));
    cls->defineStaticFunction("setKeepScreenOn", _SE(js_engine_Device_setKeepScreenOn));
    cls->defineStaticFunction("getNetworkType", _SE(js_engine_Device_getNetworkType));
    cls->defineStaticFunction("getBatteryLevel", _SE(js_engine_Device_getBatteryLevel));
    cls->defineStaticFunction("getDeviceRotation", _SE(js_engine_Device_getDeviceRotation));
    cls->defineStaticFunction("getDPI", _SE(js_engine_Device_getDPI));
    cls->defineStaticFunction("getSafeAreaEdge", _SE(js_engine_Device_getSafeAreaEdge));
    cls->defineStaticFunction("getDeviceModel", _SE(js_engine_Device_getDeviceModel));
    // Fills the two globals that the hand-written bindings use to add to this class.
    jsb_install_class<Device>(cls, &jsb_keel_Device_class, &jsb_keel_Device_proto);
    return true;
}
