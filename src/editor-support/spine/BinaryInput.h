#pragma once

#include "editor-support/spine/SpineString.h"

#include <cstddef>
#include <cstdint>

namespace spine {

// Checked reads over a byte range. A read past the end sets failed() and
// gives zeros from then on.
class BinaryInput {
public:
    BinaryInput(const unsigned char* data, size_t length) : _cursor(data), _end(data + length) {}

    bool failed() const { return _failed; }
    size_t remaining() const { return _failed ? 0 : static_cast<size_t>(_end - _cursor); }

    unsigned char readByte();
    signed char readSByte() { return static_cast<signed char>(readByte()); }
    bool readBool() { return readByte() != 0; }
    uint32_t readUInt32();
    float readFloat();
    // 1 to 5 bytes, 7 bits each, low group first.
    uint32_t readVarint();
    // As readVarint, then zig-zag decoded.
    int32_t readSignedVarint();
    // A count of items that take at least bytesPerItem bytes each: fails
    // when the rest of the data cannot hold them.
    bool readCount(size_t& count, size_t bytesPerItem = 1);
    // An index below limit.
    bool readIndex(size_t limit, size_t& index);
    // Varint length + 1, then the bytes; length 0 is a null string.
    bool readString(String& out);

private:
    bool fail() {
        _failed = true;
        return false;
    }

    const unsigned char* _cursor;
    const unsigned char* _end;
    bool _failed = false;
};

} // namespace spine
