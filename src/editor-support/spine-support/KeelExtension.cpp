#include "editor-support/spine-support/KeelExtension.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/Data.h"
#include "editor-support/spine/SpineString.h"
#include "platform/FileUtils.h"

namespace spine {

namespace {

TextureLoaderHook g_textureLoaderHook = nullptr;
ObjectDisposeCallback g_objectDisposeCallback = nullptr;

// The one engine extension; never destroyed, so runtime objects freed late
// in the process still find it.
KeelExtension* engineExtension() {
    static KeelExtension* extension = new KeelExtension();
    return extension;
}

} // namespace

void setTextureLoaderHook(TextureLoaderHook hook) { g_textureLoaderHook = hook; }

TextureLoaderHook getTextureLoaderHook() { return g_textureLoaderHook; }

void setObjectDisposeCallback(ObjectDisposeCallback callback) { g_objectDisposeCallback = callback; }

ObjectDisposeCallback getObjectDisposeCallback() { return g_objectDisposeCallback; }

KeelExtension::KeelExtension() = default;

KeelExtension::~KeelExtension() = default;

void KeelExtension::install() {
    if (!isInstalled()) {
        SpineExtension::setInstance(engineExtension());
    }
}

bool KeelExtension::isInstalled() { return SpineExtension::getInstance() == engineExtension(); }

void KeelExtension::_free(void* mem, const char* file, int line) {
    if (mem != nullptr && g_objectDisposeCallback != nullptr) {
        g_objectDisposeCallback(mem);
    }
    DefaultSpineExtension::_free(mem, file, line);
}

char* KeelExtension::_readFile(const String& path, int* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (path.buffer() == nullptr || path.isEmpty()) {
        return nullptr;
    }
    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path.buffer());
    if (fullPath.empty()) {
        return nullptr;
    }
    keel::Data data = files->getDataFromFile(fullPath);
    if (data.isNull() || data.getSize() > std::numeric_limits<int>::max() - 1) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(data.getSize());
    // One byte more, NUL: text readers may take the block as a C string.
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, data.getBytes(), size);
    block[size] = 0;
    if (length != nullptr) {
        *length = static_cast<int>(size);
    }
    return block;
}

// The runtime's factory for its extension, in case anything allocates
// before install() runs: the engine's extension.
SpineExtension* getDefaultExtension() { return engineExtension(); }

} // namespace spine
