#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keel {

// Called at start-up, before anything is written to standard output: when
// `path` leads to what standard output is (a pipe or a file, as with
// "--screenshot /dev/stdout"), keel's own lines go to standard error from
// here on, so that the output holds the PNG alone. Returns the path the PNG
// is then to be written to (the output as it was), else `path`.
std::string keepOutputForScreenshot(const std::string& path);

// Writes RGBA rows (top first) as PNG, whatever the path is named, into what
// `path` leads to: a file as every whole file is written (through links,
// whole or old where it is renamed into place), or straight into a pipe or a
// terminal. False with a reason otherwise.
bool writePngFile(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                  std::string* error);

} // namespace keel
