#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

class AtlasPage;

// Gives atlas pages their textures: load sets the page's renderer object
// (and may set its size from the image); unload gets that object back when
// the atlas goes.
class TextureLoader : public SpineObject {
public:
    TextureLoader();
    ~TextureLoader() override;

    virtual void load(AtlasPage& page, const String& path) = 0;
    virtual void unload(void* texture) = 0;
};

} // namespace spine
