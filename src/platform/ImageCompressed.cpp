// GPU-compressed files: PVR (v2 and v3), ETC2 and ASTC are kept as they are
// when the GPU takes them; ETC1 and S3TC (DDS) are refused.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Image.h"
#include "platform/ImageInternal.h"
#include "platform/ImageMemory.h"

namespace keel {

using namespace image_internal;

namespace {

using PF = Image::PixelFormat;
using Caps = Configuration::Capabilities;

// Both PVR versions read a fixed header of this size; the payload starts after it (in version 3,
// after the metadata too).
constexpr int64_t kPVRHeaderSize = 52;

// ---- PVR version 2: the low byte of the header's flags ----

enum PVR2PixelType : uint8_t {
    kPVR2RGBA4444 = 0x10,
    kPVR2RGB5A1 = 0x11,
    kPVR2RGBA8888 = 0x12,
    kPVR2RGB565 = 0x13,
    kPVR2RGB888 = 0x15,
    kPVR2I8 = 0x16,
    kPVR2AI88 = 0x17,
    kPVR2PVRTC2A = 0x18,
    kPVR2PVRTC4A = 0x19,
    kPVR2BGRA8888 = 0x1A,
    kPVR2A8 = 0x1B,
};

struct PVR2Row {
    uint8_t pixelType;
    PF format;
};

// Maps the low byte of a version 2 header's flags to a render format; any pixel type not in this
// table is refused.
constexpr PVR2Row kPVR2Formats[] = {
    {kPVR2RGBA4444, PF::RGBA4444}, {kPVR2RGB5A1, PF::RGB5A1},     {kPVR2RGBA8888, PF::RGBA8888},
    {kPVR2RGB565, PF::RGB565},     {kPVR2RGB888, PF::RGB888},     {kPVR2I8, PF::I8},
    {kPVR2AI88, PF::AI88},         {kPVR2PVRTC2A, PF::PVRTC2A},   {kPVR2PVRTC4A, PF::PVRTC4A},
    {kPVR2BGRA8888, PF::BGRA8888}, {kPVR2A8, PF::A8},
};

// ---- PVR version 3: 64-bit pixel formats ----

// Plain formats: the channel letters in the low four bytes, their bit counts in the high four.
constexpr uint64_t pvr3Plain(const char* letters, uint8_t bits0, uint8_t bits1 = 0, uint8_t bits2 = 0,
                             uint8_t bits3 = 0) {
    // Letters fill bytes 0 to 3 until a NUL or the fourth letter, and the bit counts fill bytes 4
    // to 7. For example, pvr3Plain("a", 8) is 'a' | (8 << 32).
    uint64_t value = 0;
    for (int i = 0; i < 4 && letters[i] != '\0'; ++i) {
        value |= static_cast<uint64_t>(static_cast<uint8_t>(letters[i])) << (8 * i);
    }
    return value | (static_cast<uint64_t>(bits0) << 32) | (static_cast<uint64_t>(bits1) << 40) |
           (static_cast<uint64_t>(bits2) << 48) | (static_cast<uint64_t>(bits3) << 56);
}

// Compressed formats are small ids with their high bytes at zero, while every plain value has a
// nonzero bits0 at byte 4, so the two kinds cannot collide.
constexpr uint64_t kPVR3PVRTC2 = 0;
constexpr uint64_t kPVR3PVRTC2A = 1;
constexpr uint64_t kPVR3PVRTC4 = 2;
constexpr uint64_t kPVR3PVRTC4A = 3;
constexpr uint64_t kPVR3ETC1 = 6;
constexpr uint64_t kPVR3BGRA8888 = pvr3Plain("bgra", 8, 8, 8, 8);

struct PVR3Row {
    uint64_t pixelFormat;
    PF format;
};

constexpr PVR3Row kPVR3Formats[] = {
    {kPVR3PVRTC2, PF::PVRTC2},
    {kPVR3PVRTC2A, PF::PVRTC2A},
    {kPVR3PVRTC4, PF::PVRTC4},
    {kPVR3PVRTC4A, PF::PVRTC4A},
    {kPVR3ETC1, PF::ETC},
    {kPVR3BGRA8888, PF::BGRA8888},
    {pvr3Plain("rgba", 8, 8, 8, 8), PF::RGBA8888},
    {pvr3Plain("rgba", 4, 4, 4, 4), PF::RGBA4444},
    {pvr3Plain("rgba", 5, 5, 5, 1), PF::RGB5A1},
    {pvr3Plain("rgb", 5, 6, 5), PF::RGB565},
    {pvr3Plain("rgb", 8, 8, 8), PF::RGB888},
    {pvr3Plain("a", 8), PF::A8},
    {pvr3Plain("l", 8), PF::I8},
    {pvr3Plain("la", 8, 8), PF::AI88},
};

// Writes `*format` only on a match; on a miss the caller's value is left unchanged.
bool findPVR2Format(uint8_t pixelType, PF* format) {
    for (const PVR2Row& row : kPVR2Formats) {
        if (row.pixelType == pixelType) {
            *format = row.format;
            return true;
        }
    }
    return false;
}

bool findPVR3Format(uint64_t pixelFormat, PF* format) {
    for (const PVR3Row& row : kPVR3Formats) {
        if (row.pixelFormat == pixelFormat) {
            *format = row.format;
            return true;
        }
    }
    return false;
}

bool isPVRTC(PF format) {
    return format == PF::PVRTC4 || format == PF::PVRTC4A || format == PF::PVRTC2 || format == PF::PVRTC2A;
}

// What the device uploads for a file's format.
PF deviceFormat(PF format, const Caps& gpu) {
    if (isPVRTC(format)) {
        return gpu.supportsPVRTC ? format : PF::RGBA8888;
    }
    if (format == PF::ETC) {
        return PF::RGB888;
    }
    return format;
}

// Zero is excluded by the first test. For example, 64 & 63 is 0, but 48 & 47 is 32.
bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The pixels one block of a level covers: PVRTC 2-bit blocks are 8x4,
// 4-bit ones 4x4, everything else is counted pixel by pixel.
struct BlockShape {
    int width;
    int height;
};

// A level holds at least 2 x 2 blocks, and never more than the data left.
int64_t levelSize(int64_t width, int64_t height, BlockShape block, int bitsPerPixel, int64_t remaining) {
    // Each side is divided by the block size and rounded down, but never to fewer than 2 blocks.
    // For example, a 64x64 level of 4-bit PVRTC (4x4 blocks) is 16 x 16 blocks of 8 bytes, or 2048
    // bytes, and a 4x4 level still counts 2 x 2 blocks, or 32 bytes.
    const int64_t widthBlocks = std::max<int64_t>(width / block.width, 2);
    const int64_t heightBlocks = std::max<int64_t>(height / block.height, 2);
    // For example, an 8x4 block at 2 bits per pixel is 8 x 4 x 2 / 8 = 8 bytes.
    const int64_t bytesPerBlock = static_cast<int64_t>(block.width) * block.height * bitsPerPixel / 8;
    // The last level is cut to whatever data remains, so the levels never run past the data.
    return std::min(widthBlocks * heightBlocks * bytesPerBlock, remaining);
}

// ---- ASTC ----

struct ASTCFootprint {
    PF format;
    int blockWidth;
    int blockHeight;
};

// Used to get the block sides back from a render format when the ASTC payload size is checked.
constexpr ASTCFootprint kASTCFootprints[] = {
    {PF::ASTC_4x4, 4, 4},    {PF::ASTC_5x4, 5, 4},    {PF::ASTC_5x5, 5, 5},     {PF::ASTC_6x5, 6, 5},
    {PF::ASTC_6x6, 6, 6},    {PF::ASTC_8x5, 8, 5},    {PF::ASTC_8x6, 8, 6},     {PF::ASTC_8x8, 8, 8},
    {PF::ASTC_10x5, 10, 5},  {PF::ASTC_10x6, 10, 6}, {PF::ASTC_10x8, 10, 8},   {PF::ASTC_10x10, 10, 10},
    {PF::ASTC_12x10, 12, 10}, {PF::ASTC_12x12, 12, 12},
};

// A side pairing with no format of its own falls to the case's last branch. For example, 8x4 gives
// ASTC_8x8, and a width of 12 with any height but 10 gives ASTC_12x12.
PF astcFormatForBlock(int blockWidth, int blockHeight) {
    switch (blockWidth) {
    case 4:
        return PF::ASTC_4x4;
    case 5:
        return blockHeight == 4 ? PF::ASTC_5x4 : PF::ASTC_5x5;
    case 6:
        return blockHeight == 5 ? PF::ASTC_6x5 : PF::ASTC_6x6;
    case 8:
        return blockHeight == 5 ? PF::ASTC_8x5 : blockHeight == 6 ? PF::ASTC_8x6 : PF::ASTC_8x8;
    case 10:
        switch (blockHeight) {
        case 5:
            return PF::ASTC_10x5;
        case 6:
            return PF::ASTC_10x6;
        case 8:
            return PF::ASTC_10x8;
        default: // 7 included: there is no 10x7 format
            return PF::ASTC_10x10;
        }
    default:
        return blockHeight == 10 ? PF::ASTC_12x10 : PF::ASTC_12x12;
    }
}

// Bytes of a width x height image in blocks of blockWidth x blockHeight
// pixels and `blockBytes` bytes each.
int64_t blockBytesFor(int64_t width, int64_t height, int blockWidth, int blockHeight, int blockBytes) {
    // Each side is rounded up to whole blocks. For example, 13x13 in 4x4 blocks of 16 bytes is 4 x
    // 4 x 16 = 256 bytes.
    return ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight) * blockBytes;
}

} // namespace

