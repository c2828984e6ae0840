/*
 * Scope guard for an se::Object: the constructor roots it, and the destructor unroots it and gives
 * back one reference. A null object does nothing either way.
 */
#include "scripting/js-bindings/jswrapper/v8/HandleObject.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

HandleObject::HandleObject(Object* object) : _object(object) {
    if (_object != nullptr) {
        _object->root();
    }
}

HandleObject::~HandleObject() {
    if (_object != nullptr) {
        _object->unroot();
        _object->decRef();
    }
}

} // namespace se
