#pragma once

// Fixtures written for these tests: a 2-region atlas over a 4x4 page, a
// 3-bone skeleton in JSON and the same skeleton in binary, built by a small
// encoder.

#include "editor-support/spine/spine.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace spine_test {

// A 4x4 RGBA PNG, red.
extern const unsigned char kPagePng[75];

// Page "fixture.png" (4x4): region "body" at (0, 0) 2x4, region "arm" at
// (2, 0) 2x2 packed rotated.
extern const char kAtlas[];

// Bones root, body (y 10, length 20), arm (x 20 on body, length 10); slots
// body (region) and arm (mesh, a linked mesh in skin "alt", a path
// "trail"); one IK, transform and path constraint, all with mix 0; events
// hit and sound; animations walk (rotate, translate, colour, deform, draw
// order, events) and jump (attachment, translate with a curve, IK mix).
extern const char kSkeletonJson[];

// The same skeleton in the 3.8 binary form.
std::vector<unsigned char> fixtureBinary();

// Writes the binary form's data types.
class BinaryWriter {
public:
    void byte(int value) { bytes.push_back(static_cast<unsigned char>(value)); }
    void boolean(bool value) { byte(value ? 1 : 0); }
    void u32(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<int>((value >> shift) & 0xFF));
    }
    void f(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        u32(bits);
    }
    void varint(uint32_t value) {
        do {
            unsigned char b = value & 0x7F;
            value >>= 7;
            if (value) b |= 0x80;
            byte(b);
        } while (value);
    }
    void svarint(int32_t value) { varint((static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31)); }
    // Null writes length 0.
    void str(const char* text) {
        if (!text) {
            varint(0);
            return;
        }
        size_t n = std::strlen(text);
        varint(static_cast<uint32_t>(n + 1));
        bytes.insert(bytes.end(), text, text + n);
    }
    void floats(std::initializer_list<float> values) {
        for (float v : values) f(v);
    }

    std::vector<unsigned char> bytes;
};

// Records what the atlas asks of its texture loader; gives pages the size
// read from the PNG header when the file exists.
class RecordingTextureLoader : public spine::TextureLoader {
public:
    void load(spine::AtlasPage& page, const spine::String& path) override;
    void unload(void* texture) override;

    std::vector<std::string> loaded;
    std::vector<void*> unloaded;
    int sizeFromFile = 0;  // when set, pages take this size on load
    int token = 0;
};

// Everything needed to pose the fixture.
struct LoadedSkeleton {
    std::unique_ptr<spine::Atlas> atlas;
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::Skeleton> skeleton;
    std::string error;
};

LoadedSkeleton loadJson(const char* json = kSkeletonJson);
LoadedSkeleton loadBinary(const std::vector<unsigned char>& bytes);

} // namespace spine_test
