#include "scripting/js-bindings/auto/jsb_network_auto.hpp"

#include "scripting/js-bindings/auto/jsb_network_auto_downloader.hpp"

bool register_all_network(se::Object* obj) {
    se::Value nsValue;
    if (!obj->getProperty("jsb", &nsValue) || !nsValue.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        nsValue.setObject(created.get());
        obj->setProperty("jsb", nsValue);
    }
    js_register_network_Downloader(nsValue.toObject());
    return true;
}
