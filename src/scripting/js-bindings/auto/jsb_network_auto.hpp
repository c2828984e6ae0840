#pragma once

// The generated network module: the class "Downloader" on the "jsb"
// namespace object (its file pair jsb_network_auto_downloader); messages
// name the module's source.

#include "scripting/js-bindings/jswrapper/SeApi.h"

// Where every class of the module reports its failures.
#define JSB_NETWORK_AUTO_SOURCE "scripting/js-bindings/auto/jsb_network_auto"

// The module's registration callback: finds or makes "jsb" and registers
// its classes.
bool register_all_network(se::Object* obj);
