#pragma once

// Script functions as the hot-update manager's callbacks, and what keeps a
// manager's script object alive while it works. Shared by the generated
// parts of the hot-update module.
//
// A function handed to a manager is kept reachable by the manager's script
// object (through jsb.registerNativeRef, or a property of the object when
// the scripts have none), not rooted: a function that captures its manager
// then forms a cycle the collector can take, instead of holding the manager
// forever. Each callback calls its function with the manager's script object
// as `this`, on the main thread, while the script-engine run that set it
// lasts; afterwards, or once the function is gone, it calls nothing.

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

// Each is empty for a value that is not a function. `receiver` is the
// manager's script object.
keel::extension::AssetsManagerEx::EventCallback jsb_assets_manager_event_callback(se::Object* receiver,
                                                                                  const se::Value& function);
// A failed call, or a result that is neither a number nor a boolean, is
// reported and counts as 0.
keel::extension::AssetsManagerEx::VersionCompareHandle jsb_assets_manager_compare_handle(se::Object* receiver,
                                                                                         const se::Value& function);
// The asset is accepted when the function's result is truthy; a failed call
// rejects it.
keel::extension::AssetsManagerEx::VerifyCallback jsb_assets_manager_verify_callback(se::Object* receiver,
                                                                                   const se::Value& function);

// Roots the manager's script object while a transfer or an unpacking is in
// flight, so that a script that lets the manager go does not lose the
// update; unrooted again when the work ends.
void jsb_assets_manager_keep_alive_while_busy(keel::extension::AssetsManagerEx* manager);

// A new object {md5, path, compressed, size, downloadState}.
bool ManifestAsset_to_seval(const keel::extension::ManifestAsset& asset, se::Value* ret);
