/*
 * Carries the receiver for one binding call. The Object constructor retains the wrapper it is
 * given, thisObject resolves the wrapper lazily from the native pointer, and the destructor
 * releases any non-null wrapper.
 */
#include "scripting/js-bindings/jswrapper/v8/State.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) {
        _thisObject->incRef();
    }
}

void State::releaseThisObject() {
    _thisObject->decRef();
}

Object* State::thisObject() {
    if (_thisObject == nullptr && _nativeThisObject != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThisObject);
    }
    return _thisObject;
}

} // namespace se
