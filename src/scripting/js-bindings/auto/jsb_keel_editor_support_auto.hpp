#pragma once

// The generated middleware module: "MiddlewareManager" and the middleware
// "Texture2D" on the "middleware" namespace object (which the particle
// module shares). Their messages name the module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

#define JSB_EDITOR_SUPPORT_AUTO_SOURCE "scripting/js-bindings/auto/jsb_keel_editor_support_auto"

// The classes and prototypes of the last registration; null after a cleanup.
extern se::Object* jsb_keel_middleware_MiddlewareManager_proto;
extern se::Class* jsb_keel_middleware_MiddlewareManager_class;
extern se::Object* jsb_keel_middleware_Texture2D_proto;
extern se::Class* jsb_keel_middleware_Texture2D_class;

bool js_register_keel_editor_support_MiddlewareManager(se::Object* obj);
bool js_register_keel_editor_support_Texture2D(se::Object* obj);

// The module's registration callback: finds or makes "middleware" and
// registers "MiddlewareManager", then "Texture2D".
bool register_all_keel_editor_support(se::Object* obj);
