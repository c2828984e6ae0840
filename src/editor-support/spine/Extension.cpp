/*
 * Keeps one process-wide SpineExtension and routes file reads through it. It is created on first
 * use from getDefaultExtension unless setInstance has set another. The default extension allocates
 * from the C heap and reads a whole file into a zero-terminated buffer allocated through the
 * extension.
 */
#include "editor-support/spine/Extension.h"

#include "editor-support/spine/SpineString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spine {

namespace {
SpineExtension* g_instance = nullptr;

// Files the runtime reads are skeletons and atlases; anything larger than
// this is refused rather than read into memory.
constexpr long kMaxFileSize = 256L * 1024 * 1024;
} // namespace

SpineExtension::SpineExtension() = default;
SpineExtension::~SpineExtension() = default;

SpineExtension* SpineExtension::getInstance() {
    if (!g_instance) g_instance = getDefaultExtension();
    return g_instance;
}

void SpineExtension::setInstance(SpineExtension* extension) { g_instance = extension; }

char* SpineExtension::readFile(const String& path, int* length) {
    return getInstance()->_readFile(path, length);
}

DefaultSpineExtension::DefaultSpineExtension() = default;
DefaultSpineExtension::~DefaultSpineExtension() = default;

void* DefaultSpineExtension::_alloc(size_t size, const char*, int) {
    // A zero size asks for one byte, so the request gets a real block rather than a possibly null
    // result.
    return std::malloc(size ? size : 1);
}

void* DefaultSpineExtension::_calloc(size_t size, const char*, int) {
    return std::calloc(size ? size : 1, 1);
}

void* DefaultSpineExtension::_realloc(void* ptr, size_t size, const char*, int) {
    // As with alloc, a zero size becomes one byte, so the block is resized rather than possibly
    // freed.
    return std::realloc(ptr, size ? size : 1);
}

void DefaultSpineExtension::_free(void* mem, const char*, int) { std::free(mem); }

char* DefaultSpineExtension::_readFile(const String& path, int* length) {
    // The length is zeroed first so every failure path reports zero.
    if (length) *length = 0;
    if (!path.buffer()) return nullptr;
    FILE* file = std::fopen(path.buffer(), "rb");
    if (!file) return nullptr;
    char* data = nullptr;
    long size = -1;
    // The size comes from seeking to the end; ftell returns -1 on failure, and the range check
    // refuses that.
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size >= 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0) {
        // One extra byte holds the terminating zero.
        data = SpineExtension::alloc<char>(static_cast<size_t>(size) + 1, __FILE__, __LINE__);
        // A short read frees the buffer and returns null.
        if (data && std::fread(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size)) {
            data[size] = 0;
            if (length) *length = static_cast<int>(size);
        } else if (data) {
            SpineExtension::free(data, __FILE__, __LINE__);
            data = nullptr;
        }
    }
    std::fclose(file);
    return data;
}

// The weak symbol lets a program define its own getDefaultExtension to replace this one at link
// time.
__attribute__((weak)) SpineExtension* getDefaultExtension() {
    static DefaultSpineExtension extension;
    return &extension;
}

} // namespace spine
