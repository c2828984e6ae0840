#pragma once

// The class "Device" of the generated engine module: the device queries and
// switches of keel::Device as static functions (jsb.Device.getDPI(), ...).

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them; the
// hand-written engine bindings add to the class. Null after a cleanup.
extern se::Object* jsb_keel_Device_proto;
extern se::Class* jsb_keel_Device_class;

// Registers "Device" on the namespace object `obj`.
bool js_register_engine_Device(se::Object* obj);
