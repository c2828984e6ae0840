#pragma once

namespace se {

// The reference count under se::Object: starts at 1; the decRef that takes
// it to 0 deletes the object. Main thread only.
class RefCounter {
public:
    void incRef() { ++_refCount; }
    void decRef();
    int getRefCount() const { return _refCount; }

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

private:
    int _refCount = 1;
};

} // namespace se
