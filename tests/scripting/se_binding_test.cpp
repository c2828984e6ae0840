/*
 * Drives the script binding layer through test.Counter, test.SubCounter and test.Plain, and
 * through extra wrappers bound here with the SE_BIND_* macros. Scripts construct objects and call
 * members. The tests check the answers and what the wrappers print on stderr when a receiver lacks
 * a native of the right class, the argument count is wrong or an argument fails to convert.
 * Lifetime tests follow natives through rooting, collection, finalizers, autorelease pools and
 * engine cleanup, using the alive counts on Counter and Plain. The fixture's run() captures output
 * around one eval, and expectCalls checks a table of CallCase rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "EngineFixture.h"
#include "TestBindings.h"
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "scripting/js-bindings/manual/CleanupTask.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace keeltest {
namespace {

// A call that answers `result`, or (when that is null) fails with `message`.
struct CallCase {
    // Script to evaluate; its result is compared through toString.
    const char* code;
    // Expected answer as text, or null when the call must fail.
    const char* result;
    // Substring the failure must print; unused when result is set.
    const char* message;
};

class Binding : public EngineTest {
protected:
    // Runs a script, expecting it to succeed, and returns what it printed.
    CapturedOutput run(const std::string& code, se::Value* result = nullptr) {
        return captureOutput([&] {
            se::Value value = eval(code);
            if (result != nullptr) {
                *result = value;
            }
        });
    }
    // Clearing the current pool releases what was autoreleased into it and runs the tasks pushed
    // to it, as CleanupTaskRunsAtTheNextPoolDrain shows.
    static void drainPool() { keel::PoolManager::getInstance()->getCurrentPool()->clear(); }
    // Runs each case: an answer comes with nothing on standard error, a
    // failure with undefined and its message there.
    template <size_t N>
    void expectCalls(const CallCase (&cases)[N]) {
        // A passing row must print nothing at all. A failing row must answer undefined and print
        // its message somewhere on stderr.
        for (const auto& c : cases) {
            se::Value result;
            CapturedOutput output = run(c.code, &result);
            if (c.result != nullptr) {
                EXPECT_EQ(result.toString(), c.result) << c.code;
                EXPECT_EQ(output.err, "") << c.code;
            } else {
                EXPECT_TRUE(result.isUndefined()) << c.code;
                EXPECT_NE(output.err.find(c.message), std::string::npos) << c.code << "\n" << output.err;
            }
        }
    }
};

TEST_F(Binding, EveryWrapperShapeWorks) {
    se::Value result = eval(
        "var c = new test.Counter(5);"
        "var before = c.value; c.value = 7;"
        "[before, c.value, c.add(1, 2), c.describe('v='), c.self() === c, test.Counter.aliveCount()].join()");
    // add answers the value plus both arguments, 7 + 1 + 2 = 10. aliveCount is 1 because c is the
    // only Counter alive here.
    EXPECT_EQ(result.toString(), "5,7,10,v=7,true,1");
}

TEST_F(Binding, InvalidNativeObjectReportsAndReturnsUndefined) {
    se::Value result;
    // The prototype has no native behind it, so add reports an invalid native object and then the
    // failed invocation.
    CapturedOutput output = run("test.Counter.prototype.add(1, 2)", &result);
    EXPECT_TRUE(result.isUndefined());
    // The pattern allows any directory before support/TestBindings and any line number.
    const std::string expected(
        "jsb: ERROR: File (.*/)?support/TestBindings\\.cpp: Line: ([0-9]+), Function: js_test_Counter_add\n"
        "js_test_Counter_add : Invalid Native Object"
        "\\[ERROR\\] Failed to invoke js_test_Counter_add, location: (.*/)?support/TestBindings\\.cpp:([0-9]+)\n");
    EXPECT_THAT(output.err, testing::MatchesRegex(expected));
}

