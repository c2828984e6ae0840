#include "scripting/js-bindings/jswrapper/v8/Object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"
#include "scripting/js-bindings/jswrapper/v8/NativePtrToObjectMap.h"
#include "scripting/js-bindings/jswrapper/v8/NonRefNativePtrCreatedByCtorMap.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace se {

namespace {

// Every live wrapper, so cleanup can dispose the script handles of all of them.
std::unordered_map<Object*, void*>* s_liveObjects = nullptr;

// Wrappers whose script object a collection took and whose finalizer, run
// by V8 after that collection, has not run yet.
int s_awaitingFinalizer = 0;

constexpr size_t kReservedCallArgs = 10;

} // namespace

Object::Object() = default;

Object::~Object() {
    if (_rootCount > 0) {
        _obj.unref();
    }
    // A wrapper released while still bound must not stay findable.
    if (_privateData != nullptr) {
        auto it = NativePtrToObjectMap::find(_privateData);
        if (it != NativePtrToObjectMap::end() && it->second == this) {
            NativePtrToObjectMap::erase(it);
        }
    }
    if (s_liveObjects != nullptr) {
        s_liveObjects->erase(this);
    }
    _obj.dispose();
}

bool Object::init(Class* cls, v8::Local<v8::Object> jsObject) {
    _cls = cls;
    _obj.init(jsObject, this);
    if (s_liveObjects != nullptr) {
        s_liveObjects->emplace(this, nullptr);
    }
    return true;
}

Object* Object::_createJSObject(Class* cls, v8::Local<v8::Object> jsObject) {
    Object* object = new Object();
    object->init(cls, jsObject);
    return object;
}

