/*
 * Registers the network module's one class, Downloader, on the "jsb" namespace object that is
 * found or made under the given object.
 */
#include "scripting/js-bindings/auto/jsb_network_auto.hpp"

#include "scripting/js-bindings/auto/jsb_network_auto_downloader.hpp"
#include "scripting/js-bindings/manual/jsb_namespace.h"

bool register_all_network(se::Object* obj) {
    const se::Value nsValue = jsb_namespace_object(obj, "jsb");
    // The result of the Downloader registration is dropped, so this function returns true whatever
    // happens.
    js_register_network_Downloader(nsValue.toObject());
    return true;
}
