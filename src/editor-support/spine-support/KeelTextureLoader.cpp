/*
 * Gives atlas pages their textures, either from the process-wide hook or, for a loader built for
 * files, by decoding the page image. The texture becomes the page's renderer object, and its pixel
 * size replaces the atlas numbers when it is known. glFilter and glWrap turn the page's filters
 * and wraps into GL sampling values through texParamsOf. unload drops the one reference each page
 * holds.
 */
#include "editor-support/spine-support/KeelTextureLoader.h"

#include <GLES3/gl3.h>

#include "editor-support/spine-support/KeelExtension.h"
#include "editor-support/spine-support/PageTexture.h"

namespace spine {

KeelTextureLoader::KeelTextureLoader(bool loadPageFiles) : _loadPageFiles(loadPageFiles) {}

KeelTextureLoader::~KeelTextureLoader() = default;

uint32_t KeelTextureLoader::glFilter(int filter) {
    // Maps the page's filter enum; the plain MipMap filter becomes trilinear, the same value as
    // MipMapLinearLinear.
    switch (filter) {
    case TextureFilter_Nearest:
        return GL_NEAREST;
    case TextureFilter_Linear:
        return GL_LINEAR;
    case TextureFilter_MipMap:
        return GL_LINEAR_MIPMAP_LINEAR;
    case TextureFilter_MipMapNearestNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter_MipMapLinearNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter_MipMapNearestLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case TextureFilter_MipMapLinearLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    default:
        return GL_LINEAR;
    }
}

// Only ClampToEdge clamps; every other wrap value repeats.
uint32_t KeelTextureLoader::glWrap(int wrap) { return wrap == TextureWrap_ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

keel::middleware::Texture2D::TexParams KeelTextureLoader::texParamsOf(const AtlasPage& page) {
    keel::middleware::Texture2D::TexParams params;
    params.minFilter = glFilter(page.minFilter);
    params.magFilter = glFilter(page.magFilter);
    params.wrapS = glWrap(page.uWrap);
    params.wrapT = glWrap(page.vWrap);
    return params;
}

void KeelTextureLoader::load(AtlasPage& page, const String& path) {
    // A null path buffer is passed on as an empty name rather than as null.
    const char* name = path.buffer() != nullptr ? path.buffer() : "";
    keel::middleware::Texture2D* texture = nullptr;
    const keel::middleware::Texture2D::TexParams params = texParamsOf(page);
    // The hook takes precedence, even on a loader made for files.
    if (TextureLoaderHook hook = getTextureLoaderHook()) {
        texture = hook(name);
        if (texture == nullptr) {
            // When the hook finds nothing, the page keeps no texture.
            return;
        }
        // The hook does not hand its texture over, so the page takes its own reference, matched by
        // release in unload. The page's parameters then replace whatever the texture had.
        texture->retain();
        texture->setTexParameters(params);
    } else if (_loadPageFiles) {
        // Made with the page's parameters; the reference is the page's.
        texture = createPageTexture(name, params);
        if (texture == nullptr) {
            return;
        }
    } else {
        return;
    }
    // The texture is stored before its size is read; the page owns the reference from here on.
    page.setRendererObject(texture);
    // A texture that does not know its size keeps the size the atlas gives.
    if (texture->getPixelsWide() > 0 && texture->getPixelsHigh() > 0) {
        // For example, a 2048x1024 texture sets the page to 2048 by 1024 whatever sizes the atlas
        // file gave.
        page.width = texture->getPixelsWide();
        page.height = texture->getPixelsHigh();
    }
}

void KeelTextureLoader::unload(void* texture) {
    if (texture != nullptr) {
        // Releases the single reference that load took or created.
        static_cast<keel::middleware::Texture2D*>(texture)->release();
    }
}

} // namespace spine
