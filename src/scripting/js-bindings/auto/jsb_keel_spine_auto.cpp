/*
 * Defines each spine class's class and prototype globals and the module's registration, expanding
 * JSB_SPINE_CLASSES for both. Each class thus gets its variables and its register call in list
 * order.
 */
#include "scripting/js-bindings/auto/jsb_keel_spine_auto.hpp"

#include "scripting/js-bindings/manual/jsb_namespace.h"

#define JSB_SPINE_CLASS_VARIABLES(Name)                                                                        \
    se::Object* jsb_spine_##Name##_proto = nullptr;                                                            \
    se::Class* jsb_spine_##Name##_class = nullptr;
JSB_SPINE_CLASSES(JSB_SPINE_CLASS_VARIABLES)
#undef JSB_SPINE_CLASS_VARIABLES

bool register_all_keel_spine(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "spine");
    se::Object* ns = nsValue.toObject();
#define JSB_SPINE_REGISTER_CLASS(Name) js_register_keel_spine_##Name(ns);
    JSB_SPINE_CLASSES(JSB_SPINE_REGISTER_CLASS)
#undef JSB_SPINE_REGISTER_CLASS
    return true;
}
