#include "app/Screenshot.h"

#include "platform/Image.h"

namespace keel {

bool writePngFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                  std::string* error) {
    Image image;
    if (!image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, false)) {
        *error = "no frame to write";
        return false;
    }
    if (!image.saveToFile(path, false)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace keel
