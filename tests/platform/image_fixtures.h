/*
 * Builds image files in memory for the Image tests and hands them to keel::Image. Hand-made
 * headers come from the little- and big-endian byte writers, which overwrite bytes in place in a
 * buffer that is already sized. The container builders (pvr2, pvr3, pkm, astc, tga, klz) fill a
 * zeroed fixed-size header and append the payload with concat. Real PNG, JPEG and TIFF files come
 * from libpng, libjpeg and libtiff, and readPng and readJpeg decode files back for comparison.
 * libpng and libjpeg report errors by longjmp, so their writers keep only plain data on those
 * frames. decode and decodeFor pass the bytes to Image::initWithImageData, and decodeFor also
 * passes a chosen set of GPU capabilities.
 */
#pragma once

// Image files made at run time for the Image tests: real PNG and JPEG files
// from libpng and libjpeg, hand-written headers for the other formats, and the
// KLZ and gzip wrappers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "base/Configuration.h"
#include "platform/Image.h"
#include "platform/linux/KLEAGLView.h"

namespace keel_test {

using Bytes = std::vector<uint8_t>;

// ---- GPU capabilities ----

// A GPU that takes every compressed format Keel knows.
inline keel::Configuration::Capabilities everyCapability() {
    return keel::Configuration::capabilitiesFrom(
        "OpenGL ES 3.0", "GL_IMG_texture_compression_pvrtc GL_KHR_texture_compression_astc_ldr GL_IMG_texture_format_BGRA888",
        {0x9274, 0x9278});
}

// A GPU that takes none.
inline keel::Configuration::Capabilities noCapability() {
    // Same GL version string as everyCapability, so the two differ only in the extension list and
    // the numeric format list.
    return keel::Configuration::capabilitiesFrom("OpenGL ES 3.0", "", {});
}

// Tests that decode through the live Configuration: a headless GL view made
// before its first use, kept for the whole test suite.
class LiveGLImageTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The view must exist before the Configuration
    // singleton is fetched, so this order matters.
    static void SetUpTestSuite() {
        view.reset(KLEAGLView::viewWithFrame(8, 8, KLEAGLView::ColorFormat::RGB565, 0, false, nullptr, false, 0, 1));
        configuration = keel::Configuration::getInstance();
    }
    static void TearDownTestSuite() { view.reset(); }
    // Every test stops here if the shared view failed to start, and the failure text is shown.
    void SetUp() override { ASSERT_TRUE(view->getFailure().empty()) << view->getFailure(); }

    // Static inline members, so every test in the suite shares one view and one configuration
    // pointer.
    static inline std::unique_ptr<KLEAGLView> view;
    static inline keel::Configuration* configuration = nullptr;
};

// ---- byte writers ----

