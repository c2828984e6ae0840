#pragma once

#include <v8.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
#include "scripting/js-bindings/jswrapper/v8/RefCounter.h"
#include "scripting/js-bindings/jswrapper/v8/Value.h"

namespace se {

class Class;
struct PrivateData;

// The native handle of one script object. Its V8 handle is weak unless the
// object is rooted; its reference count decides when this wrapper goes away.
// Native code creates, reads, writes and calls script objects only through
// this class.
class Object final : public RefCounter {
public:
    using FinalizeFunc = void (*)(void* nativeObject);

    enum class TypedArrayType {
        NONE = 0,
        INT8 = 1,
        INT16 = 2,
        INT32 = 3,
        UINT8 = 4,
        UINT8_CLAMPED = 5,
        UINT16 = 6,
        UINT32 = 7,
        FLOAT32 = 8,
        FLOAT64 = 9
    };

    // Creation: each returns a new wrapper with one reference for the caller, or null.
    static Object* createPlainObject();
    static Object* createArrayObject(size_t length);
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    // A typed array over native memory, without a copy: the store's deleter
    // runs once V8 lets the memory go (at once when no array can be made).
    static Object* createTypedArrayOver(TypedArrayType type, std::unique_ptr<v8::BackingStore> store);
    // Null unless the text parses to an object or an array.
    static Object* createJSONObject(const std::string& jsonText);
    static Object* createObjectWithClass(Class* cls);
    static Object* _createJSObject(Class* cls, v8::Local<v8::Object> jsObject);

    // The wrapper bound to a native pointer, with one reference for the caller, or null.
    static Object* getObjectWithPtr(void* nativeObject);

    bool getProperty(const char* name, Value* data);
    bool setProperty(const char* name, const Value& data);
    bool deleteProperty(const char* name);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter, v8::AccessorNameSetterCallback setter);
    bool defineFunction(const char* name, v8::FunctionCallback func);

    bool isFunction() const;
    bool isArray() const;
    bool isTypedArray() const;
    bool isArrayBuffer() const;
    TypedArrayType getTypedArrayType() const;

    bool getArrayLength(uint32_t* length) const;
    bool getArrayElement(uint32_t index, Value* data) const;
    bool setArrayElement(uint32_t index, const Value& data);
    bool getAllKeys(std::vector<std::string>* keys) const;

    // The bytes behind a typed array (buffer start plus the view's offset) or
    // an ArrayBuffer; false for any other object. The pointer stays valid
    // while the script object lives, or while the backing store is held.
    bool getTypedArrayData(uint8_t** data, size_t* byteLength) const;
    bool getArrayBufferData(uint8_t** data, size_t* byteLength) const;
    std::shared_ptr<v8::BackingStore> getBackingStore() const;

    std::string toString() const;

    bool call(const ValueArray& args, Object* thisObject, Value* result = nullptr);

    // False once the script object is gone (collected, or the engine cleaned up).
    bool hasScriptObject() const;

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }

    // Ties the child's lifetime to this object's through the script side
    // (jsb.registerNativeRef).
    bool attachObject(Object* child);
    // Undoes attachObject (jsb.unregisterNativeRef, when the scripts have it).
    bool detachObject(Object* child);

    void setPrivateData(void* data);
    void* getPrivateData() const;
    void clearPrivateData(bool clearMapping = true);

    v8::Local<v8::Object> _getJSObject() const;
    ObjectWrap& _getWrap() { return _obj; }
    Class* _getClass() const { return _cls; }
    void _setFinalizeCallback(FinalizeFunc finalizeCb) { _finalizeCb = finalizeCb; }
    FinalizeFunc _getFinalizeCallback() const { return _finalizeCb; }

    // The two passes of the collection of a wrapper's script object (called
    // by its ObjectWrap). The first, inside the collector, claims the binding
    // the collection ends: from then on the native-pointer map no longer
    // hands out its wrapper, so a native handed to the scripts again before
    // its finalizer runs gets a new script object instead of the dying one.
    // The second runs the finalizer and gives back the script side's
    // reference.
    static void _onScriptObjectCollected(Object* collected);
    static void _onScriptObjectFinalized(Object* collected);
    // Whether the map entry of this wrapper is past its collection.
    bool _isBindingCollected() const { return _bindingCollected; }

    // Engine lifecycle (called by ScriptEngine::init and cleanup).
    static void setIsolate(v8::Isolate* isolate);
    static v8::Isolate* _getIsolate() { return _isolate; }
    static void setup();
    static void cleanup();
    // Live wrappers, or -1 when the registry does not exist.
    static int liveObjectCount();

private:
    Object();
    ~Object() override;
    bool init(Class* cls, v8::Local<v8::Object> jsObject);
    static v8::Local<v8::ArrayBuffer> newFilledArrayBuffer(const void* data, size_t byteLength);
    // A view of `type` over the whole buffer; null for a type without views.
    static Object* createTypedArrayView(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer, size_t byteLength);
    // Runs the per-object finalizer, else the class's, for a bound native pointer.
    void runFinalizer(void* nativeObject);
    // Finalizes the binding the first collection pass claimed.
    void finalizeClaimedBinding();
    bool isPrivateDataHolder() const;

    Class* _cls = nullptr;
    ObjectWrap _obj;
    uint32_t _rootCount = 0;
    mutable void* _privateData = nullptr;
    FinalizeFunc _finalizeCb = nullptr;
    PrivateData* _internalData = nullptr;
    // Set between the two collection passes: the wrapper whose binding this
    // object's collection ended (itself, or for a holder the object it
    // serves) and that binding's native pointer.
    Object* _claimedOwner = nullptr;
    void* _claimedNative = nullptr;
    // On the owner of such a binding.
    bool _bindingCollected = false;

    static inline v8::Isolate* _isolate = nullptr;
};

} // namespace se
