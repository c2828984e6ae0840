#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/Configuration.h"
#include "base/Ref.h"
#include "platform/AtomicFile.h"

namespace keel {

// The bytes of an image file turned into what a texture upload needs: size,
// render pixel format, pixels (or the GPU-compressed blocks) and, for PVR
// files, the table of mipmap levels.
//
// PNG, JPEG, TIFF and WebP are decoded to plain pixels; PVR (v2 and v3), ETC2
// and ASTC stay compressed and are accepted only when the GPU can take them;
// ETC1 and DDS are recognised and refused; anything else is tried as TGA.
// KLZ and gzip containers are unpacked first. Every header field is treated as
// hostile: sizes are checked in 64 bits against kMaxDimension and
// kMaxPixelBytes, and every failure is a false result.
//
// Pixels, payloads and every image-sized buffer on the way to them (the file's
// bytes, an unpacked container, a JPEG's coefficients) are image memory
// (platform/ImageMemory.h), so an image decoded on a worker thread goes back
// to the system once image loading rests, not into the worker's arena. What libwebp (lossless images, alpha) and
// libtiff (a compressed strip) allocate inside comes from malloc; the
// worker's arena keeps it for its next decode.
//
// Threads: images are decoded on worker threads, one image per task. The
// format tables are constant and the codecs share no mutable state. The GPU
// capabilities come from Configuration::getInstance(), which reads them from
// the GL context current on the thread of its first call: create it on the GL
// thread before any worker decodes an image. The reference count is not
// atomic: hand an image to another thread only as a whole.
class Image : public Ref {
public:
    // The kind of file the bytes were detected as. 10 is never used.
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        ETC2 = 6,
        ASTC = 7,
        S3TC = 8,
        TGA = 9,
        UNKNOWN = 11,
    };

    enum class PixelFormat : int32_t {
        NONE = -1,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14, // ETC1: no information row, never uploaded as such
        ETC2_RGB = 15,
        ETC2_RGBA = 16,
        ASTC_4x4 = 17,
        ASTC_5x4 = 18,
        ASTC_5x5 = 19,
        ASTC_6x5 = 20,
        ASTC_6x6 = 21,
        ASTC_8x5 = 22,
        ASTC_8x6 = 23,
        ASTC_8x8 = 24,
        ASTC_10x5 = 25,
        ASTC_10x6 = 26,
        ASTC_10x8 = 27,
        ASTC_10x10 = 28,
        ASTC_12x10 = 29,
        ASTC_12x12 = 30,
    };

    // How GL takes a pixel format. Compressed formats have no format or type
    // (kNoGLEnum, the -1 of GL's unsigned enums).
    static constexpr uint32_t kNoGLEnum = 0xFFFFFFFFu;
    struct PixelFormatInfo {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        int bpp;
        bool compressed;
        bool alpha;
    };

    struct MipmapInfo {
        unsigned char* address = nullptr;
        int len = 0;
    };
    static constexpr int MIPMAP_MAX = 16;

    // Limits for any image, decoded or compressed: no side longer than
    // kMaxDimension pixels, and no pixel or payload block above kMaxPixelBytes.
    static constexpr int kMaxDimension = 16384;
    static constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Reads the file through FileUtils and decodes it; false when it cannot be read.
    bool initWithImageFile(const std::string& path);
    // Detects the format and decodes. The file type is set from the detection
    // even when decoding then fails. Compressed formats are checked against
    // Configuration::getInstance().
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // The same, as a GPU with `gpu`'s capabilities would take it (for tools
    // that prepare files for another device; no GL context needed).
    bool initWithImageData(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    // Copies width x height RGBA8888 pixels. False when a side is not
    // positive, beyond the limits, or `dataLen` holds fewer than
    // width x height x 4 bytes. `bitsPerComponent` is not used (always 8).
    // The file type is left as it was.
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti);

    // Writes the image as PNG when the lower-cased path contains ".png",
    // otherwise as JPEG (quality 100), as every whole file is written
    // (writeFileAtomically). Only RGBA8888 and RGB888 images can be saved. A
    // 32-bit PNG is written for formats with alpha unless `isToRGB`; its
    // pixels are taken as premultiplied and stored straight, as PNG wants.
    // Every other case writes RGB, dropping alpha.
    // False when encoding or writing fails.
    bool saveToFile(const std::string& path, bool isToRGB);
    // Writes the image as PNG whatever `path` is named, into what it leads
    // to: a file as saveToFile writes one, or straight into a pipe or a
    // terminal (a screenshot sent to standard output).
    bool savePngInto(const std::string& path);

    unsigned char* getData() const { return _data; }
    // Gives the data block up to the caller, who releases it with
    // releaseImageMemory (platform/ImageMemory.h); the image is left empty.
    unsigned char* takeData();
    int64_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // The information row of the render format. A format without a row
    // (NONE, ETC) gives an all-zero row: 0 bits, no alpha, not compressed.
    const PixelFormatInfo& getPixelFormatInfo() const;
    int getBitPerPixel() const { return getPixelFormatInfo().bpp; }
    bool hasAlpha() const { return getPixelFormatInfo().alpha; }
    bool isCompressed() const { return getPixelFormatInfo().compressed; }

    // The information row of `format`, or null when it has none.
    static const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);
    // What the (already unpacked) bytes look like; UNKNOWN when nothing matches.
    static Format detectFormat(const unsigned char* data, ssize_t dataLen);

private:
    // `gpu` null: ask Configuration, and only when a compressed format needs it.
    bool decode(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities* gpu);
    bool decodeDetected(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities* gpu);
    void resetDecodedState();
    // Takes a block of uncompressed pixels (image memory) as the image's own.
    bool adoptPixels(unsigned char* pixels, int64_t byteCount, int width, int height, PixelFormat format,
                     bool premultiplied);

    // ImageSave.cpp: as PNG or JPEG.
    bool save(const std::string& path, bool asPng, bool isToRGB, PipesAndTerminals pipes);

    // ImageDecoders.cpp
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);

    // ImageCompressed.cpp
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithETC2Data(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    bool initWithASTCData(const unsigned char* data, ssize_t dataLen, const Configuration::Capabilities& gpu);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    // Takes a copy of the payload as the data block.
    bool copyPayload(const unsigned char* payload, int64_t length);

    // ImageTGA.cpp
    bool initWithTGAData(const unsigned char* data, ssize_t dataLen);

    unsigned char* _data = nullptr; // image memory (platform/ImageMemory.h)
    int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
    bool _isCompressed = false;
};

} // namespace keel
