/*
 * Keeps a static map from stage name to a single-bit ID, handed out in order of first
 * registration, with lookups by one name or by a list of names.
 */
#include "renderer/core/Config.h"

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

bool Config::addStage(const std::string& name) {
    // A name already registered keeps its bit and counts as success.
    if (_stageToID.find(name) != _stageToID.end()) {
        return true;
    }
    if (_stageCount >= kMaxStages) {
        gfxLog("W/renderer: stage %s refused: all %u stage bits are taken", name.c_str(), kMaxStages);
        return false;
    }
    // The nth new name gets bit n-1, so the third one gets 4.
    _stageToID.emplace(name, 1u << _stageCount);
    ++_stageCount;
    return true;
}

int Config::getStageID(const std::string& name) {
    auto it = _stageToID.find(name);
    // Bit 31 reads as a negative int, as the scripts have always seen it.
    return it != _stageToID.end() ? static_cast<int>(it->second) : -1;
}

uint32_t Config::getStageIDs(const std::vector<std::string>& names) {
    uint32_t ids = 0;
    for (const std::string& name : names) {
        auto it = _stageToID.find(name);
        if (it != _stageToID.end()) {
            ids |= it->second;
        }
    }
    return ids;
}

} // namespace renderer
} // namespace keel
