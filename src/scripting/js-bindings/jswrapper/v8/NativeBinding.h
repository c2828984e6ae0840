#pragma once

// The seam between V8 and the se types: binding native pointers to script
// objects, and converting values at every crossing.

#include <v8.h>

#include <vector>

#include "scripting/js-bindings/jswrapper/v8/Value.h"

namespace se {

class Object;
class ObjectWrap;

// Where the native pointer of an object without internal fields lives: a
// malloc'ed record owned by a "__PrivateData" holder object.
struct PrivateData {
    void* data;
    Object* seObj; // the holder
    Object* owner; // the wrapper of the object the record binds
};

// The property under which objects without internal fields keep their holder.
constexpr const char* kPrivateDataKey = "__kl_private_data";

// False when the object cannot take a holder (a proxy or a frozen object,
// for example): nothing is bound then.
bool setPrivate(v8::Isolate* isolate, ObjectWrap& wrap, void* data, PrivateData** outInternalData);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> object);
// The native pointer of the receiver of a call. `data` is the callback's
// data: class members carry their class there, and their receiver must be
// an instance of that class or of a subclass, else the result is null.
void* getPrivateOfReceiver(v8::Isolate* isolate, v8::Local<v8::Object> receiver, v8::Local<v8::Value> data);
void clearPrivate(v8::Isolate* isolate, ObjectWrap& wrap);
// The finalizer of "__PrivateData" holders; a null record is ignored.
void privateDataFinalize(void* record);

void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsValue, Value* out);
void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ValueArray* out);
void seToJsValue(v8::Isolate* isolate, const Value& value, v8::Local<v8::Value>* out);
void seToJsArgs(v8::Isolate* isolate, const ValueArray& args, std::vector<v8::Local<v8::Value>>* out);
void setReturnValue(const Value& value, const v8::FunctionCallbackInfo<v8::Value>& info);
void setReturnValue(const Value& value, const v8::PropertyCallbackInfo<v8::Value>& info);

} // namespace se
