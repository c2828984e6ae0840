#pragma once

// The generated hot-update module: the classes "AssetsManager",
// "EventAssetsManager" and "Manifest" on the "jsb" namespace object (file
// pairs jsb_keel_extension_auto_<class>); messages name the module's
// source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

#define JSB_EXTENSION_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_extension_auto"

// The classes and prototypes of the last registration; null after a cleanup.
extern se::Object* jsb_keel_extension_AssetsManagerEx_proto;
extern se::Class* jsb_keel_extension_AssetsManagerEx_class;
extern se::Object* jsb_keel_extension_EventAssetsManagerEx_proto;
extern se::Class* jsb_keel_extension_EventAssetsManagerEx_class;
extern se::Object* jsb_keel_extension_Manifest_proto;
extern se::Class* jsb_keel_extension_Manifest_class;

bool js_register_extension_AssetsManagerEx(se::Object* obj);
bool js_register_extension_EventAssetsManagerEx(se::Object* obj);
bool js_register_extension_Manifest(se::Object* obj);

// The module's registration callback: finds or makes "jsb" and registers
// "AssetsManager", "EventAssetsManager" and "Manifest".
bool register_all_extension(se::Object* obj);