Object* Object::createPlainObject() {
    if (_isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    return _createJSObject(nullptr, v8::Object::New(_isolate));
}

Object* Object::createArrayObject(size_t length) {
    if (_isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    return _createJSObject(nullptr, v8::Array::New(_isolate, static_cast<int>(length)));
}

// A new ArrayBuffer holding a copy of the bytes, or zeros without them.
v8::Local<v8::ArrayBuffer> Object::newFilledArrayBuffer(const void* data, size_t byteLength) {
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(_isolate, byteLength);
    if (byteLength > 0) {
        if (data != nullptr) {
            memcpy(buffer->Data(), data, byteLength);
        } else {
            memset(buffer->Data(), 0, byteLength);
        }
    }
    return buffer;
}

Object* Object::createArrayBufferObject(const void* data, size_t byteLength) {
    if (_isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    return _createJSObject(nullptr, newFilledArrayBuffer(data, byteLength));
}

Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength) {
    if (type == TypedArrayType::UINT8_CLAMPED) {
        fprintf(stderr, "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!");
        fflush(stderr);
        return nullptr;
    }
    if (type == TypedArrayType::NONE) {
        fprintf(stderr, "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
        fflush(stderr);
        return nullptr;
    }
    if (_isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    return createTypedArrayView(type, newFilledArrayBuffer(data, byteLength), byteLength);
}

Object* Object::createTypedArrayOver(TypedArrayType type, std::unique_ptr<v8::BackingStore> store) {
    if (_isolate == nullptr || store == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    const size_t byteLength = store->ByteLength();
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(_isolate, std::move(store));
    Object* view = createTypedArrayView(type, buffer, byteLength);
    // V8 collects its young generation once the young array buffers hold a
    // few tens of megabytes, but it looks only when it allocates a buffer of
    // its own. Stores made elsewhere (decoded images, a frame after frame)
    // would wait for a full collection instead: later, with a pause of tens
    // of milliseconds, and twice the memory let go of by then. A one-byte
    // buffer of V8's own has it look now, this store counted.
    v8::ArrayBuffer::NewBackingStore(_isolate, 1);
    return view;
}

Object* Object::createTypedArrayView(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer, size_t byteLength) {
    v8::Local<v8::Object> view;
    switch (type) {
    case TypedArrayType::INT8:
        view = v8::Int8Array::New(buffer, 0, byteLength);
        break;
    case TypedArrayType::INT16:
        view = v8::Int16Array::New(buffer, 0, byteLength / 2);
        break;
    case TypedArrayType::INT32:
        view = v8::Int32Array::New(buffer, 0, byteLength / 4);
        break;
    case TypedArrayType::UINT8:
        view = v8::Uint8Array::New(buffer, 0, byteLength);
        break;
    case TypedArrayType::UINT16:
        view = v8::Uint16Array::New(buffer, 0, byteLength / 2);
        break;
    case TypedArrayType::UINT32:
        view = v8::Uint32Array::New(buffer, 0, byteLength / 4);
        break;
    case TypedArrayType::FLOAT32:
        view = v8::Float32Array::New(buffer, 0, byteLength / 4);
        break;
    case TypedArrayType::FLOAT64:
        view = v8::Float64Array::New(buffer, 0, byteLength / 8);
        break;
    default:
        return nullptr;
    }
    return _createJSObject(nullptr, view);
}

Object* Object::createJSONObject(const std::string& jsonText) {
    if (_isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(_isolate, jsonText.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(jsonText.size()))
             .ToLocal(&text)) {
        return nullptr;
    }
    v8::TryCatch tryCatch(_isolate);
    v8::Local<v8::Value> parsed;
    // Only objects and arrays make an se::Object; "1" or "\"x\"" parse to
    // primitives that no wrapper can hold.
    if (!v8::JSON::Parse(_isolate->GetCurrentContext(), text).ToLocal(&parsed) || !parsed->IsObject()) {
        return nullptr;
    }
    return _createJSObject(nullptr, parsed.As<v8::Object>());
}

Object* Object::createObjectWithClass(Class* cls) {
    if (cls == nullptr || _isolate == nullptr) {
        return nullptr;
    }
    v8::HandleScope handleScope(_isolate);
    v8::Local<v8::Object> jsObject = Class::_createJSObjectWithClass(cls);
    return _createJSObject(cls, jsObject);
}

Object* Object::getObjectWithPtr(void* nativeObject) {
    auto it = NativePtrToObjectMap::find(nativeObject);
    if (it == NativePtrToObjectMap::end() || it->second->_bindingCollected) {
        return nullptr;
    }
    it->second->incRef();
    return it->second;
}

v8::Local<v8::Object> Object::_getJSObject() const {
    return hasScriptObject() ? _obj.handle(_isolate) : v8::Local<v8::Object>();
}

bool Object::hasScriptObject() const {
    return _isolate != nullptr && !_obj.isEmpty();
}

bool Object::call(const ValueArray& args, Object* thisObject, Value* result) {
    if (!hasScriptObject()) {
        printf("Function object is released!\n");
        fflush(stdout);
        return false;
    }
    v8::HandleScope handleScope(_isolate);
    v8::Local<v8::Object> function = _getJSObject();
    std::vector<v8::Local<v8::Value>> jsArgs;
    jsArgs.reserve(kReservedCallArgs);
    seToJsArgs(_isolate, args, &jsArgs);

    v8::Local<v8::Value> receiver = v8::Undefined(_isolate);
    if (thisObject != nullptr) {
        v8::Local<v8::Object> thisJs = thisObject->_getJSObject();
        if (thisJs.IsEmpty()) {
            printf("This object is released!\n");
            fflush(stdout);
            return false;
        }
        receiver = thisJs;
    }
    for (size_t i = 0; i < jsArgs.size(); ++i) {
        if (jsArgs[i].IsEmpty()) {
            printf("%s argv[%d] is released!\n", "call", static_cast<int>(i));
            fflush(stdout);
            return false;
        }
    }

    v8::Local<v8::Context> ctx = ScriptEngine::getInstance()->_getContext();
    // What the function throws is reported as an uncaught error and ends
    // here: native code goes on after a failed call, and calling into the
    // engine with an exception still pending aborts the process.
    v8::TryCatch tryCatch(_isolate);
    tryCatch.SetVerbose(true);
    v8::MaybeLocal<v8::Value> returned =
        function->CallAsFunction(ctx, receiver, static_cast<int>(jsArgs.size()), jsArgs.data());
    v8::Local<v8::Value> value;
    if (returned.ToLocal(&value)) {
        if (result != nullptr) {
            jsToSeValue(_isolate, value, result);
        }
        return true;
    }
    fprintf(stderr, "[ERROR] (scripting/js-bindings/jswrapper/v8/Object, 606): Invoking function (%p) failed!\n",
            static_cast<void*>(this));
    fflush(stderr);
    return false;
}

void Object::root() {
    if (_rootCount == 0) {
        _obj.ref();
    }
    ++_rootCount;
}

void Object::unroot() {
    if (_rootCount == 0) {
        return;
    }
    if (--_rootCount == 0) {
        _obj.unref();
    }
}

namespace {

// Calls the `jsb` object's function `name` with the owner and the child;
// false when there is no such function.
bool callNativeRefFunction(const char* name, Object* owner, Object* child) {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr || child == nullptr) {
        return false;
    }
    Value jsbValue;
    if (!global->getProperty("jsb", &jsbValue) || !jsbValue.isObject()) {
        return false;
    }
    Value function;
    if (!jsbValue.toObject()->getProperty(name, &function) || !function.isObject() ||
        !function.toObject()->isFunction()) {
        return false;
    }
    ValueArray args;
    args.emplace_back(owner, false);
    args.emplace_back(child, false);
    function.toObject()->call(args, global);
    return true;
}

} // namespace

bool Object::attachObject(Object* child) {
    return callNativeRefFunction("registerNativeRef", this, child);
}

bool Object::detachObject(Object* child) {
    return callNativeRefFunction("unregisterNativeRef", this, child);
}

void Object::setPrivateData(void* data) {
    if (!hasScriptObject()) {
        return;
    }
    v8::HandleScope handleScope(_isolate);
    if (!setPrivate(_isolate, _obj, data, &_internalData)) {
        return;
    }
    auto it = NativePtrToObjectMap::find(data);
    if (it != NativePtrToObjectMap::end() && it->second->_bindingCollected) {
        // The mapped wrapper is dying: the pointer is this one's now.
        it->second = this;
    } else {
        NativePtrToObjectMap::emplace(data, this);
    }
    _privateData = data;
}

void* Object::getPrivateData() const {
    if (_privateData == nullptr && hasScriptObject()) {
        v8::HandleScope handleScope(_isolate);
        v8::Local<v8::Object> jsObject = _getJSObject();
        if (!jsObject.IsEmpty()) {
            _privateData = getPrivate(_isolate, jsObject);
        }
    }
    return _privateData;
}

void Object::clearPrivateData(bool clearMapping) {
    if (_privateData == nullptr) {
        return;
    }
    if (clearMapping) {
        auto it = NativePtrToObjectMap::find(_privateData);
        // Only this wrapper's own entry: another wrapper may hold the pointer.
        if (it != NativePtrToObjectMap::end() && it->second == this) {
            NativePtrToObjectMap::erase(it);
        }
    }
    if (hasScriptObject()) {
        v8::HandleScope handleScope(_isolate);
        clearPrivate(_isolate, _obj);
    }
    _internalData = nullptr;
    _privateData = nullptr;
}

void Object::runFinalizer(void* nativeObject) {
    if (_finalizeCb != nullptr) {
        _finalizeCb(nativeObject);
    } else if (_cls != nullptr && _cls->_getFinalizeFunction() != nullptr) {
        _cls->_getFinalizeFunction()(nativeObject);
    }
}

bool Object::isPrivateDataHolder() const {
    return _cls != nullptr && _cls == ScriptEngine::getInstance()->_getPrivateDataClass();
}

void Object::_onScriptObjectCollected(Object* collected) {
    // Alive until the second pass, whatever else lets go of it meanwhile.
    collected->incRef();
    ++s_awaitingFinalizer;
    // The binding a collection ends: a wrapper's own (internal field or
    // holder), or for a holder the one its record names. Whichever of an
    // object and its holder goes first ends it.
    Object* owner = collected;
    void* native = collected->_privateData;
    if (collected->isPrivateDataHolder()) {
        const auto* record = static_cast<const PrivateData*>(collected->_obj.getNativeObject());
        owner = record != nullptr ? record->owner : nullptr;
        native = record != nullptr ? record->data : nullptr;
    }
    if (native == nullptr) {
        return;
    }
    // Only a mapped binding is finalized (a second wrapper of a pointer
    // never owned it), once. The map is only read here: changing it inside
    // the collector costs more than the whole finalization after it.
    auto it = NativePtrToObjectMap::find(native);
    if (it == NativePtrToObjectMap::end() || it->second != owner || owner->_bindingCollected) {
        return;
    }
    owner->_bindingCollected = true;
    collected->_claimedOwner = owner;
    collected->_claimedNative = native;
    // A holder a script kept must not lead to the pointer any more. The
    // record is freed with its holder, maybe before the second pass here.
    if (owner->_internalData != nullptr) {
        owner->_internalData->data = nullptr;
        owner->_internalData = nullptr;
    }
}

void Object::_onScriptObjectFinalized(Object* collected) {
    --s_awaitingFinalizer;
    collected->finalizeClaimedBinding();
    if (collected->isPrivateDataHolder()) {
        privateDataFinalize(collected->_obj.getNativeObject());
        collected->_obj.wrap(nullptr);
    }
    collected->decRef();
}

void Object::finalizeClaimedBinding() {
    Object* owner = _claimedOwner;
    if (owner == nullptr) {
        return;
    }
    _claimedOwner = nullptr;
    // A new wrapper may have taken the entry over meanwhile.
    auto it = NativePtrToObjectMap::find(_claimedNative);
    if (it != NativePtrToObjectMap::end() && it->second == owner) {
        NativePtrToObjectMap::erase(it);
    }
    // Native code that still holds the wrapper must not read the finalized pointer.
    owner->_privateData = nullptr;
    owner->runFinalizer(_claimedNative);
    // The reference the script side held since the wrapper was made.
    owner->decRef();
}

void Object::setIsolate(v8::Isolate* isolate) {
    _isolate = isolate;
}

void Object::setup() {
    delete s_liveObjects;
    s_liveObjects = new std::unordered_map<Object*, void*>();
    s_liveObjects->max_load_factor(1.0f);
}

void Object::cleanup() {
    // Finalizers an earlier collection left queued run now, while their
    // native-pointer entries still exist; the isolate would drop them. A full
    // collection runs them, so one is made only when some wait: after the
    // engine's own collections at cleanup none do.
    if (s_awaitingFinalizer > 0) {
        _isolate->LowMemoryNotification();
    }

    // Bound natives first: each gets its finalizer, and its wrapper loses the
    // script side's reference.
    NativePtrToObjectMap::Map bound = NativePtrToObjectMap::instance();
    NativePtrToObjectMap::clear();
    for (const auto& entry : bound) {
        Object* object = entry.second;
        object->runFinalizer(entry.first);
        // Its holder's record goes with the holder, below.
        object->_internalData = nullptr;
        object->decRef();
    }
    NonRefNativePtrCreatedByCtorMap::clear();

    // Every wrapper that is still alive loses its script object.
    std::vector<Object*> holders;
    if (s_liveObjects != nullptr) {
        for (const auto& entry : *s_liveObjects) {
            Object* object = entry.first;
            object->_obj.dispose();
            object->_rootCount = 0;
            if (object->isPrivateDataHolder()) {
                holders.push_back(object);
            }
        }
    }
    // Holders own their records, also those a script kept after their
    // object went.
    for (Object* holder : holders) {
        void* record = holder->_obj.getNativeObject();
        holder->_obj.wrap(nullptr);
        if (record != nullptr) {
            privateDataFinalize(record);
        } else {
            holder->decRef();
        }
    }
    delete s_liveObjects;
    s_liveObjects = nullptr;
    // Whatever still waited goes with the isolate.
    s_awaitingFinalizer = 0;
    _isolate = nullptr;
}

int Object::liveObjectCount() {
    return s_liveObjects != nullptr ? static_cast<int>(s_liveObjects->size()) : -1;
}

} // namespace se
