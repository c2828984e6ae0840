#pragma once

// What the hand-written engine bindings add to the generated "Device"
// class: the static getDeviceMotionValue, which refreshes and returns one
// nine-number array per engine run.

namespace se {
class Object;
}

// Step 3 of the hand-written engine registration: defines the function on
// jsb.Device of this start (nothing without it) and drops the array at the
// engine's cleanup.
bool register_device(se::Object* global);
