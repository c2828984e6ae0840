#pragma once

#include "scripting/js-bindings/jswrapper/v8/Value.h"

namespace se {

class Object;

// What a binding function sees of one call: the native object bound to the
// receiver, the receiver's wrapper, the arguments and the return value.
class State {
public:
    // Finalizers and getters.
    explicit State(void* nativeThisObject) : _nativeThisObject(nativeThisObject) {}
    // Methods, static functions and setters.
    State(void* nativeThisObject, const ValueArray& args) : _nativeThisObject(nativeThisObject), _args(&args) {}
    // Constructors: the new object is retained for the call.
    State(Object* thisObject, const ValueArray& args);
    ~State() {
        if (_thisObject != nullptr) {
            releaseThisObject();
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* nativeThisObject() const { return _nativeThisObject; }
    // Looked up from the native pointer on first use; null when not bound.
    Object* thisObject();
    const ValueArray& args() const { return _args != nullptr ? *_args : EmptyValueArray; }
    Value& rval() { return _retVal; }

private:
    void releaseThisObject();

    void* _nativeThisObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    Value _retVal;
};

} // namespace se
