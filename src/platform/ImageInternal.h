#pragma once

// Helpers shared by the Image source files (not part of the public interface).

#include <cstdint>

#include "platform/Image.h"

namespace keel {
namespace image_internal {

inline uint16_t readLE16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLE24(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

inline uint32_t readLE32(const unsigned char* p) {
    return readLE24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t readLE64(const unsigned char* p) {
    return static_cast<uint64_t>(readLE32(p)) | (static_cast<uint64_t>(readLE32(p + 4)) << 32);
}

inline uint16_t readBE16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// True when a width x height image of `bytesPerPixel` bytes each is within
// the image limits; its byte count goes to `byteCount`. Computed in 64 bits,
// so header values of any size are safe to pass.
inline bool pixelBytesWithinLimits(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t* byteCount) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || width > Image::kMaxDimension ||
        height > Image::kMaxDimension || bytesPerPixel > Image::kMaxPixelBytes) {
        return false;
    }
    const int64_t bytes = width * height * bytesPerPixel; // at most 2^28 * 2^30: no overflow
    if (bytes > Image::kMaxPixelBytes) {
        return false;
    }
    *byteCount = bytes;
    return true;
}

inline bool dimensionsWithinLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= Image::kMaxDimension && height <= Image::kMaxDimension;
}

// PKM: "PKM ", version "10" or "20", format, extended (block-padded) size,
// then the size itself; 16-bit big-endian fields.
constexpr int64_t kPKMHeaderSize = 16;
bool isValidPKMHeader(const unsigned char* data, int64_t length, const char version[2]);
inline uint16_t pkmFormat(const unsigned char* data) { return readBE16(data + 6); }
inline uint16_t pkmWidth(const unsigned char* data) { return readBE16(data + 12); }
inline uint16_t pkmHeight(const unsigned char* data) { return readBE16(data + 14); }

constexpr int64_t kASTCHeaderSize = 16;
bool isValidASTCHeader(const unsigned char* data, int64_t length);

// The capabilities of the device's GPU, as Configuration gathered them.
Configuration::Capabilities currentGPUCapabilities();

} // namespace image_internal
} // namespace keel
