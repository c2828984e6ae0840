/*
 * Reads a project or version manifest from JSON, keeps the parsed document so download states and
 * the "updating" flag can be written back into it, and compares the versions and asset sets of two
 * manifests. Each parse goes through parseObject, which checks the text and parses it iteratively.
 * readVersionPart then fills the version fields, and for a whole manifest readManifestPart also
 * fills the assets and search paths and indexes each asset's JSON object in
 * JsonDocument::assetObjects. markAssetState and setUpdating edit the kept document in place, and
 * toJsonText and saveJson write it out. The index holds pointers into the document, so the two are
 * replaced only together, through _json.
 */
#include "extensions/assets-manager/Manifest.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <utility>

#include "extensions/assets-manager/HotUpdatePaths.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"

namespace keel {
namespace extension {

// Defined only here, so the header sees an incomplete type; the document owns every value that
// assetObjects points at.
struct Manifest::JsonDocument {
    rapidjson::Document document;
    // Each asset's object in the document, by key (the first of a repeated
    // key), so that recording a download state does not search "assets".
    // The objects stay where they are: nothing adds to or removes from the
    // "assets" object once it is read.
    std::unordered_map<std::string, rapidjson::Value*> assetObjects;
};

namespace {

const char* const kRemoteManifestUrl = "remoteManifestUrl";
const char* const kRemoteVersionUrl = "remoteVersionUrl";
const char* const kVersion = "version";
const char* const kGroupVersions = "groupVersions";
const char* const kEngineVersion = "engineVersion";
const char* const kUpdating = "updating";
const char* const kPackageUrl = "packageUrl";
const char* const kAssets = "assets";
const char* const kSearchPaths = "searchPaths";
const char* const kMd5 = "md5";
const char* const kPath = "path";
const char* const kCompressed = "compressed";
const char* const kSize = "size";
const char* const kDownloadState = "downloadState";

// Leaves *out untouched when the key is missing or not a string, so the field keeps its earlier or
// default value; assigning by length keeps any embedded NUL bytes.
bool readString(const rapidjson::Value& object, const char* key, std::string* out) {
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString()) {
        return false;
    }
    out->assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// An empty path stays empty rather than becoming "/", so an empty manifest root never turns a
// relative path into an absolute one.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// One field of a version as sscanf's "%d" would read it, but of any length:
// the sign and the digits without leading zeros ("" for zero).
struct VersionNumber {
    bool negative = false;
    std::string digits;
};

// Reads up to four dot-separated numbers. Returns how many were read, or -1
// when the text ended before the first one.
int scanVersion(const std::string& text, VersionNumber numbers[4]) {
    size_t pos = 0;
    int count = 0;
    while (count < 4) {
        if (count > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                break;
            }
            ++pos;
        }
        // Skips the whitespace "%d" skips: space and '\t' through '\r'.
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
            ++pos;
        }
        VersionNumber number;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
            number.negative = text[pos] == '-';
            ++pos;
        }
        // Text that ends after whitespace or a sign ends the scan: -1 when no field was read yet,
        // otherwise the fields read so far.
        if (pos >= text.size()) {
            return count == 0 ? -1 : count;
        }
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        // A field without digits stops the scan and keeps the earlier fields, e.g. "1.2abc" reads
        // two numbers, like "1.2".
        if (pos == start) {
            break;
        }
        const size_t firstNonZero = text.find_first_not_of('0', start);
        // Leading zeros are dropped, so "007" keeps "7" and "000" keeps "", which stands for zero.
        number.digits = firstNonZero < pos ? text.substr(firstNonZero, pos - firstNonZero) : std::string();
        // "-0" becomes plain zero, so it compares equal to "0" in compareNumbers.
        number.negative = number.negative && !number.digits.empty();
        numbers[count++] = std::move(number);
    }
    return count;
}

// With no leading zeros, a longer digit string is a larger magnitude and equal lengths compare as
// text. A negative sign flips the result: -12 against -3 gives magnitude 1, flipped to -1.
int compareNumbers(const VersionNumber& a, const VersionNumber& b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    int magnitude = 0;
    if (a.digits.size() != b.digits.size()) {
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    } else {
        const int order = a.digits.compare(b.digits);
        magnitude = order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return a.negative ? -magnitude : magnitude;
}

// Manifests nest a few levels; deeper text is refused before it is parsed,
// so that nothing walking the document later can exhaust the stack.
constexpr int kMaxNesting = 64;

// Counts brackets only outside strings, stepping over escaped characters, so a "[" inside a string
// value never counts. Closing brackets just decrement; unbalanced text is left for the parser.
bool nestingWithinLimit(const std::string& text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Refuses as soon as the 65th bracket is open, without scanning further.
            if (++depth > kMaxNesting) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// An empty handle falls back to compareVersions.
int32_t compareWith(const Manifest::VersionCompareHandle& handle, const std::string& a, const std::string& b) {
    return handle ? handle(a, b) : Manifest::compareVersions(a, b);
}

} // namespace

// FileUtils may be null; readJsonFile and installSearchPaths check it before any use.
Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) {
        parseFile(manifestUrl);
    }
}

