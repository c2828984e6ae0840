#pragma once

// The class "PlistParser" of the generated engine module: the XML SAX
// parser keel::SAXParser for the scripts. Its one object comes from
// jsb.PlistParser.getInstance() (a hand-written binding).

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them; the
// hand-written engine bindings add to them. Null after a cleanup.
extern se::Object* jsb_keel_SAXParser_proto;
extern se::Class* jsb_keel_SAXParser_class;

// Registers "PlistParser" on the namespace object `obj`.
bool js_register_engine_SAXParser(se::Object* obj);
