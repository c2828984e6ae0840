#pragma once

// Bytes the renderer shares with the scripts: a script typed array (rooted
// and retained while bound, its backing store held so the bytes stay where
// they are), or plain memory whose native owner keeps it alive. Nothing is
// copied: both sides see every write at once.
//
// The scripts may hand over any array, of any length: whoever reads or
// writes through a block checks the offset against byteLength() first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace se {
class Object;
}

namespace v8 {
class BackingStore;
}

namespace keel {
namespace renderer {

class SharedBlock {
public:
    SharedBlock() = default;
    // Binds the same array again (one more root and reference).
    SharedBlock(const SharedBlock& other);
    SharedBlock& operator=(const SharedBlock& other);
    ~SharedBlock();

    // Binds a typed array in place of what was bound. The array already
    // bound: nothing changes. Null, or an object that is not a typed array,
    // leaves the block unbound (false for the latter).
    bool bind(se::Object* typedArray);
    // Binds memory the caller keeps alive while bound.
    void bindMemory(void* data, size_t byteLength);
    void unbind();

    uint8_t* data() const { return _data; }
    size_t byteLength() const { return _byteLength; }
    se::Object* object() const { return _object; }
    // Whole elements of this size the block holds.
    size_t count(size_t elementBytes) const { return elementBytes != 0 ? _byteLength / elementBytes : 0; }
    // Whether `bytes` bytes from `offset` lie inside the block.
    bool contains(size_t offset, size_t bytes) const {
        return offset <= _byteLength && bytes <= _byteLength - offset;
    }
    bool isAligned(size_t alignment) const { return reinterpret_cast<uintptr_t>(_data) % alignment == 0; }

    // Unaligned access at a byte offset the caller has checked.
    template <typename T> T load(size_t offset) const {
        T value;
        std::memcpy(&value, _data + offset, sizeof(T));
        return value;
    }
    template <typename T> void store(size_t offset, T value) const { std::memcpy(_data + offset, &value, sizeof(T)); }

private:
    void take(se::Object* object, const std::shared_ptr<v8::BackingStore>& store, uint8_t* data, size_t length);

    se::Object* _object = nullptr;
    std::shared_ptr<v8::BackingStore> _store;
    uint8_t* _data = nullptr;
    size_t _byteLength = 0;
};

} // namespace renderer
} // namespace keel
