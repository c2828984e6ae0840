#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keel {

// Called at start-up, before anything is written: when `path` names one of
// keel's open descriptors ("/dev/stdout", "/dev/stderr", "/dev/fd/N",
// "/proc/self/fd/N", or a link to one), that descriptor is kept for the PNG,
// and when it is standard output or standard error keel's own lines go to
// the other of the two from here on, so that the PNG comes through alone.
// True with the path the PNG is then to be written to in `written` (`path`
// itself when it names no descriptor); false with a reason when it names a
// descriptor keel does not have open.
bool keepOutputForScreenshot(const std::string& path, std::string* written, std::string* error);

// Writes RGBA rows (top first) as PNG, whatever the path is named, into what
// `path` leads to: a file as every whole file is written (through links,
// whole or old where it is renamed into place), straight into a pipe or a
// terminal, or into one of keel's descriptors where it stands. False with a
// reason otherwise, which calls the destination `shownAs`.
bool writePngFile(const std::string& path, const std::string& shownAs, const std::vector<uint8_t>& rgba, int width,
                  int height, std::string* error);

} // namespace keel
