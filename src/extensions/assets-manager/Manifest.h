#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Ref.h"

namespace keel {

class FileUtils;

namespace extension {

// Where an asset is in an update.
enum class AssetState : int32_t {
    Pending = 0,    // to be downloaded
    InProgress = 1, // transfer running
    Finished = 2,   // downloaded and accepted
    Untracked = 3,  // no download planned
};

// One asset of a manifest.
struct ManifestAsset {
    std::string md5; // checksum text
    std::string path;
    bool compressed = false; // a zip archive to unpack after download
    float size = 0.0f;       // expected bytes, 0 when unknown
    int32_t downloadState = static_cast<int32_t>(AssetState::Untracked);
};

enum class ChangeKind { Added = 0, Removed = 1, Changed = 2 };

// One entry of the difference of two manifests.
struct AssetChange {
    ManifestAsset asset;
    ChangeKind kind = ChangeKind::Added;
};

// One planned download.
struct FetchUnit {
    std::string sourceUrl;
    std::string storagePath;
    std::string unitId;
    float size = 0.0f;
};
using FetchUnits = std::unordered_map<std::string, FetchUnit>;

// One version of the game's downloadable assets, read from the JSON of a
// project manifest (or only its version part, from a version file). The
// parsed document is kept, unknown keys included, so saving writes back what
// was read with the download states changed.
//
// A manifest is version-loaded, or loaded, only when its JSON object names a
// "version": an empty object describes no version. Paths it lists are taken
// as they are written; users of a path check it (HotUpdatePaths.h) before
// they write or delete anything by it, and search paths that are not safe
// relative paths are never installed.
class Manifest : public Ref {
public:
    // -1, 0 or 1 as version a is older than, the same as or newer than b.
    using VersionCompareHandle = std::function<int32_t(const std::string& versionA, const std::string& versionB)>;

    // Reads the file at `manifestUrl` unless it is empty.
    explicit Manifest(const std::string& manifestUrl = "");
    // Reads `content` unless it is empty.
    Manifest(const std::string& content, const std::string& manifestRoot);
    ~Manifest() override;

    // Reads the whole manifest from a file (found through the file search
    // paths); on success the manifest root becomes the file's folder.
    void parseFile(const std::string& manifestUrl);
    // Reads the whole manifest from JSON text, replacing what was read
    // before. Text that is not a JSON object leaves the manifest as it was.
    void parseJSONString(const std::string& content, const std::string& manifestRoot);
    // Reads only the version part from a file.
    void parseVersionFile(const std::string& versionUrl);

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }
    const std::string& getVersion() const { return _version; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestRoot() const { return _manifestRoot; }
    void setManifestRoot(const std::string& root) { _manifestRoot = root; }
    const std::vector<std::string>& getGroups() const { return _groups; }
    const std::string& getEngineVersion() const { return _engineVersion; }
    const std::unordered_map<std::string, ManifestAsset>& getAssetMap() const { return _assets; }
    // The manifest root, then root + each safe search path (with a closing
    // "/"), from the last search path to the first.
    std::vector<std::string> getSearchPaths() const;

    // Only on a loaded manifest: sets "updating" in the document too.
    void setUpdating(bool isUpdating);
    // Finds the asset's record by its key, without searching the manifest.
    void markAssetState(const std::string& key, AssetState state);
    // The document members that recording download states has looked at so
    // far: it grows with the states recorded, never with the manifest's size.
    uint64_t getStateRecordingSteps() const { return _stateRecordingSteps; }
    // Writes the document (four-space indents) to `path` through a temporary
    // file and a rename; false when that fails or nothing was read.
    bool saveJson(const std::string& path) const;
    // The document as saveJson writes it.
    std::string toJsonText() const;

    // Versions "a.b.c.d" compared number by number (missing numbers are 0,
    // numbers of any length); text that starts with no number is compared
    // byte by byte. The sign tells the order.
    static int32_t compareVersions(const std::string& versionA, const std::string& versionB);
    bool versionAtLeast(const Manifest& other, const VersionCompareHandle& handle) const;
    bool versionNewerThan(const Manifest& other, const VersionCompareHandle& handle) const;
    bool sameVersionAs(const Manifest& other) const;

    std::unordered_map<std::string, AssetChange> diffAgainst(const Manifest& other) const;
    void collectUnfinishedUnits(FetchUnits& units) const;
    // Puts the manifest's search paths, then its root, in front of the file
    // search paths (each found there earlier is moved, not repeated).
    void installSearchPaths() const;

    // Files larger than this are not read as manifests.
    static constexpr int64_t kMaxManifestBytes = 64 * 1024 * 1024;

private:
    struct JsonDocument;

    void clearContent();
    // Parses `text` into a new document; null unless it is a JSON object.
    static std::unique_ptr<JsonDocument> parseObject(const std::string& text);
    std::unique_ptr<JsonDocument> readJsonFile(const std::string& path);
    void readVersionPart();
    void readManifestPart();

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    FileUtils* _fileUtils;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVersions;
    std::string _engineVersion;
    std::unordered_map<std::string, ManifestAsset> _assets;
    std::vector<std::string> _searchPaths;
    std::unique_ptr<JsonDocument> _json;
    uint64_t _stateRecordingSteps = 0;
};

} // namespace extension
} // namespace keel