Manifest::Manifest(const std::string& content, const std::string& manifestRoot) : _fileUtils(FileUtils::getInstance()) {
    if (!content.empty()) {
        parseJSONString(content, manifestRoot);
    }
}

Manifest::~Manifest() = default;

// A manifest that only had its version part read (_versionLoaded without _loaded) loses just the
// version fields. Assets and search paths are cleared only when fully loaded. _packageUrl,
// _updating and _manifestRoot are kept.
void Manifest::clearContent() {
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVersions.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVersion.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

// The nesting check runs before parsing, and the iterative flag parses without recursion. A root
// that is an array, a number or anything else but an object gives null.
std::unique_ptr<Manifest::JsonDocument> Manifest::parseObject(const std::string& text) {
    if (text.empty() || !nestingWithinLimit(text)) {
        return nullptr;
    }
    auto json = std::make_unique<JsonDocument>();
    json->document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (json->document.HasParseError() || !json->document.IsObject()) {
        return nullptr;
    }
    return json;
}

// Clears the current content and document before any check, so a missing, oversized or malformed
// file leaves the manifest empty. This differs from parseJSONString, which keeps the old content
// on bad text. The size is checked before the whole file is read, and a negative size is refused
// as well.
std::unique_ptr<Manifest::JsonDocument> Manifest::readJsonFile(const std::string& path) {
    clearContent();
    _json.reset();
    if (_fileUtils == nullptr || path.empty() || !_fileUtils->isFileExist(path)) {
        return nullptr;
    }
    const int64_t size = _fileUtils->getFileSize(path);
    if (size < 0 || size > kMaxManifestBytes) {
        return nullptr;
    }
    return parseObject(_fileUtils->getStringFromFile(path));
}

void Manifest::parseFile(const std::string& manifestUrl) {
    std::unique_ptr<JsonDocument> json = readJsonFile(manifestUrl);
    if (json == nullptr) {
        return;
    }
    _json = std::move(json);
    // The root keeps the separator, e.g. "a/b/project.manifest" gives "a/b/". A name without any
    // separator leaves the earlier root in place.
    const size_t slash = manifestUrl.find_last_of("/\\");
    if (slash != std::string::npos) {
        _manifestRoot = manifestUrl.substr(0, slash + 1);
    }
    readManifestPart();
}

void Manifest::parseJSONString(const std::string& content, const std::string& manifestRoot) {
    std::unique_ptr<JsonDocument> json = parseObject(content);
    if (json == nullptr) {
        return;
    }
    // A second parse replaces the first: nothing is read twice.
    clearContent();
    _json = std::move(json);
    _manifestRoot = manifestRoot;
    readManifestPart();
}

// Only readVersionPart runs here, and readJsonFile has already cleared _loaded, so a manifest read
// this way is at most version-loaded.
void Manifest::parseVersionFile(const std::string& versionUrl) {
    std::unique_ptr<JsonDocument> json = readJsonFile(versionUrl);
    if (json == nullptr) {
        return;
    }
    _json = std::move(json);
    readVersionPart();
}

// Groups keep document order in _groups. A group whose value is not a string is recorded as "0",
// and a repeated group name keeps its first value and appears in _groups once. _updating changes
// only when the document holds a boolean.
void Manifest::readVersionPart() {
    const rapidjson::Value& root = _json->document;
    readString(root, kRemoteManifestUrl, &_remoteManifestUrl);
    readString(root, kRemoteVersionUrl, &_remoteVersionUrl);
    readString(root, kVersion, &_version);
    const auto groups = root.FindMember(kGroupVersions);
    if (groups != root.MemberEnd() && groups->value.IsObject()) {
        for (auto member = groups->value.MemberBegin(); member != groups->value.MemberEnd(); ++member) {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const std::string version = member->value.IsString()
                                            ? std::string(member->value.GetString(), member->value.GetStringLength())
                                            : std::string("0");
            if (_groupVersions.emplace(name, version).second) {
                _groups.push_back(name);
            }
        }
    }
    readString(root, kEngineVersion, &_engineVersion);
    const auto updating = root.FindMember(kUpdating);
    if (updating != root.MemberEnd() && updating->value.IsBool()) {
        _updating = updating->value.GetBool();
    }
    // Without a version there is nothing to compare an update with.
    _versionLoaded = !_version.empty();
}

// _loaded follows _versionLoaded, so a document with assets but no "version" is never loaded. The
// package URL gets a closing "/" so asset paths can be appended directly.
void Manifest::readManifestPart() {
    readVersionPart();
    const rapidjson::Value& root = _json->document;
    if (readString(root, kPackageUrl, &_packageUrl)) {
        _packageUrl = withSlash(_packageUrl);
    }
    auto assets = _json->document.FindMember(kAssets);
    if (assets != _json->document.MemberEnd() && assets->value.IsObject()) {
        // The stored pointers are to the member values of "assets", which stay where they are
        // because members are never added to or removed from that object afterwards.
        _json->assetObjects.reserve(assets->value.MemberCount());
        for (auto member = assets->value.MemberBegin(); member != assets->value.MemberEnd(); ++member) {
            if (!member->value.IsObject()) {
                continue; // not an asset
            }
            const std::string key(member->name.GetString(), member->name.GetStringLength());
            const rapidjson::Value& object = member->value;
            ManifestAsset asset;
            readString(object, kMd5, &asset.md5);
            if (!readString(object, kPath, &asset.path)) {
                // Without a "path" string the asset's key is its path.
                asset.path = key;
            }
            const auto compressed = object.FindMember(kCompressed);
            asset.compressed = compressed != object.MemberEnd() && compressed->value.IsBool() &&
                               compressed->value.GetBool();
            const auto size = object.FindMember(kSize);
            // Only a value that fits an int is taken; a fractional or out-of-range size stays 0,
            // meaning unknown.
            if (size != object.MemberEnd() && size->value.IsInt()) {
                asset.size = static_cast<float>(size->value.GetInt());
            }
            const auto state = object.FindMember(kDownloadState);
            if (state != object.MemberEnd() && state->value.IsInt()) {
                asset.downloadState = state->value.GetInt();
            }
            // Both emplaces keep the first of a repeated key, so the record pointer and the asset
            // always describe the same JSON object.
            _json->assetObjects.emplace(key, &member->value);
            _assets.emplace(key, std::move(asset)); // the first of a repeated key stays
        }
    }
    const auto searchPaths = root.FindMember(kSearchPaths);
    if (searchPaths != root.MemberEnd() && searchPaths->value.IsArray()) {
        for (const rapidjson::Value& path : searchPaths->value.GetArray()) {
            if (path.IsString()) {
                _searchPaths.emplace_back(path.GetString(), path.GetStringLength());
            }
        }
    }
    _loaded = _versionLoaded;
}

std::vector<std::string> Manifest::getSearchPaths() const {
    // Unsafe search paths are dropped and duplicates are kept. For example, root "r/" with search
    // paths ["a", "b"] gives ["r/", "r/b/", "r/a/"].
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        std::string safe;
        if (normaliseRelativePath(*it, &safe)) {
            paths.push_back(withSlash(_manifestRoot + safe));
        }
    }
    return paths;
}

