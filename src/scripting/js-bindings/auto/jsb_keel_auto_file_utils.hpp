#pragma once

// The class "FileUtils" of the generated engine module: the file-access
// singleton keel::FileUtils for the scripts (jsb.FileUtils.getInstance()).

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them; the
// hand-written engine bindings add to the prototype. Null after a cleanup.
extern se::Object* jsb_keel_FileUtils_proto;
extern se::Class* jsb_keel_FileUtils_class;

// Registers "FileUtils" on the namespace object `obj`.
bool js_register_engine_FileUtils(se::Object* obj);
