#pragma once

// jsb.onError(fn): the scripts' own handler of uncaught errors.

namespace se {
class Object;
}

// Defines "onError" on the global's `jsb` object (made when missing). The
// handler it installs goes at the engine's cleanup, before the engine
// does. Always true.
bool register_js_exception_callback(se::Object* global);
