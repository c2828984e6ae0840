#pragma once

// The namespace objects ("jsb", "gfx", "sys", ...) the modules register
// their classes and functions on.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The object the global object holds under `name`; when it holds none (or
// something else), a new plain object stored there first. Every module
// registering on the same name shares it. The value keeps it alive.
inline se::Value jsb_namespace_object(se::Object* global, const char* name) {
    se::Value nsValue;
    if (!global->getProperty(name, &nsValue) || !nsValue.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        nsValue.setObject(created.get());
        global->setProperty(name, nsValue);
    }
    return nsValue;
}
