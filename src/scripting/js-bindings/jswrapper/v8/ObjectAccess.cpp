// Reading and writing script objects: properties, elements, keys, kinds,
// the bytes of buffers and the text of an object.

#include <cstdio>

#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

namespace {

v8::Local<v8::Context> currentContext() {
    return Object::_getIsolate()->GetCurrentContext();
}

// Runs `use` on the script object inside a handle scope; `released` when the
// script object is gone. Property traps, getters, setters and conversions of
// script objects run script code: whatever it throws is caught here, so no
// exception is left pending for the next call into the engine (the access
// then reports failure, or an empty result).
template <typename R, typename F>
R withScriptObject(const Object* object, R released, F&& use) {
    // A wrapper whose script object was collected, or disposed at cleanup, gets the fallback value
    // without touching the isolate at all.
    if (!object->hasScriptObject()) {
        return released;
    }
    v8::Isolate* isolate = Object::_getIsolate();
    // Locals made inside `use` die with this scope, so every result handed back is a plain native
    // value: a bool, a string, an enum or a backing store.
    v8::HandleScope handleScope(isolate);
    // The catcher is not verbose: unlike Object::call, exceptions thrown here are swallowed
    // without being reported.
    v8::TryCatch tryCatch(isolate);
    return use(object->_getJSObject());
}

// The same with the property name made a script string; false when it cannot be.
template <typename F>
bool withKey(const Object* object, const char* name, F&& use) {
    return withScriptObject(object, false, [&](v8::Local<v8::Object> jsObject) {
        v8::Local<v8::String> key;
        // The name is read up to its terminating zero; making the string fails only when V8 cannot
        // allocate it, and the access then reports false.
        return v8::String::NewFromUtf8(Object::_getIsolate(), name, v8::NewStringType::kNormal).ToLocal(&key) &&
               use(jsObject, key);
    });
}

// Functions and accessors defined on a bound class's prototype object are
// members of that class: their callbacks carry it, for the receiver check.
v8::Local<v8::Value> memberData(const Object* object) {
    Class* cls = object->_getClass();
    // Only the class's own prototype object qualifies: the same function defined on an instance or
    // a plain object carries empty data.
    return cls != nullptr && cls->getProto() == object ? cls->_callbackData() : v8::Local<v8::Value>();
}

v8::Local<v8::Value> toScript(const Value& value) {
    v8::Local<v8::Value> jsValue;
    seToJsValue(Object::_getIsolate(), value, &jsValue);
    // A value that converts to nothing becomes undefined, so Set never receives an empty handle.
    return jsValue.IsEmpty() ? v8::Undefined(Object::_getIsolate()).As<v8::Value>() : jsValue;
}

std::string utf8Of(v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(Object::_getIsolate(), value);
    // Utf8Value is null when the conversion fails; its length excludes the terminating zero, and
    // embedded zeros are kept because the length is passed.
    return *text != nullptr ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

} // namespace

bool Object::getProperty(const char* name, Value* data) {
    // Set first, so every failure path (no script object, a missing key, a throwing getter) leaves
    // the caller holding undefined.
    data->setUndefined();
    return withKey(this, name, [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        v8::Local<v8::Value> value;
        // Has works like the `in` operator, prototype chain included: a missing property returns
        // false, while a property that holds undefined returns true with undefined.
        if (!jsObject->Has(currentContext(), key).FromMaybe(false) ||
            !jsObject->Get(currentContext(), key).ToLocal(&value)) {
            return false;
        }
        jsToSeValue(_isolate, value, data);
        return true;
    });
}

bool Object::setProperty(const char* name, const Value& data) {
    return withKey(this, name, [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        // Only a throwing set yields Nothing; that is the single case reported as failure here.
        if (jsObject->Set(currentContext(), key, toScript(data)).IsNothing()) {
            printf("ERROR: %s, Set return nothing ...\n", "setProperty");
            return false;
        }
        return true;
    });
}

bool Object::deleteProperty(const char* name) {
    return withKey(this, name, [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        // A delete that throws and a refused delete, such as of a non-configurable property, both
        // give false.
        return jsObject->Delete(currentContext(), key).FromMaybe(false);
    });
}

bool Object::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                            v8::AccessorNameSetterCallback setter) {
    return withKey(this, name, [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        // The accessor is installed on this object itself, with the class as callback data when
        // this is a class prototype.
        return jsObject->SetAccessor(currentContext(), key, getter, setter, memberData(this)).FromMaybe(false);
    });
}