inline void putLE16(Bytes& bytes, size_t at, uint32_t value) {
    // Writes the low byte first: putLE16(b, 0, 0x1234) stores 34 12. The caller must have sized
    // the vector already, because indexing does not grow it.
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Each wider writer reuses the narrower one for its low bytes: putLE32(b, 0, 0x12345678) stores 78
// 56 34 12.
inline void putLE24(Bytes& bytes, size_t at, uint32_t value) {
    putLE16(bytes, at, value);
    bytes[at + 2] = static_cast<uint8_t>(value >> 16);
}

inline void putLE32(Bytes& bytes, size_t at, uint32_t value) {
    putLE24(bytes, at, value);
    bytes[at + 3] = static_cast<uint8_t>(value >> 24);
}

// The low 32 bits go at `at` and the high 32 bits at at + 4.
inline void putLE64(Bytes& bytes, size_t at, uint64_t value) {
    putLE32(bytes, at, static_cast<uint32_t>(value));
    putLE32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

// Writes the high byte first: putBE16(b, 0, 0x1234) stores 12 34. Bits above 16 are dropped.
inline void putBE16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

inline void putBE32(Bytes& bytes, size_t at, uint32_t value) {
    // The high half goes first, so putBE32(b, 0, 0x12345678) stores 12 34 56 78.
    putBE16(bytes, at, value >> 16);
    putBE16(bytes, at + 2, value);
}

// A payload whose bytes count up, so that each mipmap level can be told apart.
inline Bytes countingBytes(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // The result wraps modulo 256: i = 0 gives 1, i = 1 gives 8, and i = 37 gives 260, stored
        // as 4. Because 7 is odd, the pattern repeats only every 256 bytes.
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// The first `length` bytes.
inline Bytes prefixOf(const Bytes& bytes, size_t length) {
    // A length past the end is clamped, so asking for more than the file holds returns the whole
    // file.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

inline Bytes concat(Bytes head, const Bytes& tail) {
    // head is taken by value, so the caller's vector is untouched and the copy is extended and
    // returned.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---- compressed containers ----

inline Bytes pvr2(uint32_t width, uint32_t height, uint8_t pixelType, uint32_t dataLength, const Bytes& payload) {
    // A fixed 52-byte header whose first field holds its own size. Height sits at 4, width at 8,
    // pixel type at 16 and data length at 20, then the PVR! tag at 44 and a 1 at 48. All other
    // bytes stay zero.
    Bytes header(52, 0);
    putLE32(header, 0, 52);
    putLE32(header, 4, height);
    putLE32(header, 8, width);
    putLE32(header, 16, pixelType);
    putLE32(header, 20, dataLength);
    memcpy(header.data() + 44, "PVR!", 4);
    putLE32(header, 48, 1);
    return concat(header, payload);
}

// Plain PVR v3 formats: channel letters, then bits per channel.
inline uint64_t pvr3Format(const char* letters, std::vector<uint8_t> bits) {
    uint64_t value = 0;
    // Up to four letters fill the low 32 bits, one byte each, with the first letter lowest. A
    // shorter string stops at its terminator.
    for (size_t i = 0; i < 4 && letters[i] != '\0'; ++i) {
        value |= static_cast<uint64_t>(static_cast<uint8_t>(letters[i])) << (8 * i);
    }
    // Each bit count fills one byte of the high 32 bits. For "rgba" with {8, 8, 8, 8}, the high
    // word is 0x08080808.
    for (size_t i = 0; i < bits.size(); ++i) {
        value |= static_cast<uint64_t>(bits[i]) << (32 + 8 * i);
    }
    return value;
}

inline Bytes pvr3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmapCount, uint32_t flags,
                  const Bytes& metadata, const Bytes& payload, uint32_t metadataLength = UINT32_MAX) {
    Bytes header(52, 0);
    // The magic value is written little-endian at offset 0. The flags follow at 4 and the 64-bit
    // pixel format at 8.
    putLE32(header, 0, 0x03525650);
    putLE32(header, 4, flags);
    putLE64(header, 8, pixelFormat);
    putLE32(header, 24, height);
    putLE32(header, 28, width);
    // The three fields at 32, 36 and 40 are always set to 1. Only the sides, the level count and
    // the metadata length vary.
    putLE32(header, 32, 1);
    putLE32(header, 36, 1);
    putLE32(header, 40, 1);
    putLE32(header, 44, mipmapCount);
    // With the default UINT32_MAX the real metadata size is written. Any other value is written as
    // given, so a header can claim more metadata than follows it.
    putLE32(header, 48, metadataLength == UINT32_MAX ? static_cast<uint32_t>(metadata.size()) : metadataLength);
    return concat(concat(header, metadata), payload);
}

inline Bytes pkm(const char version[3], uint16_t format, uint16_t width, uint16_t height, const Bytes& payload,
                 int extendedExtra = -1) {
    Bytes header(16, 0);
    memcpy(header.data(), "PKM ", 4);
    memcpy(header.data() + 4, version, 2);
    putBE16(header, 6, format);
    // By default each side is rounded up to a multiple of 4: width 5 becomes (5 + 3) & ~3 = 8. A
    // non-negative extendedExtra instead sets each extended side to the real side plus that
    // amount, so the two pairs of sides can disagree.
    const uint16_t extendedWidth = extendedExtra >= 0 ? static_cast<uint16_t>(width + extendedExtra)
                                                      : static_cast<uint16_t>((width + 3) & ~3);
    const uint16_t extendedHeight = extendedExtra >= 0 ? static_cast<uint16_t>(height + extendedExtra)
                                                       : static_cast<uint16_t>((height + 3) & ~3);
    // Unlike the PVR builders, all PKM fields are big-endian: extended sides at 8 and 10, real
    // sides at 12 and 14.
    putBE16(header, 8, extendedWidth);
    putBE16(header, 10, extendedHeight);
    putBE16(header, 12, width);
    putBE16(header, 14, height);
    return concat(header, payload);
}

inline Bytes astc(uint8_t blockWidth, uint8_t blockHeight, uint8_t blockDepth, uint32_t width, uint32_t height,
                  const Bytes& payload) {
    Bytes header(16, 0);
    const uint8_t magic[4] = {0x13, 0xAB, 0xA1, 0x5C};
    memcpy(header.data(), magic, 4);
    header[4] = blockWidth;
    header[5] = blockHeight;
    header[6] = blockDepth;
    // Each side is a 24-bit little-endian value (width at 7, height at 10), so the largest side
    // this can express is 0xFFFFFF.
    putLE24(header, 7, width);
    putLE24(header, 10, height);
    // The depth is always 1, so only 2D images are built.
    putLE24(header, 13, 1);
    return concat(header, payload);
}

inline Bytes tga(uint8_t imageType, int16_t width, int16_t height, uint8_t depth, bool topFirst,
                 const Bytes& pixels) {
    // 18-byte TGA header with no ID field and no colour map. The image type is at byte 2, width
    // and height are at 12 and 14, and the bit depth is at 16.
    Bytes header(18, 0);
    header[2] = imageType;
    putLE16(header, 12, static_cast<uint16_t>(width));
    putLE16(header, 14, static_cast<uint16_t>(height));
    header[16] = depth;
    // Bit 0x20 of the descriptor byte marks the top row as stored first. Without it, rows run
    // bottom-up.
    header[17] = topFirst ? 0x20 : 0x00;
    return concat(header, pixels);
}

inline Bytes gzipped(const Bytes& content) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // Adding 16 to the window bits asks zlib for a gzip wrapper instead of a zlib one.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Sized so that a single deflate call with Z_FINISH has room for everything. The extra 32
    // bytes are margin over deflateBound.
    Bytes out(deflateBound(&stream, content.size()) + 32);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call must finish the stream. If it did not, the output would be cut short, and the check
    // reports that.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Shrinks the buffer to the bytes actually produced, so no zero padding follows the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// "KLZ!", compression type 0, version 2, reserved, content length, zlib stream.
inline Bytes klz(const Bytes& content) {
    // compressBound gives an upper limit. compress2 then rewrites compressedSize to the real
    // length, and the buffer is resized to match.
    uLongf compressedSize = compressBound(content.size());
    Bytes compressed(compressedSize);
    EXPECT_EQ(compress2(compressed.data(), &compressedSize, content.data(), content.size(), 9), Z_OK);
    compressed.resize(compressedSize);
    Bytes header(16, 0);
    memcpy(header.data(), "KLZ!", 4);
    // Both fields are big-endian. Bytes 8 to 11 stay zero, and the uncompressed length goes at 12.
    putBE16(header, 4, 0);
    putBE16(header, 6, 2);
    putBE32(header, 12, static_cast<uint32_t>(content.size()));
    return concat(header, compressed);
}

// ---- PNG ----

struct PngLayout {
    uint32_t width;
    uint32_t height;
    int colorType;
    int bitDepth;
    Bytes rows; // as libpng takes them: packed, top row first
    // An empty palette writes no PLTE chunk, and an empty transparency writes no tRNS chunk.
    std::vector<png_color> palette = {};
    Bytes transparency = {}; // tRNS: one alpha per palette entry
    bool interlaced = false;
};

namespace detail {

// libpng's write callback. It appends each chunk of output to the vector passed in through
// png_set_write_fn.
inline void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Does nothing, because output goes straight into memory.
inline void flushPng(png_structp) {}

// Owns nothing with a destructor: libpng may longjmp back here.
inline bool writePng(const PngLayout* layout, Bytes* out) {
    // Takes pointers rather than building C++ objects here. A longjmp from libpng skips
    // destructors, so no local may need one.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Every libpng error after this point returns here. The structs are freed and false is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, flushPng);
    png_set_IHDR(png, info, layout->width, layout->height, layout->bitDepth, layout->colorType,
                 layout->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout->palette.empty()) {
        png_set_PLTE(png, info, layout->palette.data(), static_cast<int>(layout->palette.size()));
    }
    if (!layout->transparency.empty()) {
        png_set_tRNS(png, info, layout->transparency.data(), static_cast<int>(layout->transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // Bytes per row come from the total size divided by height. rows must hold exactly height
    // equal rows, and height must not be zero.
    const size_t rowBytes = layout->rows.size() / layout->height;
    // Returns 7 for Adam7 and 1 otherwise. Every pass is fed all rows, and libpng picks out the
    // pixels that belong to each pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t row = 0; row < layout->height; ++row) {
            png_write_row(png, layout->rows.data() + row * rowBytes);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace detail

inline Bytes encodePng(const PngLayout& layout) {
    Bytes out;
    // A failed write is recorded as a test failure, but the bytes written so far are still
    // returned.
    EXPECT_TRUE(detail::writePng(&layout, &out));
    return out;
}

// An 8-bit RGBA PNG of the given pixels.
inline Bytes rgbaPng(uint32_t width, uint32_t height, const Bytes& rgba) {
    // rgba must hold width * height * 4 bytes, top row first.
    return encodePng({width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba});
}

struct ReadBack {
    // Filled by readPng and readJpeg. The pixels are packed rows of width * channels bytes.
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    Bytes pixels;
};

// Reads a PNG file as it is stored (RGB or RGBA, 8 bits), with libpng's simplified reader.
inline bool readPng(const Bytes& file, ReadBack* result) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // Returns false if the signature or header cannot be read. No pixel buffer has been sized at
    // that point.
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Grey and palette images are read back as RGB or RGBA, chosen only by whether alpha is
    // present.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    result->width = image.width;
    result->height = image.height;
    result->channels = alpha ? 4 : 3;
    // PNG_IMAGE_SIZE is computed from the format just chosen, so the buffer matches the output
    // rows exactly.
    result->pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows.
    return png_image_finish_read(&image, nullptr, result->pixels.data(), 0, nullptr) != 0;
}

// ---- JPEG ----

namespace detail {

struct JpegErrors {
    // Must stay the first member. jumpOut casts the err pointer held by libjpeg back to the whole
    // struct to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] inline void jumpOut(j_common_ptr info) {
    // Replaces libjpeg's default error exit. Control goes back to the setjmp in the function that
    // set up this struct, instead of leaving the process.
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

inline bool writeJpeg(const uint8_t* pixels, int width, int height, int components, bool progressive,
                      unsigned char** out, unsigned long* size) {
    jpeg_compress_struct encoder;
    JpegErrors errors;
    // Zeroed so the struct is in a known state if the jump comes before jpeg_create_compress has
    // run.
    memset(&encoder, 0, sizeof(encoder));
    encoder.err = jpeg_std_error(&errors.manager);
    // Set before setjmp and before any libjpeg call, so every error takes the longjmp route.
    errors.manager.error_exit = jumpOut;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&encoder);
        return false;
    }
    jpeg_create_compress(&encoder);
    jpeg_mem_dest(&encoder, out, size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    // The sampling factors must be set after it, or the defaults would overwrite them.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 95, TRUE);
    if (progressive) {
        jpeg_simple_progression(&encoder);
    }
    // Full-resolution colour, so that a claimed size says exactly how many coefficients there are.
    for (int c = 0; c < encoder.num_components; ++c) {
        encoder.comp_info[c].h_samp_factor = 1;
        encoder.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        // Row r starts at r * width * components bytes into the input, which is packed with no
        // padding.
        auto row = const_cast<JSAMPROW>(pixels + encoder.next_scanline * static_cast<size_t>(width * components));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    return true;
}

inline bool readJpeg(const Bytes* file, uint8_t* pixels, size_t capacity, ReadBack* info) {
    jpeg_decompress_struct decoder;
    JpegErrors errors;
    memset(&decoder, 0, sizeof(decoder));
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(&decoder, TRUE);
    // Forces RGB output, so a grey JPEG also comes back as 3 bytes per pixel. This is why the
    // stride below uses 3.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    info->width = decoder.output_width;
    info->height = decoder.output_height;
    info->channels = decoder.output_components;
    const size_t stride = static_cast<size_t>(decoder.output_width) * 3;
    // Checked before any scanline is read. A file claiming more pixels than the buffer holds
    // returns false and writes nothing.
    if (stride * decoder.output_height > capacity) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    while (decoder.output_scanline < decoder.output_height) {
        // Each scanline goes to its own row of the caller's buffer. The size check above keeps
        // every row inside capacity.
        JSAMPROW row = pixels + decoder.output_scanline * stride;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

} // namespace detail

// A JPEG (quality 95, no chroma subsampling) of 1 (grey) or 3 (RGB) components per pixel.
inline Bytes encodeJpeg(const Bytes& pixels, int width, int height, int components, bool progressive = false) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocated out with malloc. The bytes are copied into the vector, and then out
    // is released with free.
    EXPECT_TRUE(detail::writeJpeg(pixels.data(), width, height, components, progressive, &out, &size));
    Bytes file(out, out + size);
    free(out);
    return file;
}

// Reads a JPEG file as RGB.
inline bool readJpeg(const Bytes& file, ReadBack* result, size_t maxPixels = 4096 * 4096) {
    // With the default limit the buffer is 4096 * 4096 * 3 = 50,331,648 bytes.
    result->pixels.resize(maxPixels * 3);
    const bool ok = detail::readJpeg(&file, result->pixels.data(), result->pixels.size(), result);
    // Shrinks the buffer to the size that was read. After a failure, the size depends on whatever
    // width and height were recorded.
    result->pixels.resize(static_cast<size_t>(result->width) * result->height * 3);
    return ok;
}

// ---- TIFF ----

// An 8-bit RGB (3 samples) or RGB with unassociated alpha (4 samples) TIFF.
// libtiff writes files only; the file is read back into memory.
inline Bytes writeTiff(uint32_t width, uint32_t height, uint16_t samples, const Bytes& pixels,
                       uint16_t compression = COMPRESSION_NONE) {
    char path[] = "/tmp/keel-image-XXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file. The descriptor is
    // closed at once because TIFFOpen reopens the file by path.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    TIFF* tiff = TIFFOpen(path, "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds every row, so the whole image is a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // With empty pixels no scanline is written. The directory still claims width by height, with
    // no strip data behind it.
    for (uint32_t row = 0; row < height && !pixels.empty(); ++row) {
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(pixels.data()) + row * width * samples, row, 0);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is removed once its bytes are in memory, so each call leaves no file in /tmp.
    unlink(path);
    return file;
}

// ---- helpers on images ----

inline Bytes imageBytes(const keel::Image& image) {
    // An image with no data gives an empty vector. Otherwise the result is a copy of getDataLen
    // bytes.
    if (image.getData() == nullptr) {
        return {};
    }
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

inline bool decode(keel::Image& image, const Bytes& file) {
    // Uses the overload without a capabilities argument.
    return image.initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
}

inline bool decodeFor(keel::Image& image, const Bytes& file, const keel::Configuration::Capabilities& gpu) {
    // Passes the chosen capabilities, so compressed formats are judged against that GPU rather
    // than the live one.
    return image.initWithImageData(file.data(), static_cast<ssize_t>(file.size()), gpu);
}

} // namespace keel_test