// A member called on an object of another class must not run on its native.
TEST_F(Binding, ReceiverOfAnotherClassIsAnInvalidNativeObject) {
    eval("var plain = new test.Plain(); var counter = new test.Counter(3); var sub = new test.SubCounter(4);");
    // Bound through a holder, by a wrapper of no class.
    static int marker = 0;
    // holderBound carries a native pointer but belongs to no bound class, so Counter members must
    // refuse it.
    se::HandleObject holderBound(se::Object::createPlainObject());
    holderBound->setPrivateData(&marker);
    engine()->getGlobalObject()->setProperty("holderBound", se::Value(holderBound.get()));
    const struct {
        const char* code;
        const char* wrapper;
    } refused[] = {
        {"test.Counter.prototype.add.call(plain, 0, 0)", "js_test_Counter_add"},
        {"test.Counter.prototype.describe.call(plain, 'x')", "js_test_Counter_describe"},
        {"Reflect.get(test.Counter.prototype, 'value', plain)", "js_test_Counter_get_value"},
        {"Reflect.set(test.Counter.prototype, 'value', 5, plain)", "js_test_Counter_set_value"},
        {"test.SubCounter.prototype.twice.call(counter)", "js_test_SubCounter_twice"},
        {"test.Counter.prototype.add.call(Object.create(test.Counter.prototype), 0, 0)", "js_test_Counter_add"},
        {"test.Counter.prototype.add.call(holderBound, 0, 0)", "js_test_Counter_add"},
        {"test.Counter.prototype.add.call(5, 0, 0)", "js_test_Counter_add"},
    };
    for (const auto& c : refused) {
        se::Value result;
        CapturedOutput output = run(c.code, &result);
        // Reflect.set answers a boolean rather than undefined, hence the second allowed result.
        EXPECT_TRUE(result.isUndefined() || result.isBoolean()) << c.code;
        EXPECT_NE(output.err.find(std::string(c.wrapper) + " : Invalid Native Object"), std::string::npos)
            << c.code << "\n" << output.err;
    }
    // Subclass instances are instances of their base class.
    EXPECT_EQ(eval("[test.Counter.prototype.add.call(sub, 1, 1), Reflect.get(test.Counter.prototype, 'value', sub)].join()")
                  .toString(),
              "6,4");
    // The refused calls left counter's value at 3.
    EXPECT_EQ(eval("counter.value").toInt32(), 3);
    // Unbinds the static marker so no script object is left pointing at it.
    holderBound->clearPrivateData();
}

// Wraps Counter::add as a member that is not installed along with the class.
SE_BIND_METHOD(js_test_Counter_addLater, Counter, add)

bool js_test_Counter_get_valueLater(se::State& s) {
    auto* cobj = static_cast<Counter*>(s.nativeThisObject());
    // The precondition reports a receiver with no native of the class before cobj is used.
    SE_PRECONDITION2(cobj, false, "js_test_Counter_get_valueLater : Invalid Native Object");
    s.rval().setInt32(cobj->getValue());
    return true;
}
// Turns the hand-written body above into a property getter callback.
SE_BIND_PROP_GET(js_test_Counter_get_valueLater)

// Hand-written additions arrive on the prototype after the class is installed.
TEST_F(Binding, MembersAddedToAPrototypeLaterCheckTheirReceiverToo) {
    counterClass->getProto()->defineFunction("addLater", _SE(js_test_Counter_addLater));
    counterClass->getProto()->defineProperty("valueLater", _SE(js_test_Counter_get_valueLater), nullptr);
    // c is 2, so addLater(1, 1) answers 4 and valueLater 2, which makes 6.
    EXPECT_EQ(eval("var c = new test.Counter(2); c.addLater(1, 1) + c.valueLater").toInt32(), 6);
    const char* refused[] = {"test.Counter.prototype.addLater.call(new test.Plain(), 0, 0)",
                             "Reflect.get(test.Counter.prototype, 'valueLater', new test.Plain())"};
    for (const char* code : refused) {
        se::Value result;
        CapturedOutput output = run(code, &result);
        EXPECT_TRUE(result.isUndefined()) << code;
        EXPECT_NE(output.err.find(" : Invalid Native Object"), std::string::npos) << code << "\n" << output.err;
    }
}

TEST_F(Binding, WrongArgumentCountReportsTheExpectedCount) {
    se::Value result;
    // add takes two arguments; a call with one is refused, and the message gives both counts.
    CapturedOutput output = run("new test.Counter(1).add(1)", &result);
    EXPECT_TRUE(result.isUndefined());
    const std::string expected(
        "\\[ERROR\\] \\((.*/)?support/TestBindings, [0-9]+\\): wrong number of arguments: 1, was expecting 2\n"
        "\\[ERROR\\] Failed to invoke js_test_Counter_add, location: .*TestBindings\\.cpp:[0-9]+\n");
    EXPECT_THAT(output.err, testing::MatchesRegex(expected));
}

