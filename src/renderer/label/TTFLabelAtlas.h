#pragma once

// The glyph atlas of one font file at one raster size, plain or distance
// field, shared by every label that asks for the same three through the
// process-wide cache while at least one of them still uses it.

#include <memory>
#include <string>
#include <unordered_map>

#include "renderer/label/FontAtlas.h"
#include "renderer/label/FontFreeType.h"
#include "renderer/label/LabelLayoutBlock.h"

namespace keel {

class TTFLabelAtlas {
public:
    // Page size of every label atlas.
    static constexpr int32_t kPageSize = 1024;

    TTFLabelAtlas(const std::string& fontPath, float fontSize, bool distanceField);

    // False when the font cannot be read or parsed.
    bool init();

    const std::string& getFontPath() const { return _fontPath; }
    float getFontSize() const { return _fontSize; }
    bool isDistanceField() const { return _distanceField; }
    FontAtlas* getFontAtlas() const { return _fontAtlas.get(); }
    FontFreeType* getTTF() const { return _ttfFont.get(); }

private:
    std::string _fontPath;
    float _fontSize = 0;
    bool _distanceField = false;
    std::shared_ptr<FontAtlas> _fontAtlas;
    std::shared_ptr<FontFreeType> _ttfFont;
};

class TTFLabelAtlasCache {
public:
    // Raster sizes are whole pixels in this range. Larger labels are drawn
    // scaled up from glyphs of kMaxRasterSize (a page holds some twenty
    // of them), and distance fields, which scale well and cost much more to
    // render, from glyphs of at most kMaxDistanceFieldRasterSize.
    static constexpr int32_t kMinRasterSize = 1;
    static constexpr int32_t kMaxRasterSize = 256;
    static constexpr int32_t kMaxDistanceFieldRasterSize = 48;

    static TTFLabelAtlasCache* getInstance();

    // The atlas for the font, the block's distance-field setting and the
    // raster size (cut to a whole number in range, and to the distance-field
    // bound for a distance field); null when the font cannot be loaded or
    // the block is not valid.
    std::shared_ptr<TTFLabelAtlas> load(const std::string& fontPath, const LabelLayoutBlock& block, float rasterSize);

    // "s:<size>/sdf:<0|1>/p:<absolute path>".
    static std::string keyFor(const std::string& fontPath, bool distanceField, int32_t rasterSize);
    static int32_t rasterSizeOf(float rasterSize);
    // Entries, living or expired (expired ones are dropped as new ones come).
    size_t getEntryCount() const { return _atlases.size(); }

private:
    std::unordered_map<std::string, std::weak_ptr<TTFLabelAtlas>> _atlases;
};

} // namespace keel
