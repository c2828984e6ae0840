#pragma once

#include <v8.h>

namespace se {

class RefCounter;

// The V8 handle of one script object: weak unless referenced, the native
// pointer stored in the object's first internal field, and the callback
// that runs when the collector takes the object.
class ObjectWrap {
public:
    using FinalizeFunc = void (*)(void* nativeObject);

    ObjectWrap() = default;
    ~ObjectWrap();
    ObjectWrap(const ObjectWrap&) = delete;
    ObjectWrap& operator=(const ObjectWrap&) = delete;

    // Takes a weak handle on the object. `owner` is kept alive from the
    // moment the collector takes the object until the finalizer has run.
    bool init(v8::Local<v8::Object> handle, RefCounter* owner);
    void setFinalizeCallback(FinalizeFunc finalizeCb) { _finalizeCb = finalizeCb; }

    void wrap(void* nativeObject);
    void* getNativeObject() const { return _nativeObject; }
    static void* unwrap(v8::Local<v8::Object> handle);

    v8::Local<v8::Object> handle() const;
    v8::Local<v8::Object> handle(v8::Isolate* isolate) const;
    bool isEmpty() const { return _handle.IsEmpty(); }

    // Make the handle strong (ref) or weak again (unref, at the last one).
    void ref();
    void unref();
    // Drops the handle without running the finalizer.
    void dispose();

private:
    void makeWeak();
    static void weakCallback(const v8::WeakCallbackInfo<ObjectWrap>& data);
    static void finalizeCallback(const v8::WeakCallbackInfo<ObjectWrap>& data);

    int _refs = 0;
    v8::Global<v8::Object> _handle;
    void* _nativeObject = nullptr;
    FinalizeFunc _finalizeCb = nullptr;
    RefCounter* _owner = nullptr;
};

} // namespace se
