// Decoding a 2048 x 2048 PNG and JPEG with keel::Image against the same bytes
// decoded with libpng / libjpeg directly: the ratio is Keel's own overhead.

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/Image.h"

namespace {

// Every buffer and loop below uses this side length. rawPngDecode also takes it as the image
// height, so its rows array is sized for exactly 2048 rows.
constexpr int kSide = 2048;

// A gradient with some noise, so that neither codec gets an easy image.
std::vector<uint8_t> testPixels(int channels) {
    // The size is computed in size_t before multiplying: 2048 * 2048 * 4 = 16,777,216 bytes for
    // RGBA, or 12,582,912 for RGB.
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * channels);
    // The seed is fixed, so the image is the same on every run, and the encoded PNG and JPEG bytes
    // are the same too.
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // This is a linear congruential step. It wraps modulo 2^32 because noise is uint32_t.
            noise = noise * 1103515245u + 12345u;
            uint8_t* pixel = &pixels[(static_cast<size_t>(y) * kSide + x) * channels];
            // Red steps up once every 8 columns and adds bits 16 to 18 of the noise (0..7). The
            // uint8_t cast wraps: at x = 2047, 255 + 7 becomes 6.
            pixel[0] = static_cast<uint8_t>(x / 8 + ((noise >> 16) & 7));
            // 2047 / 8 = 255, so green covers 0..255 with no wrap.
            pixel[1] = static_cast<uint8_t>(y / 8);
            // (2047 + 2047) / 16 = 255, so the diagonal also stays inside a byte.
            pixel[2] = static_cast<uint8_t>((x + y) / 16);
            if (channels == 4) {
                pixel[3] = 255;
            }
        }
    }
    return pixels;
}

const std::vector<uint8_t>& pngFile() {
    // The function-local static encodes once, on the first call. That first call happens before a
    // benchmark's timed loop, so encoding is never measured.
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgba = testPixels(4);
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer, libpng's simplified API only stores the byte count it needs in size.
        // Row stride 0 means tightly packed rows.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
        std::vector<uint8_t> bytes(size);
        png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
        // The second call sets size to the bytes actually written, which may be fewer than the
        // estimate.
        bytes.resize(size);
        return bytes;
    }();
    return file;
}

const std::vector<uint8_t>& jpegFile() {
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = testPixels(3);
        jpeg_compress_struct encoder;
        jpeg_error_mgr errors;
        // With libjpeg's standard error manager, a fatal error exits the process instead of
        // returning, so no error check follows.
        encoder.err = jpeg_std_error(&errors);
        jpeg_create_compress(&encoder);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // libjpeg mallocs and grows out while compressing. out and size are final only after
        // jpeg_finish_compress, and out is freed after the copy below.
        jpeg_mem_dest(&encoder, &out, &size);
        encoder.image_width = kSide;
        encoder.image_height = kSide;
        encoder.input_components = 3;
        encoder.in_color_space = JCS_RGB;
        jpeg_set_defaults(&encoder);
        // TRUE limits the quantization tables to baseline-compatible values.
        jpeg_set_quality(&encoder, 90, TRUE);
        jpeg_start_compress(&encoder, TRUE);
        while (encoder.next_scanline < encoder.image_height) {
            // The offset is scanline * 2048 * 3; scanline 10 starts at byte 61,440. JSAMPROW is
            // non-const, so the const is cast away for reading.
            auto row = const_cast<JSAMPROW>(rgb.data() + encoder.next_scanline * static_cast<size_t>(kSide) * 3);
            jpeg_write_scanlines(&encoder, &row, 1);
        }
        jpeg_finish_compress(&encoder);
        jpeg_destroy_compress(&encoder);
        std::vector<uint8_t> bytes(out, out + size);
        free(out);
        return bytes;
    }();
    return file;
}

// Each iteration builds a new keel::Image, so allocating the pixel buffer is timed along with the
// decode. A failure stops the loop at once.
void decodeWithImage(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        keel::Image image;
        if (!image.initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) {
            state.SkipWithError("decoding failed");
            break;
        }
        // Using the decoded data keeps the compiler from dropping the decode.
        benchmark::DoNotOptimize(image.getData());
    }
    // Throughput counts compressed file bytes. Keel and raw runs on the same file therefore report
    // comparable rates.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_DecodePng2048(benchmark::State& state) {
    decodeWithImage(state, pngFile());
}
BENCHMARK(BM_DecodePng2048)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg2048(benchmark::State& state) {
    decodeWithImage(state, jpegFile());
}
BENCHMARK(BM_DecodeJpeg2048)->Unit(benchmark::kMillisecond);

// ---- the libraries alone, the same steps without Keel around them ----

struct MemorySource {
    // Reads advance offset through data.
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // Comparing against size - offset avoids overflowing offset + length. offset never passes
    // size, so the subtraction cannot underflow.
    if (length > source->size - source->offset) {
        // png_error does not return. It jumps back to the setjmp in rawPngDecode.
        png_error(png, "read past the end");
    }
    memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// pixels must hold 2048 rows of the file's own row width, and rows must hold 2048 pointers. No
// transforms are set, so rows come out in the file's format: 8-bit RGBA gives 8192 bytes per row.
bool rawPngDecode(const std::vector<uint8_t>* file, uint8_t* pixels, png_bytep* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng errors land here, and the read state is freed before reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    MemorySource source = {file->data(), file->size(), 0};
    png_set_read_fn(png, &source, readMemory);
    png_read_info(png, info);
    // This is needed before png_get_rowbytes so the row width reflects the final output format.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (size_t row = 0; row < kSide; ++row) {
        rows[row] = pixels + row * rowBytes;
    }
    png_read_image(png, rows);
    // This reads the chunks after the image data. A null info discards them.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_RawLibpng2048(benchmark::State& state) {
    const std::vector<uint8_t>& file = pngFile();
    for (auto _ : state) {
        // Allocated per decode, as keel::Image does.
        auto* pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(kSide) * kSide * 4));
        auto* rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * kSide));
        if (!rawPngDecode(&file, pixels, rows)) {
            state.SkipWithError("decoding failed");
        }
        benchmark::DoNotOptimize(pixels);
        free(rows);
        free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RawLibpng2048)->Unit(benchmark::kMillisecond);

void BM_RawLibjpeg2048(benchmark::State& state) {
    const std::vector<uint8_t>& file = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct decoder;
        jpeg_error_mgr errors;
        // The standard error manager exits on bad data, so this loop sets up no setjmp recovery.
        decoder.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&decoder, TRUE);
        // This must be set between jpeg_read_header and jpeg_start_decompress to take effect.
        decoder.out_color_space = JCS_RGB;
        jpeg_start_decompress(&decoder);
        // output_width is valid only after jpeg_start_decompress.
        const size_t stride = static_cast<size_t>(decoder.output_width) * 3;
        auto* pixels = static_cast<uint8_t*>(malloc(stride * decoder.output_height));
        while (decoder.output_scanline < decoder.output_height) {
            // Scanlines are read one at a time, each into its own row of the buffer.
            JSAMPROW row = pixels + decoder.output_scanline * stride;
            jpeg_read_scanlines(&decoder, &row, 1);
        }
        jpeg_finish_decompress(&decoder);
        jpeg_destroy_decompress(&decoder);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_RawLibjpeg2048)->Unit(benchmark::kMillisecond);

} // namespace