TEST_F(Binding, OptionalArgumentsAndOverloads) {
    // join's second argument is optional, so join('a') answers 'a|'. kind picks an overload by its
    // argument: a Number, a Counter or null. A string fits none, and the message then names only
    // the count it was given.
    const CallCase cases[] = {
        {"c.join('a', 'b')", "a|b", nullptr},
        {"c.join('a')", "a|", nullptr},
        {"c.join()", nullptr, "wrong number of arguments: 0, was expecting 2"},
        {"c.join(1, 2, 3)", nullptr, "wrong number of arguments: 3, was expecting 2"},
        {"c.kind(5)", "number", nullptr},
        {"c.kind(c)", "counter", nullptr},
        {"c.kind(null)", "counter", nullptr},
        {"c.kind('five')", nullptr, "wrong number of arguments: 1\n"},
        {"c.kind()", nullptr, "wrong number of arguments: 0\n"},
        {"test.Counter.prototype.kind(5)", nullptr, "js_test_Counter_kind : Invalid Native Object"},
    };
    // c is global so every row can use it.
    eval("var c = new test.Counter(1);");
    expectCalls(cases);
}

TEST_F(Binding, ArgumentAndSetterConversionFailures) {
    // Both failures happen in one script. c.value still reads 1 afterwards, so the refused setter
    // changed nothing.
    CapturedOutput output = run("var c = new test.Counter(1); c.add('x', 2); c.value = {}; c.value");
    EXPECT_NE(output.err.find("js_test_Counter_add : Error processing arguments[ERROR] Failed to invoke js_test_Counter_add"),
              std::string::npos)
        << output.err;
    EXPECT_NE(output.err.find("js_test_Counter_set_value : Error processing new value[ERROR] Failed to invoke "
                              "js_test_Counter_set_value"),
              std::string::npos)
        << output.err;
    EXPECT_EQ(eval("c.value").toInt32(), 1);
}

TEST_F(Binding, TypedPointerArgumentsMustBeOfTheirClass) {
    se::Value result = eval("var c = new test.Counter(1); var s = new test.SubCounter(2);"
                            "[c.echo(c) === c, c.echo(s) === s, c.echo(null)].join()");
    EXPECT_EQ(result.toString(), "true,true,");
    CapturedOutput output = run("c.echo(new test.Plain())", &result);
    EXPECT_TRUE(result.isUndefined());
    EXPECT_NE(output.err.find("js_test_Counter_echo : Error processing arguments"), std::string::npos) << output.err;
    // Copying c's holder onto a plain object under __kl_private_data does not make that object a
    // Counter.
    output = run("var o = {}; o.__kl_private_data = c; c.echo(o)", &result);
    EXPECT_NE(output.err.find("js_test_Counter_echo : Error processing arguments"), std::string::npos) << output.err;
}

TEST_F(Binding, PointerArgumentsOfUnregisteredTypesAreRefused) {
    struct Unregistered {};
    se::Value plain = eval("new test.Plain()");
    // Starts non-null so the test can see the converter reset it to null.
    Unregistered* unregistered = reinterpret_cast<Unregistered*>(0x1);
    // Unregistered has no bound class, so even an object with a native is refused for it.
    EXPECT_FALSE(seval_to_native_ptr(plain, &unregistered));
    EXPECT_EQ(unregistered, nullptr);
    // An untyped pointer is only asked whether there is a native.
    void* untyped = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(plain, &untyped));
    EXPECT_NE(untyped, nullptr);
}

TEST_F(Binding, FailedConstructorsLeaveNoWrapperBehind) {
    // Collects first so the live count starts from a settled heap.
    collectGarbage();
    const int liveBefore = se::Object::liveObjectCount();
    // Each 'x' fails to convert, so no constructor binds. A slack of 2 live objects is allowed
    // after two collections.
    captureOutput([&] { eval("for (var i = 0; i < 1000; ++i) { new test.Counter('x'); }"); });
    collectGarbage();
    collectGarbage();
    EXPECT_LE(se::Object::liveObjectCount(), liveBefore + 2);
    // A constructor that did bind keeps its wrapper until the collection.
    const int aliveBefore = Counter::alive;
    // kept is a global var, so its wrapper survives the collection and Counter::alive stays one
    // higher.
    eval("var kept = new test.Counter(1);");
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore + 1);
    EXPECT_EQ(eval("kept.value").toInt32(), 1);
}

TEST_F(Binding, SubclassInheritsAndScriptCtorRunsOnce) {
    // SubCounter(4) gives add(1, 1) = 6 and twice() = 8. Mine's _ctor runs once, sees both
    // arguments and a value of 9 already set from the first, and add(0, 0) is 9.
    se::Value result = eval(
        "var s = new test.SubCounter(4);"
        "class Mine extends test.Counter { _ctor(a, b) { this.calls = (this.calls || 0) + 1; this.seen = [a, b, this.value]; } }"
        "var m = new Mine(9, 'x');"
        "[s.add(1, 1), s.twice(), s instanceof test.Counter, m.calls, m.seen.join('|'), m.add(0, 0)].join()");
    EXPECT_EQ(result.toString(), "6,8,true,1,9|x|9,9");
}

