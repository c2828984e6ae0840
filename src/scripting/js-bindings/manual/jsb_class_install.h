#pragma once

// The last step of registering a script class of a native type.

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/JSBClassType.h"

// Installs the class, enters it as the script class of `Native`, and keeps
// it and its prototype in `klass` and `proto` until the engine's cleanup
// (which destroys its classes).
template <typename Native>
void jsb_install_class(se::Class* cls, se::Class** klass, se::Object** proto) {
    cls->install();
    JSBClassType::registerClass<Native>(cls);
    *proto = cls->getProto();
    *klass = cls;
    se::ScriptEngine::getInstance()->addAfterCleanupHook([klass, proto] {
        *proto = nullptr;
        *klass = nullptr;
    });
}

// Registers a class: creates it under `ns` with its parent's prototype, lets
// `define` add its functions, sets the finalizer (when there is one),
// installs it, enters it under the native type and keeps its class and
// prototype. False when the class could not be created.
template <typename Native, typename Define>
bool jsb_register_class(const char* name, se::Object* ns, se::Object* parentProto, v8::FunctionCallback ctor,
                        se::Class::FinalizeFunc finalizer, se::Class** klass, se::Object** proto, Define define) {
    se::Class* created = se::Class::create(name, ns, parentProto, ctor);
    if (created == nullptr) {
        return false;
    }
    define(created);
    if (finalizer != nullptr) {
        created->defineFinalizeFunction(finalizer);
    }
    jsb_install_class<Native>(created, klass, proto);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
