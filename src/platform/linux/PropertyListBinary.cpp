// Binary ("bplist00") property lists: every offset and count is checked against
// the buffer, references that loop back into an object being read fail, and the
// bytes built are budgeted against the file size, so references shared many
// times over (each one is copied out in full) cannot blow up.
#include "platform/linux/PropertyList.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace keel {
namespace PropertyList {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
constexpr size_t kMaxDepth = 512;

// Charged for each slot of an array and each entry of a dictionary (its map node
// with the key and value); string text is charged by its length.
constexpr size_t kArraySlotCost = sizeof(Value);
constexpr size_t kDictionaryEntryCost = sizeof(ValueMap::value_type) + 2 * sizeof(void*);
// UTF-16 units become at most 3 bytes of UTF-8 each.
constexpr size_t kMaxUtf8PerUtf16Unit = 3;

void appendUtf8(uint32_t codePoint, std::string* out) {
    if (codePoint < 0x80) {
        *out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out += static_cast<char>(0xC0 | (codePoint >> 6));
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out += static_cast<char>(0xE0 | (codePoint >> 12));
        *out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (codePoint >> 18));
        *out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

class BinaryReader {
public:
    BinaryReader(const unsigned char* bytes, size_t length)
        : _bytes(bytes), _length(length), _budget(kBinaryBuildBytesFloor + kBinaryBuildBytesPerFileByte * length) {}

    bool read(Value* root) {
        if (_length < kHeaderSize + kTrailerSize) {
            return false;
        }
        const unsigned char* trailer = _bytes + _length - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        const uint64_t objectCount = bigEndian(trailer + 8, 8);
        const uint64_t topObject = bigEndian(trailer + 16, 8);
        const uint64_t tableOffset = bigEndian(trailer + 24, 8);
        const size_t tableLimit = _length - kTrailerSize;
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8 || objectCount == 0 ||
            topObject >= objectCount || tableOffset < kHeaderSize || tableOffset > tableLimit ||
            objectCount > (tableLimit - tableOffset) / _offsetSize) {
            return false;
        }
        _objectCount = objectCount;
        _tableOffset = static_cast<size_t>(tableOffset);
        _open.assign(static_cast<size_t>(objectCount), 0); // no larger than the file
        return charge(sizeof(Value)) && readObject(topObject, root);
    }

private:
    static uint64_t bigEndian(const unsigned char* p, size_t size) {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value = (value << 8) | p[i];
        }
        return value;
    }

    bool has(size_t offset, uint64_t size) const { return offset <= _length && size <= _length - offset; }

    // The object count of a marker: its low nibble, or an integer object after it when that is 0xF.
    bool readCount(size_t* offset, unsigned info, uint64_t* count) const {
        if (info != 0xF) {
            *count = info;
            return true;
        }
        if (!has(*offset, 1) || (_bytes[*offset] >> 4) != 0x1) {
            return false;
        }
        const size_t size = size_t{1} << (_bytes[*offset] & 0x3);
        if (!has(*offset + 1, size)) {
            return false;
        }
        *count = bigEndian(_bytes + *offset + 1, size);
        *offset += 1 + size;
        return true;
    }

    // Takes `bytes` from the build budget; false once it is spent, before anything is built.
    bool charge(uint64_t bytes) {
        if (bytes > _budget) {
            _budget = 0;
            return false;
        }
        _budget -= static_cast<size_t>(bytes);
        return true;
    }

    uint64_t refAt(size_t refsOffset, size_t position) const {
        return bigEndian(_bytes + refsOffset + position * _refSize, _refSize);
    }

    bool readString(uint64_t index, std::string* text) {
        Value value;
        if (!readObject(index, &value) || value.getType() != Value::Type::STRING) {
            return false;
        }
        *text = value.asString();
        return true;
    }

