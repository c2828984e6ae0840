/*
 * Checks se::Object against a running engine: native typed arrays and array buffers read back from
 * scripts, JSON parsing, keys, properties and elements, root counts, calls with receivers and
 * arguments, and how calls fail once their objects or the engine are gone. Each test gets a
 * freshly started engine from EngineTest. It hands native objects to scripts as globals through
 * expose and inspects them with eval. Wrappers taken from create functions without a HandleObject
 * are balanced with decRef, and tests that print compare the captured stdout or stderr exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "EngineFixture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {
namespace {

class SeObject : public EngineTest {
protected:
    // Puts an object on the global object under `name` for scripts to inspect.
    void expose(const char* name, se::Object* object) {
        // Storing under the same name replaces the previous value, so a script object exposed
        // earlier is no longer reachable through the global; the external-store test relies on
        // this to let each array go as the next one arrives.
        engine()->getGlobalObject()->setProperty(name, se::Value(object));
    }
};

TEST_F(SeObject, TypedArrayViewCoversWholeElements) {
    const float values[] = {1.5f, 2.5f};
    // A null source with 10 bytes gives a zero-filled buffer of 10 bytes, but a Float32 view only
    // covers whole 4-byte elements: 10 / 4 gives a length of 2, and the spare 2 bytes stay in the
    // buffer.
    se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, nullptr, 10));
    ASSERT_FALSE(array.isEmpty());
    expose("arr", array.get());
    EXPECT_EQ(eval("arr.length + ',' + arr.buffer.byteLength + ',' + (arr instanceof Float32Array)").toString(),
              "2,10,true");

    // Eight bytes copied from values are exactly the two floats, so the view and its data length
    // agree at 8.
    se::HandleObject filled(se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values, 8));
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(filled->getTypedArrayData(&data, &length));
    EXPECT_EQ(length, 8u);
    // The bytes are compared raw rather than as floats, which also shows the data was copied in
    // element order.
    EXPECT_EQ(memcmp(data, values, 8), 0);
    EXPECT_EQ(filled->getTypedArrayType(), se::Object::TypedArrayType::FLOAT32);
}

TEST_F(SeObject, UnsupportedTypedArrayTypesAreRefused) {
    const struct {
        se::Object::TypedArrayType type;
        const char* message;
    } cases[] = {
        {se::Object::TypedArrayType::UINT8_CLAMPED,
         "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!"},
        {se::Object::TypedArrayType::NONE, "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"},
    };
    // Each refused type returns null and prints its own message on stderr, compared whole.
    for (const auto& c : cases) {
        se::Object* created = nullptr;
        CapturedOutput output = captureOutput([&] { created = se::Object::createTypedArray(c.type, nullptr, 4); });
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(output.err, c.message);
    }
}

TEST_F(SeObject, TypedArrayDataFollowsTheViewOffset) {
    // subarray(2, 5) views bytes 2 to 4 of an 8-byte buffer, so the data pointer starts at the
    // value 2 and the length is 3, while the backing store still reports all 8 bytes.
    se::Value view = eval("var b = new Uint8Array([0,1,2,3,4,5,6,7]); b.subarray(2, 5)");
    ASSERT_TRUE(view.isObject());
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(view.toObject()->getTypedArrayData(&data, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(view.toObject()->getBackingStore()->ByteLength(), 8u);

    se::Value plain = eval("({})");
    // A plain object is neither kind of array: the reader returns false and writes null into the
    // data pointer rather than leaving the old one.
    EXPECT_FALSE(plain.toObject()->getTypedArrayData(&data, &length));
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(plain.toObject()->getArrayBufferData(&data, &length));
}

TEST_F(SeObject, StoresMadeOutsideV8AreLetGoByYoungCollections) {
    // Decoded images reach scripts as arrays over their own memory, one
    // after the other, each dropped soon after. V8 must collect them young
    // as it does its own buffers, before the dropped ones add up to much
    // more than V8 lets its own reach, not leave them to a full collection.
    // V8 may still start a full one for external memory when its background
    // sweeping lags (a loaded machine): what counts is how many stores were
    // let go before the first full collection began.
    static std::atomic<int> released{0};
    // The counter is static so the capture-free release lambda can reach it; it is reset because
    // the process keeps its value between runs.
    released = 0;
    struct Collections {
        int young = 0;
        // Set only by the first full collection, to the number of stores already released at that
        // moment.
        int releasedBeforeFull = -1; // -1: no full collection began
    } collections;
    v8::Isolate* isolate = engine()->_getIsolate();
    // The prologue callback runs as each collection starts: scavenges are counted as young
    // collections, and only the first mark-sweep records the released count.
    const auto count = [](v8::Isolate*, v8::GCType type, v8::GCCallbackFlags, void* data) {
        auto* seen = static_cast<Collections*>(data);
        seen->young += type == v8::kGCTypeScavenge ? 1 : 0;
        if (type == v8::kGCTypeMarkSweepCompact && seen->releasedBeforeFull < 0) {
            seen->releasedBeforeFull = released.load();
        }
    };
    isolate->AddGCPrologueCallback(count, &collections);
    // 160 stores of 1 MB each: 160 MB of external memory passed through in total.
    constexpr size_t kStore = 1024 * 1024;
    constexpr int kStores = 160;
    for (int i = 0; i < kStores; ++i) {
        // The store owns memory from new[], and its deleter frees it and counts the release, so
        // released measures how many stores V8 has let go.
        std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
            new uint8_t[kStore], kStore, [](void* bytes, size_t, void*) {
                delete[] static_cast<uint8_t*>(bytes);
                ++released;
            },
            nullptr);
        se::HandleObject array(se::Object::createTypedArrayOver(se::Object::TypedArrayType::UINT8, std::move(store)));
        ASSERT_FALSE(array.isEmpty());
        // Exposing under one name drops the previous array from scripts, so after each step every
        // store but the newest is garbage.
        expose("image", array.get());
    }
    isolate->RemoveGCPrologueCallback(count, &collections);
    // If no full collection started during the loop, every release so far happened through young
    // collections and counts.
    const int releasedBeforeFull =
        collections.releasedBeforeFull >= 0 ? collections.releasedBeforeFull : released.load();
    EXPECT_GE(collections.young, 2);
    // A young collection lets go of some thirty (V8 looks once its young
    // buffers hold 32 MB); left to a full collection, none would be.
    EXPECT_GE(releasedBeforeFull, kStores / 8);
    // Let go of at the latest once the collection after them has swept.
    isolate->LowMemoryNotification();
    // All stores but the last are expected back: the newest is still held by the image global, so
    // 160 - 1 = 159.
    EXPECT_EQ(released.load(), kStores - 1);
}

TEST_F(SeObject, ArrayBufferFromNullIsZeroed) {
    // A null source gives a buffer of the asked length whose every byte reads 0.
    se::HandleObject buffer(se::Object::createArrayBufferObject(nullptr, 16));
    uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(buffer->isArrayBuffer());
    ASSERT_TRUE(buffer->getArrayBufferData(&data, &length));
    ASSERT_EQ(length, 16u);
    for (size_t i = 0; i < length; ++i) {
        EXPECT_EQ(data[i], 0);
    }
    EXPECT_EQ(buffer->toString(), "[object ArrayBuffer]");
}

TEST_F(SeObject, JSONObjectsOnlyFromObjectsAndArrays) {
    const struct {
        const char* text;
        bool makesObject;
    } cases[] = {{"{\"a\":1}", true}, {"[1,2]", true}, {"1", false}, {"\"x\"", false}, {"null", false},
                 {"{bad", false},      {"", false}};
    for (const auto& c : cases) {
        CapturedOutput output;
        se::Object* object = nullptr;
        output = captureOutput([&] { object = se::Object::createJSONObject(c.text); });
        EXPECT_EQ(object != nullptr, c.makesObject) << c.text;
        // A failed parse is expected to stay silent: nothing reaches stderr for any case.
        EXPECT_EQ(output.err, "") << c.text;
        if (object != nullptr) {
            object->decRef();
        }
    }
}

TEST_F(SeObject, KeysPropertiesAndElements) {
    se::Value object = eval("({0: 'a', 1: 'b', name: 'c'})");
    std::vector<std::string> keys;
    ASSERT_TRUE(object.toObject()->getAllKeys(&keys));
    // Integer-like keys come first in ascending order, then string keys in insertion order, as
    // JavaScript orders own keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "name"}));

    se::Value value;
    // A missing property reports false and leaves the output value undefined.
    EXPECT_FALSE(object.toObject()->getProperty("missing", &value));
    EXPECT_TRUE(value.isUndefined());
    EXPECT_TRUE(object.toObject()->setProperty("n", se::Value(4)));
    ASSERT_TRUE(object.toObject()->getProperty("n", &value));
    EXPECT_EQ(value.toInt32(), 4);

    se::HandleObject array(se::Object::createArrayObject(2));
    array->setArrayElement(0, se::Value(1));
    array->setArrayElement(1, se::Value(2));
    uint32_t length = 0;
    ASSERT_TRUE(array->getArrayLength(&length));
    EXPECT_EQ(length, 2u);
    ASSERT_TRUE(array->getArrayElement(1, &value));
    EXPECT_EQ(value.toInt32(), 2);
    EXPECT_TRUE(array->isArray());
    EXPECT_EQ(array->toString(), "1,2");
    EXPECT_EQ(object.toObject()->toString(), "[object Object]");
}

TEST_F(SeObject, RootsCountAndKeepObjectsAlive) {
    se::Object* object = se::Object::createPlainObject();
    // The object is created rooted: one unroot brings the count to 0.
    object->unroot();
    EXPECT_EQ(object->getRootCount(), 0u);
    // Two roots and one unroot leave a count of 1, which keeps the script object alive through a
    // collection.
    object->root();
    object->root();
    object->unroot();
    collectGarbage();
    EXPECT_TRUE(object->isRooted());
    object->unroot();
    EXPECT_FALSE(object->isRooted());
    collectGarbage();
    // Weak and unreferenced by scripts: the script object is gone.
    se::Value value;
    // The wrapper outlives its script object because the native reference from createPlainObject
    // is still held; property reads on it fail instead of crashing.
    EXPECT_FALSE(object->getProperty("x", &value));
    // Releases the reference createPlainObject handed out.
    object->decRef();
}

TEST_F(SeObject, CallPassesArgumentsThisAndResult) {
    se::Value function = eval("(function(a, b) { return this.base + a + b; })");
    se::Value receiver = eval("({base: 10})");
    se::Value result;
    // this.base + a + b with the receiver's base of 10 and arguments 1 and 2 gives 13.
    ASSERT_TRUE(function.toObject()->call({se::Value(1), se::Value(2)}, receiver.toObject(), &result));
    EXPECT_EQ(result.toInt32(), 13);
}

TEST_F(SeObject, StringsKeepEmbeddedNulsExceptAsReturnValues) {
    eval("function len(s) { return s.length; }");
    se::Value result;
    // The length is passed explicitly so the NUL at index 2 stays inside the 5-character string.
    const std::string withNul("ab\0cd", 5);
    ASSERT_TRUE(global("len").toObject()->call({se::Value(withNul)}, nullptr, &result));
    EXPECT_EQ(result.toInt32(), 5);
    se::Value fromScript = eval("'x\\0y'");
    // A NUL produced by the script comes back inside the std::string: three characters, not a
    // string cut at 'x'.
    EXPECT_EQ(fromScript.toString(), std::string("x\0y", 3));
}

TEST_F(SeObject, CallAfterCleanupReportsReleased) {
    se::Value function = eval("(function() { return 1; })");
    se::Object* kept = function.toObject();
    // The extra reference keeps the wrapper usable after the Value holding it is cleared and the
    // engine is cleaned up.
    kept->incRef();
    function.setUndefined();
    engine()->cleanup();
    CapturedOutput output = captureOutput([&] { EXPECT_FALSE(kept->call({}, nullptr)); });
    // The released function is refused with a message on stdout, and property reads fail as well.
    EXPECT_EQ(output.out, "Function object is released!\n");
    se::Value value;
    EXPECT_FALSE(kept->getProperty("length", &value));
    kept->decRef();
    // SetUp's steps are repeated so the engine is running again when TearDown cleans it up.
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

TEST_F(SeObject, CallWithReleasedThisOrArgument) {
    se::Value function = eval("(function() { return 1; })");
    se::Object* released = se::Object::createPlainObject();
    // Drop the script object: the wrapper outlives it.
    collectGarbage();
    ASSERT_FALSE(released->hasScriptObject());
    CapturedOutput output = captureOutput([&] {
        EXPECT_FALSE(function.toObject()->call({}, released));
        EXPECT_FALSE(function.toObject()->call({se::Value(1), se::Value(released)}, nullptr));
    });
    // A released receiver and a released argument are each refused before the call; the argument
    // message names its index, 1 here.
    EXPECT_EQ(output.out, "This object is released!\ncall argv[1] is released!\n");
    released->decRef();
}

TEST_F(SeObject, FailingCallReportsInvokingFailure) {
    se::Value function = eval("(function() { throw new Error('inside'); })");
    CapturedOutput output = captureOutput([&] { EXPECT_FALSE(function.toObject()->call({}, nullptr)); });
    // A throwing function makes call return false and prints both the uncaught error and a line
    // from the v8 Object wrapper naming the failed invocation.
    EXPECT_NE(output.err.find("ERROR: Uncaught Error: inside"), std::string::npos) << output.err;
    EXPECT_NE(output.err.find("[ERROR] (scripting/js-bindings/jswrapper/v8/Object, 606): Invoking function ("),
              std::string::npos)
        << output.err;
}

TEST_F(SeObject, AttachObjectCallsRegisterNativeRef) {
    se::Object* owner = se::Object::createPlainObject();
    se::Object* child = se::Object::createPlainObject();
    // Without a global jsb.registerNativeRef, attaching fails.
    EXPECT_FALSE(owner->attachObject(child));
    eval("var jsb = {registerNativeRef: function(o, c) { o.kept = c; c.tag = 'child'; }};");
    EXPECT_TRUE(owner->attachObject(child));
    // Plain objects get a fresh wrapper each time they cross: compare through the script.
    se::Value kept;
    ASSERT_TRUE(owner->getProperty("kept", &kept));
    se::Value tag;
    ASSERT_TRUE(kept.toObject()->getProperty("tag", &tag));
    EXPECT_EQ(tag.toString(), "child");
    // Both wrappers came from createPlainObject and are released here.
    owner->decRef();
    child->decRef();
}

} // namespace
} // namespace keeltest
