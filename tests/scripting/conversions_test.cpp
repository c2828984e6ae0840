/*
 * Binds plain C++ echo and summing functions as script globals, so each call from a script passes
 * its arguments through the script-to-native converters and its result back through the
 * native-to-script ones. The fixture's SetUp installs the wrappers made by SE_BIND_STATIC on the
 * global object. run() evaluates a script and returns its result as text, and optionally what it
 * printed on stderr. Other tests call converters such as seval_to_Vec3, seval_to_Mat4,
 * seval_to_klvalue and klvaluemap_to_seval directly, to check the target left after a failure and
 * the exact error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace keeltest {
namespace {

// Echo functions: each argument and result goes through the converters.
int32_t echoInt32(int32_t v) { return v; }
uint32_t echoUint32(uint32_t v) { return v; }
// Conversion to int8_t wraps rather than clamps: 300 arrives as 300 − 256 = 44.
int8_t echoInt8(int8_t v) { return v; }
// 70000 arrives as 70000 − 65536 = 4464.
uint16_t echoUint16(uint16_t v) { return v; }
int64_t echoLong(int64_t v) { return v; }
float echoFloat(float v) { return v; }
bool echoBool(bool v) { return v; }
std::string echoString(const std::string& v) { return v; }
keel::Vec3 echoVec3(const keel::Vec3& v) { return v; }
keel::Mat4 echoMat4(const keel::Mat4& v) { return v; }
// Prints each channel as a number, so the test can see how out-of-range inputs were narrowed.
std::string describeColor(const keel::Color4B& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}
keel::Value echoValue(const keel::Value& v) { return v; }
keel::ValueMap echoMap(const keel::ValueMap& v) { return v; }
std::vector<std::string> echoStrings(const std::vector<std::string>& v) { return v; }
// Sums the converted vector, so a wrong element conversion shows in the total: [1, 2.5] gives 3.5.
float sumFloats(const std::vector<float>& v) {
    float sum = 0;
    for (float f : v) sum += f;
    return sum;
}
// Round-trips a byte buffer: a Uint8Array goes in and a Uint8Array comes out.
keel::Data echoData(const keel::Data& v) { return v; }

// Each line makes the wrapper named first around the function named second; SetUp installs them by
// name through _SE.
SE_BIND_STATIC(js_test_echoInt32, echoInt32)
SE_BIND_STATIC(js_test_echoUint32, echoUint32)
SE_BIND_STATIC(js_test_echoInt8, echoInt8)
SE_BIND_STATIC(js_test_echoUint16, echoUint16)
SE_BIND_STATIC(js_test_echoLong, echoLong)
SE_BIND_STATIC(js_test_echoFloat, echoFloat)
SE_BIND_STATIC(js_test_echoBool, echoBool)
SE_BIND_STATIC(js_test_echoString, echoString)
SE_BIND_STATIC(js_test_echoVec3, echoVec3)
SE_BIND_STATIC(js_test_echoMat4, echoMat4)
SE_BIND_STATIC(js_test_describeColor, describeColor)
SE_BIND_STATIC(js_test_echoValue, echoValue)
SE_BIND_STATIC(js_test_echoMap, echoMap)
SE_BIND_STATIC(js_test_echoStrings, echoStrings)
SE_BIND_STATIC(js_test_sumFloats, sumFloats)
SE_BIND_STATIC(js_test_echoData, echoData)

class Conversions : public EngineTest {
protected:
    void SetUp() override {
        // Called first so the engine and its global object exist before the functions are defined
        // on it.
        EngineTest::SetUp();
        se::Object* global = engine()->getGlobalObject();
        const struct {
            const char* name;
            v8::FunctionCallback callback;
        } functions[] = {
            {"echoInt32", _SE(js_test_echoInt32)},   {"echoUint32", _SE(js_test_echoUint32)},
            {"echoInt8", _SE(js_test_echoInt8)},     {"echoUint16", _SE(js_test_echoUint16)},
            {"echoLong", _SE(js_test_echoLong)},     {"echoFloat", _SE(js_test_echoFloat)},
            {"echoBool", _SE(js_test_echoBool)},     {"echoString", _SE(js_test_echoString)},
            {"echoVec3", _SE(js_test_echoVec3)},     {"echoMat4", _SE(js_test_echoMat4)},
            {"describeColor", _SE(js_test_describeColor)}, {"echoValue", _SE(js_test_echoValue)},
            {"echoMap", _SE(js_test_echoMap)},       {"echoStrings", _SE(js_test_echoStrings)},
            {"sumFloats", _SE(js_test_sumFloats)},   {"echoData", _SE(js_test_echoData)},
        };
        for (const auto& f : functions) {
            global->defineFunction(f.name, f.callback);
        }
    }
    // The script's result as text, and what the call printed on stderr.
    std::string run(const std::string& code, std::string* err = nullptr) {
        std::string text;
        // toStringForce turns any result, undefined included, into text. stderr is captured around
        // the eval and copied out only when err is given.
        CapturedOutput output = captureOutput([&] { text = eval(code).toStringForce(); });
        if (err != nullptr) {
            *err = output.err;
        }
        return text;
    }
};

TEST_F(Conversions, ScalarsThroughABinding) {
    // int32 truncates toward zero, clamps 1e10 to 2147483647, reads NaN as 0 and true as 1, but
    // refuses the string '5'. uint32 clamps -1 to 0 and 4294967296 to 4294967295. bool gives false
    // for 0.5 yet true for the string '0'. A refused call answers undefined.
    const struct {
        const char* call;
        const char* result;
        bool fails;
    } cases[] = {
        {"echoInt32(3.9)", "3", false},        {"echoInt32(-3.9)", "-3", false},
        {"echoInt32(1e10)", "2147483647", false}, {"echoInt32(NaN)", "0", false},
        {"echoInt32(true)", "1", false},       {"echoInt32('5')", "undefined", true},
        {"echoUint32(-1)", "0", false},        {"echoUint32(4294967296)", "4294967295", false},
        {"echoInt8(300)", "44", false},        {"echoUint16(70000)", "4464", false},
        {"echoLong(2.5e15)", "2500000000000000", false}, {"echoLong(true)", "undefined", true},
        {"echoFloat(0.5)", "0.5", false},      {"echoFloat(NaN)", "undefined", true},
        {"echoFloat(true)", "undefined", true}, {"echoBool(0.5)", "false", false},
        {"echoBool('')", "false", false},      {"echoBool('0')", "true", false},
        {"echoBool({})", "true", false},       {"echoBool(null)", "false", false},
        {"echoString(0.1)", "0.10000000000000001", false}, {"echoString(undefined)", "undefined", false},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.call, &err), c.result) << c.call;
        // Only the presence of "Error processing arguments" separates a refused call from one that
        // merely answers undefined, such as echoString(undefined).
        EXPECT_EQ(err.find("Error processing arguments") != std::string::npos, c.fails) << c.call << "\n" << err;
    }
}

TEST_F(Conversions, Vec3AndColorRecords) {
    std::string err;
    EXPECT_EQ(run("var v = echoVec3({x: 1, y: 2.5, z: -3}); v.x + ',' + v.y + ',' + v.z", &err), "1,2.5,-3");
    // Without z the call answers undefined, but the Vec3 message is not printed on this path.
    EXPECT_EQ(run("echoVec3({x: 1, y: 2})", &err), "undefined");
    EXPECT_EQ(err.find("Convert parameter to Vec3 failed!"), std::string::npos);

    keel::Vec3 target(7, 8, 9);
    // The refused conversion leaves the target untouched: x stays 7.
    CapturedOutput output = captureOutput([&] { EXPECT_FALSE(seval_to_Vec3(se::Value(5), &target)); });
    EXPECT_EQ(target.x, 7);
    // The report starts with a header naming the converter's source file and line, then the
    // function name, then the message on the next line.
    EXPECT_TRUE(output.err.rfind("jsb: ERROR: File scripting/js-bindings/manual/jsb_conversions: Line: ", 0) == 0)
        << output.err;
    EXPECT_NE(output.err.find(", Function: seval_to_Vec3\nConvert parameter to Vec3 failed!"), std::string::npos);

    // 256 wraps to 0, -1 becomes 255 and 12.9 is cut to 12.
    EXPECT_EQ(run("describeColor({r: 256, g: -1, b: 12.9, a: 255})"), "0,255,12,255");
    keel::Color4B color(1, 2, 3, 4);
    EXPECT_FALSE(seval_to_Color4B(eval("({r: 255, g: 0, b: 0, a: '1'})"), &color));
    // After the refused alpha the target is (0, 0, 0, 255), which is neither its old value nor the
    // red already read.
    EXPECT_EQ(color, keel::Color4B(0, 0, 0, 255));
}

TEST_F(Conversions, MatricesFromTypedArraysAndObjects) {
    // Element 12 survives the round trip.
    EXPECT_EQ(run("var m = new Float32Array(16); m[12] = 5; echoMat4(m)[12]"), "5");
    // A longer array is never copied past the matrix.
    EXPECT_EQ(run("var big = new Float32Array(64); big[1] = 2; big[40] = 9; echoMat4(big).join() === "
                  "Array.from(big.subarray(0, 16)).join()"),
              "true");
    // Builds an object literal with keys m00 to m15 holding 0 to 15; %02d pads the index to two
    // digits.
    std::string keys = "({";
    for (int i = 0; i < 16; ++i) {
        char key[16];
        snprintf(key, sizeof(key), "m%02d", i);
        keys += std::string(i ? "," : "") + key + ":" + std::to_string(i);
    }
    keys += "})";
    // Key m15 holds 15, so the object form fills matrix element 15.
    EXPECT_EQ(run("echoMat4(" + keys + ")[15]"), "15");

    keel::Mat4 matrix;
    matrix.m[0] = 3;
    // Without m07 the conversion fails, and m[0], set to 3 before, reads 1 after.
    EXPECT_FALSE(seval_to_Mat4(eval("var o = " + keys + "; delete o.m07; o"), &matrix));
    EXPECT_EQ(matrix.m[0], 1.0f);
    std::string err;
    // Giving m07 a string makes the converter report its index, 7, as an unsupported type.
    run("o.m07 = 'x'; echoMat4(o)", &err);
    EXPECT_NE(err.find("[ERROR] (scripting/js-bindings/manual/jsb_conversions, 378): 7, not supported type in matrix\n"),
              std::string::npos)
        << err;
}

TEST_F(Conversions, VariantValuesNestAndRefuseCycles) {
    keel::Value value;
    // Numbers become DOUBLE, null becomes NONE and nested objects become nested maps.
    ASSERT_TRUE(seval_to_klvalue(eval("[1, 'a', true, null, {b: {c: 2}}]"), &value));
    ASSERT_EQ(value.getType(), keel::Value::Type::VECTOR);
    const keel::ValueVector& vector = value.asValueVector();
    ASSERT_EQ(vector.size(), 5u);
    EXPECT_EQ(vector[0].getType(), keel::Value::Type::DOUBLE);
    EXPECT_EQ(vector[1].asString(), "a");
    EXPECT_EQ(vector[2].getType(), keel::Value::Type::BOOLEAN);
    EXPECT_EQ(vector[3].getType(), keel::Value::Type::NONE);
    EXPECT_EQ(vector[4].asValueMap().at("b").asValueMap().at("c").asDouble(), 2.0);

    EXPECT_EQ(run("var e = echoValue({list: [1, 2, {deep: 'x'}], flag: false});"
                  "JSON.stringify(e.list) + '|' + e.flag"),
              "[1,2,{\"deep\":\"x\"}]|false");
    // An object that contains itself is refused and the target is left NONE; an array that
    // contains itself is refused too.
    EXPECT_FALSE(seval_to_klvalue(eval("var cyclic = {name: 'c'}; cyclic.self = cyclic; cyclic"), &value));
    EXPECT_EQ(value.getType(), keel::Value::Type::NONE);
    EXPECT_FALSE(seval_to_klvalue(eval("var loop = [1]; loop.push(loop); loop"), &value));
    keel::ValueMap map;
    // null converts to a map successfully, while a Number is refused.
    EXPECT_TRUE(seval_to_klvaluemap(se::Value::Null, &map));
    EXPECT_FALSE(seval_to_klvaluemap(se::Value(3), &map));
}

TEST_F(Conversions, ValuesBackToScripts) {
    keel::ValueMap map;
    map["n"] = keel::Value(3);
    map[""] = keel::Value(1);
    // Integer keys come back as string property names, so the entry under 7 is read as
    // made.ints['7'].
    keel::ValueMapIntKey intKeys;
    intKeys[7] = keel::Value("seven");
    map["ints"] = keel::Value(intKeys);
    se::Value out;
    ASSERT_TRUE(klvaluemap_to_seval(map, &out));
    engine()->getGlobalObject()->setProperty("made", out);
    EXPECT_EQ(run("Object.keys(made).sort().join() + '|' + made.ints['7']"), "ints,n|seven");

    CapturedOutput output;
    // A Value made from an unsigned char has a type this converter refuses; the message prints the
    // type's number.
    output = captureOutput([&] { EXPECT_FALSE(klvalue_to_seval(keel::Value(static_cast<unsigned char>(1)), &out)); });
    EXPECT_EQ(output.err, "Could not the way to convert keel::Value::Type (1) type!");
}

TEST_F(Conversions, ListsAndData) {
    EXPECT_EQ(run("echoStrings(['a', 'b']).join('|')"), "a|b");
    std::string err;
    // A non-string element makes the call answer undefined without printing the vector message.
    EXPECT_EQ(run("echoStrings(['a', 2])", &err), "undefined");
    EXPECT_EQ(err.find("Convert parameter to vector of String failed!"), std::string::npos);
    // A string, which is not an array, does print the vector message.
    run("echoStrings('ab')", &err);
    EXPECT_NE(err.find("Convert parameter to vector of String failed!"), std::string::npos);
    EXPECT_EQ(run("sumFloats([1, 2.5])"), "3.5");

    // Data goes back to scripts as a Uint8Array of the same length.
    EXPECT_EQ(run("var d = echoData(new Uint8Array([1, 2, 3])); d.length + ':' + (d instanceof Uint8Array)"),
              "3:true");
    // A bare ArrayBuffer is refused as Data.
    run("echoData(new ArrayBuffer(3))", &err);
    EXPECT_NE(err.find("Convert parameter to Data failed!"), std::string::npos);
    se::Value empty;
    // Empty Data converts successfully, to null.
    ASSERT_TRUE(Data_to_seval(keel::Data(), &empty));
    EXPECT_TRUE(empty.isNull());
}

} // namespace
} // namespace keeltest
