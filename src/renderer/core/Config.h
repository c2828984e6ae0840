#pragma once

// The process-wide registry of render stage names: each name gets a bit of
// its own, so a set of stages is one 32-bit mask.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace keel {
namespace renderer {

class Config {
public:
    Config() = delete;

    // Stages that can be told apart by their bits.
    static constexpr uint32_t kMaxStages = 32;

    // A new name gets the next free bit. Once all 32 bits are taken a further
    // name is refused (false, with a warning): two stages never share a bit.
    static bool addStage(const std::string& name);
    // The name's bit, or -1 for a name never added.
    static int getStageID(const std::string& name);
    // The bits of the registered names of the list; unknown names add nothing.
    static uint32_t getStageIDs(const std::vector<std::string>& names);

    // The number of names registered so far.
    static uint32_t getStageCount() { return _stageCount; }

private:
    static inline std::unordered_map<std::string, uint32_t> _stageToID;
    static inline uint32_t _stageCount = 0;
};

} // namespace renderer
} // namespace keel