TEST_F(Binding, ConstructorCalledWithoutNewBindsNothing) {
    // Calling the constructor without new fails and must not put a holder on the global object.
    CapturedOutput output = run("test.Counter(3); typeof __kl_private_data");
    EXPECT_NE(output.err.find("Failed to invoke js_test_Counter_constructor"), std::string::npos);
    EXPECT_EQ(eval("typeof window.__kl_private_data").toString(), "undefined");
}

TEST_F(Binding, FinalizerRunsOnceAfterTheLastUnroot) {
    const int aliveBefore = Counter::alive;
    se::Value value = eval("new test.Counter(3)");
    se::Object* object = value.toObject();
    // incRef keeps the se::Object alive after its native is finalized. The two roots need two
    // unroots before a collection may finalize it.
    object->incRef();
    object->root();
    object->root();
    value.setUndefined();
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore + 1);
    object->unroot();
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore + 1);
    object->unroot();
    collectGarbage();
    // Only after the second unroot does a collection finalize the Counter; a further collection
    // finalizes nothing more.
    EXPECT_EQ(Counter::alive, aliveBefore);
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore);
    // The reference from incRef is all that remains, and decRef gives it up.
    EXPECT_EQ(object->getRefCount(), 1);
    object->decRef();
}

TEST_F(Binding, NativeOwnedObjectsAreNotDeletedByCollection) {
    // Creates the shared instance before counting, so its creation does not change plainBefore.
    Plain::shared();
    const int plainBefore = Plain::alive;
    // borrowed answers the same script object twice. new test.Plain() adds one native, hence
    // plainBefore + 1.
    eval("var b = test.Plain.borrowed(); var same = b === test.Plain.borrowed(); new test.Plain(); b = null;");
    EXPECT_TRUE(global("same").toBoolean());
    EXPECT_EQ(Plain::alive, plainBefore + 1);
    collectGarbage();
    // The constructed one is gone, the borrowed one stays.
    EXPECT_EQ(Plain::alive, plainBefore);
    // The map of natives made by constructors is empty once the constructed Plain is collected.
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::size(), 0u);
}

// Collections the allocation itself starts run their finalizers later, as
// a task: a native handed out again in between must still arrive as an
// object, of its own, not the dying one.
TEST_F(Binding, NativeHandedOutAgainBeforeItsFinalizerArrivesAsAnObject) {
    Plain::shared();
    const int plainBefore = Plain::alive;
    // Reset so the check below counts only borrows made by this loop.
    Plain::borrowsMadeNew = 0;
    // Each round borrows a Plain, allocates 40 arrays of 5000 elements to start collections, then
    // borrows again. Every second borrow must still be an object.
    se::Value missing = eval(
        "var missing = 0;"
        "for (var round = 0; round < 150; ++round) {"
        "  test.Plain.borrowedWasNew();"
        "  for (var k = 0; k < 40; ++k) { new Array(5000); }"
        "  if (typeof test.Plain.borrowedWasNew() !== 'object') ++missing;"
        "}"
        "missing");
    EXPECT_EQ(missing.toInt32(), 0);
    // The rounds did collect the first script object before the second call.
    EXPECT_GT(Plain::borrowsMadeNew, 150);
    // Runs the finalizer tasks queued during the loop before the final collection and counts.
    engine()->pumpMessageLoop();
    collectGarbage();
    EXPECT_EQ(Plain::alive, plainBefore);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u);
}

TEST_F(Binding, RefObjectsFromNativeCodeAreRetainedUntilCollected) {
    const int aliveBefore = Counter::alive;
    eval("var a = test.Counter.makeAutoreleased(2);");
    drainPool();
    // The script object holds the only reference now.
    EXPECT_EQ(Counter::alive, aliveBefore + 1);
    EXPECT_EQ(eval("a.value").toInt32(), 2);
    // Dropping a lets the next collection finalize the Counter.
    eval("a = null;");
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore);
}

