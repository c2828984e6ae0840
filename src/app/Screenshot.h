#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keel {

// Writes RGBA rows (top first) as a PNG file: to a temporary file beside it,
// renamed into place only when complete. False with a reason otherwise.
bool writePngFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                  std::string* error);

} // namespace keel
