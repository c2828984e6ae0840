/*
 * Builds files, zip archives and manifests in memory for the assets manager's tests, and a fixture
 * tying a loopback server to a fresh temporary game folder and storage folder. A test calls
 * `publish` to put a version on the server, `writeBundleManifest` for the game's own manifest and
 * `makeManager` on that manifest; the manager's events land in three parallel vectors.
 * `runUntilEnd` then turns frames until the manager is idle after an ending event.
 */
#pragma once

// A hot-update server on loopback and a game with a storage folder, for the
// assets manager's tests: the server publishes versions, the game holds its
// initial manifest, and the test turns the frames.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "extensions/assets-manager/AssetsManagerEx.h"
#include "network/network_test_support.h"
#include "platform/FileUtils.h"
#include "support/LocalHttpServer.h"
#include "support/Md5Hex.h"
#include "support/TestFiles.h"

namespace keeltest {

// Missing parent folders are created first. The bytes are written as given, in binary mode,
// replacing any existing file, and a failed write is not reported.
inline void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file of the tests' fixtures folder.
inline std::string fixtureFile(const std::string& name) {
    // A missing file fails the expectation, but the test goes on and the result is then an empty
    // string.
    std::ifstream in(std::string(KEEL_TEST_FIXTURES) + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Raw deflate data of `content`, as a zip entry holds it.
inline std::string rawDeflate(const std::string& content) {
    z_stream stream{};
    // A window size of -15 asks zlib for raw deflate, with no zlib header or checksum, which is
    // how a zip entry stores it; a failed setup yields an empty string.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound sizes the buffer for the worst case, so one Z_FINISH call should finish the
    // stream; if it does not, the result is empty.
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// A zip archive, names as given (a name ending in "/" is a folder), its
// entries stored uncompressed or deflated.
inline std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool deflated) {
    // Zip fields are little-endian: 0x01020304 goes out as the bytes 04 03 02 01, with the low
    // half before the high half.
    auto put16 = [](std::string& out, uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    auto put32 = [&put16](std::string& out, uint32_t v) {
        put16(out, static_cast<uint16_t>(v & 0xffff));
        put16(out, static_cast<uint16_t>(v >> 16));
    };
    std::string body;
    std::string directory;
    // Each entry adds a local header and its data to `body`, and a central directory record to
    // `directory`. That record keeps the offset of its local header, because all directory records
    // come after every body.
    for (const auto& entry : entries) {
        // The CRC and `size` describe the content before compression, while `packed` is the length
        // actually stored.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.second.data()), static_cast<uInt>(entry.second.size())));
        const uint32_t offset = static_cast<uint32_t>(body.size());
        const std::string data = deflated ? rawDeflate(entry.second) : entry.second;
        const uint16_t method = deflated ? 8 : 0;
        const auto size = static_cast<uint32_t>(entry.second.size());
        const auto packed = static_cast<uint32_t>(data.size());
        const auto nameLength = static_cast<uint16_t>(entry.first.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, method);
        put32(body, 0); // time and date
        put32(body, crc);
        put32(body, packed);
        put32(body, size);
        put16(body, nameLength);
        put16(body, 0);
        body += entry.first + data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, packed);
        put32(directory, size);
        put16(directory, nameLength);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.first;
    }
    // The end record gives the entry count twice, then the directory's size and its start. That
    // start is the body length, since the directory follows the bodies directly.
    std::string zip = body + directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<uint16_t>(entries.size()));
    put16(zip, static_cast<uint16_t>(entries.size()));
    put32(zip, static_cast<uint32_t>(directory.size()));
    put32(zip, static_cast<uint32_t>(body.size()));
    put16(zip, 0);
    return zip;
}

inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    return zipArchive(entries, false);
}

inline std::string deflatedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    return zipArchive(entries, true);
}

// One asset a version publishes.
struct PublishedAsset {
    // With only content given, the asset is uncompressed, its md5 is computed from the content and
    // it is served under its key.
    PublishedAsset(std::string content = "", bool compressed = false, std::string md5 = "auto", std::string path = "")
        : content(std::move(content)), compressed(compressed), md5(std::move(md5)), path(std::move(path)) {}

    std::string content;
    bool compressed;
    std::string md5;  // "auto": the content's; "": none given
    std::string path; // "": the key
};

class HotUpdateTest : public testing::Test {
public:
    using Code = keel::extension::EventAssetsManagerEx::EventCode;
    using State = keel::extension::UpdateState;

protected:
    // mkdtemp creates a folder with a unique name, so runs share no files. The search paths are
    // saved because a manifest can install its own in front.
    void SetUp() override {
        char pattern[] = "/tmp/keel-hotupdate-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        bundle = root + "/game/";
        storage = root + "/data/update/";
        savedSearchPaths = keel::FileUtils::getInstance()->getSearchPaths();
        // The data folder, where commits are recorded for the next start.
        dataFolder = root + "/data/";
        keel::FileUtils::getInstance()->setWritablePath(dataFolder);
        ASSERT_TRUE(server.start());
    }

