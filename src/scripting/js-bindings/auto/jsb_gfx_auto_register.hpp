/*
 * Creates a script class, lets the caller's define callback add its functions, adds the finalizer
 * if one is given, installs the class and records it for Native, then returns the class and
 * prototype through the out-parameters.
 */
#pragma once

// The body of jsb_gfx_register_class, for the module's class files.

#include "scripting/js-bindings/auto/jsb_gfx_auto.hpp"
#include "scripting/js-bindings/manual/JSBClassType.h"

template <typename Native, typename Define>
bool jsb_gfx_register_class(const char* name, se::Object* ns, se::Object* parentProto, v8::FunctionCallback ctor,
                            se::Class::FinalizeFunc finalizer, se::Class** cls, se::Object** proto, Define define) {
    se::Class* created = se::Class::create(name, ns, parentProto, ctor);
    // When creation fails, nothing is installed and *cls and *proto keep their earlier values.
    if (created == nullptr) {
        return false;
    }
    define(created);
    if (finalizer != nullptr) {
        created->defineFinalizeFunction(finalizer);
    }
    created->install();
    JSBClassType::registerClass<Native>(created);
    *proto = created->getProto();
    *cls = created;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
