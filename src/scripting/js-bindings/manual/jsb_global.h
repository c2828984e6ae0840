#pragma once

namespace se {
class Object;
}

// The `jsb` namespace object and the `__gl` WebGL context object as the
// global-variable registration records them at every engine start (one
// reference each); null between a cleanup and the next start. The event
// dispatcher and the manual bindings reach the scripts' `jsb` through it.
extern se::Object* jsbObj;
extern se::Object* glObj;
