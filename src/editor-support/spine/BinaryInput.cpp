/*
 * Implements bounds-checked big-endian and varint reads over a byte range. A failure is sticky:
 * later reads return zero or false. Counts, indices and string lengths are checked against the
 * bytes left before they are used.
 */
#include "editor-support/spine/BinaryInput.h"

#include <cstring>

namespace spine {

unsigned char BinaryInput::readByte() {
    // Once _failed is set, even bytes still in range are not read.
    if (_failed || _cursor >= _end) {
        _failed = true;
        return 0;
    }
    return *_cursor++;
}

uint32_t BinaryInput::readUInt32() {
    if (_failed || _end - _cursor < 4) {
        _failed = true;
        return 0;
    }
    // The byte order is big-endian, so bytes 01 02 03 04 give 0x01020304.
    uint32_t value = static_cast<uint32_t>(_cursor[0]) << 24 | static_cast<uint32_t>(_cursor[1]) << 16 |
                     static_cast<uint32_t>(_cursor[2]) << 8 | static_cast<uint32_t>(_cursor[3]);
    _cursor += 4;
    return value;
}

float BinaryInput::readFloat() {
    uint32_t bits = readUInt32();
    float value;
    // memcpy reinterprets the four bytes as a float without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BinaryInput::readVarint() {
    uint32_t value = 0;
    // The shifts are 0, 7, 14, 21 and 28, so at most five bytes are read. A fifth byte with its
    // high bit set stops the loop anyway.
    for (int shift = 0; shift <= 28; shift += 7) {
        unsigned char b = readByte();
        value |= static_cast<uint32_t>(b & 0x7F) << shift;  // the fifth group's excess bits drop
        if (!(b & 0x80)) break;
    }
    return value;
}

int32_t BinaryInput::readSignedVarint() {
    uint32_t value = readVarint();
    // Zig-zag decoding maps 1 to -1, 2 to 1 and 3 to -2.
    return static_cast<int32_t>((value >> 1) ^ (0u - (value & 1)));
}

bool BinaryInput::readCount(size_t& count, size_t bytesPerItem) {
    count = readVarint();
    if (_failed) return false;
    // Dividing the remaining bytes avoids overflowing count * bytesPerItem. A bytesPerItem of 0
    // skips the check.
    if (bytesPerItem && count > remaining() / bytesPerItem) {
        count = 0;
        return fail();
    }
    return true;
}

bool BinaryInput::readIndex(size_t limit, size_t& index) {
    index = readVarint();
    if (_failed) return false;
    return index < limit || fail();
}

bool BinaryInput::readString(String& out) {
    uint32_t length = readVarint();
    if (_failed) return false;
    if (length == 0) {
        out = String();
        return true;
    }
    // A length of 3 means two bytes of text follow.
    size_t bytes = length - 1;
    if (bytes > remaining()) return fail();
    out = String(reinterpret_cast<const char*>(_cursor), bytes);
    _cursor += bytes;
    return true;
}

} // namespace spine
