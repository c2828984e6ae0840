/*
 * Turns the bytes of an image file into an Image's pixels or compressed payload. decode resets the
 * decoded state, unpacks a KLZ or gzip container into image memory if there is one, and hands the
 * bytes to decodeDetected. decodeDetected sniffs the format with detectFormat and calls that
 * format's decoder; it falls back to TGA only when no known signature opens the bytes. GPU
 * capabilities are read from Configuration only for formats that stay compressed, unless the
 * caller passes them in. Every failure ends in resetDecodedState, so the image owns _data until
 * takeData hands it out.
 */
#include "platform/Image.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/ZipUtils.h"
#include "platform/FileUtils.h"
#include "platform/ImageInternal.h"
#include "platform/ImageMemory.h"

namespace keel {

namespace {

using PF = Image::PixelFormat;

struct PixelFormatRow {
    PF format;
    Image::PixelFormatInfo info;
};

// Short alias for the GL enum columns that compressed rows leave empty.
constexpr uint32_t kNo = Image::kNoGLEnum;

// GL_RGBA etc. by value: the table must not depend on which GL header is in use.
constexpr PixelFormatRow kPixelFormatRows[] = {
    {PF::BGRA8888, {0x80E1, 0x80E1, 0x1401, 32, false, true}},
    {PF::RGBA8888, {0x1908, 0x1908, 0x1401, 32, false, true}},
    {PF::RGB888, {0x1907, 0x1907, 0x1401, 24, false, false}},
    {PF::RGB565, {0x1907, 0x1907, 0x8363, 16, false, false}},
    {PF::A8, {0x1906, 0x1906, 0x1401, 8, false, false}},
    {PF::I8, {0x1909, 0x1909, 0x1401, 8, false, false}},
    {PF::AI88, {0x190A, 0x190A, 0x1401, 16, false, true}},
    {PF::RGBA4444, {0x1908, 0x1908, 0x8033, 16, false, true}},
    {PF::RGB5A1, {0x1908, 0x1908, 0x8034, 16, false, true}},
    {PF::PVRTC4, {0x8C00, kNo, kNo, 4, true, false}},
    {PF::PVRTC4A, {0x8C02, kNo, kNo, 4, true, true}},
    {PF::PVRTC2, {0x8C01, kNo, kNo, 2, true, false}},
    {PF::PVRTC2A, {0x8C03, kNo, kNo, 2, true, true}},
    {PF::ETC2_RGB, {0x9274, kNo, kNo, 4, true, false}},
    {PF::ETC2_RGBA, {0x9278, kNo, kNo, 8, true, true}},
    {PF::ASTC_4x4, {0x93B0, kNo, kNo, 8, true, true}},
    {PF::ASTC_5x4, {0x93B1, kNo, kNo, 6, true, true}},
    {PF::ASTC_5x5, {0x93B2, kNo, kNo, 5, true, true}},
    {PF::ASTC_6x5, {0x93B3, kNo, kNo, 4, true, true}},
    // 6x6 blocks are 3.56 bits per pixel; uploads size them by this table, so it stays 5.
    {PF::ASTC_6x6, {0x93B4, kNo, kNo, 5, true, true}},
    {PF::ASTC_8x5, {0x93B5, kNo, kNo, 3, true, true}},
    {PF::ASTC_8x6, {0x93B6, kNo, kNo, 3, true, true}},
    {PF::ASTC_8x8, {0x93B7, kNo, kNo, 2, true, true}},
    {PF::ASTC_10x5, {0x93B8, kNo, kNo, 3, true, true}},
    {PF::ASTC_10x6, {0x93B9, kNo, kNo, 2, true, true}},
    {PF::ASTC_10x8, {0x93BA, kNo, kNo, 2, true, true}},
    {PF::ASTC_10x10, {0x93BB, kNo, kNo, 1, true, true}},
    {PF::ASTC_12x10, {0x93BC, kNo, kNo, 1, true, true}},
    {PF::ASTC_12x12, {0x93BD, kNo, kNo, 1, true, true}},
};

// Returned by reference for formats with no row, so getPixelFormatInfo never returns null; it
// lives as long as the program.
constexpr Image::PixelFormatInfo kNoPixelFormatInfo = {0, 0, 0, 0, false, false};

// These signatures are shared by detectFormat and startsWithKnownSignature, so the format check
// and the TGA guard test the same bytes.
const unsigned char kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const unsigned char kTIFFLittleEndian[4] = {0x49, 0x49, 0x2A, 0x00};
const unsigned char kTIFFBigEndian[4] = {0x4D, 0x4D, 0x00, 0x2A};
const unsigned char kPVRv3Version[4] = {0x50, 0x56, 0x52, 0x03};
const unsigned char kASTCMagic[4] = {0x13, 0xAB, 0xA1, 0x5C};

// Inflated output is allocated through image memory, so decode releases it with releaseImageMemory
// like every other image block.
constexpr ZipUtils::Allocator kImageMemoryAllocator = {reallocateImageMemory, releaseImageMemory};

// Unpacks a KLZ or gzip container into a block of image memory (`out`, null on failure).
ssize_t unpack(const unsigned char* data, ssize_t dataLen, unsigned char** out) {
    *out = nullptr;
    // decode calls this only for KLZ or gzip input, so anything that is not KLZ is gzip and is
    // inflated straight from the caller's bytes without a copy.
    if (!ZipUtils::isKLZBuffer(data, dataLen)) {
        return ZipUtils::inflateMemory(data, dataLen, out, &kImageMemoryAllocator);
    }
    // A ciphered container is deciphered in place: work on a copy of the caller's bytes.
    ImageMemoryBlock scratch(allocateImageMemory(static_cast<size_t>(dataLen)));
    // Returns 0 with `out` still null; decode treats a length of zero or less as a failed unpack.
    if (scratch == nullptr) {
        return 0;
    }
    memcpy(scratch.get(), data, static_cast<size_t>(dataLen));
    // The scratch copy is freed when it leaves scope, so only the inflated block in `out`
    // survives.
    return ZipUtils::inflateKLZBuffer(scratch.get(), dataLen, out, &kImageMemoryAllocator);
}

// A file's bytes, read into image memory: an uncompressed image file is as
// large as its pixels.
class ImageFileBytes : public ResizableBuffer {
public:
    // A size of zero empties the buffer, and so does a failed allocation; initWithImageFile then
    // sees size() == 0 and treats the file as unreadable.
    void resize(uint64_t size) override {
        if (size == 0) {
            _bytes.reset();
            _size = 0;
            return;
        }
        // The first size is the file's, read into it whole.
        unsigned char* resized = _bytes == nullptr ? allocateImageMemory(static_cast<size_t>(size))
                                                   : reallocateImageMemory(_bytes.get(), static_cast<size_t>(size));
        if (resized == nullptr) {
            _bytes.reset();
            _size = 0;
            return;
        }
        // Drops the old pointer without releasing it through _bytes, because that block was handed
        // to reallocateImageMemory, and then takes ownership of the resized block.
        _bytes.release();
        _bytes.reset(resized);
        _size = size;
    }
    void* buffer() const override { return _bytes.get(); }
    uint64_t size() const { return _size; }

private:
    ImageMemoryBlock _bytes;
    uint64_t _size = 0;
};

// True when the bytes open with another format's magic, even where they are
// too short or damaged for that format to claim them.
bool startsWithKnownSignature(const unsigned char* data, int64_t length) {
    // The length is checked before memcmp, so a signature longer than the input is never read past
    // the input's end.
    auto startsWith = [data, length](const void* magic, int64_t size) {
        return length >= size && memcmp(data, magic, static_cast<size_t>(size)) == 0;
    };
    const unsigned char jpegStart[2] = {0xFF, 0xD8};
    // The minimum lengths here are shorter than in detectFormat. For example, a 5-byte input of
    // the PNG signature's first 5 bytes is not PNG to detectFormat, which needs the whole
    // signature and at least 9 bytes, but it is caught here and is not tried as TGA.
    return startsWith(kPNGSignature, sizeof(kPNGSignature)) || startsWith(jpegStart, sizeof(jpegStart)) ||
           startsWith(kTIFFLittleEndian, 4) || startsWith(kTIFFBigEndian, 4) || startsWith("RIFF", 4) ||
           startsWith(kPVRv3Version, 4) || startsWith("PKM ", 4) || startsWith(kASTCMagic, 4) ||
           startsWith("DDS", 3);
}

// The block sides a 2D ASTC header may use, in either direction.
bool isASTCBlockSide(unsigned side) {
    return side == 4 || side == 5 || side == 6 || side == 8 || side == 10 || side == 12;
}

} // namespace

namespace image_internal {

bool isValidPKMHeader(const unsigned char* data, int64_t length, const char version[2]) {
    if (length < kPKMHeaderSize || memcmp(data, "PKM ", 4) != 0 || memcmp(data + 4, version, 2) != 0) {
        return false;
    }
    // The extended sizes at offsets 8 and 10 must be at least the image's size and less than 4
    // above it. For example, a width of 13 passes with 16 and fails with 17 or with 12.
    const int extendedWidth = readBE16(data + 8);
    const int extendedHeight = readBE16(data + 10);
    const int width = pkmWidth(data);
    const int height = pkmHeight(data);
    return extendedWidth >= width && extendedWidth - width < 4 && extendedHeight >= height &&
           extendedHeight - height < 4;
}

bool isValidASTCHeader(const unsigned char* data, int64_t length) {
    if (length < kASTCHeaderSize || memcmp(data, kASTCMagic, 4) != 0) {
        return false;
    }
    const unsigned blockWidth = data[4];
    const unsigned blockHeight = data[5];
    const unsigned blockDepth = data[6];
    // A 2D block takes sides from the list above with a depth of exactly 1. For example, 4x4x1
    // passes, while 4x4x2 fails both this test and the volume test.
    if (isASTCBlockSide(blockWidth) && isASTCBlockSide(blockHeight) && blockDepth == 1) {
        return true;
    }
    // Volume blocks have every side between 3 and 6. For example, 5x5x5 passes and 7x7x1 fails.
    auto isVolumeSide = [](unsigned side) { return side >= 3 && side <= 6; };
    return isVolumeSide(blockWidth) && isVolumeSide(blockHeight) && isVolumeSide(blockDepth);
}

// Each call queries the Configuration singleton again and copies its flags into a plain value that
// decoders can take by reference.
Configuration::Capabilities currentGPUCapabilities() {
    const Configuration* configuration = Configuration::getInstance();
    Configuration::Capabilities caps;
    caps.isGLES3 = configuration->isGLES3();
    caps.supportsPVRTC = configuration->supportsPVRTC();
    caps.supportsETC2 = configuration->supportsETC2();
    caps.supportsASTC = configuration->supportsASTC();
    caps.supportsNPOT = configuration->supportsNPOT();
    caps.supportsBGRA8888 = configuration->supportsBGRA8888();
    caps.supportsFloatTexture = configuration->supportsFloatTexture();
    caps.supportsStandardDerivatives = configuration->supportsStandardDerivatives();
    return caps;
}

} // namespace image_internal

using namespace image_internal;

Image::Image() = default;

// The mipmap entries point into _data, so releasing it here also ends them.
Image::~Image() {
    releaseImageMemory(_data);
}

// A linear scan of the constant table; the returned pointer stays valid for the life of the
// program.
const Image::PixelFormatInfo* Image::findPixelFormatInfo(PixelFormat format) {
    for (const PixelFormatRow& row : kPixelFormatRows) {
        if (row.format == format) {
            return &row.info;
        }
    }
    return nullptr;
}

const Image::PixelFormatInfo& Image::getPixelFormatInfo() const {
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    return info != nullptr ? *info : kNoPixelFormatInfo;
}

// The checks run in a fixed order and the first match wins, each with a minimum length that covers
// the bytes it compares.
Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen) {
    if (data == nullptr || dataLen < 1) {
        return Format::UNKNOWN;
    }
    const int64_t length = dataLen;
    if (length >= 9 && memcmp(data, kPNGSignature, sizeof(kPNGSignature)) == 0) {
        return Format::PNG;
    }
    if (length >= 5 && data[0] == 0xFF && data[1] == 0xD8) {
        return Format::JPG;
    }
    if (length >= 5 && (memcmp(data, kTIFFLittleEndian, 4) == 0 || memcmp(data, kTIFFBigEndian, 4) == 0)) {
        return Format::TIFF;
    }
    if (length >= 13 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0) {
        return Format::WEBP;
    }
    // Either a version 2 tag at offset 44 or the version 3 magic at the start; 52 bytes is the PVR
    // header that both versions read.
    if (length >= 52 && (memcmp(data + 44, "PVR!", 4) == 0 || memcmp(data, kPVRv3Version, 4) == 0)) {
        return Format::PVR;
    }
    // The PKM version and format code split ETC from ETC2. For example, version "20" with format
    // code 2 matches neither and falls on to the ASTC and DDS checks.
    if (isValidPKMHeader(data, length, "10") && pkmFormat(data) == 0) {
        return Format::ETC;
    }
    if (isValidPKMHeader(data, length, "20") && (pkmFormat(data) == 1 || pkmFormat(data) == 3)) {
        return Format::ETC2;
    }
    if (isValidASTCHeader(data, length)) {
        return Format::ASTC;
    }
    if (length >= 3 && memcmp(data, "DDS", 3) == 0) {
        return Format::S3TC;
    }
    return Format::UNKNOWN;
}

