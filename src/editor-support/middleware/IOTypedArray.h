#pragma once

// An I/O buffer whose bytes are a script typed array's, so that native code
// writes what the scripts read without a copy. The array is rooted for the
// buffer's life; growing takes a new array (from the typed-array pool when
// asked) and gives the old one back.

#include <cstddef>
#include <memory>

#include "editor-support/middleware/IOBuffer.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {
namespace middleware {

class IOTypedArray : public IOBuffer {
public:
    // Without a running script engine the buffer has no storage.
    IOTypedArray(se::Object::TypedArrayType arrayType, size_t defaultSize, bool usePool = false);
    ~IOTypedArray() override;

    void resize(size_t newLen, bool needCopy) override;
    // The array to hand to the scripts.
    se::Object* getTypeArray() const { return _typeArray; }

private:
    se::Object* obtain(size_t bytes) const;
    void giveBack(se::Object* array, size_t bytes) const;
    // Takes the array's storage as this buffer's.
    bool adopt(se::Object* array);

    se::Object::TypedArrayType _arrayType;
    se::Object* _typeArray = nullptr;
    bool _usePool = false;
    std::shared_ptr<v8::BackingStore> _store;
};

} // namespace middleware
} // namespace keel
