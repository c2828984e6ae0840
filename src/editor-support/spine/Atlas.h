#pragma once

#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class TextureLoader;

enum Format {
    Format_Alpha = 0,
    Format_Intensity,
    Format_LuminanceAlpha,
    Format_RGB565,
    Format_RGBA4444,
    Format_RGB888,
    Format_RGBA8888
};

enum TextureFilter {
    TextureFilter_Unknown = 0,
    TextureFilter_Nearest,
    TextureFilter_Linear,
    TextureFilter_MipMap,
    TextureFilter_MipMapNearestNearest,
    TextureFilter_MipMapLinearNearest,
    TextureFilter_MipMapNearestLinear,
    TextureFilter_MipMapLinearLinear
};

enum TextureWrap { TextureWrap_MirroredRepeat = 0, TextureWrap_ClampToEdge, TextureWrap_Repeat };

// One texture image of an atlas.
class AtlasPage : public SpineObject, public HasRendererObject {
public:
    explicit AtlasPage(const String& inName);
    ~AtlasPage() override;

    String name;
    // The path given to the texture loader: the atlas folder joined with name.
    String texturePath;
    Format format = Format_RGBA8888;
    TextureFilter minFilter = TextureFilter_Nearest;
    TextureFilter magFilter = TextureFilter_Nearest;
    TextureWrap uWrap = TextureWrap_ClampToEdge;
    TextureWrap vWrap = TextureWrap_ClampToEdge;
    int width = 0, height = 0;
};

// A named rectangle of a page.
class AtlasRegion : public SpineObject {
public:
    AtlasRegion();
    ~AtlasRegion() override;

    AtlasPage* page = nullptr;
    String name;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
    // True exactly when degrees is 90.
    bool rotate = false;
    int degrees = 0;
    Vector<int> splits;
    Vector<int> pads;
};

// A texture atlas in the 3.8 text form. A file that does not parse leaves
// the atlas without pages and regions and getError() says why.
class Atlas : public SpineObject {
public:
    Atlas(const String& path, TextureLoader* textureLoader, bool createTexture = true);
    Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture = true);
    ~Atlas() override;

    // The first region of that exact name, or null.
    AtlasRegion* findRegion(const String& name);

    Vector<AtlasPage*>& getPages() { return _pages; }
    Vector<AtlasRegion*>& getRegions() { return _regions; }
    // Empty when the atlas loaded.
    const String& getError() const { return _error; }
    bool isValid() const { return _error.isEmpty(); }

private:
    void load(const char* begin, const char* end, const char* dir, bool createTexture);
    void clear();

    Vector<AtlasPage*> _pages;
    Vector<AtlasRegion*> _regions;
    TextureLoader* _textureLoader;
    String _error;
};

} // namespace spine