bool Object::defineFunction(const char* name, v8::FunctionCallback func) {
    return withKey(this, name, [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        v8::Local<v8::Function> function;
        // Each call builds a new template and function in the current context, so defining the
        // same name twice replaces the earlier function.
        return v8::FunctionTemplate::New(_isolate, func, memberData(this))
                   ->GetFunction(currentContext())
                   .ToLocal(&function) &&
               jsObject->Set(currentContext(), key, function).FromMaybe(false);
    });
}

bool Object::isFunction() const {
    // IsCallable is true for any object script can call, a callable proxy included, while toString
    // below tests IsFunction.
    return withScriptObject(this, false, [](v8::Local<v8::Object> o) { return o->IsCallable(); });
}

bool Object::isArray() const {
    return withScriptObject(this, false, [](v8::Local<v8::Object> o) { return o->IsArray(); });
}

bool Object::isTypedArray() const {
    return withScriptObject(this, false, [](v8::Local<v8::Object> o) { return o->IsTypedArray(); });
}

bool Object::isArrayBuffer() const {
    return withScriptObject(this, false, [](v8::Local<v8::Object> o) { return o->IsArrayBuffer(); });
}

Object::TypedArrayType Object::getTypedArrayType() const {
    return withScriptObject(this, TypedArrayType::NONE, [](v8::Local<v8::Object> o) {
        if (o->IsInt8Array()) return TypedArrayType::INT8;
        if (o->IsInt16Array()) return TypedArrayType::INT16;
        if (o->IsInt32Array()) return TypedArrayType::INT32;
        if (o->IsUint8Array()) return TypedArrayType::UINT8;
        // Uint8ClampedArray is a distinct kind that IsUint8Array does not match, so it needs its
        // own test.
        if (o->IsUint8ClampedArray()) return TypedArrayType::UINT8_CLAMPED;
        if (o->IsUint16Array()) return TypedArrayType::UINT16;
        if (o->IsUint32Array()) return TypedArrayType::UINT32;
        if (o->IsFloat32Array()) return TypedArrayType::FLOAT32;
        if (o->IsFloat64Array()) return TypedArrayType::FLOAT64;
        return TypedArrayType::NONE;
    });
}

bool Object::getArrayLength(uint32_t* length) const {
    // Reads "length" as a property and converts it like script does: a missing length is undefined
    // and gives 0 with true, "3" gives 3, and -1 wraps to 4294967295.
    return withKey(this, "length", [&](v8::Local<v8::Object> jsObject, v8::Local<v8::String> key) {
        v8::Local<v8::Value> value;
        v8::Local<v8::Uint32> count;
        if (!jsObject->Get(currentContext(), key).ToLocal(&value) ||
            !value->ToUint32(currentContext()).ToLocal(&count)) {
            return false;
        }
        *length = count->Value();
        return true;
    });
}

bool Object::getArrayElement(uint32_t index, Value* data) const {
    return withScriptObject(this, false, [&](v8::Local<v8::Object> jsObject) {
        v8::Local<v8::Value> value;
        // The element is read through getters and proxies like any property; a hole or an index
        // past the end gives undefined and still returns true.
        if (!jsObject->Get(currentContext(), index).ToLocal(&value)) {
            return false;
        }
        jsToSeValue(_isolate, value, data);
        return true;
    });
}

