#include "app/Screenshot.h"

#include <png.h>

#include <cstdio>

namespace keel {

namespace {

// libpng reports errors by longjmp; the writer is kept to one function so
// nothing with a destructor lives across the jump.
bool encode(FILE* file, const std::vector<uint8_t>& rgba, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        png_write_row(png, rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePngFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                  std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        *error = "no frame to write";
        return false;
    }
    const std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + temporary;
        return false;
    }
    const bool encoded = encode(file, rgba, width, height);
    const bool closed = fclose(file) == 0;
    if (!encoded || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        remove(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace keel