bool Image::initWithImageFile(const std::string& path) {
    // The path is recorded first and resetDecodedState keeps it, so getFilePath holds the path
    // even when the read fails.
    _filePath = path;
    ImageFileBytes file;
    // Sizes above SSIZE_MAX are refused so the cast to ssize_t below cannot turn negative.
    if (FileUtils::getInstance()->getContents(path, &file) != FileUtils::Status::OK || file.size() == 0 ||
        file.size() > static_cast<uint64_t>(SSIZE_MAX)) {
        resetDecodedState();
        return false;
    }
    // The file's buffer is released when this returns, after decoding has finished with it.
    return initWithImageData(static_cast<const unsigned char*>(file.buffer()), static_cast<ssize_t>(file.size()));
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
    return decode(data, dataLen, nullptr);
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu) {
    return decode(data, dataLen, &gpu);
}

bool Image::decode(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities* gpu) {
    // Resetting first means a second init on the same image drops the pixels and mipmaps of the
    // first.
    resetDecodedState();
    _fileType = Format::UNKNOWN;
    if (data == nullptr || dataLen < 1) {
        return false;
    }

    const unsigned char* bytes = data;
    ssize_t length = dataLen;
    unsigned char* unpacked = nullptr;
    // An unpacked container is decoded in place of the original bytes, but only one layer is
    // unpacked.
    if (ZipUtils::isKLZBuffer(data, dataLen) || ZipUtils::isGZipBuffer(data, dataLen)) {
        length = unpack(data, dataLen, &unpacked);
        if (unpacked == nullptr || length <= 0) {
            releaseImageMemory(unpacked);
            return false;
        }
        bytes = unpacked;
    }
    const bool decoded = decodeDetected(bytes, length, gpu);
    // The unpacked bytes are released as soon as decoding returns, so whatever the image keeps
    // must sit in its own block.
    releaseImageMemory(unpacked);
    if (!decoded) {
        resetDecodedState();
    }
    return decoded;
}

