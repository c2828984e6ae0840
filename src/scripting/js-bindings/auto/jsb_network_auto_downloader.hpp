#pragma once

// The class "Downloader" of the generated network module: file downloads
// with keel::network::Downloader. Its task functions and the other callback
// setters are hand-written (jsb_network_manual).

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class and its prototype as the last registration made them. Null
// after a cleanup.
extern se::Object* jsb_keel_network_Downloader_proto;
extern se::Class* jsb_keel_network_Downloader_class;

// Registers "Downloader" on the namespace object `obj`.
bool js_register_network_Downloader(se::Object* obj);
