#pragma once

// The generated engine module: the classes of the core and platform
// services on the "jsb" namespace object. Each class has a file pair of its
// own (jsb_keel_auto_<class>); their messages name the module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Where every class of the module reports its failures.
#define JSB_KEEL_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_auto"

// The constructor wrapper of a class of the module, reporting under the
// module's source.
#define JSB_KEEL_AUTO_CTOR(funcName, cls, finalizeCb)                                                          \
    SE_BIND_CTOR_AT(funcName, cls, finalizeCb, JSB_KEEL_AUTO_SOURCE, __LINE__)

// The module's registration callback: finds or makes "jsb" and registers the
// classes built so far, in the module's fixed order.
bool register_all_engine(se::Object* obj);
