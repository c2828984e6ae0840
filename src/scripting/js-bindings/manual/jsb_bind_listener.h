#pragma once

// Listener arguments for the binder: a native setter taking a
// `std::function<void(A...)>` binds in one line, like any other method
//
//   SE_BIND_METHOD(js_keel_spine_SkeletonAnimation_setStartListener, spine::SkeletonAnimation, setStartListener)
//
// A script function becomes a listener that calls it with `this` the object
// the setter was called on and each native argument converted as a result
// is; anything else gives an empty function, which clears the slot. The
// listener links the function to the object (jsb.registerNativeRef) and
// drops that link when the last copy goes; the link, not a root, keeps the
// function alive, so a closure that uses its own object (the usual form)
// never keeps that object from being collected. Without the link (no
// receiver, or scripts without registerNativeRef) the function is rooted.
//
// A listener calls nothing once its engine run is over (cleanup or
// restart) or while a collection runs: script code never runs inside a
// finalizer. Its result, and any failure, are dropped.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "scripting/js-bindings/manual/jsb_bind.h"

namespace jsb {

// What every copy of one listener shares: the receiver (not rooted) and the
// function (held by its link to the receiver, else rooted).
class ScriptListenerTarget {
public:
    ScriptListenerTarget(se::Object* receiver, se::Object* function, bool linked);
    ~ScriptListenerTarget();
    ScriptListenerTarget(const ScriptListenerTarget&) = delete;
    ScriptListenerTarget& operator=(const ScriptListenerTarget&) = delete;

    // Whether a call may run now.
    bool callable() const;
    void call(const se::ValueArray& args) const;

private:
    se::Value _receiver;
    se::Value _function;
    bool _linked;
    uint32_t _generation;
};

template <typename... Args>
class ScriptListener {
public:
    explicit ScriptListener(std::shared_ptr<const ScriptListenerTarget> target) : _target(std::move(target)) {}

    void operator()(Args... args) const {
        if (!_target->callable()) {
            return;
        }
        // Held through the call: the function may replace its own listener.
        const std::shared_ptr<const ScriptListenerTarget> target = _target;
        v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
        se::ValueArray values(sizeof...(Args));
        size_t index = 0;
        ((ResultConverter<std::decay_t<Args>>::convert(args, &values[index++])), ...);
        target->call(values);
    }

private:
    std::shared_ptr<const ScriptListenerTarget> _target;
};

// Links the function to the receiver and makes the shared target.
std::shared_ptr<const ScriptListenerTarget> makeScriptListenerTarget(se::Object* receiver, se::Object* function);

template <typename... Args>
struct ArgConverter<std::function<void(Args...)>> {
    static constexpr bool kTakesThis = true;
    // Never fails.
    static bool convert(const se::Value& v, std::function<void(Args...)>* out, se::Object* receiver) {
        *out = nullptr;
        if (v.isObject() && v.toObject()->isFunction()) {
            *out = ScriptListener<Args...>(makeScriptListenerTarget(receiver, v.toObject()));
        }
        return true;
    }
};

} // namespace jsb
