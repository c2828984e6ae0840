#pragma once

// The texture record middleware geometry refers to: its size, the index the
// scripts know the engine texture by, the renderer texture it stands for
// (retained) and the script-side callback that applies sampling parameters.

#include <cstdint>
#include <functional>

#include "base/Ref.h"

namespace keel {
namespace renderer {
class Texture2D;
}

namespace middleware {

class Texture2D : public Ref {
public:
    // GL values: minification filter, magnification filter, wrap S, wrap T.
    struct TexParams {
        uint32_t minFilter = 0;
        uint32_t magFilter = 0;
        uint32_t wrapS = 0;
        uint32_t wrapT = 0;
    };
    using TexParamCallback = std::function<void(int32_t, uint32_t, uint32_t, uint32_t, uint32_t)>;

    Texture2D();
    ~Texture2D() override;

    int32_t getPixelsWide() const { return _pixelsWide; }
    void setPixelsWide(int32_t value) { _pixelsWide = value; }
    int32_t getPixelsHigh() const { return _pixelsHigh; }
    void setPixelsHigh(int32_t value) { _pixelsHigh = value; }
    int32_t getRealTextureIndex() const { return _realTextureIndex; }
    void setRealTextureIndex(int32_t value) { _realTextureIndex = value; }

    renderer::Texture2D* getNativeTexture() const { return _nativeTexture; }
    void setNativeTexture(renderer::Texture2D* texture);

    void setTexParamCallback(const TexParamCallback& callback) { _texParamCallback = callback; }
    // Passes the texture index and the four values to the callback, if set.
    void setTexParameters(const TexParams& params);

private:
    int32_t _pixelsWide = 0;
    int32_t _pixelsHigh = 0;
    int32_t _realTextureIndex = 0;
    TexParamCallback _texParamCallback;
    renderer::Texture2D* _nativeTexture = nullptr;
};

} // namespace middleware
} // namespace keel
