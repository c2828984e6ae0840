#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"

#include <cstdlib>
#include <cstring>

#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/NativePtrToObjectMap.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace se {

namespace {

// V8 aborts on text longer than a script string can be; such text becomes
// undefined instead.
bool fitsScriptString(size_t length) {
    return length <= static_cast<size_t>(v8::String::kMaxLength);
}

v8::Local<v8::String> privateDataKey(v8::Isolate* isolate) {
    return ScriptEngine::getInstance()->_getPrivateDataKey(isolate);
}

// The class an instance of a bound class was made from; null for any other object.
Class* instanceClass(v8::Local<v8::Object> object) {
    if (object->InternalFieldCount() < kInternalFieldCount) {
        return nullptr;
    }
    return static_cast<Class*>(object->GetAlignedPointerFromInternalField(kClassField));
}

// The record kept by a "__PrivateData" holder, or null when `holder` is not
// such a holder (scripts can put anything under the key).
PrivateData* holderRecord(v8::Local<v8::Value> holder) {
    if (!holder->IsObject()) {
        return nullptr;
    }
    v8::Local<v8::Object> holderObject = holder.As<v8::Object>();
    Class* holderClass = ScriptEngine::getInstance()->_getPrivateDataClass();
    if (holderClass == nullptr || instanceClass(holderObject) != holderClass) {
        return nullptr;
    }
    return static_cast<PrivateData*>(ObjectWrap::unwrap(holderObject));
}

// Reads the holder of an object without internal fields, if it has one. A
// proxy's traps or a getter may throw: that is "no holder", and nothing is
// left pending.
bool readHolder(v8::Isolate* isolate, v8::Local<v8::Object> object, v8::Local<v8::Value>* holder) {
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::String> key = privateDataKey(isolate);
    if (!object->Has(context, key).FromMaybe(false)) {
        return false;
    }
    return object->Get(context, key).ToLocal(holder);
}

} // namespace

bool setPrivate(v8::Isolate* isolate, ObjectWrap& wrap, void* data, PrivateData** outInternalData) {
    *outInternalData = nullptr;
    v8::Local<v8::Object> object = wrap.handle(isolate);
    if (object->InternalFieldCount() > 0) {
        wrap.wrap(data);
        return true;
    }
    Class* holderClass = ScriptEngine::getInstance()->_getPrivateDataClass();
    Object* holder = Object::createObjectWithClass(holderClass);
    if (holder == nullptr) {
        return false;
    }
    auto* record = static_cast<PrivateData*>(malloc(sizeof(PrivateData)));
    record->data = data;
    record->seObj = holder;
    record->owner = wrap.getOwner();
    holder->_getWrap().wrap(record);
    // Defined, not assigned: a setter of that name up the prototype chain
    // must not see the holder. A proxy's trap may still throw, and a frozen
    // object refuses; either way nothing is bound.
    v8::TryCatch tryCatch(isolate);
    if (!object->DefineOwnProperty(isolate->GetCurrentContext(), privateDataKey(isolate), holder->_getJSObject())
             .FromMaybe(false)) {
        holder->_getWrap().wrap(nullptr);
        free(record);
        holder->decRef();
        return false;
    }
    *outInternalData = record;
    return true;
}

void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value->IsObject()) {
        return getPrivate(isolate, value.As<v8::Object>());
    }
    return nullptr;
}

void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object) {
    if (object->InternalFieldCount() > 0) {
        return ObjectWrap::unwrap(object);
    }
    v8::Local<v8::Value> holder;
    if (!readHolder(isolate, object, &holder)) {
        return nullptr;
    }
    PrivateData* record = holderRecord(holder);
    return record != nullptr ? record->data : nullptr;
}

void* getPrivateOfReceiver(v8::Isolate* isolate, v8::Local<v8::Object> receiver, v8::Local<v8::Value> data) {
    const Class* expected = Class::_fromCallbackData(data);
    if (expected == nullptr) {
        return getPrivate(isolate, receiver);
    }
    if (receiver->InternalFieldCount() >= kInternalFieldCount) {
        const auto* actual = static_cast<const Class*>(receiver->GetAlignedPointerFromInternalField(kClassField));
        if (actual != expected && (actual == nullptr || !actual->isSubclassOf(expected))) {
            return nullptr;
        }
        return receiver->GetAlignedPointerFromInternalField(kNativePointerField);
    }
    // An object bound through a holder has the class of its wrapper.
    void* native = getPrivate(isolate, receiver);
    if (native == nullptr) {
        return nullptr;
    }
    auto it = NativePtrToObjectMap::find(native);
    const Class* actual = it != NativePtrToObjectMap::end() ? it->second->_getClass() : nullptr;
    return actual != nullptr && actual->isSubclassOf(expected) ? native : nullptr;
}

void clearPrivate(v8::Isolate* isolate, ObjectWrap& wrap) {
    v8::Local<v8::Object> object = wrap.handle(isolate);
    if (object.IsEmpty()) {
        return;
    }
    if (object->InternalFieldCount() > 0) {
        wrap.wrap(nullptr);
        return;
    }
    v8::Local<v8::Value> holder;
    if (!readHolder(isolate, object, &holder)) {
        return;
    }
    PrivateData* record = holderRecord(holder);
    if (record == nullptr) {
        return;
    }
    {
        v8::TryCatch tryCatch(isolate);
        object->Delete(isolate->GetCurrentContext(), privateDataKey(isolate)).FromMaybe(false);
    }
    // The holder forgets the record before it is freed, and the record's
    // reference on the holder is given back: the holder's later collection
    // then has nothing left to finalize.
    Object* holderObject = record->seObj;
    holderObject->_getWrap().wrap(nullptr);
    free(record);
    holderObject->decRef();
}

