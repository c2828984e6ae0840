/*
 * Registers AssetsManager, EventAssetsManager and Manifest, in that order, on the "jsb" namespace
 * object, ignoring each result and returning true.
 */
#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"

#include "scripting/js-bindings/manual/jsb_namespace.h"

bool register_all_extension(se::Object* obj) {
    const se::Value nsValue = jsb_namespace_object(obj, "jsb");
    js_register_extension_AssetsManagerEx(nsValue.toObject());
    js_register_extension_EventAssetsManagerEx(nsValue.toObject());
    js_register_extension_Manifest(nsValue.toObject());
    return true;
}
