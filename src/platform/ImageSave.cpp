// Saving an image as PNG or JPEG, written as every whole file is (writeFileAtomically).

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/AtomicFile.h"
#include "platform/Image.h"
#include "platform/ImageMemory.h"

namespace keel {

namespace {

// An encoder's output: a malloc'ed, growing byte block. Plain data, since the
// encoders leave by longjmp.
struct EncodedBytes {
    // Starts null, with size and capacity zero, in save; appendBytes grows it with realloc, so the
    // caller frees it with free() whether or not encoding succeeded.
    unsigned char* bytes;
    size_t size;
    size_t capacity;
};

// Grows only when the free tail is too small; size never exceeds capacity, so the subtraction
// cannot wrap. On a failed realloc the old block, size and capacity are kept, so `out` still owns
// what was written.
bool appendBytes(EncodedBytes* out, const unsigned char* bytes, size_t length) {
    if (length > out->capacity - out->size) {
        // Doubling from at least 64 KiB: from empty, appending 100000 bytes tries 65536, which is
        // too small, then settles on 131072.
        size_t capacity = std::max<size_t>(out->capacity * 2, 64 * 1024);
        while (capacity - out->size < length) {
            capacity *= 2;
        }
        auto* grown = static_cast<unsigned char*>(realloc(out->bytes, capacity));
        if (grown == nullptr) {
            return false;
        }
        out->bytes = grown;
        out->capacity = capacity;
    }
    memcpy(out->bytes + out->size, bytes, length);
    out->size += length;
    return true;
}

// The libpng write callback; its io pointer is the EncodedBytes handed to png_set_write_fn.
// png_error does not return: it longjmps to the setjmp in encodePng.
void writePngToMemory(png_structp png, png_bytep bytes, png_size_t length) {
    if (!appendBytes(static_cast<EncodedBytes*>(png_get_io_ptr(png)), bytes, length)) {
        png_error(png, "out of memory");
    }
}

// The output is a memory block, so a flush has nothing to do.
void flushNothing(png_structp) {}

// libpng leaves by longjmp: nothing with a destructor lives in this function.
bool encodePng(const unsigned char* pixels, int width, int height, int channels, EncodedBytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any libpng error from here on, including running out of memory in writePngToMemory, comes
    // back here. Both structs are destroyed, and bytes already appended stay in `out` for the
    // caller to free.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, writePngToMemory, flushNothing);
    // 8 bits per channel; 4 channels give RGBA, and any other count gives RGB.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed with no padding, so each row starts rowBytes after the last one; a width of
    // 3 with 4 channels gives 12.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int row = 0; row < height; ++row) {
        png_write_row(png, pixels + static_cast<size_t>(row) * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `manager` must come first: libjpeg holds a pointer to it, and leaveJpegEncoding casts that
// pointer back to the whole struct to reach `jump`.
struct JpegErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process, so that an error returns to
// the setjmp in encodeJpeg instead.
[[noreturn]] void leaveJpegEncoding(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings and other messages are dropped.
void discardJpegMessage(j_common_ptr) {}

// libjpeg writes into `chunk`; full chunks are appended to `out`.
struct JpegMemoryDestination {
    // First member, so encoder->dest can be cast back to the whole destination.
    jpeg_destination_mgr manager;
    EncodedBytes* out;
    unsigned char chunk[16384];
};

// libjpeg calls this when compression starts, and flushJpegChunk calls it after each flush; either
// way it offers the whole chunk as empty space.
void startJpegChunk(j_compress_ptr encoder) {
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(encoder->dest);
    destination->manager.next_output_byte = destination->chunk;
    destination->manager.free_in_buffer = sizeof(destination->chunk);
}

boolean flushJpegChunk(j_compress_ptr encoder) {
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(encoder->dest);
    // libjpeg calls this only when the chunk is full, so all of it is appended, whatever
    // free_in_buffer says.
    if (!appendBytes(destination->out, destination->chunk, sizeof(destination->chunk))) {
        ERREXIT(encoder, JERR_OUT_OF_MEMORY);
    }
    startJpegChunk(encoder);
    return TRUE;
}

void finishJpegChunks(j_compress_ptr encoder) {
    auto* destination = reinterpret_cast<JpegMemoryDestination*>(encoder->dest);
    // Only the filled part of the last chunk is appended: with 4000 bytes still free, 12384 bytes
    // are kept.
    const size_t used = sizeof(destination->chunk) - destination->manager.free_in_buffer;
    if (!appendBytes(destination->out, destination->chunk, used)) {
        ERREXIT(encoder, JERR_OUT_OF_MEMORY);
    }
}

// The same longjmp rule as encodePng.
bool encodeJpeg(const unsigned char* rgb, int width, int height, EncodedBytes* out) {
    jpeg_compress_struct encoder;
    JpegErrorManager errors;
    JpegMemoryDestination destination;
    memset(&encoder, 0, sizeof(encoder));
    encoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveJpegEncoding;
    errors.manager.output_message = discardJpegMessage;
    destination.manager.init_destination = startJpegChunk;
    destination.manager.empty_output_buffer = flushJpegChunk;
    destination.manager.term_destination = finishJpegChunks;
    destination.out = out;
    // Set after the handlers are in place and before jpeg_create_compress, so an error from
    // creation through finishing lands here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&encoder);
        return false;
    }
    jpeg_create_compress(&encoder);
    encoder.dest = &destination.manager;
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    // JPEG always gets 3 packed channels; save drops any alpha first.
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    // Quality 100; TRUE keeps the quantization tables to baseline 8-bit values.
    jpeg_set_quality(&encoder, 100, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (encoder.next_scanline < encoder.image_height) {
        // JSAMPROW is non-const, so the const input is cast. Each row starts at next_scanline
        // times the packed stride.
        auto row = const_cast<JSAMPROW>(rgb + encoder.next_scanline * stride);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    return true;
}

// Keeps bytes 0 to 2 of every 4-byte pixel.
unsigned char* packRGB(const unsigned char* rgba, int64_t pixelCount) {
    // Returns null when the allocation fails; save then refuses to encode.
    unsigned char* rgb = allocateImageMemory(static_cast<size_t>(pixelCount) * 3);
    if (rgb == nullptr) {
        return nullptr;
    }
    for (int64_t i = 0; i < pixelCount; ++i) {
        memcpy(rgb + i * 3, rgba + i * 4, 3);
    }
    return rgb;
}

// The pixels are premultiplied, as GL renders them; PNG stores straight alpha.
unsigned char* unpremultiply(const unsigned char* rgba, int64_t pixelCount) {
    unsigned char* straight = allocateImageMemory(static_cast<size_t>(pixelCount) * 4);
    if (straight == nullptr) {
        return nullptr;
    }
    for (int64_t i = 0; i < pixelCount; ++i) {
        const unsigned char* in = rgba + i * 4;
        unsigned char* out = straight + i * 4;
        const unsigned alpha = in[3];
        for (int c = 0; c < 3; ++c) {
            // Divides each colour by alpha, rounding to the nearest value: 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128. A colour above its alpha is clamped to 255, and a pixel
            // with zero alpha becomes black.
            out[c] = alpha == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (in[c] * 255u + alpha / 2) / alpha));
        }
        out[3] = in[3];
    }
    return straight;
}

} // namespace

// PNG is chosen when ".png" appears anywhere in the path, ignoring case, so "shot.PNG" is saved as
// PNG; any other path is saved as JPEG. Only the copy is lowered, and the file is written to the
// path as given.
bool Image::saveToFile(const std::string& path, bool isToRGB) {
    std::string lowerPath = path;
    std::transform(lowerPath.begin(), lowerPath.end(), lowerPath.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return save(path, lowerPath.find(".png") != std::string::npos, isToRGB, PipesAndTerminals::Refused);
}

bool Image::savePngInto(const std::string& path) {
    return save(path, true, false, PipesAndTerminals::WrittenInto);
}

bool Image::save(const std::string& path, bool asPng, bool isToRGB, PipesAndTerminals pipes) {
    // Only uncompressed 8-bit RGBA or RGB pixels can be encoded.
    if (_data == nullptr || _isCompressed ||
        (_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888)) {
        return false;
    }
    // The product is taken in 64 bits, so large dimensions do not overflow int. The buffer must
    // hold every pixel, and an empty or negative size is refused.
    const int64_t pixelCount = static_cast<int64_t>(_width) * _height;
    const int sourceChannels = _renderFormat == PixelFormat::RGBA8888 ? 4 : 3;
    if (pixelCount <= 0 || _dataLen < pixelCount * sourceChannels) {
        return false;
    }
    const bool formatHasAlpha = hasAlpha();
    // Only a PNG keeps alpha, and only when the image has alpha and isToRGB is false; a JPEG
    // always gets 3 channels.
    const int channels = asPng && formatHasAlpha && !isToRGB ? 4 : 3;

    // The encoders read `pixels`: the image's own, or a copy made for them.
    ImageMemoryBlock converted;
    // If alpha is kept, the encoder gets a straight-alpha copy. If the image has alpha but it is
    // dropped, the encoder gets a packed RGB copy. Otherwise the image's own bytes are used
    // unchanged.
    if (channels == 4) {
        converted.reset(unpremultiply(_data, pixelCount));
    } else if (formatHasAlpha) {
        converted.reset(packRGB(_data, pixelCount));
    }
    // A copy was needed but could not be allocated.
    if (converted == nullptr && (channels == 4 || formatHasAlpha)) {
        return false;
    }
    const unsigned char* pixels = converted != nullptr ? converted.get() : _data;

    EncodedBytes encoded = {nullptr, 0, 0};
    const bool encodedOk = asPng ? encodePng(pixels, _width, _height, channels, &encoded)
                                 : encodeJpeg(pixels, _width, _height, &encoded);
    const bool written =
        encodedOk && writeFileAtomically(encoded.bytes, encoded.size, path, FileDurability::Renamed, pipes);
    // Freed on every path, including a failed encode that left partial bytes behind.
    free(encoded.bytes);
    return written;
}

} // namespace keel
