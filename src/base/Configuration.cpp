/*
 * Works out the GL capabilities once and keeps them in one process-wide Configuration. getInstance
 * builds the object on first use and runs init. init reads the version string, extension string
 * and compressed format list from the current context. capabilitiesFrom turns those into the
 * Capabilities flags that the getters return afterwards.
 */
#include "base/Configuration.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace keel {

namespace {

bool hasExtension(const char* extensions, const char* name) {
    // A plain substring search, so a name that appears inside a longer extension name also counts.
    return extensions != nullptr && strstr(extensions, name) != nullptr;
}

} // namespace

Configuration* Configuration::getInstance() {
    // Built once by the function-local static; the object is never deleted.
    static Configuration* instance = [] {
        auto* configuration = new Configuration();
        configuration->init();
        return configuration;
    }();
    return instance;
}

bool Configuration::init() {
    gatherGPUInfo();
    return true;
}

void Configuration::gatherGPUInfo() {
    GLint formatCount = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formatCount);
    // A negative count from the driver becomes an empty list, and the second query is then skipped
    // so nothing is written into an empty buffer.
    std::vector<int> formats(static_cast<size_t>(std::max(formatCount, 0)));
    if (!formats.empty()) {
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    }
    _caps = capabilitiesFrom(reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                             reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), formats);
}

Configuration::Capabilities Configuration::capabilitiesFrom(const char* version, const char* extensions,
                                                            const std::vector<int>& compressedFormats) {
    Capabilities caps;
    // The whole string must read "OpenGL ES 3..." on one line.
    caps.isGLES3 = version != nullptr && std::strncmp(version, "OpenGL ES 3", 11) == 0 &&
                   std::strpbrk(version, "\r\n") == nullptr;
    // Counts the entries equal to either ETC2 format; two or more such entries set the flag.
    const auto etc2Formats = std::count_if(compressedFormats.begin(), compressedFormats.end(), [](int format) {
        return format == GL_COMPRESSED_RGB8_ETC2 || format == GL_COMPRESSED_RGBA8_ETC2_EAC;
    });
    caps.supportsETC2 = etc2Formats >= 2;
    caps.supportsPVRTC = hasExtension(extensions, "GL_IMG_texture_compression_pvrtc");
    caps.supportsASTC = hasExtension(extensions, "texture_compression_astc");
    caps.supportsNPOT = true;
    caps.supportsBGRA8888 = hasExtension(extensions, "GL_IMG_texture_format_BGRA888");
    // A GLES 3 context has derivatives and float textures built in; otherwise each depends on its
    // extension name.
    if (caps.isGLES3) {
        caps.supportsStandardDerivatives = true;
        caps.supportsFloatTexture = true;
    } else {
        caps.supportsStandardDerivatives = hasExtension(extensions, "OES_standard_derivatives");
        caps.supportsFloatTexture = hasExtension(extensions, "GL_ARB_texture_float");
    }
    return caps;
}

} // namespace keel
