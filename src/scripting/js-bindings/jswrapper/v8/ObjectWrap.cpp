/*
 * Keeps one V8 object handle for an se::Object. init takes the handle weak, and ref/unref switch
 * it to strong and back by count. wrap stores the native pointer in the object's internal field.
 * When the collector takes a weak object, weakCallback resets the handle and tells the owner, and
 * finalizeCallback tells the owner again after the collection.
 */
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

ObjectWrap::~ObjectWrap() {
    dispose();
}

bool ObjectWrap::init(v8::Local<v8::Object> handle, Object* owner) {
    _handle.Reset(v8::Isolate::GetCurrent(), handle);
    _owner = owner;
    makeWeak();
    return true;
}

void ObjectWrap::wrap(void* nativeObject) {
    _nativeObject = nativeObject;
    v8::Local<v8::Object> object = handle();
    // Objects without enough internal fields keep the pointer only in _nativeObject.
    if (!object.IsEmpty() && object->InternalFieldCount() > kNativePointerField) {
        object->SetAlignedPointerInInternalField(kNativePointerField, nativeObject);
    }
}

void* ObjectWrap::unwrap(v8::Local<v8::Object> handle) {
    return handle->GetAlignedPointerFromInternalField(kNativePointerField);
}

v8::Local<v8::Object> ObjectWrap::handle() const {
    return handle(v8::Isolate::GetCurrent());
}

v8::Local<v8::Object> ObjectWrap::handle(v8::Isolate* isolate) const {
    return _handle.Get(isolate);
}

void ObjectWrap::ref() {
    if (!_handle.IsEmpty()) {
        _handle.ClearWeak();
    }
    ++_refs;
}

void ObjectWrap::unref() {
    if (_refs == 0) {
        return;
    }
    // Only the unref that takes the count from 1 to 0 makes the handle weak again; unrefs at 0 are
    // ignored.
    if (--_refs == 0) {
        makeWeak();
    }
}

void ObjectWrap::dispose() {
    if (!_handle.IsEmpty()) {
        _handle.ClearWeak();
        _handle.Reset();
    }
}

void ObjectWrap::makeWeak() {
    if (!_handle.IsEmpty()) {
        _handle.SetWeak(this, weakCallback, v8::WeakCallbackType::kParameter);
    }
}

// First pass, inside the collection: only the handle and native tables may
// be touched here.
void ObjectWrap::weakCallback(const v8::WeakCallbackInfo<ObjectWrap>& data) {
    ObjectWrap* wrap = data.GetParameter();
    // V8 requires a first-pass callback to reset the handle.
    wrap->_handle.Reset();
    if (wrap->_owner != nullptr) {
        Object::_onScriptObjectCollected(wrap->_owner);
        data.SetSecondPassCallback(finalizeCallback);
    }
}

// Second pass, after the collection: native finalizers may use the engine.
void ObjectWrap::finalizeCallback(const v8::WeakCallbackInfo<ObjectWrap>& data) {
    Object::_onScriptObjectFinalized(data.GetParameter()->_owner);
}

} // namespace se
