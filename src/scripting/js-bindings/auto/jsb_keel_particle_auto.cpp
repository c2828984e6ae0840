// Exposes the native particle simulator to scripts as "ParticleSimulator" on the "middleware"
// namespace. One X-macro list of simulator fields is expanded twice: once to generate a getter and
// setter per field, once to define them as properties. The two expansions therefore always agree.
// Ordinary methods are bound by name. The two callback setters wrap a script function so the
// simulator can call it. A script "ctor" function, backed by constructInto, lets an object of a
// script subclass receive a fresh simulator, then runs its own "_ctor". Registration resets the
// class globals, defines every member, installs the class and then marks it on "middleware"
// through jsb_set_extend_property.
#define JSB_SOURCE_FILE JSB_KEEL_PARTICLE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_particle_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

#include <new>

#include "editor-support/particle/ParticleSimulator.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"
#include "scripting/js-bindings/manual/jsb_receiver_callback.h"

// Read by derivesFromClass and constructInto. While they are null (before registration or after a
// failed create), "ctor" refuses every receiver.
se::Object* jsb_keel_ParticleSimulator_proto = nullptr;
se::Class* jsb_keel_ParticleSimulator_class = nullptr;

namespace {

using keel::ParticleSimulator;

// The parameters, in the order the class defines them: name, the value the
// getter gives, the value the setter takes.
#define JSB_PARTICLE_PROPERTIES(X)                                                                             \
    X(positionType, int32_t, int32_t)                                                                          \
    X(emissionRate, float, float)                                                                              \
    X(totalParticles, uint32_t, int64_t)                                                                       \
    X(duration, float, float)                                                                                  \
    X(emitterMode, int32_t, int32_t)                                                                           \
    X(life, float, float)                                                                                      \
    X(lifeVar, float, float)                                                                                   \
    X(startSize, float, float)                                                                                 \
    X(startSizeVar, float, float)                                                                              \
    X(endSize, float, float)                                                                                   \
    X(endSizeVar, float, float)                                                                                \
    X(startSpin, float, float)                                                                                 \
    X(startSpinVar, float, float)                                                                              \
    X(endSpin, float, float)                                                                                   \
    X(endSpinVar, float, float)                                                                                \
    X(angle, float, float)                                                                                     \
    X(angleVar, float, float)                                                                                  \
    X(speed, float, float)                                                                                     \
    X(speedVar, float, float)                                                                                  \
    X(radialAccel, float, float)                                                                               \
    X(radialAccelVar, float, float)                                                                            \
    X(tangentialAccel, float, float)                                                                           \
    X(tangentialAccelVar, float, float)                                                                        \
    X(rotationIsDir, bool, bool)                                                                               \
    X(startRadius, float, float)                                                                               \
    X(startRadiusVar, float, float)                                                                            \
    X(endRadius, float, float)                                                                                 \
    X(endRadiusVar, float, float)                                                                              \
    X(rotatePerS, float, float)                                                                                \
    X(rotatePerSVar, float, float)                                                                             \
    X(aspectRatio, float, float)

// A count below zero is refused: it would read as an endless total.
template <typename T>
bool acceptable(T) {
    // Every type other than int64_t has no range to check.
    return true;
}
// Only totalParticles takes an int64_t, so only that setter can refuse a converted value. For
// example, -1 is refused before it reaches the uint32_t field, while 300 passes and is stored as
// 300.
bool acceptable(int64_t value) { return value >= 0; }

// Reads the field through the member pointer and converts it to the Shown type before toSeval. An
// object with no native simulator is reported and gives no value.
template <typename Shown, typename Field, Field ParticleSimulator::*Member>
bool getField(se::State& s, const jsb::BindingSite& site) {
    auto* simulator = static_cast<ParticleSimulator*>(s.nativeThisObject());
    if (simulator == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    return jsb::toSeval(static_cast<Shown>(simulator->*Member), &s.rval());
}

// Converts argument 0 into a zero-initialized Taken. If conversion fails or acceptable refuses the
// value, the precondition is reported with the site and the field keeps its old value.
template <typename Taken, typename Field, Field ParticleSimulator::*Member>
bool setField(se::State& s, const jsb::BindingSite& site) {
    auto* simulator = static_cast<ParticleSimulator*>(s.nativeThisObject());
    if (simulator == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    Taken value{};
    if (!jsb::ArgConverter<Taken>::convert(s.args()[0], &value) || !acceptable(value)) {
        se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing new value", site.name);
        return false;
    }
    // The checked value is cast to the field's own type. For totalParticles this narrows int64_t
    // to uint32_t.
    simulator->*Member = static_cast<Field>(value);
    return true;
}

// Expands to one getter and one setter per list entry, each with its own binding site. decltype of
// the member supplies the Field type, so the member-pointer template argument always matches the
// declared field type.
#define JSB_PARTICLE_ACCESSORS(name, Shown, Taken)                                                             \
    bool js_keel_particle_ParticleSimulator_get_##name(se::State& s) {                                         \
        const jsb::BindingSite site{"js_keel_particle_ParticleSimulator_get_" #name, JSB_SOURCE_FILE, __LINE__}; \
        return getField<Shown, decltype(ParticleSimulator::name), &ParticleSimulator::name>(s, site);          \
    }                                                                                                          \
    SE_BIND_PROP_GET_AT(js_keel_particle_ParticleSimulator_get_##name, JSB_SOURCE_FILE, __LINE__)             \
    bool js_keel_particle_ParticleSimulator_set_##name(se::State& s) {                                         \
        const jsb::BindingSite site{"js_keel_particle_ParticleSimulator_set_" #name, JSB_SOURCE_FILE, __LINE__}; \
        return setField<Taken, decltype(ParticleSimulator::name), &ParticleSimulator::name>(s, site);          \
    }                                                                                                          \
    SE_BIND_PROP_SET_AT(js_keel_particle_ParticleSimulator_set_##name, JSB_SOURCE_FILE, __LINE__)
// One expansion per entry of JSB_PARTICLE_PROPERTIES. The registration's second expansion defines
// the matching properties.
JSB_PARTICLE_PROPERTIES(JSB_PARTICLE_ACCESSORS)
#undef JSB_PARTICLE_ACCESSORS

SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setGravity, ParticleSimulator, setGravity)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_render, ParticleSimulator, render)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setSourcePos, ParticleSimulator, setSourcePos)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_onEnable, ParticleSimulator, onEnable)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setEffect, ParticleSimulator, setEffect)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setPosVar, ParticleSimulator, setPosVar)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setEndColorVar, ParticleSimulator, setEndColorVar)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_getParticleCount, ParticleSimulator, getParticleCount)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setStartColorVar, ParticleSimulator, setStartColorVar)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_emitParticle, ParticleSimulator, emitParticle)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_stop, ParticleSimulator, stop)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_update, ParticleSimulator, update)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_active, ParticleSimulator, active)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_updateUVs, ParticleSimulator, updateUVs)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setStartColor, ParticleSimulator, setStartColor)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_reset, ParticleSimulator, reset)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_onDisable, ParticleSimulator, onDisable)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_bindNodeProxy, ParticleSimulator, bindNodeProxy)
SE_BIND_METHOD(js_keel_particle_ParticleSimulator_setEndColor, ParticleSimulator, setEndColor)

