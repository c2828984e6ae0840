#pragma once

// The generated engine module: the classes of the core and platform
// services on the "jsb" namespace object. Each class has a file pair of its
// own (jsb_keel_auto_<class>); their messages name the module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Where every class of the module reports its failures.
#define JSB_KEEL_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_auto"

// The constructor wrapper of a class of the module (SE_BIND_CTOR reporting
// under the module's source).
#define JSB_KEEL_AUTO_CTOR(funcName, cls, finalizeCb)                                                          \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args) {                             \
        se::internal::invokeConstructor(v8args, funcName, cls, _SE(finalizeCb), #funcName, JSB_KEEL_AUTO_SOURCE, \
                                        __LINE__);                                                             \
    }

// The module's registration callback: finds or makes "jsb" and registers the
// classes built so far, in the module's fixed order.
bool register_all_engine(se::Object* obj);
