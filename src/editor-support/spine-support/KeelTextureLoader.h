#pragma once

// Gives atlas pages their textures. With the texture-loader hook installed
// (scripts handing over their textures while one atlas parses), a page gets
// the texture the hook finds under its path. Without it, a loader made for
// files decodes the page image itself and uploads it; any other loader
// leaves the page without a texture, and whatever is drawn from such a page
// is skipped by the renderers.
//
// A page's texture is a middleware texture holding one reference, released
// when the atlas goes (unload). Its sampling parameters come from the page's
// filters and wraps.

#include <cstdint>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/TextureLoader.h"

namespace spine {

class KeelTextureLoader : public TextureLoader {
public:
    explicit KeelTextureLoader(bool loadPageFiles = false);
    ~KeelTextureLoader() override;

    void load(AtlasPage& page, const String& path) override;
    void unload(void* texture) override;

    // The GL values for a page's filter and wrap: filters 1 to 7 as their
    // GL names, anything else GL_LINEAR; wrap clamp-to-edge as
    // GL_CLAMP_TO_EDGE, anything else GL_REPEAT.
    static uint32_t glFilter(int filter);
    static uint32_t glWrap(int wrap);
    static keel::middleware::Texture2D::TexParams texParamsOf(const AtlasPage& page);

private:
    bool _loadPageFiles;
};

} // namespace spine