// A script function called without arguments, with the object it was set
// on as `this`.
class ScriptCallback {
public:
    // Keeps its own copy of the receiver callback, which holds the function and the object it was
    // set on.
    explicit ScriptCallback(const jsb::ReceiverCallback& callback) : _callback(callback) {}

    // Passes an empty argument array on every call. Any result from the script is discarded.
    void operator()() const { _callback.call(se::ValueArray()); }

private:
    jsb::ReceiverCallback _callback;
};

// A function becomes the callback (kept alive by the object); anything else clears it.
template <void (ParticleSimulator::*Setter)(const ParticleSimulator::Callback&)>
bool setCallback(se::State& s, const jsb::BindingSite& site) {
    // Left empty when the argument is not a function. Per the comment above, that clears the
    // callback.
    std::optional<jsb::ReceiverCallback> callback;
    // If the argument cannot be read, the call fails before the simulator is touched, and the
    // earlier callback stays set.
    if (!jsb::readCallbackArgument(s, site, &callback)) {
        return false;
    }
    // The setter runs through the member pointer, so setCallback serves both callback setters.
    auto* simulator = static_cast<ParticleSimulator*>(s.nativeThisObject());
    if (callback) {
        (simulator->*Setter)(ScriptCallback(*callback));
    } else {
        (simulator->*Setter)(nullptr);
    }
    return true;
}

// The two bindings differ only in which simulator setter they pass to setCallback.
JSB_BINDING(js_keel_particle_ParticleSimulator_setFinishedCallback,
            setCallback<&ParticleSimulator::setFinishedCallback>(s, site))
JSB_BINDING(js_keel_particle_ParticleSimulator_setStopCallback, setCallback<&ParticleSimulator::setStopCallback>(s, site))