void privateDataFinalize(void* nativeRecord) {
    auto* record = static_cast<PrivateData*>(nativeRecord);
    if (record == nullptr) {
        return;
    }
    record->seObj->decRef();
    free(record);
}

void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsValue, Value* out) {
    if (jsValue->IsNull()) {
        out->setNull();
    } else if (jsValue->IsUndefined()) {
        out->setUndefined();
    } else if (jsValue->IsNumber()) {
        out->setNumber(jsValue.As<v8::Number>()->Value());
    } else if (jsValue->IsString()) {
        v8::Local<v8::String> text = jsValue.As<v8::String>();
        std::string utf8(static_cast<size_t>(text->Utf8Length(isolate)), '\0');
        text->WriteUtf8(isolate, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
        out->setString(std::move(utf8));
    } else if (jsValue->IsBoolean()) {
        out->setBoolean(jsValue.As<v8::Boolean>()->Value());
    } else if (jsValue->IsObject()) {
        v8::HandleScope handleScope(isolate);
        v8::Local<v8::Object> jsObject = jsValue.As<v8::Object>();
        void* nativePtr = getPrivate(isolate, jsObject);
        Object* object = nativePtr != nullptr ? Object::getObjectWithPtr(nativePtr) : nullptr;
        if (object == nullptr) {
            object = Object::_createJSObject(nullptr, jsObject);
        }
        out->setObject(object, true);
        object->decRef();
    }
    // Symbols and other kinds leave the value as it was.
}

void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ValueArray* out) {
    v8::Isolate* isolate = info.GetIsolate();
    const int count = info.Length();
    for (int i = 0; i < count; ++i) {
        v8::Local<v8::Value> arg = info[i];
        // Numbers are the common case: no conversion call for them.
        if (arg->IsNumber()) {
            out->emplace_back(arg.As<v8::Number>()->Value());
        } else {
            out->emplace_back();
            jsToSeValue(isolate, arg, &out->back());
        }
    }
}

void seToJsValue(v8::Isolate* isolate, const Value& value, v8::Local<v8::Value>* out) {
    switch (value.getType()) {
    case Value::Type::Undefined:
        *out = v8::Undefined(isolate);
        break;
    case Value::Type::Null:
        *out = v8::Null(isolate);
        break;
    case Value::Type::Number:
        *out = v8::Number::New(isolate, value.toNumber());
        break;
    case Value::Type::Boolean:
        *out = v8::Boolean::New(isolate, value.toBoolean());
        break;
    case Value::Type::String: {
        const std::string& text = value.toString();
        v8::Local<v8::String> jsText;
        if (fitsScriptString(text.size()) &&
            v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
                .ToLocal(&jsText)) {
            *out = jsText;
        } else {
            *out = v8::Local<v8::Value>();
        }
        break;
    }
    case Value::Type::Object:
        *out = value.toObject()->_getJSObject();
        break;
    }
}

void seToJsArgs(v8::Isolate* isolate, const ValueArray& args, std::vector<v8::Local<v8::Value>>* out) {
    for (const Value& arg : args) {
        v8::Local<v8::Value> jsValue;
        seToJsValue(isolate, arg, &jsValue);
        out->push_back(jsValue);
    }
}

namespace {

// The script value of a native result. Strings end at their first NUL byte;
// a string V8 cannot hold (too long) and a released object give undefined.
template <typename ReturnValue>
void writeReturnValue(const Value& value, ReturnValue returnValue, v8::Isolate* isolate) {
    switch (value.getType()) {
    case Value::Type::Undefined:
        returnValue.SetUndefined();
        break;
    case Value::Type::Null:
        returnValue.SetNull();
        break;
    case Value::Type::Number:
        returnValue.Set(value.toNumber());
        break;
    case Value::Type::Boolean:
        returnValue.Set(value.toBoolean());
        break;
    case Value::Type::String: {
        v8::Local<v8::String> text;
        const char* chars = value.toString().c_str();
        if (fitsScriptString(strnlen(chars, value.toString().size())) &&
            v8::String::NewFromUtf8(isolate, chars).ToLocal(&text)) {
            returnValue.Set(text);
        } else {
            returnValue.SetUndefined();
        }
        break;
    }
    case Value::Type::Object: {
        v8::Local<v8::Object> object = value.toObject()->_getJSObject();
        if (object.IsEmpty()) {
            returnValue.SetUndefined();
        } else {
            returnValue.Set(object);
        }
        break;
    }
    }
}

} // namespace

void setReturnValue(const Value& value, const v8::FunctionCallbackInfo<v8::Value>& info) {
    writeReturnValue(value, info.GetReturnValue(), info.GetIsolate());
}

void setReturnValue(const Value& value, const v8::PropertyCallbackInfo<v8::Value>& info) {
    writeReturnValue(value, info.GetReturnValue(), info.GetIsolate());
}

} // namespace se
