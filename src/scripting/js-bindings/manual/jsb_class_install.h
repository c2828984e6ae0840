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
