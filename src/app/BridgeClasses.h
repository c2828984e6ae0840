#pragma once

// The native classes the scripts reach through JavaScriptObjCBridge, with the
// class methods the service glue offers them: "AdManagerIOS" (rewarded ads),
// "IAPManagerIOS" (purchases and attribution events) and "AppController"
// (player sign-in, opening a URL). Nothing else is registered.

namespace keel {

// Enters them in the native class registry; calling it again changes nothing.
void registerBridgeClasses();

} // namespace keel
