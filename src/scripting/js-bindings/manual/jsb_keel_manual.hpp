#pragma once

// The hand-written engine bindings: what completes the generated classes,
// sys.localStorage and jsb.onError. Registered right after the generated
// engine module, whose classes it extends.

#include "scripting/js-bindings/jswrapper/SeApi.h"

bool register_all_keel_manual(se::Object* obj);
