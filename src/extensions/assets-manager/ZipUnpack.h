#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keel {
namespace extension {

// The most one archive may unpack to, whatever its manifest says.
constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;
// Where the manifest gives an archive's size, it may unpack to this many
// times that size at most: game assets (images, sounds, scripts, data)
// compress far less, and a stream that expands beyond it is a bomb.
constexpr uint64_t kMaxUnpackExpansion = 100;

// The unpacked bytes allowed to an archive of the declared size (0 when the
// manifest gives none).
uint64_t unpackBudget(double declaredSize);

// What one unpacking may do.
struct UnpackRules {
    // The entries' bytes together may not pass this.
    uint64_t maxBytes = kMaxUnpackedBytes;
    // Normalised relative paths below the output root that no entry may take
    // or lead below (another owner's files).
    std::vector<std::string> reservedPaths;
    // Asked before each entry and between reads: false stops the unpacking,
    // which then fails. Any thread.
    std::function<bool()> keepGoing;
};

// Unpacks the zip archive `zipPath` into `root` + `below` (`root` ends with
// "/", `below` is empty or a relative folder ending with "/"). Before
// anything is written the whole archive is checked: every entry name must
// be a safe relative path that stays inside `root` and takes no reserved
// path, no two entries may share bytes of the archive (their headers and
// data), and the sizes the entries declare must fit the budget. While
// writing, the bytes are counted against the budget again. False on any
// refusal or failure, with what was written left in place for the caller to
// remove. Any thread.
bool unpackZipArchive(const std::string& zipPath, const std::string& root, const std::string& below,
                      const UnpackRules& rules);

} // namespace extension
} // namespace keel