TEST_F(Binding, CleanupFinalizesEverythingStillBound) {
    const int aliveBefore = Counter::alive;
    eval("var keep = [new test.Counter(1), new test.SubCounter(2)]; var p = new test.Plain();");
    // Two Counters: Counter::alive also counts the SubCounter.
    EXPECT_EQ(Counter::alive, aliveBefore + 2);
    const int plainBefore = Plain::alive;
    // cleanup finalizes every native still bound, bringing Counter::alive back and Plain::alive
    // one lower for p.
    engine()->cleanup();
    EXPECT_EQ(Counter::alive, aliveBefore);
    EXPECT_EQ(Plain::alive, plainBefore - 1);
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(Binding, PointerMapKeepsTheFirstWrapper) {
    static int marker = 0;
    se::Object* first = se::Object::createPlainObject();
    se::Object* second = se::Object::createPlainObject();
    first->setPrivateData(&marker);
    second->setPrivateData(&marker);
    // Binding a second object to the same pointer leaves the map entry with the first object,
    // while the second still gets the pointer.
    auto it = se::NativePtrToObjectMap::find(&marker);
    ASSERT_NE(it, se::NativePtrToObjectMap::end());
    EXPECT_EQ(it->second, first);
    EXPECT_EQ(second->getPrivateData(), &marker);

    first->clearPrivateData();
    // Clearing the first object removes the entry, even though the second is still bound to
    // marker.
    EXPECT_EQ(se::NativePtrToObjectMap::find(&marker), se::NativePtrToObjectMap::end());
    second->clearPrivateData();
    // Gives up the references the test held since creating the two objects.
    first->decRef();
    second->decRef();
}

TEST_F(Binding, HolderBindingIsVisibleAndClearsSafely) {
    static int marker = 0;
    se::Value object = eval("var o = {}; o");
    object.toObject()->setPrivateData(&marker);
    // The holder shows up to scripts as an object under __kl_private_data.
    EXPECT_EQ(eval("typeof o.__kl_private_data").toString(), "object");
    {
        // getPrivate works with V8 local handles, which need an open HandleScope.
        v8::HandleScope handleScope(engine()->_getIsolate());
        EXPECT_EQ(se::getPrivate(engine()->_getIsolate(), object.toObject()->_getJSObject()), &marker);
    }

    object.toObject()->clearPrivateData();
    // After clearing, the holder property is gone from the object.
    EXPECT_EQ(eval("typeof o.__kl_private_data").toString(), "undefined");
    object.setUndefined();
    eval("o = null;");
    // The holder's collection must not touch the freed record (AddressSanitizer watches).
    collectGarbage();
    collectGarbage();
}

TEST_F(Binding, HolderBoundObjectsFinalizeWhenCollected) {
    const int aliveBefore = Counter::alive;
    auto* counter = new Counter(1);
    se::Object* object = se::Object::createPlainObject();
    object->_setFinalizeCallback([](void* native) { static_cast<Counter*>(native)->release(); });
    // The creating reference now belongs to the script object.
    object->setPrivateData(counter);
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore);
}

// The holder of a collected object stays with the script that took it, but
// no longer leads to the finalized native.
TEST_F(Binding, KeptHolderOfACollectedObjectLeadsNowhere) {
    const int aliveBefore = Counter::alive;
    se::Object* object = se::Object::createPlainObject();
    object->_setFinalizeCallback([](void* native) { static_cast<Counter*>(native)->release(); });
    object->setPrivateData(new Counter(1));
    engine()->getGlobalObject()->setProperty("owner", se::Value(object));
    // kept copies owner's holder into the script before owner is dropped.
    eval("var kept = owner.__kl_private_data; owner = null;");
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(Counter::alive, aliveBefore);
    se::Value impostor = eval("({__kl_private_data: kept})");
    void* native = reinterpret_cast<void*>(0x1);
    // An object carrying the stale holder is refused, and native is reset to null.
    EXPECT_FALSE(seval_to_native_ptr(impostor, &native));
    EXPECT_EQ(native, nullptr);
}

TEST_F(Binding, SevalToNativePtrTable) {
    se::Value counter = eval("new test.Counter(1)");
    const struct {
        se::Value value;
        bool ok;
        bool isNull;
    } cases[] = {
        {se::Value(0), false, true},
        {se::Value::Null, true, true},
        {se::Value(), true, true},
        {eval("({})"), false, true},
        {counter, true, false},
    };
    for (const auto& c : cases) {
        // The value 0x1 shows whether the converter wrote to out.
        Counter* out = reinterpret_cast<Counter*>(0x1);
        EXPECT_EQ(seval_to_native_ptr(c.value, &out), c.ok) << c.value.toStringForce();
        EXPECT_EQ(out == nullptr, c.isNull) << c.value.toStringForce();
    }
}