bool Image::decodeDetected(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities* gpu) {
    // The file type is set before decoding, so it reports the detected format even when the
    // decoder then fails.
    _fileType = detectFormat(data, dataLen);
    // The GPU is asked only for the formats that stay compressed.
    auto capabilities = [gpu] { return gpu != nullptr ? *gpu : currentGPUCapabilities(); };
    switch (_fileType) {
    case Format::PNG:
        return initWithPngData(data, dataLen);
    case Format::JPG:
        return initWithJpgData(data, dataLen);
    case Format::TIFF:
        return initWithTiffData(data, dataLen);
    case Format::WEBP:
        return initWithWebpData(data, dataLen);
    case Format::PVR:
        return initWithPVRData(data, dataLen, capabilities());
    case Format::ETC:
        return initWithETCData(data, dataLen);
    case Format::ETC2:
        return initWithETC2Data(data, dataLen, capabilities());
    case Format::ASTC:
        return initWithASTCData(data, dataLen, capabilities());
    case Format::S3TC:
        return initWithS3TCData(data, dataLen);
    // detectFormat never returns TGA; the case is listed so that every enum value is handled.
    case Format::TGA:
    case Format::UNKNOWN:
        break;
    }
    // Unrecognised bytes get one more chance as TGA, which has no signature;
    // bytes that open with another format's magic are that format's, damaged.
    if (startsWithKnownSignature(data, dataLen)) {
        return false;
    }
    return initWithTGAData(data, dataLen);
}

bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti) {
    resetDecodedState();
    int64_t byteCount = 0;
    // Only width x height x 4 bytes are copied, even when `dataLen` holds more.
    if (data == nullptr || !pixelBytesWithinLimits(width, height, 4, &byteCount) || dataLen < byteCount) {
        return false;
    }
    unsigned char* pixels = allocateImageMemory(static_cast<size_t>(byteCount));
    if (pixels == nullptr) {
        return false;
    }
    memcpy(pixels, data, static_cast<size_t>(byteCount));
    return adoptPixels(pixels, byteCount, width, height, PixelFormat::RGBA8888, preMulti);
}

bool Image::adoptPixels(unsigned char* pixels, int64_t byteCount, int width, int height, PixelFormat format,
                        bool premultiplied) {
    // The previous _data is not released here; each caller has already reset the state before it
    // calls this.
    _data = pixels;
    _dataLen = byteCount;
    _width = width;
    _height = height;
    _renderFormat = format;
    _hasPremultipliedAlpha = premultiplied;
    _isCompressed = false;
    return true;
}

unsigned char* Image::takeData() {
    // _data is cleared before the reset so that the reset does not release the block being handed
    // out.
    unsigned char* data = _data;
    _data = nullptr;
    resetDecodedState();
    return data;
}

// Everything a decoder fills, so that a failed or repeated init leaves no
// stale pixels or mipmap pointers. The file type and path are kept.
void Image::resetDecodedState() {
    // The mipmap entries point into _data, so they are cleared along with it.
    releaseImageMemory(_data);
    _data = nullptr;
    _dataLen = 0;
    _width = 0;
    _height = 0;
    _renderFormat = PixelFormat::NONE;
    for (MipmapInfo& mipmap : _mipmaps) {
        mipmap = MipmapInfo();
    }
    _numberOfMipmaps = 0;
    _hasPremultipliedAlpha = false;
    _isCompressed = false;
}

} // namespace keel