void Manifest::installSearchPaths() const {
    if (_fileUtils == nullptr) {
        return;
    }
    std::vector<std::string> own;
    // Builds this manifest's full paths in manifest order, each listed once, then removes them
    // from the current list before putting them back in front.
    for (const std::string& path : _searchPaths) {
        std::string safe;
        if (normaliseRelativePath(path, &safe)) {
            std::string full = withSlash(_manifestRoot + safe);
            if (std::find(own.begin(), own.end(), full) == own.end()) {
                own.push_back(std::move(full));
            }
        }
    }
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&own](const std::string& path) {
                                   return std::find(own.begin(), own.end(), path) != own.end();
                               }),
                paths.end());
    // An empty root is the game folder, which the file search always ends with.
    if (!_manifestRoot.empty() && std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        // The root is added only when it is not already listed, so an existing entry keeps its
        // place. For example, list ["x/"], root "r/" and own ["r/a/"] give ["r/a/", "r/", "x/"].
        paths.insert(paths.begin(), _manifestRoot);
    }
    paths.insert(paths.begin(), own.begin(), own.end());
    _fileUtils->setSearchPaths(paths);
}

void Manifest::setUpdating(bool isUpdating) {
    if (!_loaded || _json == nullptr) {
        return;
    }
    rapidjson::Document& document = _json->document;
    auto member = document.FindMember(kUpdating);
    if (member != document.MemberEnd()) {
        member->value.SetBool(isUpdating); // whatever type it had
    } else {
        // StringRef does not copy the name, which is fine because kUpdating has static storage.
        document.AddMember(rapidjson::StringRef(kUpdating), rapidjson::Value(isUpdating), document.GetAllocator());
    }
    _updating = isUpdating;
}

