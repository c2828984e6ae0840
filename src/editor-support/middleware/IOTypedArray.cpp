/*
 * Backs the IOBuffer storage with a script typed array, taken from TypedArrayPool or created and
 * rooted, and adopts its data pointer and length as _buffer and _bufferSize. resize swaps in a
 * larger array and gives the old one back the way it was obtained. The destructor clears _buffer
 * so the base destructor's delete[] has nothing to free.
 */
#include "editor-support/middleware/IOTypedArray.h"

#include <cstring>

#include "editor-support/middleware/TypedArrayPool.h"

namespace keel {
namespace middleware {

IOTypedArray::IOTypedArray(se::Object::TypedArrayType arrayType, size_t defaultSize, bool usePool)
    : _arrayType(arrayType), _usePool(usePool) {
    se::Object* array = obtain(defaultSize);
    // When the array's data cannot be read, it is given back at once and the buffer keeps no
    // storage.
    if (array != nullptr && !adopt(array)) {
        giveBack(array, 0);
    }
}

IOTypedArray::~IOTypedArray() {
    if (_typeArray != nullptr) {
        giveBack(_typeArray, _bufferSize);
        _typeArray = nullptr;
    }
    // The storage was the array's: the IOBuffer part frees nothing.
    _buffer = nullptr;
    _bufferSize = 0;
}

se::Object* IOTypedArray::obtain(size_t bytes) const {
    if (_usePool) {
        return TypedArrayPool::getInstance()->pop(_arrayType, bytes);
    }
    if (bytes > kMaxBytes) {
        return nullptr;
    }
    // Whole elements of any type.
    se::Object* array = se::Object::createTypedArray(_arrayType, nullptr, (bytes + 7) / 8 * 8);
    if (array != nullptr) {
        array->root();
    }
    return array;
}

void IOTypedArray::giveBack(se::Object* array, size_t bytes) const {
    if (_usePool) {
        TypedArrayPool::getInstance()->push(_arrayType, bytes, array);
        return;
    }
    array->unroot();
    array->decRef();
}

bool IOTypedArray::adopt(se::Object* array) {
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!array->getTypedArrayData(&data, &length)) {
        return false;
    }
    _typeArray = array;
    // _store keeps a shared reference to the array's backing store alongside the raw data pointer.
    _store = array->getBackingStore();
    _buffer = data;
    _bufferSize = length;
    return true;
}

void IOTypedArray::resize(size_t newLen, bool needCopy) {
    if (_bufferSize >= newLen) {
        return;
    }
    se::Object* array = obtain(newLen);
    uint8_t* data = nullptr;
    size_t length = 0;
    // A pooled array may be shorter than asked, so its length is checked; on any failure the old
    // array stays in use and out-of-range is set.
    if (array == nullptr || !array->getTypedArrayData(&data, &length) || length < newLen) {
        if (array != nullptr) {
            giveBack(array, length);
        }
        _outRange = true;
        return;
    }
    if (needCopy && _buffer != nullptr) {
        // The copy must happen before adopt, which overwrites _buffer and _bufferSize.
        std::memcpy(data, _buffer, _bufferSize);
    }
    // The old array and its size are saved first because adopt replaces both fields.
    se::Object* old = _typeArray;
    const size_t oldSize = _bufferSize;
    adopt(array);
    if (old != nullptr) {
        giveBack(old, oldSize);
    }
    _outRange = false;
}

} // namespace middleware
} // namespace keel
