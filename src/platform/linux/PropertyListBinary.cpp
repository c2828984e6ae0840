// Binary ("bplist00") property lists: every offset and count is checked against
// the buffer, references that loop back into an object being read fail, and the
// number of values built is capped so shared references cannot blow up.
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
constexpr size_t kMaxValues = 1u << 22;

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
    BinaryReader(const unsigned char* bytes, size_t length) : _bytes(bytes), _length(length) {}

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
        return readObject(topObject, root);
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

    bool readRefs(size_t offset, uint64_t count, std::vector<uint64_t>* refs) const {
        if (count > (_length - offset) / _refSize || !has(offset, count * _refSize)) {
            return false;
        }
        refs->resize(static_cast<size_t>(count));
        for (size_t i = 0; i < count; ++i) {
            (*refs)[i] = bigEndian(_bytes + offset + i * _refSize, _refSize);
        }
        return true;
    }

    bool readString(uint64_t index, std::string* text) {
        Value value;
        if (!readObject(index, &value) || value.getType() != Value::Type::STRING) {
            return false;
        }
        *text = value.asString();
        return true;
    }

    bool readObject(uint64_t index, Value* out) {
        if (index >= _objectCount || _path.size() >= kMaxDepth || ++_valuesBuilt > kMaxValues) {
            return false;
        }
        for (uint64_t open : _path) {
            if (open == index) {
                return false; // a container that holds itself
            }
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
            if (!readCount(&offset, info, &count) || count > _length || !has(offset, count * unitSize)) {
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
        if (!readCount(&offset, info, &count)) {
            return false;
        }
        std::vector<uint64_t> keyRefs;
        std::vector<uint64_t> valueRefs;
        if (dictionary) {
            if (!readRefs(offset, count, &keyRefs) || !readRefs(offset + keyRefs.size() * _refSize, count, &valueRefs)) {
                return false;
            }
        } else if (!readRefs(offset, count, &valueRefs)) {
            return false;
        }

        _path.push_back(index);
        bool ok = true;
        if (dictionary) {
            ValueMap map;
            for (size_t i = 0; ok && i < valueRefs.size(); ++i) {
                std::string key;
                Value value;
                ok = readString(keyRefs[i], &key) && readObject(valueRefs[i], &value);
                map[key] = std::move(value);
            }
            *out = Value(std::move(map));
        } else {
            ValueVector vector;
            vector.reserve(valueRefs.size());
            for (size_t i = 0; ok && i < valueRefs.size(); ++i) {
                Value value;
                ok = readObject(valueRefs[i], &value);
                vector.push_back(std::move(value));
            }
            *out = Value(std::move(vector));
        }
        _path.pop_back();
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
    size_t _valuesBuilt = 0;
    std::vector<uint64_t> _path; // containers being read, outermost first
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