TEST_F(Binding, NativePtrToSevalReusesAndRefusesUnknownClasses) {
    Plain* shared = Plain::shared();
    se::Value first;
    bool cached = true;
    ASSERT_TRUE(native_ptr_to_seval(shared, &first, &cached));
    // The first conversion creates a wrapper, so cached is false; the second finds it through the
    // pointer map.
    EXPECT_FALSE(cached);
    se::Value second;
    ASSERT_TRUE(native_ptr_to_seval(shared, &second, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(first.toObject(), second.toObject());

    struct Unbound {};
    Unbound unbound;
    se::Value none;
    // Unbound has no registered class, so it cannot be wrapped and none stays undefined.
    EXPECT_FALSE(native_ptr_to_seval(&unbound, &none));
    EXPECT_TRUE(none.isUndefined());
    Unbound* nothing = nullptr;
    // A null pointer converts successfully to null.
    EXPECT_TRUE(native_ptr_to_seval(nothing, &none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(Binding, ClassRegistryFindsByDynamicTypeAndKeepsTheFirst) {
    SubCounter sub;
    Counter* asBase = &sub;
    // findClass goes by the dynamic type: a SubCounter seen through a Counter* still gives
    // subCounterClass.
    EXPECT_EQ(JSBClassType::findClass(asBase), subCounterClass);
    // A second registration for Counter does not replace the first: findStaticClass still answers
    // counterClass.
    JSBClassType::registerClass<Counter>(plainClass);
    EXPECT_EQ(JSBClassType::findStaticClass<Counter>(), counterClass);
    EXPECT_TRUE(subCounterClass->isSubclassOf(counterClass));
    EXPECT_FALSE(counterClass->isSubclassOf(subCounterClass));
}

TEST_F(Binding, ClassWithoutParentIsNotCreated) {
    // With a null parent, create answers nullptr.
    EXPECT_EQ(se::Class::create("Orphan", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Binding, CleanupTaskRunsAtTheNextPoolDrain) {
    int runs = 0;
    // The task is queued in the pool, not run: runs stays 0 until the next drain, and a second
    // drain does not run it again.
    CleanupTask::pushTaskToAutoReleasePool([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    drainPool();
    EXPECT_EQ(runs, 1);
    drainPool();
    EXPECT_EQ(runs, 1);
}

TEST_F(Binding, FinalizersRaiseTheCollectingFlag) {
    // Static so the lambda, which captures nothing, can set it.
    static bool sawFlag = false;
    se::Object* object = se::Object::createPlainObject();
    static int marker = 0;
    object->setPrivateData(&marker);
    sawFlag = false;
    // The test finalizer body goes through the standard finalizer wrapper.
    se::internal::invokeFinalizer(&marker, [](se::State&) {
        sawFlag = se::ScriptEngine::getInstance()->isGarbageCollecting();
        return true;
    });
    EXPECT_TRUE(sawFlag);
    // The flag is lowered again once the finalizer wrapper returns.
    EXPECT_FALSE(engine()->isGarbageCollecting());
}

TEST_F(Binding, WrappersCountTheirCalls) {
    const uint64_t before = se::bindingInvocationCount;
    eval("var c = new test.Counter(1); c.add(1, 2); c.value; c.value = 3;");
    // Four wrapper calls: the constructor, add, the getter and the setter.
    EXPECT_EQ(se::bindingInvocationCount - before, 4u);
}

// Calls whose arguments are all numbers are read straight from V8; they
// check, convert and answer as calls taking the common wrapper do.
TEST_F(Binding, NumberOnlyCallsBehaveAsAnyOther) {
    // Number objects, NaN and strings are refused on this path, while a boolean counts as a number
    // for kind's overloads.
    const CallCase cases[] = {
        {"String(c.add(1.5, -0.5))", "2", nullptr},
        {"c.add(new Number(1.5), -0.5)", nullptr, "js_test_Counter_add : Error processing arguments"},
        {"c.add(NaN, 1)", nullptr, "js_test_Counter_add : Error processing arguments"},
        {"c.add(1, '2')", nullptr, "js_test_Counter_add : Error processing arguments"},
        {"c.kind(1e300)", "number", nullptr},
        {"c.kind(true)", "number", nullptr},
        {"c.add(1)", nullptr, "wrong number of arguments: 1, was expecting 2"},
        {"c.add(1, 2, 3)", nullptr, "wrong number of arguments: 3, was expecting 2"},
        {"test.Counter.makeAutoreleased()", nullptr, "wrong number of arguments: 0, was expecting 1"},
        {"test.Counter.prototype.add.call(new test.Plain(), 1, 2)", nullptr,
         "js_test_Counter_add : Invalid Native Object"},
    };
    eval("var c = new test.Counter(1);");
    expectCalls(cases);
    // With its one argument given, makeAutoreleased makes a Counter whose value reads 4.
    EXPECT_EQ(eval("test.Counter.makeAutoreleased(4).value").toInt32(), 4);
}

// Parameters taken by non-const reference get the converted argument itself;
// by value it is moved in.
int32_t markEntries(keel::ValueMap& entries, std::string text) {
    // entries is the converted map itself, so the marked entry adds to its size: {a, b} gives 3,
    // and undefined gives an empty map and 1.
    entries["marked"] = keel::Value(std::move(text));
    return static_cast<int32_t>(entries.size());
}
SE_BIND_STATIC(js_test_markEntries, markEntries)

TEST_F(Binding, ReferenceAndValueParameters) {
    engine()->getGlobalObject()->defineFunction("markEntries", _SE(js_test_markEntries));
    EXPECT_EQ(eval("markEntries({a: 1, b: 2}, 'x')").toInt32(), 3);
    EXPECT_EQ(eval("markEntries(undefined, 'x')").toInt32(), 1);
}

// Free functions bound as methods: the receiver comes first; a required
// object refuses null; a result may be a value the function built.
int sumWith(const Counter* self, jsb::Required<Counter> other) {
    // Required refuses null, so other is never null here. a is 2 and b is 3, which sum to 5.
    return self->getValue() + other->getValue();
}
SE_BIND_METHOD_FN(js_test_Counter_sumWith, sumWith)

se::Value pairOf(Counter* self, int extra) {
    // The HandleObject keeps the new array while its elements are set; returned as a se::Value, it
    // becomes the script result.
    se::HandleObject array(se::Object::createArrayObject(2));
    array->setArrayElement(0, se::Value(self->getValue()));
    array->setArrayElement(1, se::Value(extra));
    return se::Value(array.get());
}
SE_BIND_METHOD_FN(js_test_Counter_pairOf, pairOf)

// Trailing arguments with defaults, for methods and free functions alike.
SE_BIND_METHOD_DEFAULTS(js_test_Counter_joinOr, Counter, join, 1, std::string("none"))
int scaled(const Counter* self, int factor, int offset) {
    // For a Counter of 2 with the defaults 2 and -1, scaled() is 2 * 2 - 1 = 3, scaled(3) is 5 and
    // scaled(3, 10) is 16.
    return self->getValue() * factor + offset;
}
// As the rows show, no argument is required; factor defaults to 2 and offset to -1.
SE_BIND_METHOD_FN_DEFAULTS(js_test_Counter_scaled, scaled, 0, 2, -1)

TEST_F(Binding, FreeFunctionsAndDefaultsAsMethods) {
    se::Object* counterProto = counterClass->getProto();
    counterProto->defineFunction("sumWith", _SE(js_test_Counter_sumWith));
    counterProto->defineFunction("pairOf", _SE(js_test_Counter_pairOf));
    counterProto->defineFunction("joinOr", _SE(js_test_Counter_joinOr));
    counterProto->defineFunction("scaled", _SE(js_test_Counter_scaled));
    eval("var a = new test.Counter(2), b = new test.Counter(3);");
    const CallCase cases[] = {
        {"String(a.sumWith(b))", "5", nullptr},
        {"a.pairOf(9).join()", "2,9", nullptr},
        {"a.sumWith(null)", nullptr, "js_test_Counter_sumWith : Error processing arguments"},
        {"a.sumWith()", nullptr, "wrong number of arguments: 0, was expecting 1"},
        {"a.sumWith({})", nullptr, "js_test_Counter_sumWith : Error processing arguments"},
        {"a.sumWith.call({}, b)", nullptr, "js_test_Counter_sumWith : Invalid Native Object"},
        {"a.joinOr('x')", "x|none", nullptr},
        {"a.joinOr('x', 'y')", "x|y", nullptr},
        {"a.joinOr()", nullptr, "wrong number of arguments: 0, was expecting 2"},
        {"String(a.scaled())", "3", nullptr},
        {"String(a.scaled(3))", "5", nullptr},
        {"String(a.scaled(3, 10))", "16", nullptr},
        {"a.scaled(1, 2, 3)", nullptr, "wrong number of arguments: 3, was expecting 2"},
        {"a.scaled.call({})", nullptr, "js_test_Counter_scaled : Invalid Native Object"},
    };
    expectCalls(cases);
}

// Static functions: trailing arguments with defaults, and overload sets.
std::string playWith(const std::string& name, bool loop, float volume, Counter* owner) {
    // volume times 10 is cut to an int: 1.0 gives 10 and 0.5 gives 5.
    return name + (loop ? "|loop|" : "|once|") + std::to_string(static_cast<int>(volume * 10)) + "|" +
           (owner != nullptr ? owner->describe("c") : "none");
}
// Only name is required; loop, volume and owner default to false, 1.0 and nullptr.
SE_BIND_STATIC_DEFAULTS(js_test_playWith, playWith, 1, false, 1.0f, nullptr)

std::string lookUp(const std::string& name) {
    return "name:" + name;
}
std::string lookUp(Counter* counter) {
    return "counter:" + counter->describe("");
}
std::string lookUp(const std::string& name, int count) {
    return name + "x" + std::to_string(count);
}
// Each static_cast picks one lookUp overload, so its address can be passed to the macro.
constexpr auto kLookUpName = static_cast<std::string (*)(const std::string&)>(&lookUp);
constexpr auto kLookUpCounter = static_cast<std::string (*)(Counter*)>(&lookUp);
constexpr auto kLookUpCount = static_cast<std::string (*)(const std::string&, int)>(&lookUp);
// The overloads are tried in the listed order. lookUp(5) fails the Counter form first and falls to
// the name form, answering name:5; ('b', 'two') fits none.
SE_BIND_STATIC_OVERLOADS(js_test_lookUpCounterFirst, kLookUpCounter, kLookUpName, kLookUpCount)

TEST_F(Binding, StaticDefaultsAndOverloads) {
    engine()->getGlobalObject()->defineFunction("playWith", _SE(js_test_playWith));
    engine()->getGlobalObject()->defineFunction("lookUp", _SE(js_test_lookUpCounterFirst));
    const CallCase cases[] = {
        {"playWith('a')", "a|once|10|none", nullptr},
        {"playWith('a', true)", "a|loop|10|none", nullptr},
        {"playWith('a', true, 0.5)", "a|loop|5|none", nullptr},
        {"playWith('a', false, 0.5, new test.Counter(3))", "a|once|5|c3", nullptr},
        {"playWith()", nullptr, "wrong number of arguments: 0, was expecting 4"},
        {"playWith('a', true, 0.5, null, 1)", nullptr, "wrong number of arguments: 5, was expecting 4"},
        {"playWith('a', true, 'loud')", nullptr, "js_test_playWith : Error processing arguments"},
        {"lookUp(new test.Counter(7))", "counter:7", nullptr},
        {"lookUp(5)", "name:5", nullptr},
        {"lookUp('b', 2)", "bx2", nullptr},
        {"lookUp('b', 'two')", nullptr, "wrong number of arguments: 2\n"},
        {"lookUp()", nullptr, "wrong number of arguments: 0\n"},
    };
    expectCalls(cases);
}

// A script object is taken and given back as itself, not as a bound native.
se::Object* sameObject(se::Object* object) { return object; }
SE_BIND_STATIC(js_test_sameObject, sameObject)

TEST_F(Binding, ScriptObjectParametersAndResultsAreTheObjectsThemselves) {
    engine()->getGlobalObject()->defineFunction("same", _SE(js_test_sameObject));
    eval("var plain = {a: 1}; var counter = new test.Counter(2);");
    // A plain object and a bound Counter both come back as the same object.
    EXPECT_TRUE(eval("same(plain) === plain && same(counter) === counter").toBoolean());
    // undefined arrives as null.
    EXPECT_TRUE(eval("same(null) === null && same(undefined) === null").toBoolean());
    const std::string err = captureOutput([&] { eval("same(5)"); }).err;
    EXPECT_NE(err.find("js_test_sameObject : Error processing arguments"), std::string::npos) << err;
}

#if !defined(__SANITIZE_ADDRESS__)
bool js_test_hugeString(se::State& s) {
    // Longer than any script string can be.
    s.rval().setString(std::string((1u << 29) + 16, 'a'));
    return true;
}
SE_BIND_FUNC(js_test_hugeString)

TEST_F(Binding, OversizedReturnStringsBecomeUndefined) {
    engine()->getGlobalObject()->defineFunction("huge", _SE(js_test_hugeString));
    EXPECT_EQ(eval("typeof huge()").toString(), "undefined");
}
#endif

} // namespace
} // namespace keeltest
