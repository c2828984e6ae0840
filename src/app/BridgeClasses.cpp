/*
 * Fills the native class registry with the class methods the scripts may call: each is a selector
 * with type codes and a body that unpacks the invocation's arguments and calls the static service
 * entry. String parameters go through one checker that keeps nil apart from text and raises on any
 * other object, and a body calls its service only when every string argument passed that check.
 * The sharedInstance methods create the service object but hand the scripts an opaque placeholder
 * object instead of it.
 */
#include "app/BridgeClasses.h"

#include <optional>
#include <string>

#include "app/AdManagerIOS.h"
#include "app/AppController.h"
#include "app/IAPManagerIOS.h"
#include "app/IOSBridge.h"
#include "base/Log.h"
#include "platform/linux/NativeClassRegistry.h"

namespace keel {

namespace {

using Body = std::function<void(NativeInvocation&)>;

// Builds one registry entry: the return type and the argument type codes are stored as given, one
// code per argument in order, and the body runs on each call of that class and selector.
void add(const char* className, const char* selector, const char* returnType, std::vector<std::string> argumentTypes,
         Body body) {
    NativeMethod method;
    method.returnType = returnType;
    method.argumentTypes = std::move(argumentTypes);
    method.body = std::move(body);
    NativeClassRegistry::instance().addClassMethod(className, selector, std::move(method));
}

// A string parameter as the method sees it: nil stays nil (nullopt). Any
// other object raises, as using it as a string would.
bool stringArgument(NativeInvocation& invocation, size_t index, std::optional<std::string>* out) {
    const NativeObject object = invocation.objectArgument(index);
    if (object.isNil()) {
        out->reset();
        return true;
    }
    if (!object.isString()) {
        // The message counts arguments from 1, so a bad value at index 0 is reported as "argument
        // 1 is not a string".
        invocation.raise("argument " + std::to_string(index + 1) + " is not a string");
        return false;
    }
    *out = object.text;
    return true;
}

void registerAdManager() {
    add("AdManagerIOS", "initializeAd", "v", {}, [](NativeInvocation&) { AdManagerIOS::initializeAd(); });
    add("AdManagerIOS", "showRewarded", "v", {}, [](NativeInvocation&) { AdManagerIOS::showRewarded(); });
    // sharedInstance is called only so that the manager exists; the scripts get a placeholder
    // object, never the manager itself.
    add("AdManagerIOS", "sharedInstance", "@", {}, [](NativeInvocation& invocation) {
        AdManagerIOS::sharedInstance();
        invocation.setObjectReturnValue(NativeObject::other("<AdManagerIOS>"));
    });
}

void registerIAPManager() {
    add("IAPManagerIOS", "initializeIAP", "v", {}, [](NativeInvocation&) { IAPManagerIOS::initializeIAP(); });
    add("IAPManagerIOS", "buyProduct:", "v", {"@"}, [](NativeInvocation& invocation) {
        std::optional<std::string> productId;
        // A raise skips the purchase. A nil id reaches buyProduct as nullopt, and
        // purchaseProductWithId reports that as "failed".
        if (stringArgument(invocation, 0, &productId)) {
            IAPManagerIOS::buyProduct(productId);
        }
    });
    add("IAPManagerIOS", "restorePurchases", "v", {}, [](NativeInvocation&) { IAPManagerIOS::restorePurchases(); });
    add("IAPManagerIOS", "restorePendingConsumables", "v", {},
        [](NativeInvocation&) { IAPManagerIOS::restorePendingConsumables(); });
    add("IAPManagerIOS", "sendAirbridgePurchase:productId:productName:price:", "v", {"@", "@", "@", "q"},
        [](NativeInvocation& invocation) {
            std::optional<std::string> orderId;
            std::optional<std::string> productId;
            std::optional<std::string> productName;
            // The && chain checks the strings from left to right and stops at the first one that
            // raises, so the price at index 3 is read only when all three strings passed.
            if (stringArgument(invocation, 0, &orderId) && stringArgument(invocation, 1, &productId) &&
                stringArgument(invocation, 2, &productName)) {
                IAPManagerIOS::sendAirbridgePurchase(orderId, productId, productName,
                                                     invocation.argument<int64_t>(3));
            }
        });
    add("IAPManagerIOS", "sendAirbridgeEvent:", "v", {"@"}, [](NativeInvocation& invocation) {
        // This one catches its own failures: nothing reaches the scripts.
        const NativeObject name = invocation.objectArgument(0);
        if (!name.isNil() && !name.isString()) {
            keel::log("[Airbridge] sendAirbridgeEvent exception: the event name is not a string");
            return;
        }
        // A nil name passes through as nullopt, and sendAirbridgeEvent ignores it.
        IAPManagerIOS::sendAirbridgeEvent(name.isNil() ? std::nullopt : std::optional<std::string>(name.text));
    });
    add("IAPManagerIOS", "sharedInstance", "@", {}, [](NativeInvocation& invocation) {
        IAPManagerIOS::sharedInstance();
        invocation.setObjectReturnValue(NativeObject::other("<IAPManagerIOS>"));
    });
}

void registerAppController() {
    add("AppController", "openURL:", "v", {"@"}, [](NativeInvocation& invocation) {
        std::optional<std::string> url;
        // stringArgument accepts nil, but nil is skipped here, so openURL is only called with
        // present text.
        if (stringArgument(invocation, 0, &url) && url.has_value()) {
            AppController::openURL(*url);
        }
    });
    add("AppController", "loginGameCenter", "v", {}, [](NativeInvocation&) { AppController::loginGameCenter(); });
    add("AppController", "sendGCLoginResult:playerId:", "v", {"B", "@"}, [](NativeInvocation& invocation) {
        std::optional<std::string> playerId;
        // The generation is read at the time of this call, so the report goes to the scripts
        // running now. A nil playerId becomes an empty string, and a non-string playerId raises
        // before any report is made.
        if (stringArgument(invocation, 1, &playerId)) {
            AppController::sendGCLoginResult(invocation.argument<bool>(0), playerId.value_or(std::string()),
                                             currentScriptGeneration());
        }
    });
}

} // namespace

// The three groups use different class names, so their selectors never fall under the same class.
void registerBridgeClasses() {
    registerAdManager();
    registerIAPManager();
    registerAppController();
}

} // namespace keel