    // The file-system singleton outlives the test, so its search paths and writable path are put
    // back before the temporary root is deleted.
    void TearDown() override {
        server.stop();
        keel::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        keel::FileUtils::getInstance()->setWritablePath("");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The text of a manifest of `version` listing `assets`.
    std::string manifestText(const std::string& version, const std::map<std::string, PublishedAsset>& assets,
                             const std::string& extra = "") const {
        // Text is joined without escaping, so keys, versions, paths and `extra` must already be
        // valid inside JSON. `extra` follows the version directly, so it starts with a comma. Each
        // asset's size is its content's byte count, an empty md5 leaves the key out, and assets
        // follow the map's key order.
        std::string text = "{\"packageUrl\": \"" + server.url("/pkg") + "\", \"remoteManifestUrl\": \"" +
                           server.url("/project.manifest") + "\", \"remoteVersionUrl\": \"" +
                           server.url("/version.manifest") + "\", \"version\": \"" + version + "\"" + extra +
                           ", \"assets\": {";
        bool first = true;
        for (const auto& entry : assets) {
            const PublishedAsset& asset = entry.second;
            text += std::string(first ? "" : ", ") + "\"" + entry.first + "\": {\"size\": " +
                    std::to_string(asset.content.size());
            const std::string md5 = asset.md5 == "auto" ? md5Hex(asset.content) : asset.md5;
            if (!md5.empty()) {
                text += ", \"md5\": \"" + md5 + "\"";
            }
            if (asset.compressed) {
                text += ", \"compressed\": true";
            }
            if (!asset.path.empty()) {
                text += ", \"path\": \"" + asset.path + "\"";
            }
            text += "}";
            first = false;
        }
        return text + "}}";
    }

    // The server offers `version` with its assets (and search paths).
    void publish(const std::string& version, const std::map<std::string, PublishedAsset>& assets,
                 const std::string& extra = "") {
        server.setRoute("/version.manifest", HttpRoute::withBody("{\"version\": \"" + version + "\"}"));
        server.setRoute("/project.manifest", HttpRoute::withBody(manifestText(version, assets, extra)));
        for (const auto& entry : assets) {
            // Each body is served at "/pkg/" plus its path, or plus its key when no path is set,
            // which matches the package URL written into the manifest.
            const std::string path = entry.second.path.empty() ? entry.first : entry.second.path;
            HttpRoute route = HttpRoute::withBody(entry.second.content);
            route.honourRange = true;
            server.setRoute("/pkg/" + path, route);
        }
    }

    // The game's own manifest.
    std::string writeBundleManifest(const std::string& version,
                                    const std::map<std::string, PublishedAsset>& assets = {}) {
        const std::string path = bundle + "project.manifest";
        writeFile(path, manifestText(version, assets));
        return path;
    }

    // A manager whose events are recorded.
    keel::extension::AssetsManagerEx* makeManager(const std::string& manifestPath) {
        auto* manager = new keel::extension::AssetsManagerEx(manifestPath, storage);
        // Every event appends to all three vectors, so one index gives that event's code, asset
        // and message.
        manager->setEventCallback([this](keel::extension::EventAssetsManagerEx* event) {
            events.push_back(event->getEventCode());
            eventAssets.push_back(event->getAssetId());
            messages.push_back(event->getMessage());
        });
        return manager;
    }

    bool eventSeen(Code code) const {
        for (int event : events) {
            if (event == static_cast<int>(code)) {
                return true;
            }
        }
        return false;
    }

    // Frames until the manager reports one of the ending events.
    bool runUntilEnd(keel::extension::AssetsManagerEx* manager) {
        // The manager must also be idle. Events are not cleared here, so an ending event left over
        // from an earlier run satisfies the wait at once; call clearEvents first when a test runs
        // the manager again.
        return pump.until([this, manager] {
            return !manager->isBusy() && (eventSeen(Code::UpdateDone) || eventSeen(Code::UpdateIncomplete) ||
                                          eventSeen(Code::NoUpdateNeeded) || eventSeen(Code::ManifestFetchFailed) ||
                                          eventSeen(Code::ManifestUnreadable));
        });
    }

    // The codes without the progress reports.
    std::vector<int> milestones() const {
        // Keeps the order of the other codes, so a test can compare whole sequences.
        std::vector<int> result;
        for (int event : events) {
            if (event != static_cast<int>(Code::Progress)) {
                result.push_back(event);
            }
        }
        return result;
    }

    void clearEvents() {
        events.clear();
        eventAssets.clear();
        messages.clear();
    }

    SchedulerPump pump;
    LocalHttpServer server;
    std::string root;
    std::string bundle;
    std::string storage;
    std::string dataFolder;
    std::vector<std::string> savedSearchPaths;
    std::vector<int> events;
    std::vector<std::string> eventAssets;
    std::vector<std::string> messages;
};

} // namespace keeltest
