// Checks colours in a PNG screenshot: keel_pixel_check SHOT.png EXPECTED
// where each line of EXPECTED is "x y r g b [tolerance]" (pixels counted
// from the top left; '#' starts a comment). Prints each mismatch; exit
// status 0 when every pixel matches.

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
        const png_byte* pixel = &image.rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
        const long got[3] = {pixel[0], pixel[1], pixel[2]};
        const long want[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) {
            if (std::labs(got[i] - want[i]) > tolerance) {
                printf("pixel (%ld, %ld) is (%ld, %ld, %ld), expected (%ld, %ld, %ld)\n", x, y, got[0], got[1], got[2],
                       r, g, b);
                ++failures;
                break;
            }
        }
    }
    if (checked == 0) {
        printf("pixel check: no pixel to check in %s\n", argv[2]);
        return 1;
    }
    printf("pixel check: %d of %d pixels as expected\n", checked - failures, checked);
    return failures == 0 ? 0 : 1;
}
