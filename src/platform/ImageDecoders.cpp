// PNG, JPEG, TIFF and WebP: decoded to plain pixels with the system libraries.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "platform/Image.h"
#include "platform/ImageInternal.h"
#include "platform/ImageMemory.h"

namespace keel {

using namespace image_internal;

namespace {

// What a library decoder hands back: a pixel block (image memory) and its layout.
// Plain data only, since the PNG and JPEG decoders leave by longjmp.
struct DecodedPixels {
    unsigned char* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    int colorType; // PNG colour type after the expansions
};

// Deflate turns one compressed byte into at most 1032 bytes (a 258-byte
// match in 2 bits), so a file of N bytes holds at most 1032 * N bytes of rows.
constexpr int64_t kMaxInflateRatio = 1032;

// ---- PNG ----

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void readPngFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// libpng reports errors by longjmp back here, so this function owns nothing
// with a destructor; what must be freed after a jump lives in `out` and `rows`.
bool decodePng(const unsigned char* data, size_t size, DecodedPixels* out, png_bytep** rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source = {data, size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(*rows);
        *rows = nullptr;
        releaseImageMemory(out->pixels);
        out->pixels = nullptr;
        return false;
    }
    // Larger headers fail inside libpng, before any row is allocated.
    png_set_user_limits(png, Image::kMaxDimension, Image::kMaxDimension);
    // Only IHDR, PLTE, tRNS and IDAT matter here. Every other chunk is skipped
    // unread, so that its length field never sizes a buffer.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, &source, readPngFromMemory);
    png_read_info(png, info);

    const png_byte bitDepth = png_get_bit_depth(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    // The stored rows come out of the file's deflate data: a header that
    // claims more than the file could inflate to gets no pixel block.
    const int64_t storedBits = static_cast<int64_t>(png_get_image_width(png, info)) *
                               png_get_image_height(png, info) * png_get_channels(png, info) * bitDepth;
    if (storedBits / 8 > static_cast<int64_t>(size) * kMaxInflateRatio) {
        png_longjmp(png, 1);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    out->colorType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    int64_t byteCount = 0;
    if (!pixelBytesWithinLimits(out->width, out->height, out->channels, &byteCount) ||
        rowBytes != static_cast<size_t>(out->width) * out->channels) {
        png_longjmp(png, 1);
    }
    out->pixels = allocateImageMemory(static_cast<size_t>(byteCount));
    *rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * out->height));
    if (out->pixels == nullptr || *rows == nullptr) {
        png_longjmp(png, 1);
    }
    for (size_t row = 0; row < out->height; ++row) {
        (*rows)[row] = out->pixels + row * rowBytes;
    }
    png_read_image(png, *rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(*rows);
    *rows = nullptr;
    return true;
}

// ---- JPEG ----

// A coefficient array of the whole image: progressive and multi-scan files
// keep every coefficient until the last scan, about one and a half times the
// pixels. libjpeg would take it from malloc, where a loading thread's arena
// keeps it, so the memory manager's virtual-array methods are replaced by
// these, which take it from image memory.
struct CoefficientArray {
    JBLOCKARRAY rows;
    JDIMENSION blocksPerRow;
    JDIMENSION rowCount;
    bool zeroed;
};

// One array per component at most.
constexpr int kMaxCoefficientArrays = MAX_COMPONENTS;

// The error manager, and what the replaced methods keep: plain data, freed by
// decodeJpeg on both ways out (after libjpeg's own pools).
struct JpegDecoding {
    jpeg_error_mgr manager;
    jmp_buf jump;
    void (*realizeSampleArrays)(j_common_ptr);
    CoefficientArray* arrays[kMaxCoefficientArrays];
    int arrayCount;
    unsigned char* blocks[kMaxCoefficientArrays];
    int blockCount;
};

JpegDecoding* decodingOf(j_common_ptr info) {
    return reinterpret_cast<JpegDecoding*>(info->err);
}

[[noreturn]] void leaveJpegDecoding(j_common_ptr info) {
    longjmp(decodingOf(info)->jump, 1);
}

jvirt_barray_ptr requestCoefficientArray(j_common_ptr info, int poolId, boolean preZero, JDIMENSION blocksPerRow,
                                         JDIMENSION rowCount, JDIMENSION /*maxAccess*/) {
    JpegDecoding* decoding = decodingOf(info);
    if (decoding->arrayCount == kMaxCoefficientArrays) {
        leaveJpegDecoding(info);
    }
    auto* array = static_cast<CoefficientArray*>((*info->mem->alloc_small)(info, poolId, sizeof(CoefficientArray)));
    *array = {nullptr, blocksPerRow, rowCount, preZero != FALSE};
    decoding->arrays[decoding->arrayCount++] = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

void realizeArrays(j_common_ptr info) {
    JpegDecoding* decoding = decodingOf(info);
    (*decoding->realizeSampleArrays)(info);
    // All of them within the limit the memory manager was given.
    const auto limit = static_cast<uint64_t>(info->mem->max_memory_to_use);
    uint64_t total = 0;
    for (int i = 0; i < decoding->arrayCount; ++i) {
        total += uint64_t(decoding->arrays[i]->blocksPerRow) * decoding->arrays[i]->rowCount * sizeof(JBLOCK);
        if (total > limit) {
            leaveJpegDecoding(info);
        }
    }
    for (int i = 0; i < decoding->arrayCount; ++i) {
        CoefficientArray* array = decoding->arrays[i];
        if (array->rows != nullptr) {
            continue;
        }
        const size_t rowBytes = size_t(array->blocksPerRow) * sizeof(JBLOCK);
        const size_t bytes = rowBytes * array->rowCount;
        unsigned char* block = array->zeroed ? allocateZeroedImageMemory(bytes) : allocateImageMemory(bytes);
        if (block == nullptr) {
            leaveJpegDecoding(info);
        }
        decoding->blocks[decoding->blockCount++] = block;
        array->rows = static_cast<JBLOCKARRAY>(
            (*info->mem->alloc_large)(info, JPOOL_IMAGE, sizeof(JBLOCKROW) * array->rowCount));
        for (JDIMENSION row = 0; row < array->rowCount; ++row) {
            array->rows[row] = reinterpret_cast<JBLOCKROW>(block + row * rowBytes);
        }
    }
}

JBLOCKARRAY accessCoefficientRows(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION startRow,
                                  JDIMENSION rowCount, boolean /*writable*/) {
    auto* array = reinterpret_cast<CoefficientArray*>(handle);
    if (array->rows == nullptr || startRow > array->rowCount || rowCount > array->rowCount - startRow) {
        leaveJpegDecoding(info);
    }
    return array->rows + startRow;
}

void releaseCoefficientArrays(JpegDecoding* decoding) {
    for (int i = 0; i < decoding->blockCount; ++i) {
        releaseImageMemory(decoding->blocks[i]);
    }
    decoding->blockCount = 0;
}

// Damaged files are a false result, not text on stderr.
void discardJpegMessage(j_common_ptr) {}

// libjpeg only warns when the data ends early and pads the rest of the image
// with grey; here a file that ends before its end marker is damaged.
void failOnPrematureEnd(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        leaveJpegDecoding(info);
    }
}

// Grows the pixel block to hold `rows` rows of `stride` bytes, at least
// doubling it each time, never past `limit` bytes; false when out of memory.
// The block follows the rows decoded so far, not what the header claims.
bool reserveRows(unsigned char** pixels, size_t* capacity, size_t rows, size_t stride, size_t limit) {
    const size_t needed = rows * stride;
    if (needed <= *capacity) {
        return true;
    }
    const size_t grown = std::min(std::max(needed, *capacity * 2), limit);
    unsigned char* larger = reallocateImageMemory(*pixels, grown);
    if (larger == nullptr) {
        return false;
    }
    *pixels = larger;
    *capacity = grown;
    return true;
}

// The same longjmp rule as decodePng; the coefficient arrays live in
// `decoding` until both ways out release them.
bool decodeJpeg(const unsigned char* data, size_t size, DecodedPixels* out) {
    jpeg_decompress_struct decoder;
    JpegDecoding decoding;
    memset(&decoder, 0, sizeof(decoder));
    memset(&decoding, 0, sizeof(decoding));
    decoder.err = jpeg_std_error(&decoding.manager);
    decoding.manager.error_exit = leaveJpegDecoding;
    decoding.manager.output_message = discardJpegMessage;
    decoding.manager.emit_message = failOnPrematureEnd;
    if (setjmp(decoding.jump)) {
        jpeg_destroy_decompress(&decoder);
        releaseCoefficientArrays(&decoding);
        releaseImageMemory(out->pixels);
        out->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&decoder);
    decoding.realizeSampleArrays = decoder.mem->realize_virt_arrays;
    decoder.mem->request_virt_barray = requestCoefficientArray;
    decoder.mem->realize_virt_arrays = realizeArrays;
    decoder.mem->access_virt_barray = accessCoefficientRows;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK ||
        !dimensionsWithinLimits(decoder.image_width, decoder.image_height)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    decoder.out_color_space = decoder.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    // Progressive files buffer every coefficient; keep that within the pixel limit too.
    decoder.mem->max_memory_to_use = static_cast<long>(Image::kMaxPixelBytes);
    jpeg_start_decompress(&decoder);

    out->width = decoder.output_width;
    out->height = decoder.output_height;
    out->channels = static_cast<uint32_t>(decoder.output_components);
    int64_t byteCount = 0;
    if (!pixelBytesWithinLimits(out->width, out->height, out->channels, &byteCount)) {
        jpeg_destroy_decompress(&decoder);
        releaseCoefficientArrays(&decoding);
        return false;
    }
    const size_t stride = static_cast<size_t>(out->width) * out->channels;
    // Rows from compressed data of any ratio (arithmetic coding has no useful
    // bound), so the block grows as rows arrive instead of following the header.
    const size_t firstRows = 64;
    size_t capacity = 0;
    while (decoder.output_scanline < decoder.output_height) {
        const size_t rows = std::max<size_t>(decoder.output_scanline + 1, firstRows);
        if (!reserveRows(&out->pixels, &capacity, rows, stride, static_cast<size_t>(byteCount))) {
            longjmp(decoding.jump, 1);
        }
        JSAMPROW row = out->pixels + decoder.output_scanline * stride;
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1) {
            longjmp(decoding.jump, 1);
        }
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    releaseCoefficientArrays(&decoding);
    return true;
}

// ---- TIFF ----

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
};

tmsize_t readTiff(thandle_t handle, void* buffer, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
    if (length < 0 || source->offset > source->size ||
        static_cast<toff_t>(length) > source->size - source->offset) {
        return 0;
    }
    memcpy(buffer, source->data + source->offset, static_cast<size_t>(length));
    source->offset += static_cast<toff_t>(length);
    return length;
}

tmsize_t writeTiff(thandle_t, void*, tmsize_t) {
    return 0;
}

// A seek must land inside the buffer; from the end it counts back from the last byte.
toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    const toff_t failed = static_cast<toff_t>(-1);
    switch (whence) {
    case SEEK_SET:
        if (offset >= source->size) {
            return failed;
        }
        source->offset = offset;
        return source->offset;
    case SEEK_CUR:
        if (source->offset >= source->size || offset >= source->size - source->offset) {
            return failed;
        }
        source->offset += offset;
        return source->offset;
    case SEEK_END:
        if (offset >= source->size) {
            return failed;
        }
        source->offset = source->size - 1 - offset;
        return source->offset;
    default:
        return failed;
    }
}

int closeTiff(thandle_t) {
    return 0;
}

toff_t sizeOfTiff(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->size;
}

int mapTiff(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapTiff(thandle_t, void*, toff_t) {}

// Damaged files are a false result, not text on stderr; returning 1 keeps the
// process-wide handlers out of it.
int discardTiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The most bytes one stored byte can decode to for a codec, or 0 for codecs
// (JPEG, fax, ...) whose ratio has no useful bound.
int64_t maxExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 2 bytes give a run of 128
    case COMPRESSION_LZW:
        return 4096; // a code of at least 9 bits gives at most 4096 bytes
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return kMaxInflateRatio;
    default:
        return 0;
    }
}

