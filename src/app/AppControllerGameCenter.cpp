// The player sign-in the scripts ask for through the native class bridge.

#include "app/AppController.h"
#include "app/IOSBridge.h"
#include "base/Log.h"
#include "platform/linux/services/GameCenterSandbox.h"

namespace keel {

// Reads the engine run of the asking scripts before the sign-in starts, and the handler carries
// that number, so a result that arrives after the scripts have restarted is dropped by
// callIOSBridge instead of reaching the new run.
void AppController::loginGameCenter() {
    const uint32_t generation = currentScriptGeneration();
    GameCenterSandbox::instance().setAuthenticateHandler(
        [generation](const std::string& error, bool authenticated, const std::string& playerId) {
            // An error takes precedence over the authenticated flag: any non-empty error reports
            // failure with an empty player id, as does a sign-in that ended without
            // authentication.
            if (!error.empty()) {
                keel::log("[GC] auth error: %s", error.c_str());
                sendGCLoginResult(false, std::string(), generation);
            } else if (authenticated) {
                keel::log("[GC] auth success: %s", playerId.c_str());
                sendGCLoginResult(true, playerId, generation);
            } else {
                keel::log("[GC] not authenticated");
                sendGCLoginResult(false, std::string(), generation);
            }
        });
}

// The result of callIOSBridge is ignored here, so a report that reached no handler is not retried.
void AppController::sendGCLoginResult(bool success, const std::string& playerId, uint32_t generation) {
    callIOSBridge("onLoginResult", {se::Value(success), se::Value(playerId)}, generation);
}

} // namespace keel
