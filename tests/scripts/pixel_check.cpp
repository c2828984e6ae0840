// Checks colours in a PNG screenshot: keel_pixel_check SHOT.png EXPECTED
// where each line of EXPECTED is one check ('#' starts a comment; pixels
// counted from the top left, areas from (x0, y0) up to but not including
// (x1, y1); the tolerance is per channel, 8 when not given):
//   x y r g b [tolerance]                 that pixel has the colour
//   all x0 y0 x1 y1 r g b [tolerance]     every pixel of the area has it
//   any x0 y0 x1 y1 r g b [tolerance]     at least one pixel of the area has it
// Prints each mismatch; exit status 0 when every check holds.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgba;
};

bool readPng(const char* path, Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        fprintf(stderr, "pixel check: cannot read %s: %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        fprintf(stderr, "pixel check: cannot decode %s: %s\n", path, png.message);
        return false;
    }
    return true;
}

bool matches(const png_byte* pixel, const long want[3], long tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::labs(static_cast<long>(pixel[i]) - want[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

const png_byte* pixelAt(const Image& image, long x, long y) {
    return &image.rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
}

// An "all" or "any" line; false with a message when it does not hold.
bool checkArea(const Image& image, const std::string& kind, std::istringstream& fields) {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0, tolerance = 8;
    long want[3] = {0, 0, 0};
    if (!(fields >> x0 >> y0 >> x1 >> y1 >> want[0] >> want[1] >> want[2])) {
        printf("pixel check: a malformed %s line\n", kind.c_str());
        return false;
    }
    fields >> tolerance;
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0 || x1 > static_cast<long>(image.width) ||
        y1 > static_cast<long>(image.height)) {
        printf("area (%ld, %ld)-(%ld, %ld) is empty or outside the %ux%u screenshot\n", x0, y0, x1, y1, image.width,
               image.height);
        return false;
    }
    for (long y = y0; y < y1; ++y) {
        for (long x = x0; x < x1; ++x) {
            const png_byte* pixel = pixelAt(image, x, y);
            const bool match = matches(pixel, want, tolerance);
            if (kind == "any" && match) {
                return true;
            }
            if (kind == "all" && !match) {
                printf("pixel (%ld, %ld) of area (%ld, %ld)-(%ld, %ld) is (%d, %d, %d), expected (%ld, %ld, %ld)\n", x,
                       y, x0, y0, x1, y1, pixel[0], pixel[1], pixel[2], want[0], want[1], want[2]);
                return false;
            }
        }
    }
    if (kind == "any") {
        printf("no pixel of area (%ld, %ld)-(%ld, %ld) is (%ld, %ld, %ld)\n", x0, y0, x1, y1, want[0], want[1],
               want[2]);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SHOT.png EXPECTED\n", argv[0]);
        return 2;
    }
    Image image;
    if (!readPng(argv[1], &image)) {
        return 1;
    }
    std::ifstream expected(argv[2]);
    if (!expected) {
        fprintf(stderr, "pixel check: cannot read %s\n", argv[2]);
        return 2;
    }
    int failures = 0;
    int checked = 0;
    std::string line;
    while (std::getline(expected, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first)) {
            continue;
        }
        if (first == "all" || first == "any") {
            ++checked;
            failures += checkArea(image, first, fields) ? 0 : 1;
            continue;
        }
        fields.clear();
        fields.str(line);
        long x = 0, y = 0, r = 0, g = 0, b = 0, tolerance = 8;
        if (!(fields >> x >> y >> r >> g >> b)) {
            continue;
        }
        fields >> tolerance;
        ++checked;
        if (x < 0 || y < 0 || x >= static_cast<long>(image.width) || y >= static_cast<long>(image.height)) {
            printf("pixel (%ld, %ld) is outside the %ux%u screenshot\n", x, y, image.width, image.height);
            ++failures;
            continue;
        }
        const png_byte* pixel = pixelAt(image, x, y);
        const long want[3] = {r, g, b};
        if (!matches(pixel, want, tolerance)) {
            printf("pixel (%ld, %ld) is (%d, %d, %d), expected (%ld, %ld, %ld)\n", x, y, pixel[0], pixel[1], pixel[2],
                   r, g, b);
            ++failures;
        }
    }
    if (checked == 0) {
        printf("pixel check: no pixel to check in %s\n", argv[2]);
        return 1;
    }
    printf("pixel check: %d of %d checks hold\n", checked - failures, checked);
    return failures == 0 ? 0 : 1;
}
