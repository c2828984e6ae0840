#pragma once

namespace se {

class Object;

// Owns a freshly created se::Object for one native scope: takes over its
// creating reference, roots it, and unroots and releases it at the end.
class HandleObject {
public:
    explicit HandleObject(Object* object);
    ~HandleObject();
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    Object* get() const { return _object; }
    Object* operator->() const { return _object; }
    bool isEmpty() const { return _object == nullptr; }

private:
    Object* _object;
};

} // namespace se
