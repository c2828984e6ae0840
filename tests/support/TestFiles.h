#pragma once

// Bodies to serve and files to read back, for the tests that download.

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

namespace keeltest {

// A body whose bytes differ along it (zeros included), so a wrong offset shows.
inline std::string patternBody(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    return body;
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace keeltest
