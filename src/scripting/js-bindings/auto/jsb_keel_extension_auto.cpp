#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"

bool register_all_extension(se::Object* obj) {
    se::Value nsValue;
    if (!obj->getProperty("jsb", &nsValue) || !nsValue.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        nsValue.setObject(created.get());
        obj->setProperty("jsb", nsValue);
    }
    js_register_extension_AssetsManagerEx(nsValue.toObject());
    js_register_extension_EventAssetsManagerEx(nsValue.toObject());
    js_register_extension_Manifest(nsValue.toObject());
    return true;
}
