// JavaScriptObjCBridge.callStaticMethod over a class registered for these
// tests: its error codes, how script values become typed arguments, and how
// results come back.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "TestApp.h"
#include "platform/linux/NativeClassRegistry.h"

namespace keeltest {
namespace {

using keel::NativeInvocation;
using keel::NativeObject;

// Name of the class every helper registers methods under; ErrorCodes expects it in each failure
// log except the unknown-class case.
constexpr const char* kClass = "BridgeTestClass";

// What the last called method received.
std::string g_received;

// Builds a NativeMethod from a return type code, the argument type codes and a body, then
// registers it as a class method of kClass. ASSERT_TRUE in a void helper ends only this helper on
// failure, and the test records it as failed.
void add(const char* selector, const char* returnType, std::vector<std::string> argumentTypes,
         std::function<void(NativeInvocation&)> body) {
    keel::NativeMethod method;
    method.returnType = returnType;
    method.argumentTypes = std::move(argumentTypes);
    method.body = std::move(body);
    ASSERT_TRUE(keel::NativeClassRegistry::instance().addClassMethod(kClass, selector, std::move(method)));
}

// Formats one double with a printf format. snprintf stops at the 64-byte buffer; a "%.17g" value
// needs far fewer characters.
std::string text(const char* format, double value) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Registers a one-argument method that reads slot 0 back as T and stores it in g_received as text.
// Floats get 9 significant digits when T is float-sized and 17 otherwise, so script 0.1 shows as
// 0.100000001 through "f". Signed integers are widened to int64_t and unsigned ones to uint64_t,
// so int8_t and uint8_t print as numbers rather than characters. bool is not signed, so true
// prints as "1".
template <typename T>
void addScalarTaker(const char* selector, const char* code) {
    add(selector, "v", {code}, [](NativeInvocation& invocation) {
        const T value = invocation.argument<T>(0);
        if constexpr (std::is_floating_point<T>::value) {
            g_received = text(sizeof(T) == sizeof(float) ? "%.9g" : "%.17g", value);
        } else if constexpr (std::is_signed<T>::value) {
            g_received = std::to_string(static_cast<int64_t>(value));
        } else {
            g_received = std::to_string(static_cast<uint64_t>(value));
        }
    });
}

// Registers a method with no arguments whose body hands back the captured value as a T under the
// return type code.
template <typename T>
void addScalarReturner(const char* selector, const char* code, T value) {
    add(selector, code, {}, [value](NativeInvocation& invocation) { invocation.setReturnValue<T>(value); });
}

// Registers a method with no arguments and return code "@" that hands back a copy of the captured
// object.
void addObjectReturner(const char* selector, NativeObject object) {
    add(selector, "@", {}, [object](NativeInvocation& invocation) { invocation.setObjectReturnValue(object); });
}

// Removing the class first means each test starts with only the methods below. Methods a test adds
// itself, such as misread:, do not carry into the next test.
void registerTestClass() {
    keel::NativeClassRegistry::instance().removeClass(kClass);
    addScalarTaker<int32_t>("take_i:", "i");
    addScalarTaker<uint32_t>("take_I:", "I");
    addScalarTaker<int16_t>("take_s:", "s");
    addScalarTaker<uint16_t>("take_S:", "S");
    addScalarTaker<int8_t>("take_c:", "c");
    addScalarTaker<uint8_t>("take_C:", "C");
    addScalarTaker<int64_t>("take_q:", "q");
    addScalarTaker<uint64_t>("take_Q:", "Q");
    addScalarTaker<float>("take_f:", "f");
    addScalarTaker<double>("take_d:", "d");
    addScalarTaker<bool>("take_B:", "B");
    // Records which kind of object arrived. A script number shows its type code and value, so 2.5
    // arrives as "number d 2.5"; undefined and null both arrive as Nil.
    add("takeObject:", "v", {"@"}, [](NativeInvocation& invocation) {
        const NativeObject object = invocation.objectArgument(0);
        switch (object.kind) {
        case NativeObject::Kind::Nil:
            g_received = "nil";
            break;
        case NativeObject::Kind::Number:
            g_received = "number " + object.numberType + " " + text("%.17g", object.number);
            break;
        case NativeObject::Kind::String:
            g_received = "string " + object.text;
            break;
        default:
            g_received = "other";
        }
    });
    // The body ignores its argument, so "called" only proves it ran. A script number is refused
    // for "^i", but undefined passes.
    add("takePointer:", "v", {"^i"}, [](NativeInvocation&) { g_received = "called"; });
    // Two arguments, an object then an int32, to check that each slot follows its own type code:
    // 'pid', 7 gives "pid 7", while 'a', 'b' fails on the second slot.
    add("take:and:", "v", {"@", "i"}, [](NativeInvocation& invocation) {
        g_received = invocation.objectArgument(0).text + " " + std::to_string(invocation.argument<int32_t>(1));
    });
    add("noResult", "v", {}, [](NativeInvocation&) { g_received = "called"; });
    // raise and a thrown C++ exception both end the call with code -4 and an "EXCEPTION THROW:"
    // line holding their message.
    add("raises", "v", {}, [](NativeInvocation& invocation) { invocation.raise("boom"); });
    add("throws", "v", {}, [](NativeInvocation&) { throw std::runtime_error("thrown"); });
    // Sets no return value. The bridge refuses "^v" only after the body has run, which is why
    // ErrorCodes expects g_received to be "ran".
    add("returnPointer", "^v", {}, [](NativeInvocation&) { g_received = "ran"; });
    addScalarReturner<bool>("return_B", "B", true);
    addScalarReturner<int32_t>("return_i", "i", -7);
    // 4000000000 is above the int32 range, so this checks that "I" comes back unsigned. 65000 for
    // "S" and 250 for "C" do the same for the narrower types.
    addScalarReturner<uint32_t>("return_I", "I", 4000000000u);
    addScalarReturner<int16_t>("return_s", "s", -300);
    addScalarReturner<uint16_t>("return_S", "S", 65000);
    addScalarReturner<int8_t>("return_c", "c", -5);
    addScalarReturner<uint8_t>("return_C", "C", 250);
    // Both magnitudes are above 2^32 and below 2^53, so a script number holds them exactly.
    addScalarReturner<int64_t>("return_q", "q", -1234567890123);
    addScalarReturner<uint64_t>("return_Q", "Q", 1234567890123u);
    addScalarReturner<float>("return_f", "f", 0.5f);
    addScalarReturner<double>("return_d", "d", 2.25);
    addObjectReturner("returnNil", NativeObject::nil());
    addObjectReturner("returnTrue", NativeObject::fromNumber(1, "B"));
    addObjectReturner("returnInteger", NativeObject::fromNumber(42, "i"));
    // A number object with the type code "l" comes back undefined, while the same 42 under "i"
    // comes back as 42.
    addObjectReturner("returnLong", NativeObject::fromNumber(42, "l"));
    addObjectReturner("returnString", NativeObject::fromString("text"));
    // A lone 0xff byte is never valid UTF-8, and the string is expected back as null.
    addObjectReturner("returnBadString", NativeObject::fromString("bad \xff text"));
    addObjectReturner("returnDictionary", NativeObject::dictionary());
    // An object of another kind is expected back as its own description text, line breaks
    // included.
    addObjectReturner("returnArray", NativeObject::other("(\n    1,\n    2\n)"));
}

// What one bridge call left: its result as JSON text, and the captured standard output and
// standard error.
struct Output {
    std::string result;
    std::string out;
    std::string err;
};

// Runs the call on a new bridge object; the result as JSON ("undefined" for none).
Output run(const std::string& arguments) {
    // The script's last expression becomes the call's value. JSON.stringify puts quotes around
    // string results, so "text" is compared as "\"text\"".
    const AppTest::Call call = AppTest::callWithOutput("var r = new JavaScriptObjCBridge().callStaticMethod(" +
                                                       arguments +
                                                       "); r === undefined ? 'undefined' : JSON.stringify(r)");
    return {call.result.toStringForce(), call.out, call.err};
}

class ObjCBridge : public AppTest {
protected:
    // AppTest::SetUp must run first, because registerTestClass and the tests rely on the
    // application it sets up. g_received is cleared so each test starts from "".
    void SetUp() override {
        AppTest::SetUp();
        registerTestClass();
        g_received.clear();
    }
};

// Each case gives the call's arguments, the selector and code the failure log names, and the exact
// stdout. From these cases: -5 is an unknown class, -3 a selector not found, -2 a wrong argument
// count, -1 a value or result that cannot be converted, and -4 a raise or throw in the body.
TEST_F(ObjCBridge, ErrorCodes) {
    const struct {
        const char* arguments;
        const char* selector;
        int code;
        const char* log;
    } cases[] = {
        {"'NoSuchClass', 'noResult'", "noResult", -5, ""},
        {"'BridgeTestClass', 'take_i'", "take_i", -3, "BridgeTestClass.take_i method isn't found!\n"},
        {"'BridgeTestClass', ''", "", -3, ""},
        {"'BridgeTestClass', 'take_i:'", "take_i:", -2, ""},
        {"'BridgeTestClass', 'take_i:', 1, 2", "take_i:", -2, ""},
        {"'BridgeTestClass', 'take_i:', true", "take_i:", -1, "Unsupported argument type: i\n"},
        // Text goes only to object parameters, never as pointer bits.
        {"'BridgeTestClass', 'take_i:', '5'", "take_i:", -1, "Unsupported argument type: i\n"},
        {"'BridgeTestClass', 'take_d:', 'x'", "take_d:", -1, "Unsupported argument type: d\n"},
        {"'BridgeTestClass', 'take_B:', 1", "take_B:", -1, "Unsupported argument type: B\n"},
        {"'BridgeTestClass', 'takePointer:', 1", "takePointer:", -1, "Unsupported argument type: ^i\n"},
        {"'BridgeTestClass', 'takeObject:', {}", "takeObject:", -1,
         "Unsupported argument type, se::Value::Type: 5\n"},
        {"'BridgeTestClass', 'take:and:', 'a', 'b'", "take:and:", -1, "Unsupported argument type: i\n"},
        {"'BridgeTestClass', 'raises'", "raises", -4, "EXCEPTION THROW: boom\n"},
        {"'BridgeTestClass', 'throws'", "throws", -4, "EXCEPTION THROW: thrown\n"},
        {"'BridgeTestClass', 'returnPointer'", "returnPointer", -1, "not support return type = ^v\n"},
    };
    // The log is fully compared, so any change to its wording or to the source location it names
    // breaks these cases.
    for (const auto& c : cases) {
        g_received.clear();
        const Output output = run(c.arguments);
        // rfind with position 0 is a starts-with test: only the unknown-class case names that
        // class in the log.
        const std::string className = std::string(c.arguments).rfind("'NoSuchClass'", 0) == 0 ? "NoSuchClass" : kClass;
        EXPECT_EQ(output.result, "undefined") << c.arguments;
        EXPECT_EQ(output.out, c.log) << c.arguments;
        EXPECT_EQ(output.err, "[ERROR] (scripting/js-bindings/manual/JavaScriptObjCBridge, 418): call (" + className +
                                  "." + c.selector + ") failed, result code: " + std::to_string(c.code) +
                                  "\n[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: "
                                  "scripting/js-bindings/manual/JavaScriptObjCBridge:427\n")
            << c.arguments;
    }
    // A failed conversion stops the call before the method runs; an
    // unconvertible result is found after it ran.
    g_received.clear();
    run("'BridgeTestClass', 'takePointer:', 1");
    EXPECT_EQ(g_received, "");
    run("'BridgeTestClass', 'returnPointer'");
    EXPECT_EQ(g_received, "ran");
}

// With fewer than two arguments the call fails before any class lookup. It logs a count error at a
// different location and no result-code line.
TEST_F(ObjCBridge, FewerThanTwoArguments) {
    const Output output = run("'BridgeTestClass'");
    EXPECT_EQ(output.result, "undefined");
    EXPECT_EQ(output.err,
              "[ERROR] (scripting/js-bindings/manual/JavaScriptObjCBridge, 424): wrong number of arguments: 1, "
              "was expecting >=2\n"
              "[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: "
              "scripting/js-bindings/manual/JavaScriptObjCBridge:427\n");
}

// From these cases, 32- and 64-bit integers truncate toward zero and saturate: 1e20 gives
// 2147483647, -1 as "I" gives 0, and -1e300 gives INT64_MIN. NaN and undefined give 0. 16- and
// 8-bit types wrap modulo instead: 70000 - 65536 = 4464, 300 - 256 = 44, and -1 gives 65535 or
// 255. 2^53 passes through "Q" unchanged.
TEST_F(ObjCBridge, ArgumentsFollowTheTypeCodes) {
    const struct {
        const char* arguments;
        const char* received;
    } cases[] = {
        {"'take_i:', 3.9", "3"},
        {"'take_i:', -3.9", "-3"},
        {"'take_i:', 1e20", "2147483647"},
        {"'take_i:', NaN", "0"},
        {"'take_i:', undefined", "0"},
        {"'take_I:', -1", "0"},
        {"'take_I:', 4294967296", "4294967295"},
        {"'take_s:', 70000", "4464"},
        {"'take_S:', -1", "65535"},
        {"'take_c:', 300", "44"},
        {"'take_C:', -1", "255"},
        {"'take_q:', 1200", "1200"},
        {"'take_q:', -1e300", "-9223372036854775808"},
        {"'take_Q:', 9007199254740992", "9007199254740992"},
        {"'take_f:', 0.1", "0.100000001"},
        {"'take_d:', 0.1", "0.10000000000000001"},
        {"'take_B:', true", "1"},
        {"'take_B:', null", "0"},
        {"'takeObject:', 'hi'", "string hi"},
        {"'takeObject:', 2.5", "number d 2.5"},
        {"'takeObject:', undefined", "nil"},
        {"'takeObject:', null", "nil"},
        {"'takePointer:', undefined", "called"},
        {"'take:and:', 'pid', 7", "pid 7"},
    };
    // Every case must run the method, return nothing and log no error.
    for (const auto& c : cases) {
        g_received.clear();
        const Output output = run(std::string("'BridgeTestClass', ") + c.arguments);
        EXPECT_EQ(g_received, c.received) << c.arguments;
        EXPECT_EQ(output.result, "undefined") << c.arguments;
        EXPECT_EQ(output.err, "") << c.arguments;
    }
}

// Scalar results come back as JSON numbers or booleans. A "v" method and a nil object both give
// undefined.
TEST_F(ObjCBridge, ResultsFollowTheTypeCodes) {
    const struct {
        const char* selector;
        const char* result;
    } cases[] = {
        {"noResult", "undefined"},
        {"return_B", "true"},
        {"return_i", "-7"},
        {"return_I", "4000000000"},
        {"return_s", "-300"},
        {"return_S", "65000"},
        {"return_c", "-5"},
        {"return_C", "250"},
        {"return_q", "-1234567890123"},
        {"return_Q", "1234567890123"},
        {"return_f", "0.5"},
        {"return_d", "2.25"},
        {"returnNil", "undefined"},
        {"returnTrue", "true"},
        {"returnInteger", "42"},
        {"returnLong", "undefined"},
        {"returnString", "\"text\""},
        {"returnBadString", "null"},
        {"returnDictionary", "undefined"},
        {"returnArray", "\"(\\n    1,\\n    2\\n)\""},
    };
    for (const auto& c : cases) {
        const Output output = run(std::string("'BridgeTestClass', '") + c.selector + "'");
        EXPECT_EQ(output.result, c.result) << c.selector;
        EXPECT_EQ(output.err, "") << c.selector;
    }
}

TEST_F(ObjCBridge, ObjectsOfTheClass) {
    // Constructor arguments are ignored; "_ctor" runs; instances share nothing.
    EXPECT_EQ(eval("var ctors = 0; JavaScriptObjCBridge.prototype._ctor = function () { ++ctors; };"
                   "var a = new JavaScriptObjCBridge(1, 'x'), b = new JavaScriptObjCBridge();"
                   "[ctors, a instanceof JavaScriptObjCBridge, a !== b,"
                   " typeof b.callStaticMethod('BridgeTestClass', 'noResult')].join()")
                  .toString(),
              "2,true,true,undefined");
    // The typeof check alone cannot tell whether the method ran. g_received shows that the call
    // through instance b reached noResult.
    EXPECT_EQ(g_received, "called");
}

// From these refusals, a selector must have one colon-ended part per argument type, so two parts
// or none are refused for a single "i". An empty class name and a null body are refused too.
TEST_F(ObjCBridge, RegistryRefusesSelectorsThatDoNotMatchTheirTypes) {
    keel::NativeMethod method;
    method.argumentTypes = {"i"};
    method.body = [](NativeInvocation&) {};
    keel::NativeClassRegistry& registry = keel::NativeClassRegistry::instance();
    EXPECT_FALSE(registry.addClassMethod(kClass, "twoParts:here:", method));
    EXPECT_FALSE(registry.addClassMethod(kClass, "noColon", method));
    EXPECT_FALSE(registry.addClassMethod("", "one:", method));
    method.body = nullptr;
    EXPECT_FALSE(registry.addClassMethod(kClass, "one:", method));
    // A refused registration leaves nothing to find.
    EXPECT_EQ(registry.findClassMethod(kClass, "twoParts:here:"), nullptr);
}

// Reading an "i" slot as int64_t gives 0, and the body still runs to its end. The mismatch is then
// reported as a raised exception on stdout.
TEST_F(ObjCBridge, MethodsReadingSlotsAsAnotherTypeRaise) {
    add("misread:", "v", {"i"}, [](NativeInvocation& invocation) {
        g_received = std::to_string(invocation.argument<int64_t>(0));
    });
    const Output output = run("'BridgeTestClass', 'misread:', 5");
    EXPECT_EQ(g_received, "0");
    EXPECT_EQ(output.out, "EXCEPTION THROW: the argument of type i was used as q\n");
}

} // namespace
} // namespace keeltest
