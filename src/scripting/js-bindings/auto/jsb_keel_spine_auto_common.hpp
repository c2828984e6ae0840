#pragma once

// What every class file of the spine module shares: the binder with its
// listener, constructor and runtime-value forms, and the registration of
// one class from its table. A class file defines JSB_SOURCE_FILE as
// JSB_KEEL_SPINE_AUTO_SOURCE before its includes.

#include <initializer_list>

#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_bind_ctor.h"
#include "scripting/js-bindings/manual/jsb_bind_listener.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_conversions_spine.h"

struct JsbSpineFunction {
    const char* name;
    v8::FunctionCallback callback;
};

struct JsbSpineProperty {
    const char* name;
    v8::AccessorNameGetterCallback getter;
    v8::AccessorNameSetterCallback setter;
};

// One class: its script name, its parent's prototype (none for a class
// without a script parent), its constructor and finalizer (engine classes
// only), and its members in definition order.
struct JsbSpineClass {
    const char* name;
    se::Object* parentProto = nullptr;
    v8::FunctionCallback constructor = nullptr;
    se::Class::FinalizeFunc finalizer = nullptr;
    std::initializer_list<JsbSpineProperty> properties = {};
    std::initializer_list<JsbSpineFunction> functions = {};
    std::initializer_list<JsbSpineFunction> statics = {};
};

// Creates the class on the namespace object, defines its members, installs
// it, enters it under `Native` and keeps it and its prototype in `klass`
// and `proto`. Always true: a class that cannot be made is left out.
template <typename Native>
bool jsb_spine_register(se::Object* ns, const JsbSpineClass& spec, se::Class** klass, se::Object** proto) {
    jsb_register_class<Native>(spec.name, ns, spec.parentProto, spec.constructor, spec.finalizer, klass, proto,
                               [&spec](se::Class* cls) {
                                   for (const JsbSpineProperty& property : spec.properties) {
                                       cls->defineProperty(property.name, property.getter, property.setter);
                                   }
                                   for (const JsbSpineFunction& function : spec.functions) {
                                       cls->defineFunction(function.name, function.callback);
                                   }
                                   for (const JsbSpineFunction& function : spec.statics) {
                                       cls->defineStaticFunction(function.name, function.callback);
                                   }
                               });
    return true;
}

// The registration of a class of the runtime (no constructor, no
// finalizer, no members yet) under the parent's prototype `parentProto`.
#define JSB_SPINE_RUNTIME_CLASS(Name, parentProto)                                                             \
    bool js_register_keel_spine_##Name(se::Object* ns) {                                                       \
        return jsb_spine_register<spine::Name>(ns, {#Name, parentProto}, &jsb_spine_##Name##_class,            \
                                               &jsb_spine_##Name##_proto);                                     \
    }