// The script object holds the simulator's creating reference.
JSB_RENDERER_RELEASE_FINALIZER(js_keel_ParticleSimulator_finalize, ParticleSimulator)

// The arguments are not read (the object's "_ctor" gets them).
JSB_RENDERER_CONSTRUCTOR(js_keel_particle_ParticleSimulator_constructor, ParticleSimulator,
                         jsb_keel_ParticleSimulator_class, js_keel_ParticleSimulator_finalize)

// Whether the class's prototype is on the object's prototype chain.
bool derivesFromClass(v8::Local<v8::Object> object) {
    // Before registration there is no prototype to compare with.
    if (jsb_keel_ParticleSimulator_proto == nullptr) {
        return false;
    }
    v8::Local<v8::Object> proto = jsb_keel_ParticleSimulator_proto->_getJSObject();
    // The walk starts at the object's prototype, not the object itself. An instance of the class
    // or of any script subclass therefore matches, but the prototype object alone does not.
    v8::Local<v8::Value> current = object->GetPrototype();
    // The walk stops at the first prototype that is not an object (the end of the chain). It also
    // stops after 1024 steps, so a very deep chain counts as no match.
    for (int depth = 0; depth < 1024 && !proto.IsEmpty() && current->IsObject(); ++depth) {
        if (current->StrictEquals(proto)) {
            return true;
        }
        current = current.As<v8::Object>()->GetPrototype();
    }
    return false;
}

// "ctor": gives the receiver (an object of the class or of a script
// subclass) a new simulator. A simulator it held before is released, never
// left behind registered and running; an object bound to something else is
// refused.
bool constructInto(v8::Isolate* isolate, v8::Local<v8::Object> receiver, const se::ValueArray& args,
                   const jsb::BindingSite& site) {
    se::Class* cls = jsb_keel_ParticleSimulator_class;
    if (cls == nullptr || !derivesFromClass(receiver)) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    se::Object* wrapper = nullptr;
    // Non-null when the receiver already carries a native object, for example when "ctor" is
    // called a second time on the same object.
    void* previous = se::getPrivate(isolate, receiver);
    if (previous != nullptr) {
        // The old native must belong to a registered wrapper of this class or a subclass. Only
        // then is it released as a ParticleSimulator. An object bound to another type is refused
        // untouched.
        auto it = se::NativePtrToObjectMap::find(previous);
        if (it == se::NativePtrToObjectMap::end() || it->second->_getClass() == nullptr ||
            !it->second->_getClass()->isSubclassOf(cls)) {
            jsb::detail::reportInvalidNative(site);
            return false;
        }
        wrapper = it->second;
    }
    // Allocated before any change. If allocation fails, the receiver keeps its previous simulator.
    auto* simulator = new (std::nothrow) ParticleSimulator();
    if (simulator == nullptr) {
        return false;
    }
    if (wrapper != nullptr) {
        // Private data is cleared before the old simulator is released, so the wrapper never
        // points at a freed object.
        wrapper->clearPrivateData();
        static_cast<ParticleSimulator*>(previous)->release();
        wrapper->setPrivateData(simulator);
    } else {
        // The wrapper's reference belongs to the script object, given back
        // by the finalize chain.
        wrapper = se::Object::_createJSObject(cls, receiver);
        // Gives the new wrapper the same finalizer as constructed objects, so garbage collection
        // releases the simulator.
        wrapper->_setFinalizeCallback(_SE(js_keel_ParticleSimulator_finalize));
        wrapper->setPrivateData(simulator);
        // If the private data did not take, both new references are undone: the wrapper's decRef
        // and the simulator's release. The object is then reported as having no valid native.
        if (wrapper->getPrivateData() != simulator) {
            wrapper->decRef();
            simulator->release();
            jsb::detail::reportInvalidNative(site);
            return false;
        }
    }
    // "_ctor" is looked up on the wrapper, which includes its prototype chain. It is called with
    // the original arguments and the wrapper as `this`, and its result is ignored. If it is absent
    // or not a function, it is skipped.
    se::Value ctorFunction;
    if (wrapper->getProperty("_ctor", &ctorFunction) && ctorFunction.isObject() &&
        ctorFunction.toObject()->isFunction()) {
        ctorFunction.toObject()->call(args, wrapper);
    }
    return true;
}

// A raw V8 callback: it counts the call, opens a handle scope for the converted arguments and
// passes the receiver to constructInto. A failure is passed to reportInvokeFailure with the site.
void js_keel_particle_ParticleSimulator_ctorRegistry(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ++se::bindingInvocationCount;
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    se::internal::ArgsScope args;
    se::jsToSeArgs(info, &args.get());
    const jsb::BindingSite site{"js_keel_particle_ParticleSimulator_ctor", JSB_SOURCE_FILE, __LINE__};
    if (!constructInto(isolate, info.This(), args.get(), site)) {
        se::internal::reportInvokeFailure(site.name, site.file, site.line);
    }
}

} // namespace