// False when the strips or tiles inside the file cannot decode to a width x
// height image: at least one full-size sample per pixel is stored (YCbCr
// subsampling thins only the chroma), and each codec expands by a known most.
bool tiffDataCanHoldImage(TIFF* tiff, uint32_t width, uint32_t height, toff_t fileSize) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bitsPerSample = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    const auto ratio = static_cast<uint64_t>(maxExpansion(compression));
    if (ratio == 0) {
        return true;
    }
    const uint64_t storedBytes = static_cast<uint64_t>(width) * height * bitsPerSample / 8;
    const uint32_t striles = TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Every strip or tile has its offset stored in the file.
    if (striles > fileSize) {
        return false;
    }
    uint64_t present = 0;
    for (uint32_t strile = 0; strile < striles && present * ratio < storedBytes; ++strile) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, strile);
        if (offset < fileSize) {
            present += std::min<uint64_t>(TIFFGetStrileByteCount(tiff, strile), fileSize - offset);
        }
    }
    return present * ratio >= storedBytes;
}

TIFF* openTiff(TiffSource* source) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, discardTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, discardTiffMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(Image::kMaxPixelBytes));
    TIFF* tiff = TIFFClientOpenExt("file.tif", "r", source, readTiff, writeTiff, seekTiff, closeTiff, sizeOfTiff,
                                   mapTiff, unmapTiff, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

} // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
    DecodedPixels decoded = {};
    png_bytep* rows = nullptr;
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0 || !decodePng(data, static_cast<size_t>(dataLen), &decoded, &rows)) {
        return false;
    }
    switch (decoded.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        _renderFormat = PixelFormat::I8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _renderFormat = PixelFormat::AI88;
        break;
    case PNG_COLOR_TYPE_RGB:
        _renderFormat = PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _renderFormat = PixelFormat::RGBA8888;
        break;
    default:
        releaseImageMemory(decoded.pixels);
        return false;
    }
    return adoptPixels(decoded.pixels, static_cast<int64_t>(decoded.width) * decoded.height * decoded.channels,
                       static_cast<int>(decoded.width), static_cast<int>(decoded.height), _renderFormat, false);
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen) {
    DecodedPixels decoded = {};
    if (!decodeJpeg(data, static_cast<size_t>(dataLen), &decoded)) {
        return false;
    }
    if (decoded.channels != 1 && decoded.channels != 3) {
        releaseImageMemory(decoded.pixels);
        return false;
    }
    return adoptPixels(decoded.pixels, static_cast<int64_t>(decoded.width) * decoded.height * decoded.channels,
                       static_cast<int>(decoded.width), static_cast<int>(decoded.height),
                       decoded.channels == 1 ? PixelFormat::I8 : PixelFormat::RGB888, false);
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen) {
    TiffSource source = {data, static_cast<toff_t>(dataLen), 0};
    TIFF* tiff = openTiff(&source);
    if (tiff == nullptr) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t byteCount = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        !pixelBytesWithinLimits(width, height, 4, &byteCount) ||
        !tiffDataCanHoldImage(tiff, width, height, source.size)) {
        TIFFClose(tiff);
        return false;
    }
    // Zeroed, and the read stops at the first damaged strip: no pixel is ever left unset.
    unsigned char* raster = allocateZeroedImageMemory(static_cast<size_t>(byteCount));
    const bool read = raster != nullptr && TIFFReadRGBAImageOriented(tiff, width, height,
                                                                     reinterpret_cast<uint32_t*>(raster),
                                                                     ORIENTATION_TOPLEFT, 1) == 1;
    TIFFClose(tiff);
    if (!read) {
        releaseImageMemory(raster);
        return false;
    }
    // libtiff's RGBA reader hands out associated (premultiplied) alpha.
    return adoptPixels(raster, byteCount, static_cast<int>(width), static_cast<int>(height), PixelFormat::RGBA8888,
                       true);
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen) {
    // A file shorter than its RIFF size cannot decode; libwebp would tell
    // only after the pixel block exists.
    if (dataLen < 12 || readLE32(data + 4) > static_cast<uint64_t>(dataLen) - 8) {
        return false;
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0 ||
        WebPGetFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK) {
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    int64_t byteCount = 0;
    if (!pixelBytesWithinLimits(config.input.width, config.input.height, bytesPerPixel, &byteCount)) {
        return false;
    }
    unsigned char* pixels = allocateImageMemory(static_cast<size_t>(byteCount));
    if (pixels == nullptr) {
        return false;
    }
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = config.input.width * bytesPerPixel;
    config.output.u.RGBA.size = static_cast<size_t>(byteCount);
    const bool decoded = WebPDecode(data, static_cast<size_t>(dataLen), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!decoded) {
        releaseImageMemory(pixels);
        return false;
    }
    return adoptPixels(pixels, byteCount, config.input.width, config.input.height,
                       alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888, alpha);
}

} // namespace keel
