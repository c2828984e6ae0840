/*
 * Hand-written bindings that the scripting tests load into a test namespace object: the
 * reference-counted Counter, its subclass SubCounter, the non-reference-counted Plain, and two
 * free functions that keep calling into the engine after a script failure. register_test_bindings
 * creates each class, defines its members, installs it and records it in the class registry.
 * Finalizers release Counter and SubCounter, but delete a Plain only if a script constructor made
 * it. The static alive counters let tests watch creation and destruction.
 */
#include "TestBindings.h"

#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace keeltest {

// Static counters read from scripts through the aliveCount functions; their updates happen in
// unshown class code.
int Counter::alive = 0;
int Plain::alive = 0;
int Plain::borrowsMadeNew = 0;

// Set during registration; SE_BIND_CTOR refers to these class pointers, and the SubCounter class
// is built on Counter's prototype.
se::Class* counterClass = nullptr;
se::Class* subCounterClass = nullptr;
se::Class* plainClass = nullptr;

// The counter is returned after autorelease, so it carries a pending release.
Counter* Counter::makeAutoreleased(int value) {
    auto* counter = new Counter(value);
    counter->autorelease();
    return counter;
}

Plain* Plain::shared() {
    // Made once and never deleted; the Plain finalizer leaves it alone because it is not in the
    // constructor map.
    static Plain* instance = new Plain();
    return instance;
}

namespace {

// Hand-written in the generated style: constructor, finalizer, accessors.
bool js_test_Counter_finalize(se::State& s) {
    // Counter is reference counted: the finalizer gives up the reference the constructor took
    // instead of deleting.
    static_cast<Counter*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Counter_finalize)

bool js_test_Counter_constructor(se::State& s) {
    const auto& args = s.args();
    int32_t value = 0;
    if (!args.empty()) {
        // A first argument that does not convert to int32 fails construction with the message;
        // with no argument the value stays 0.
        bool ok = seval_to_int32(args[0], &value);
        SE_PRECONDITION2(ok, false, "js_test_Counter_constructor : Error processing arguments");
    }
    // A failed nothrow allocation stores null as the private data.
    auto* cobj = new (std::nothrow) Counter(value);
    s.thisObject()->setPrivateData(cobj);
    return true;
}
SE_BIND_CTOR(js_test_Counter_constructor, counterClass, js_test_Counter_finalize)

bool js_test_Counter_get_value(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_get_value : Invalid Native Object");
    s.rval().setInt32(cobj->getValue());
    return true;
}
SE_BIND_PROP_GET(js_test_Counter_get_value)

bool js_test_Counter_set_value(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Counter_set_value : Invalid Native Object");
    int32_t value = 0;
    // The setter is always given one argument, so args()[0] is read without a size check.
    bool ok = seval_to_int32(s.args()[0], &value);
    SE_PRECONDITION2(ok, false, "js_test_Counter_set_value : Error processing new value");
    cobj->setValue(value);
    return true;
}
SE_BIND_PROP_SET(js_test_Counter_set_value)

// The rest in one line each.
SE_BIND_METHOD(js_test_Counter_add, Counter, add)
SE_BIND_METHOD(js_test_Counter_describe, Counter, describe)
SE_BIND_METHOD(js_test_Counter_self, Counter, self)
SE_BIND_METHOD(js_test_Counter_echo, Counter, echo)
SE_BIND_STATIC(js_test_Counter_makeAutoreleased, Counter::makeAutoreleased)
SE_BIND_METHOD_OPT(js_test_Counter_join, Counter, join, 1)
constexpr auto kKindOfNumber = static_cast<std::string (Counter::*)(int) const>(&Counter::kind);
// The casts pick each kind overload by signature so the overload binding can dispatch on the
// argument: a number or a Counter.
constexpr auto kKindOfCounter = static_cast<std::string (Counter::*)(Counter*) const>(&Counter::kind);
SE_BIND_METHOD_OVERLOADS(js_test_Counter_kind, kKindOfNumber, kKindOfCounter)

bool js_test_Counter_aliveCount(se::State& s) {
    s.rval().setInt32(Counter::alive);
    return true;
}
SE_BIND_FUNC(js_test_Counter_aliveCount)

bool js_test_SubCounter_finalize(se::State& s) {
    static_cast<SubCounter*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_SubCounter_finalize)

bool js_test_SubCounter_constructor(se::State& s) {
    int32_t value = 0;
    if (!s.args().empty()) {
        // Unlike Counter's constructor, a failed conversion is ignored and the value stays 0.
        seval_to_int32(s.args()[0], &value);
    }
    s.thisObject()->setPrivateData(new SubCounter(value));
    return true;
}
SE_BIND_CTOR(js_test_SubCounter_constructor, subCounterClass, js_test_SubCounter_finalize)

SE_BIND_METHOD(js_test_SubCounter_twice, SubCounter, twice)

bool js_test_Plain_finalize(se::State& s) {
    // Only objects made by the script constructor are in the map: the entry is erased and the
    // object deleted, while a borrowed Plain is left to its owner.
    auto it = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (it != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(it);
        delete static_cast<Plain*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Plain_finalize)

bool js_test_Plain_constructor(se::State& s) {
    auto* cobj = new (std::nothrow) Plain();
    s.thisObject()->setPrivateData(cobj);
    // The map entry marks this Plain as owned by its script object, which is what the finalizer
    // checks.
    se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);
    return true;
}
SE_BIND_CTOR(js_test_Plain_constructor, plainClass, js_test_Plain_finalize)

bool js_test_Plain_borrowed(se::State& s) {
    // Hands out the shared instance without transferring ownership.
    return native_ptr_to_seval(Plain::shared(), &s.rval());
}
SE_BIND_FUNC(js_test_Plain_borrowed)

bool js_test_Plain_aliveCount(se::State& s) {
    s.rval().setInt32(Plain::alive);
    return true;
}
SE_BIND_FUNC(js_test_Plain_aliveCount)

bool js_test_Plain_borrowedWasNew(se::State& s) {
    bool reused = false;
    // The third argument reports whether an existing script object was reused for the pointer;
    // only a new one is counted, so tests can see wrappers being made again after collection.
    if (!native_ptr_to_seval(Plain::shared(), &s.rval(), &reused)) {
        return false;
    }
    Plain::borrowsMadeNew += reused ? 0 : 1;
    return true;
}
SE_BIND_FUNC(js_test_Plain_borrowedWasNew)

// test.readThenCall(object, name, fn): reads the property, then calls fn with
// what was read and returns fn's result. Native code going on after a failed
// read, as converters do.
bool js_test_readThenCall(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 3 || !args[0].isObject() || !args[2].isObject()) {
        return false;
    }
    se::Value read;
    // A failed read is ignored and read stays as it was, so fn still runs.
    args[0].toObject()->getProperty(args[1].toString().c_str(), &read);
    return args[2].toObject()->call({read}, nullptr, &s.rval());
}
SE_BIND_FUNC(js_test_readThenCall)