bool js_register_keel_particle_ParticleSimulator(se::Object* obj) {
    // The constructor is given the class global, which this function sets through
    // jsb_install_class.
    se::Class* cls =
        se::Class::create("ParticleSimulator", obj, nullptr, _SE(js_keel_particle_ParticleSimulator_constructor));
    // Cleared first, so a failed create leaves both globals null rather than pointing at an
    // earlier registration.
    jsb_keel_ParticleSimulator_proto = nullptr;
    jsb_keel_ParticleSimulator_class = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
// The second expansion of the property list. Each field becomes a property with the accessors
// generated above.
#define JSB_PARTICLE_DEFINE_PROPERTY(name, Shown, Taken)                                                       \
    cls->defineProperty(#name, _SE(js_keel_particle_ParticleSimulator_get_##name),                            \
                        _SE(js_keel_particle_ParticleSimulator_set_##name));
    JSB_PARTICLE_PROPERTIES(JSB_PARTICLE_DEFINE_PROPERTY)
#undef JSB_PARTICLE_DEFINE_PROPERTY
    cls->defineFunction("setGravity", _SE(js_keel_particle_ParticleSimulator_setGravity));
    cls->defineFunction("render", _SE(js_keel_particle_ParticleSimulator_render));
    cls->defineFunction("setSourcePos", _SE(js_keel_particle_ParticleSimulator_setSourcePos));
    cls->defineFunction("onEnable", _SE(js_keel_particle_ParticleSimulator_onEnable));
    cls->defineFunction("setEffect", _SE(js_keel_particle_ParticleSimulator_setEffect));
    cls->defineFunction("setPosVar", _SE(js_keel_particle_ParticleSimulator_setPosVar));
    cls->defineFunction("setEndColorVar", _SE(js_keel_particle_ParticleSimulator_setEndColorVar));
    cls->defineFunction("getParticleCount", _SE(js_keel_particle_ParticleSimulator_getParticleCount));
    cls->defineFunction("setStartColorVar", _SE(js_keel_particle_ParticleSimulator_setStartColorVar));
    cls->defineFunction("emitParticle", _SE(js_keel_particle_ParticleSimulator_emitParticle));
    cls->defineFunction("stop", _SE(js_keel_particle_ParticleSimulator_stop));
    cls->defineFunction("update", _SE(js_keel_particle_ParticleSimulator_update));
    cls->defineFunction("active", _SE(js_keel_particle_ParticleSimulator_active));
    cls->defineFunction("updateUVs", _SE(js_keel_particle_ParticleSimulator_updateUVs));
    cls->defineFunction("setStartColor", _SE(js_keel_particle_ParticleSimulator_setStartColor));
    cls->defineFunction("reset", _SE(js_keel_particle_ParticleSimulator_reset));
    cls->defineFunction("onDisable", _SE(js_keel_particle_ParticleSimulator_onDisable));
    cls->defineFunction("bindNodeProxy", _SE(js_keel_particle_ParticleSimulator_bindNodeProxy));
    cls->defineFunction("setEndColor", _SE(js_keel_particle_ParticleSimulator_setEndColor));
    cls->defineFunction("setFinishedCallback", _SE(js_keel_particle_ParticleSimulator_setFinishedCallback));
    cls->defineFunction("setStopCallback", _SE(js_keel_particle_ParticleSimulator_setStopCallback));
    // "ctor" gives an existing object of the class or of a subclass a new simulator; see
    // constructInto.
    cls->defineFunction("ctor", _SE(js_keel_particle_ParticleSimulator_ctor));
    cls->defineFinalizeFunction(_SE(js_keel_ParticleSimulator_finalize));
    // Fills the class and prototype globals. Only from here can derivesFromClass and constructInto
    // accept a receiver.
    jsb_install_class<ParticleSimulator>(cls, &jsb_keel_ParticleSimulator_class, &jsb_keel_ParticleSimulator_proto);
    jsb_set_extend_property("middleware", "ParticleSimulator");
    return true;
}

bool register_all_keel_particle(se::Object* obj) {
    // Finds or makes the "middleware" object, then registers the class on it.
    const se::Value nsValue = jsb_namespace_object(obj, "middleware");
    js_register_keel_particle_ParticleSimulator(nsValue.toObject());
    // Returns true whatever the class registration gave.
    return true;
}
