/*
 * Wraps a renderer texture for middleware geometry, holding one reference to it, and forwards
 * sampling parameters to a script-side callback.
 */
#include "editor-support/middleware/Texture2D.h"

#include "renderer/gfx/Texture.h"

namespace keel {
namespace middleware {

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() { setNativeTexture(nullptr); }

// Returning on the same pointer keeps a retain/release pair from touching it; null drops the held
// texture, as the destructor does.
void Texture2D::setNativeTexture(renderer::Texture2D* texture) {
    if (texture == _nativeTexture) {
        return;
    }
    if (texture != nullptr) {
        texture->retain();
    }
    if (_nativeTexture != nullptr) {
        _nativeTexture->release();
    }
    _nativeTexture = texture;
}

// With no callback set, the parameters are dropped.
void Texture2D::setTexParameters(const TexParams& params) {
    if (_texParamCallback) {
        _texParamCallback(_realTextureIndex, params.minFilter, params.magFilter, params.wrapS, params.wrapT);
    }
}

} // namespace middleware
} // namespace keel
