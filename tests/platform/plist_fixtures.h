#pragma once

// Binary property lists made at run time for the plist tests.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace keel_test {

// A minimal binary property-list writer: one-byte object references and
// two-byte offsets, enough for small hand-made documents.
class BinaryPlist {
public:
    size_t add(std::vector<uint8_t> object) {
        _objects.push_back(std::move(object));
        return _objects.size() - 1;
    }
    size_t integer(uint64_t value, int sizeLog2) {
        std::vector<uint8_t> object = {static_cast<uint8_t>(0x10 | sizeLog2)};
        appendBigEndian(object, value, size_t{1} << sizeLog2);
        return add(object);
    }
    size_t real(double value) {
        uint64_t bits;
        memcpy(&bits, &value, sizeof(bits));
        std::vector<uint8_t> object = {0x23};
        appendBigEndian(object, bits, 8);
        return add(object);
    }
    size_t real32(float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        std::vector<uint8_t> object = {0x22};
        appendBigEndian(object, bits, 4);
        return add(object);
    }
    size_t ascii(const std::string& text) {
        std::vector<uint8_t> object = {static_cast<uint8_t>(0x50 | text.size())};
        object.insert(object.end(), text.begin(), text.end());
        return add(object);
    }
    size_t utf16(const std::vector<uint16_t>& units) {
        std::vector<uint8_t> object = {static_cast<uint8_t>(0x60 | units.size())};
        for (uint16_t unit : units) {
            appendBigEndian(object, unit, 2);
        }
        return add(object);
    }
    size_t container(uint8_t kind, const std::vector<size_t>& refs) {
        const size_t count = kind == 0xD0 ? refs.size() / 2 : refs.size();
        std::vector<uint8_t> object = {static_cast<uint8_t>(kind | count)};
        for (size_t ref : refs) {
            object.push_back(static_cast<uint8_t>(ref));
        }
        return add(object);
    }
    // Objects can refer to ones added later, so containers may be patched after the fact.
    std::vector<uint8_t>& object(size_t index) { return _objects[index]; }

    std::string build(size_t top) const {
        std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<size_t> offsets;
        for (const auto& object : _objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        const size_t table = out.size();
        for (size_t offset : offsets) {
            appendBigEndian(out, offset, 2);
        }
        out.insert(out.end(), 6, 0);
        out.push_back(2); // offset size
        out.push_back(1); // reference size
        appendBigEndian(out, _objects.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, table, 8);
        return std::string(out.begin(), out.end());
    }

private:
    static void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, size_t size) {
        for (size_t i = size; i-- > 0;) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    std::vector<std::vector<uint8_t>> _objects;
};

// An object marker whose count follows it as an integer object (the form for
// counts of 15 and more; writers may use it for smaller ones too).
inline std::vector<uint8_t> markerWithCount(uint8_t kind, uint64_t count) {
    std::vector<uint8_t> marker = {static_cast<uint8_t>(kind | 0x0F)};
    int sizeLog2 = 0;
    while (sizeLog2 < 3 && count >> (8 << sizeLog2) != 0) {
        ++sizeLog2;
    }
    marker.push_back(static_cast<uint8_t>(0x10 | sizeLog2));
    for (size_t i = size_t{1} << sizeLog2; i-- > 0;) {
        marker.push_back(static_cast<uint8_t>(count >> (8 * i)));
    }
    return marker;
}

// `arrays` arrays, each holding `refsEach` references to the next, the last
// array's references all going to one string of `stringBytes` 'A's: a file of
// a few hundred bytes that reads as refsEach^arrays copies of the string.
// Arrays are objects 0 to arrays - 1, the string comes last.
inline std::string sharedFanoutPlist(size_t arrays, size_t refsEach, size_t stringBytes) {
    BinaryPlist plist;
    for (size_t i = 0; i < arrays; ++i) {
        std::vector<uint8_t> array = markerWithCount(0xA0, refsEach);
        array.insert(array.end(), refsEach, static_cast<uint8_t>(i + 1));
        plist.add(array);
    }
    std::vector<uint8_t> text = markerWithCount(0x50, stringBytes);
    text.insert(text.end(), stringBytes, 'A');
    plist.add(text);
    return plist.build(0);
}

} // namespace keel_test