// test.callEach(functions): calls each in turn and returns how many returned.
bool js_test_callEach(se::State& s) {
    const auto& args = s.args();
    uint32_t length = 0;
    if (args.size() != 1 || !args[0].isObject() || !args[0].toObject()->getArrayLength(&length)) {
        return false;
    }
    int returned = 0;
    // A missing element, a non-object or a failed call is skipped; a call that throws still lets
    // the loop reach the following functions.
    for (uint32_t i = 0; i < length; ++i) {
        se::Value function;
        if (args[0].toObject()->getArrayElement(i, &function) && function.isObject() &&
            function.toObject()->call({}, nullptr)) {
            ++returned;
        }
    }
    s.rval().setInt32(returned);
    return true;
}
SE_BIND_FUNC(js_test_callEach)

} // namespace

// Registers everything under the test namespace; a failed class creation returns false at once,
// leaving later classes unregistered.
bool register_test_bindings(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "test");
    se::Object* ns = nsValue.toObject();
    ns->defineFunction("readThenCall", _SE(js_test_readThenCall));
    ns->defineFunction("callEach", _SE(js_test_callEach));

    se::Class* cls = se::Class::create("Counter", ns, nullptr, _SE(js_test_Counter_constructor));
    if (cls == nullptr) {
        return false;
    }
    cls->defineProperty("value", _SE(js_test_Counter_get_value), _SE(js_test_Counter_set_value));
    cls->defineFunction("add", _SE(js_test_Counter_add));
    cls->defineFunction("describe", _SE(js_test_Counter_describe));
    cls->defineFunction("self", _SE(js_test_Counter_self));
    cls->defineFunction("echo", _SE(js_test_Counter_echo));
    cls->defineFunction("join", _SE(js_test_Counter_join));
    cls->defineFunction("kind", _SE(js_test_Counter_kind));
    cls->defineStaticFunction("makeAutoreleased", _SE(js_test_Counter_makeAutoreleased));
    cls->defineStaticFunction("aliveCount", _SE(js_test_Counter_aliveCount));
    cls->defineFinalizeFunction(_SE(js_test_Counter_finalize));
    cls->install();
    JSBClassType::registerClass<Counter>(cls);
    counterClass = cls;

    // SubCounter needs Counter's prototype as its parent, so Counter must be installed first.
    cls = se::Class::create("SubCounter", ns, counterClass->getProto(), _SE(js_test_SubCounter_constructor));
    if (cls == nullptr) {
        return false;
    }
    cls->defineFunction("twice", _SE(js_test_SubCounter_twice));
    cls->defineFinalizeFunction(_SE(js_test_SubCounter_finalize));
    cls->install();
    JSBClassType::registerClass<SubCounter>(cls);
    subCounterClass = cls;

    cls = se::Class::create("Plain", ns, nullptr, _SE(js_test_Plain_constructor));
    if (cls == nullptr) {
        return false;
    }
    cls->defineStaticFunction("borrowed", _SE(js_test_Plain_borrowed));
    cls->defineStaticFunction("borrowedWasNew", _SE(js_test_Plain_borrowedWasNew));
    cls->defineStaticFunction("aliveCount", _SE(js_test_Plain_aliveCount));
    cls->defineFinalizeFunction(_SE(js_test_Plain_finalize));
    cls->install();
    JSBClassType::registerClass<Plain>(cls);
    plainClass = cls;
    return true;
}

} // namespace keeltest