bool Object::setArrayElement(uint32_t index, const Value& data) {
    return withScriptObject(this, false, [&](v8::Local<v8::Object> jsObject) {
        return jsObject->Set(currentContext(), index, toScript(data)).FromMaybe(false);
    });
}

bool Object::getAllKeys(std::vector<std::string>* keys) const {
    return withScriptObject(this, false, [&](v8::Local<v8::Object> jsObject) {
        v8::Local<v8::Array> names;
        // Own enumerable keys without symbols; array indices can come back as numbers, which the
        // loop writes out as decimal text.
        if (!jsObject->GetOwnPropertyNames(currentContext()).ToLocal(&names)) {
            return false;
        }
        for (uint32_t i = 0, n = names->Length(); i < n; ++i) {
            v8::Local<v8::Value> name;
            if (!names->Get(currentContext(), i).ToLocal(&name)) {
                // Keys are appended to the caller's vector on success; a failed read empties the
                // whole vector, including anything the caller had put there.
                keys->clear();
                return false;
            }
            if (name->IsNumber()) {
                char text[16];
                snprintf(text, sizeof(text), "%d", name->Int32Value(currentContext()).FromMaybe(0));
                keys->emplace_back(text);
            } else if (name->IsString()) {
                keys->push_back(utf8Of(name));
            }
        }
        return true;
    });
}

bool Object::getTypedArrayData(uint8_t** data, size_t* byteLength) const {
    *data = nullptr;
    *byteLength = 0;
    return withScriptObject(this, false, [&](v8::Local<v8::Object> jsObject) {
        if (!jsObject->IsTypedArray()) {
            return false;
        }
        v8::Local<v8::TypedArray> view = jsObject.As<v8::TypedArray>();
        *data = static_cast<uint8_t*>(view->Buffer()->Data()) + view->ByteOffset();
        *byteLength = view->ByteLength();
        return true;
    });
}

bool Object::getArrayBufferData(uint8_t** data, size_t* byteLength) const {
    *data = nullptr;
    *byteLength = 0;
    return withScriptObject(this, false, [&](v8::Local<v8::Object> jsObject) {
        if (!jsObject->IsArrayBuffer()) {
            return false;
        }
        v8::Local<v8::ArrayBuffer> buffer = jsObject.As<v8::ArrayBuffer>();
        *data = static_cast<uint8_t*>(buffer->Data());
        *byteLength = buffer->ByteLength();
        return true;
    });
}

std::shared_ptr<v8::BackingStore> Object::getBackingStore() const {
    return withScriptObject(this, std::shared_ptr<v8::BackingStore>(), [](v8::Local<v8::Object> jsObject) {
        if (jsObject->IsArrayBuffer()) {
            // The returned shared_ptr keeps the memory alive even after the script object is
            // collected.
            return jsObject.As<v8::ArrayBuffer>()->GetBackingStore();
        }
        if (jsObject->IsTypedArray()) {
            return jsObject.As<v8::TypedArray>()->Buffer()->GetBackingStore();
        }
        return std::shared_ptr<v8::BackingStore>();
    });
}

std::string Object::toString() const {
    return withScriptObject(this, std::string("[object Object]"), [](v8::Local<v8::Object> jsObject) {
        // Only functions, arrays and typed arrays run the script's own conversion; a plain object
        // with its own toString still gives "[object Object]".
        if (jsObject->IsFunction() || jsObject->IsArray() || jsObject->IsTypedArray()) {
            v8::Local<v8::String> text;
            if (jsObject->ToString(currentContext()).ToLocal(&text)) {
                return utf8Of(text);
            }
            // The script's own conversion threw (an element without a string
            // form, such as a symbol or an object without prototype): the
            // object's kind is the text instead.
            if (jsObject->ObjectProtoToString(currentContext()).ToLocal(&text)) {
                return utf8Of(text);
            }
        }
        // Reached also when both conversions threw; an ArrayBuffer keeps its own label.
        return std::string(jsObject->IsArrayBuffer() ? "[object ArrayBuffer]" : "[object Object]");
    });
}

} // namespace se
