// Wraps script functions as the hot-update manager's native callbacks and keeps a busy manager's
// script object rooted. callbackOf ties the function to the receiver and wraps both in a shared
// ReceiverCallback; each returned lambda captures it and checks callable() before every call.
// BusyRoot sits behind the manager's activity callback. It roots the script object when work
// starts and unroots it when work ends or the callback is destroyed. ManifestAsset_to_seval builds
// the plain object that the verify callback passes to scripts.
#define JSB_SOURCE_FILE JSB_EXTENSION_AUTO_SOURCE

#include "scripting/js-bindings/manual/jsb_extension_callbacks.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "scripting/js-bindings/auto/jsb_keel_extension_auto.hpp"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_receiver_callback.h"

namespace {

using keel::extension::AssetsManagerEx;
using keel::extension::EventAssetsManagerEx;
using keel::extension::ManifestAsset;

// Null for a missing receiver or a non-function, which gives the three public builders their empty
// result.
std::shared_ptr<jsb::ReceiverCallback> callbackOf(se::Object* receiver, const se::Value& function, const char* keeper) {
    if (receiver == nullptr || !function.isObject() || !function.toObject()->isFunction()) {
        return nullptr;
    }
    if (!receiver->attachObject(function.toObject())) {
        // When attachObject returns false, the function is kept as a property of the receiver
        // instead, named by keeper.
        receiver->setProperty(keeper, se::Value(function.toObject(), false));
    }
    return std::make_shared<jsb::ReceiverCallback>(receiver, function.toObject());
}

// JavaScript's truthiness.
bool isTruthy(const se::Value& value) {
    // For example 0, NaN, an empty string, null and undefined are false; every object, even an
    // empty array, is true.
    switch (value.getType()) {
    case se::Value::Type::Boolean:
        return value.toBoolean();
    case se::Value::Type::Number: {
        const double number = value.toNumber();
        return number != 0.0 && !std::isnan(number);
    }
    case se::Value::Type::String:
        return !value.toString().empty();
    case se::Value::Type::Object:
        return true;
    default:
        return false;
    }
}

// Holds the root of a busy manager's script object.
class BusyRoot {
public:
    explicit BusyRoot(AssetsManagerEx* manager) : _manager(manager) {}
    ~BusyRoot() { unroot(); }
    BusyRoot(const BusyRoot&) = delete;
    BusyRoot& operator=(const BusyRoot&) = delete;

    // A repeated busy signal is ignored while a root is held, so busy, busy, idle leaves no root
    // behind.
    void set(bool busy) {
        if (!busy) {
            unroot();
            return;
        }
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (_rooted != nullptr || engine == nullptr || !engine->isValid() || engine->isInCleanup()) {
            return;
        }
        // The object comes back with a reference that this class then owns; it is dropped at once
        // when there is no live script object.
        se::Object* object = se::Object::getObjectWithPtr(_manager);
        if (object == nullptr) {
            return;
        }
        if (!object->hasScriptObject()) {
            object->decRef();
            return;
        }
        object->root();
        _rooted = object;
        _generation = engine->getGeneration();
    }

private:
    // The root is given back only in the engine run that took it and while the script object
    // exists; the reference is always released.
    void unroot() {
        if (_rooted == nullptr) {
            return;
        }
        if (jsb::scriptEngineRunning(_generation) && _rooted->hasScriptObject()) {
            _rooted->unroot();
        }
        _rooted->decRef();
        _rooted = nullptr;
    }

    AssetsManagerEx* _manager;
    se::Object* _rooted = nullptr;
    uint32_t _generation = 0;
};

} // namespace

AssetsManagerEx::EventCallback jsb_assets_manager_event_callback(se::Object* receiver, const se::Value& function) {
    std::shared_ptr<jsb::ReceiverCallback> script = callbackOf(receiver, function, "__eventCallback");
    if (script == nullptr) {
        return nullptr;
    }
    return [script](EventAssetsManagerEx* event) {
        if (!script->callable()) {
            return;
        }
        // Scopes the handles made for the arguments and the result to this one call.
        v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
        se::ValueArray args(1);
        // Every event is a new native, so this is a new script object.
        native_ptr_to_seval(event, &args[0]);
        script->call(args, nullptr);
    };
}

AssetsManagerEx::VersionCompareHandle jsb_assets_manager_compare_handle(se::Object* receiver,
                                                                        const se::Value& function) {
    std::shared_ptr<jsb::ReceiverCallback> script = callbackOf(receiver, function, "__versionCompareHandle");
    if (script == nullptr) {
        return nullptr;
    }
    return [script](const std::string& versionA, const std::string& versionB) -> int32_t {
        if (!script->callable()) {
            return 0;
        }
        v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
        se::ValueArray args(2);
        std_string_to_seval(versionA, &args[0]);
        std_string_to_seval(versionB, &args[1]);
        se::Value result;
        script->call(args, &result);
        int32_t order = 0;
        // For example, a result of "newer" fails conversion, is reported, and the two versions
        // compare as equal (0).
        if (!seval_to_int32(result, &order)) {
            se::internal::reportPrecondition(JSB_SOURCE_FILE, __LINE__, "operator()",
                                             "lambda function : Error processing return value with type int");
            return 0;
        }
        return order;
    };
}

AssetsManagerEx::VerifyCallback jsb_assets_manager_verify_callback(se::Object* receiver, const se::Value& function) {
    std::shared_ptr<jsb::ReceiverCallback> script = callbackOf(receiver, function, "__verifyCallback");
    if (script == nullptr) {
        return nullptr;
    }
    return [script](const std::string& path, ManifestAsset asset) {
        if (!script->callable()) {
            return false; // nothing can vouch for the file
        }
        v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
        se::ValueArray args(2);
        std_string_to_seval(path, &args[0]);
        ManifestAsset_to_seval(asset, &args[1]);
        se::Value result;
        // Short-circuits: a failed call rejects the file without looking at the result.
        return script->call(args, &result) && isTruthy(result);
    };
}

void jsb_assets_manager_keep_alive_while_busy(AssetsManagerEx* manager) {
    // Held only by the activity callback; when the last copy of that callback is destroyed,
    // BusyRoot's destructor gives back any root still held.
    auto root = std::make_shared<BusyRoot>(manager);
    manager->setActivityCallback([root](bool busy) { root->set(busy); });
}

bool ManifestAsset_to_seval(const ManifestAsset& asset, se::Value* ret) {
    se::HandleObject object(se::Object::createPlainObject());
    if (object.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    // Fields are copied as they are, under the manifest's own names.
    object->setProperty("md5", se::Value(asset.md5));
    object->setProperty("path", se::Value(asset.path));
    object->setProperty("compressed", se::Value(asset.compressed));
    object->setProperty("size", se::Value(asset.size));
    object->setProperty("downloadState", se::Value(asset.downloadState));
    ret->setObject(object.get());
    return true;
}