    // The slot `out` was charged by whoever asked for it; what the object adds
    // (string text, container slots) is charged here before it is built.
    bool readObject(uint64_t index, Value* out) {
        if (index >= _objectCount || _depth >= kMaxDepth || _open[static_cast<size_t>(index)] != 0) {
            return false; // out of range, too deep, or a container that holds itself
        }
        const uint64_t objectOffset = bigEndian(_bytes + _tableOffset + index * _offsetSize, _offsetSize);
        if (objectOffset < kHeaderSize || objectOffset >= _tableOffset) {
            return false;
        }
        size_t offset = static_cast<size_t>(objectOffset);
        const unsigned marker = _bytes[offset++];
        const unsigned type = marker >> 4;
        const unsigned info = marker & 0xF;

        switch (type) {
        case 0x0:
            *out = (info == 0x8 || info == 0x9) ? Value(info == 0x9) : Value();
            return true;
        case 0x1: {
            const size_t size = size_t{1} << (info & 0x7);
            if (info > 4 || !has(offset, size)) {
                return false;
            }
            // 16-byte integers keep their low 64 bits; all keep their low 32.
            const uint64_t bits = size == 16 ? bigEndian(_bytes + offset + 8, 8) : bigEndian(_bytes + offset, size);
            *out = Value(static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(bits))));
            return true;
        }
        case 0x2: {
            const size_t size = size_t{1} << (info & 0x7);
            if ((info != 2 && info != 3) || !has(offset, size)) {
                return false;
            }
            const uint64_t bits = bigEndian(_bytes + offset, size);
            if (size == 4) {
                const auto narrow = static_cast<uint32_t>(bits);
                float number;
                memcpy(&number, &narrow, sizeof(number));
                *out = Value(number);
            } else {
                double number;
                memcpy(&number, &bits, sizeof(number));
                *out = Value(number);
            }
            return true;
        }
        case 0x5:
        case 0x6: {
            uint64_t count = 0;
            const uint64_t unitSize = type == 0x5 ? 1 : 2;
            if (!readCount(&offset, info, &count) || count > _length || !has(offset, count * unitSize) ||
                !charge(type == 0x5 ? count : count * kMaxUtf8PerUtf16Unit)) {
                return false;
            }
            const unsigned char* p = _bytes + offset;
            std::string text;
            if (type == 0x5) {
                text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(count));
            } else {
                decodeUtf16(p, static_cast<size_t>(count), &text);
            }
            *out = Value(std::move(text));
            return true;
        }
        case 0xA:
        case 0xD:
            return readContainer(index, type == 0xD, offset, info, out);
        default:
            *out = Value(); // dates, data, sets, UIDs
            return true;
        }
    }

    bool readContainer(uint64_t index, bool dictionary, size_t offset, unsigned info, Value* out) {
        uint64_t count = 0;
        const size_t refLists = dictionary ? 2 : 1; // a dictionary lists its keys, then its values
        if (!readCount(&offset, info, &count) || count > (_length - offset) / (_refSize * refLists) ||
            !charge(count * (dictionary ? kDictionaryEntryCost : kArraySlotCost))) {
            return false;
        }
        const size_t entries = static_cast<size_t>(count);

        _open[static_cast<size_t>(index)] = 1;
        ++_depth;
        bool ok = true;
        if (dictionary) {
            const size_t valuesOffset = offset + entries * _refSize;
            ValueMap map;
            for (size_t i = 0; ok && i < entries; ++i) {
                std::string key;
                Value value;
                ok = readString(refAt(offset, i), &key) && readObject(refAt(valuesOffset, i), &value);
                map[key] = std::move(value);
            }
            *out = Value(std::move(map));
        } else {
            ValueVector vector;
            vector.reserve(entries);
            for (size_t i = 0; ok && i < entries; ++i) {
                Value value;
                ok = readObject(refAt(offset, i), &value);
                vector.push_back(std::move(value));
            }
            *out = Value(std::move(vector));
        }
        --_depth;
        _open[static_cast<size_t>(index)] = 0;
        return ok;
    }

    static void decodeUtf16(const unsigned char* p, size_t units, std::string* text) {
        for (size_t i = 0; i < units; ++i) {
            uint32_t unit = (static_cast<uint32_t>(p[2 * i]) << 8) | p[2 * i + 1];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
                const uint32_t low = (static_cast<uint32_t>(p[2 * i + 2]) << 8) | p[2 * i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), text);
                    ++i;
                    continue;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                unit = 0xFFFD; // a lone surrogate
            }
            appendUtf8(unit, text);
        }
    }

    const unsigned char* _bytes;
    size_t _length;
    size_t _offsetSize = 0;
    size_t _refSize = 0;
    uint64_t _objectCount = 0;
    size_t _tableOffset = 0;
    size_t _budget; // bytes still allowed to be built
    size_t _depth = 0;
    std::vector<unsigned char> _open; // per object: 1 while it is a container being read
};

} // namespace

bool parseBinary(const unsigned char* bytes, size_t length, Value* root) {
    if (bytes == nullptr || root == nullptr) {
        return false;
    }
    Value value;
    BinaryReader reader(bytes, length);
    if (!reader.read(&value)) {
        return false;
    }
    *root = std::move(value);
    return true;
}

} // namespace PropertyList
} // namespace keel
