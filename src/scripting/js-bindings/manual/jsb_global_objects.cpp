// The recorded `jsb` and `__gl` objects live with the engine core: the event
// dispatcher reads them below the bindings that set them.

#include "scripting/js-bindings/manual/jsb_global.h"

se::Object* jsbObj = nullptr;
se::Object* glObj = nullptr;