void Manifest::markAssetState(const std::string& key, AssetState state) {
    auto found = _assets.find(key);
    if (found == _assets.end()) {
        return;
    }
    // The in-memory state changes even when there is no document or no record, for example for a
    // manifest built without JSON.
    found->second.downloadState = static_cast<int32_t>(state);
    if (_json == nullptr) {
        return;
    }
    const auto record = _json->assetObjects.find(key);
    if (record == _json->assetObjects.end()) {
        return;
    }
    rapidjson::Value& asset = *record->second;
    // FindMember scans the asset's members one by one, so each call adds that object's member
    // count plus one. An asset with four members adds 5.
    _stateRecordingSteps += asset.MemberCount() + 1;
    auto member = asset.FindMember(kDownloadState);
    if (member != asset.MemberEnd()) {
        member->value.SetInt(static_cast<int>(state));
    } else {
        rapidjson::Document& document = _json->document;
        // Only the asset's own object grows; the "assets" object keeps its members, so the other
        // stored pointers stay valid.
        asset.AddMember(rapidjson::StringRef(kDownloadState), rapidjson::Value(static_cast<int>(state)),
                        document.GetAllocator());
    }
}

std::string Manifest::toJsonText() const {
    if (_json == nullptr) {
        return {};
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.SetMaxDecimalPlaces(324);
    if (!_json->document.Accept(writer)) {
        return {};
    }
    // A trailing newline is added. An empty result means there is no document or writing failed,
    // which saveJson treats as failure.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool Manifest::saveJson(const std::string& path) const {
    const std::string text = toJsonText();
    // No file is written when the text is empty.
    return !text.empty() && writeFileAtomically(text.data(), text.size(), path, FileDurability::Synced);
}

int32_t Manifest::compareVersions(const std::string& versionA, const std::string& versionB) {
    VersionNumber a[4];
    VersionNumber b[4];
    const int readA = scanVersion(versionA, a);
    const int readB = scanVersion(versionB, b);
    if (readA == 0 || readB == 0) {
        const int order = versionA.compare(versionB);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    for (int i = 0; i < 4; ++i) {
        const int order = compareNumbers(a[i], b[i]);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

bool Manifest::versionAtLeast(const Manifest& other, const VersionCompareHandle& handle) const {
    // Only the top-level versions are compared; group versions play no part here.
    return compareWith(handle, _version, other._version) >= 0;
}

bool Manifest::versionNewerThan(const Manifest& other, const VersionCompareHandle& handle) const {
    return compareWith(handle, _version, other._version) > 0;
}

bool Manifest::sameVersionAs(const Manifest& other) const {
    if (_version != other._version || _groups.size() != other._groups.size()) {
        return false;
    }
    // Groups are compared in order, so the same groups listed in a different order differ. Each
    // name in _groups was stored in _groupVersions when it was read, and the other name is checked
    // equal first, so neither at() call throws.
    for (size_t i = 0; i < _groups.size(); ++i) {
        const std::string& name = _groups[i];
        if (name != other._groups[i] || _groupVersions.at(name) != other._groupVersions.at(name)) {
            return false;
        }
    }
    return true;
}

// A Removed entry carries this manifest's asset, while Changed and Added carry the other's, which
// is the one to fetch. Equal md5 text gives no entry, and that includes both md5 values being
// empty.
std::unordered_map<std::string, AssetChange> Manifest::diffAgainst(const Manifest& other) const {
    std::unordered_map<std::string, AssetChange> changes;
    for (const auto& entry : _assets) {
        const auto theirs = other._assets.find(entry.first);
        if (theirs == other._assets.end()) {
            changes.emplace(entry.first, AssetChange{entry.second, ChangeKind::Removed});
        } else if (theirs->second.md5 != entry.second.md5) {
            changes.emplace(entry.first, AssetChange{theirs->second, ChangeKind::Changed});
        }
    }
    for (const auto& entry : other._assets) {
        if (_assets.count(entry.first) == 0) {
            changes.emplace(entry.first, AssetChange{entry.second, ChangeKind::Added});
        }
    }
    return changes;
}

// Every state but Finished and Untracked becomes a unit, so Pending, InProgress and any unknown
// number are all fetched again. Units already in `units` under the same key are kept as they are.
void Manifest::collectUnfinishedUnits(FetchUnits& units) const {
    for (const auto& entry : _assets) {
        const ManifestAsset& asset = entry.second;
        if (asset.downloadState == static_cast<int32_t>(AssetState::Finished) ||
            asset.downloadState == static_cast<int32_t>(AssetState::Untracked)) {
            continue;
        }
        FetchUnit unit;
        // Only the URL form of the path is encoded; the storage path uses the path exactly as the
        // manifest wrote it.
        unit.sourceUrl = _packageUrl + encodeUrlPath(asset.path);
        unit.storagePath = _manifestRoot + asset.path;
        unit.unitId = entry.first;
        unit.size = asset.size;
        units.emplace(entry.first, std::move(unit));
    }
}

} // namespace extension
} // namespace keel