// The old block is released first, so a failure leaves _data null and _dataLen at 0; the accepted
// lengths run from 1 to kMaxPixelBytes.
bool Image::copyPayload(const unsigned char* payload, int64_t length) {
    releaseImageMemory(_data);
    _data = nullptr;
    _dataLen = 0;
    if (length <= 0 || length > kMaxPixelBytes) {
        return false;
    }
    _data = allocateImageMemory(static_cast<size_t>(length));
    if (_data == nullptr) {
        return false;
    }
    memcpy(_data, payload, static_cast<size_t>(length));
    _dataLen = length;
    return true;
}

// detectFormat accepts either version tag, so version 2 is tried first and version 3 after it.
bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen, const Caps& gpu) {
    if (initWithPVRv2Data(data, dataLen, gpu)) {
        return true;
    }
    resetDecodedState(); // nothing of a failed v2 attempt may leak into the v3 one
    return initWithPVRv3Data(data, dataLen, gpu);
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen, const Caps& gpu) {
    const int64_t length = dataLen;
    if (length < kPVRHeaderSize || memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    _hasPremultipliedAlpha = false;
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    const uint8_t pixelType = static_cast<uint8_t>(readLE32(data + 16) & 0xFF);
    const int64_t headerDataLength = readLE32(data + 20);
    // Without NPOT support, both sides must be powers of two. For example, 256x128 passes and
    // 100x128 fails.
    if (!gpu.supportsNPOT && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        return false;
    }
    PF fileFormat = PF::NONE;
    if (!findPVR2Format(pixelType, &fileFormat)) {
        return false;
    }
    const PixelFormatInfo* info = findPixelFormatInfo(deviceFormat(fileFormat, gpu));
    if (info == nullptr || !dimensionsWithinLimits(width, height)) {
        return false;
    }
    _renderFormat = deviceFormat(fileFormat, gpu);
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _isCompressed = true;
    _numberOfMipmaps = 0;
    if (!gpu.supportsPVRTC || (pixelType == kPVR2BGRA8888 && !gpu.supportsBGRA8888)) {
        return false;
    }
    // The levels are cut from the header's data length: it must not promise more than the file holds.
    const int64_t payloadLength = length - kPVRHeaderSize;
    // The whole remainder is copied, but the levels are cut only from the first `headerDataLength`
    // bytes of it; a data length of 0 is refused.
    if (headerDataLength == 0 || headerDataLength > payloadLength ||
        !copyPayload(data + kPVRHeaderSize, payloadLength)) {
        return false;
    }
    BlockShape block = {1, 1};
    if (pixelType == kPVR2PVRTC2A) {
        block = {8, 4};
    } else if (pixelType == kPVR2PVRTC4A) {
        block = {4, 4};
    }
    int64_t levelWidth = width;
    int64_t levelHeight = height;
    int64_t offset = 0;
    // MIPMAP_MAX bounds the loop: a data length that would need a seventeenth level refuses the
    // file.
    while (offset < headerDataLength) {
        if (_numberOfMipmaps == MIPMAP_MAX) {
            return false;
        }
        const int64_t size = levelSize(levelWidth, levelHeight, block, info->bpp, headerDataLength - offset);
        _mipmaps[_numberOfMipmaps].address = _data + offset;
        _mipmaps[_numberOfMipmaps].len = static_cast<int>(size);
        ++_numberOfMipmaps;
        offset += size;
        // Halving rounds down but stops at 1. For example, 5 becomes 2, then 1, then 1 again.
        levelWidth = std::max<int64_t>(levelWidth >> 1, 1);
        levelHeight = std::max<int64_t>(levelHeight >> 1, 1);
    }
    return true;
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen, const Caps& gpu) {
    const int64_t length = dataLen;
    // The version word at offset 0 is read as little-endian.
    if (length < kPVRHeaderSize || readLE32(data) != 0x03525650) {
        return false;
    }
    const uint64_t pixelFormat = readLE64(data + 8);
    PF fileFormat = PF::NONE;
    if (!findPVR3Format(pixelFormat, &fileFormat) || (pixelFormat == kPVR3BGRA8888 && !gpu.supportsBGRA8888)) {
        return false;
    }
    // ETC1 blocks would have to be expanded to RGB888 first; they are refused like ETC1 files.
    if (fileFormat == PF::ETC) {
        return false;
    }
    const PixelFormatInfo* info = findPixelFormatInfo(deviceFormat(fileFormat, gpu));
    const uint32_t flags = readLE32(data + 4);
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const int64_t mipmapCount = readLE32(data + 44);
    const int64_t metadataLength = readLE32(data + 48);
    if (info == nullptr || !dimensionsWithinLimits(width, height)) {
        return false;
    }
    _renderFormat = deviceFormat(fileFormat, gpu);
    // Bit 1 of the flags word marks premultiplied alpha.
    _hasPremultipliedAlpha = (flags & 2) != 0;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _isCompressed = true;
    if (!gpu.supportsPVRTC) {
        return false;
    }
    // The metadata must fit after the header, and the level count must be between 1 and
    // MIPMAP_MAX.
    if (metadataLength > length - kPVRHeaderSize || mipmapCount < 1 || mipmapCount > MIPMAP_MAX) {
        return false;
    }
    const int64_t payloadLength = length - kPVRHeaderSize - metadataLength;
    // A file that ends right after its metadata has an empty payload, which copyPayload refuses.
    if (!copyPayload(data + kPVRHeaderSize + metadataLength, payloadLength)) {
        return false;
    }
    BlockShape block = {1, 1};
    if (pixelFormat == kPVR3PVRTC2 || pixelFormat == kPVR3PVRTC2A) {
        block = {8, 4};
    } else if (pixelFormat == kPVR3PVRTC4 || pixelFormat == kPVR3PVRTC4A) {
        block = {4, 4};
    }
    int64_t levelWidth = width;
    int64_t levelHeight = height;
    int64_t offset = 0;
    // Each level must start inside the payload, and the last level is cut to the bytes that
    // remain.
    for (int level = 0; level < mipmapCount; ++level) {
        // A level that starts at or past the end of the data is a damaged file.
        if (offset >= payloadLength) {
            return false;
        }
        const int64_t size = levelSize(levelWidth, levelHeight, block, info->bpp, payloadLength - offset);
        _mipmaps[level].address = _data + offset;
        _mipmaps[level].len = static_cast<int>(size);
        offset += size;
        levelWidth = std::max<int64_t>(levelWidth >> 1, 1);
        levelHeight = std::max<int64_t>(levelHeight >> 1, 1);
    }
    // The count is stored only after every level has been placed.
    _numberOfMipmaps = static_cast<int>(mipmapCount);
    return true;
}

// decode keeps the file type on failure, so an ETC1 file still reports ETC.
bool Image::initWithETCData(const unsigned char*, ssize_t) {
    // No GPU here reports ETC1.
    return false;
}

bool Image::initWithS3TCData(const unsigned char*, ssize_t) {
    // No GPU here reports S3TC.
    return false;
}

bool Image::initWithETC2Data(const unsigned char* data, ssize_t dataLen, const Caps& gpu) {
    const int64_t length = dataLen;
    // Only version "20" PKM headers are accepted; the size comes from pkmWidth and pkmHeight, not
    // from the extended fields.
    if (!isValidPKMHeader(data, length, "20")) {
        return false;
    }
    const int width = pkmWidth(data);
    const int height = pkmHeight(data);
    if (!dimensionsWithinLimits(width, height)) {
        return false;
    }
    _width = width;
    _height = height;
    _isCompressed = true;
    if (!gpu.supportsETC2) {
        return false;
    }
    int blockBytes = 0;
    switch (pkmFormat(data)) {
    case 1:
        _renderFormat = PixelFormat::ETC2_RGB;
        blockBytes = 8;
        break;
    case 3:
        _renderFormat = PixelFormat::ETC2_RGBA;
        blockBytes = 16;
        break;
    default:
        return false;
    }
    // A truncated file would leave the GPU reading past the block data.
    const int64_t payloadLength = length - kPKMHeaderSize;
    // For example, a 13x13 ETC2_RGBA image needs 4 x 4 blocks of 16 bytes, or 256 bytes. Any bytes
    // beyond that are copied with the payload.
    if (payloadLength < blockBytesFor(width, height, 4, 4, blockBytes)) {
        return false;
    }
    return copyPayload(data + kPKMHeaderSize, payloadLength);
}

bool Image::initWithASTCData(const unsigned char* data, ssize_t dataLen, const Caps& gpu) {
    const int64_t length = dataLen;
    if (!isValidASTCHeader(data, length)) {
        return false;
    }
    const int blockWidth = data[4];
    const int blockHeight = data[5];
    const int blockDepth = data[6];
    // The sides are 24-bit little-endian values at offsets 7 and 10, and they must still fall
    // within kMaxDimension.
    const uint32_t width = readLE24(data + 7);
    const uint32_t height = readLE24(data + 10);
    if (!dimensionsWithinLimits(width, height)) {
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _isCompressed = true;
    if (!gpu.supportsASTC) {
        return false;
    }
    // Volume blocks have no 2D texture format.
    if (blockDepth != 1) {
        return false;
    }
    _renderFormat = astcFormatForBlock(blockWidth, blockHeight);
    // Every ASTC block is 16 bytes; the data must cover the format's blocks.
    const auto footprint = std::find_if(std::begin(kASTCFootprints), std::end(kASTCFootprints),
                                        [this](const ASTCFootprint& f) { return f.format == _renderFormat; });
    const int64_t payloadLength = length - kASTCHeaderSize;
    // astcFormatForBlock only returns formats listed in kASTCFootprints, so the end check is a
    // fallback; the payload must cover the footprint of the chosen format.
    if (footprint == std::end(kASTCFootprints) ||
        payloadLength < blockBytesFor(width, height, footprint->blockWidth, footprint->blockHeight, 16)) {
        return false;
    }
    return copyPayload(data + kASTCHeaderSize, payloadLength);
}

} // namespace keel
