#pragma once

#include <v8.h>

namespace se {

class Object;

// Internal fields of every instance of a bound class: the native pointer,
// and the class the instance was made from (what the receiver check of
// class members reads).
constexpr int kNativePointerField = 0;
constexpr int kClassField = 1;
constexpr int kInternalFieldCount = 2;

// The V8 handle of one script object: weak unless referenced, the native
// pointer stored in the object's first internal field. When the collector
// takes the object, the owning se::Object hears of it in two passes: inside
// the collection (no engine calls allowed) and after it (finalizers run).
class ObjectWrap {
public:
    ObjectWrap() = default;
    ~ObjectWrap();
    ObjectWrap(const ObjectWrap&) = delete;
    ObjectWrap& operator=(const ObjectWrap&) = delete;

    // Takes a weak handle on the object for `owner`.
    bool init(v8::Local<v8::Object> handle, Object* owner);

    void wrap(void* nativeObject);
    void* getNativeObject() const { return _nativeObject; }
    Object* getOwner() const { return _owner; }
    static void* unwrap(v8::Local<v8::Object> handle);

    v8::Local<v8::Object> handle() const;
    v8::Local<v8::Object> handle(v8::Isolate* isolate) const;
    bool isEmpty() const { return _handle.IsEmpty(); }

    // Make the handle strong (ref) or weak again (unref, at the last one).
    void ref();
    void unref();
    // Drops the handle without telling the owner.
    void dispose();

private:
    void makeWeak();
    static void weakCallback(const v8::WeakCallbackInfo<ObjectWrap>& data);
    static void finalizeCallback(const v8::WeakCallbackInfo<ObjectWrap>& data);

    int _refs = 0;
    v8::Global<v8::Object> _handle;
    void* _nativeObject = nullptr;
    Object* _owner = nullptr;
};

} // namespace se
