/*
 * Loads font atlases and shares them through a process-wide cache keyed by raster size,
 * distance-field setting and full font path. The cache holds weak references, so an atlas lives
 * only while some caller keeps the returned pointer. Every cache miss first sweeps out expired
 * entries, then builds and initialises a new atlas.
 */
#include "renderer/label/TTFLabelAtlas.h"

#include <algorithm>
#include <cmath>

#include "base/StringUtils.h"
#include "platform/FileUtils.h"

namespace keel {

TTFLabelAtlas::TTFLabelAtlas(const std::string& fontPath, float fontSize, bool distanceField)
    : _fontPath(fontPath), _fontSize(fontSize), _distanceField(distanceField) {}

bool TTFLabelAtlas::init() {
    auto font = std::make_shared<FontFreeType>(_fontPath, _fontSize);
    // On failure no atlas page is made and _ttfFont stays null.
    if (!font->loadFont()) {
        return false;
    }
    _ttfFont = std::move(font);
    _fontAtlas = std::make_shared<FontAtlas>(1, kPageSize, kPageSize, _distanceField);
    _fontAtlas->init();
    return true;
}

TTFLabelAtlasCache* TTFLabelAtlasCache::getInstance() {
    static TTFLabelAtlasCache instance;
    return &instance;
}

// Clamps and truncates the requested size. For example, 0.5 and NaN give 1, 23.9 gives 23, and 300
// gives 256.
int32_t TTFLabelAtlasCache::rasterSizeOf(float rasterSize) {
    if (!(rasterSize >= kMinRasterSize)) { // NaN too
        return kMinRasterSize;
    }
    if (rasterSize >= kMaxRasterSize) {
        return kMaxRasterSize;
    }
    return static_cast<int32_t>(rasterSize);
}

std::string TTFLabelAtlasCache::keyFor(const std::string& fontPath, bool distanceField, int32_t rasterSize) {
    // The whole path: two long paths that share a prefix are two fonts.
    return StringUtils::format("s:%d/sdf:%d/p:", rasterSize, distanceField ? 1 : 0) +
           FileUtils::getInstance()->fullPathForFilename(fontPath);
}

std::shared_ptr<TTFLabelAtlas> TTFLabelAtlasCache::load(const std::string& fontPath, const LabelLayoutBlock& block,
                                                        float rasterSize) {
    if (!block.isValid()) {
        return nullptr;
    }
    // The key and the atlas read the same setting, so one setting is one atlas.
    const bool distanceField = block.usesDistanceField();
    // A distance field is capped at 48: a request of 72 gives 48 with a distance field, and 72
    // without one.
    const int32_t size =
        distanceField ? std::min(rasterSizeOf(rasterSize), kMaxDistanceFieldRasterSize) : rasterSizeOf(rasterSize);
    const std::string key = keyFor(fontPath, distanceField, size);
    auto found = _atlases.find(key);
    if (found != _atlases.end()) {
        if (std::shared_ptr<TTFLabelAtlas> living = found->second.lock()) {
            return living;
        }
    }
    // Runs on every miss, so getEntryCount counts expired entries only until the next new atlas.
    for (auto it = _atlases.begin(); it != _atlases.end();) {
        it = it->second.expired() ? _atlases.erase(it) : std::next(it);
    }
    auto atlas = std::make_shared<TTFLabelAtlas>(fontPath, static_cast<float>(size), distanceField);
    // A failed atlas is not stored, so the next call for the same key tries the font again.
    if (!atlas->init()) {
        return nullptr;
    }
    _atlases[key] = atlas;
    return atlas;
}

} // namespace keel
