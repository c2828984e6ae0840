#pragma once

#include <type_traits>

namespace keel {

// Base of engine objects whose lifetime native owners and script wrappers
// share. The count starts at 1; the release that takes it to 0 deletes the
// object. Main thread only: the count is a plain integer.
class Ref {
public:
    virtual ~Ref() = default;

    void retain() { ++_referenceCount; }
    void release();
    // Parks one reference in the current autorelease pool, released when the
    // pool is next cleared (once per frame).
    Ref* autorelease();

    int getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    Ref(const Ref&) : Ref() {}
    Ref& operator=(const Ref&) { return *this; }

private:
    int _referenceCount = 1;
};

// Points `held` at `object`, taking a reference to it and giving back the one
// `held` had. False, and nothing changes, when it already points there.
// (`object` takes no part in deducing T, so null needs no cast.)
template <typename T>
bool replaceRetained(T*& held, typename std::enable_if<true, T>::type* object) {
    if (object == held) {
        return false;
    }
    if (object != nullptr) {
        object->retain();
    }
    if (held != nullptr) {
        held->release();
    }
    held = object;
    return true;
}

// Holds one reference to an object for a scope: a callback run inside it may
// drop every other reference without the object going before the scope ends.
class ScopedRetain {
public:
    explicit ScopedRetain(Ref* object) : _object(object) { _object->retain(); }
    ~ScopedRetain() { _object->release(); }
    ScopedRetain(const ScopedRetain&) = delete;
    ScopedRetain& operator=(const ScopedRetain&) = delete;

private:
    Ref* _object;
};

} // namespace keel
