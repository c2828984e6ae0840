/*
 * Holds either a rooted, reference-counted script typed array together with its backing store, or
 * plain memory. Every change goes through take, which acquires the new object before unbind lets
 * the old one go. Copying a block binds the same array again.
 */
#include "renderer/scene/SharedBlock.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {
namespace renderer {

// Members start from their defaults, so the unbind inside the assignment finds nothing to let go.
SharedBlock::SharedBlock(const SharedBlock& other) { *this = other; }

SharedBlock& SharedBlock::operator=(const SharedBlock& other) {
    if (&other != this) {
        take(other._object, other._store, other._data, other._byteLength);
    }
    return *this;
}

SharedBlock::~SharedBlock() { unbind(); }

void SharedBlock::take(se::Object* object, const std::shared_ptr<v8::BackingStore>& store, uint8_t* data,
                       size_t length) {
    // The new array first: it may be the one bound now.
    if (object != nullptr) {
        object->root();
        object->incRef();
    }
    unbind();
    _object = object;
    _store = store;
    _data = data;
    // Null data always yields length 0, whatever length was passed.
    _byteLength = data != nullptr ? length : 0;
}

bool SharedBlock::bind(se::Object* typedArray) {
    // The same array: no change and no extra root.
    if (typedArray != nullptr && typedArray == _object) {
        return true;
    }
    if (typedArray == nullptr) {
        unbind();
        return true;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!typedArray->getTypedArrayData(&data, &length)) {
        unbind();
        return false;
    }
    take(typedArray, typedArray->getBackingStore(), data, length);
    return true;
}

void SharedBlock::bindMemory(void* data, size_t byteLength) {
    take(nullptr, nullptr, static_cast<uint8_t*>(data), byteLength);
}

void SharedBlock::unbind() {
    se::Object* object = _object;
    _object = nullptr;
    _store.reset();
    _data = nullptr;
    _byteLength = 0;
    // The fields are cleared before the object is unrooted and released.
    if (object != nullptr) {
        object->unroot();
        object->decRef();
    }
}

} // namespace renderer
} // namespace keel
