#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::AssetsManagerEx;

class HostileUpdate : public HotUpdateTest {
protected:
    void TearDown() override {
        if (manager != nullptr) {
            manager->release();
        }
        HotUpdateTest::TearDown();
    }
    AssetsManagerEx* manager = nullptr;
};

// Paths from the server that lead out of the storage folder fail their
// asset; nothing is written or requested for them, and the rest goes on.
TEST_F(HostileUpdate, PathsLeadingOutAreRefused) {
    std::map<std::string, PublishedAsset> assets;
    assets["good.txt"] = {"good"};
    assets["up"] = {"escaped", false, "auto", "../x"};
    assets["absolute"] = {"escaped", false, "auto", root + "/outside/x"};
    assets["backslash"] = {"escaped", false, "auto", "..\\\\y"};
    assets["@version"] = {"not the version file"};
    assets["own"] = {"not the manager's file", false, "auto", "project.manifest.temp"};
    assets["slip.zip"] = {storedZip({{"ok.txt", "ok"}, {"../escape.txt", "escaped"}}), true};
    publish("1.1", assets);
    manager = makeManager(writeBundleManifest("1.0"));
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));

    EXPECT_EQ(events.back(), static_cast<int>(Code::UpdateIncomplete));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    int failed = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] == static_cast<int>(Code::AssetFailed)) {
            ++failed;
            EXPECT_NE(eventAssets[i], "good.txt");
        }
    }
    EXPECT_EQ(failed, 6);
    EXPECT_TRUE(eventSeen(Code::UnzipFailed));

    for (const std::string& outside : {root + "/data/x", root + "/data/y", root + "/data/escape.txt",
                                       root + "/data/update_temp/ok.txt", root + "/outside/x"}) {
        EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
    }
    EXPECT_EQ(server.requestCount("/x"), 0u);
    EXPECT_EQ(server.requestCount("/pkg/../x"), 0u);
    EXPECT_EQ(server.requestCount("/pkg/@version"), 0u);
    EXPECT_FALSE(std::filesystem::exists(storage + "project.manifest"));
    EXPECT_FALSE(std::filesystem::exists(storage + "good.txt"));
}

TEST_F(HostileUpdate, AnArchiveThatIsNoZipFailsItsAsset) {
    std::map<std::string, PublishedAsset> assets;
    assets["broken.zip"] = {"PK not really a zip", true};
    publish("1.1", assets);
    manager = makeManager(writeBundleManifest("1.0"));
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    std::vector<int> tail(events.end() - 3, events.end());
    EXPECT_EQ(tail, (std::vector<int>{static_cast<int>(Code::UnzipFailed), static_cast<int>(Code::AssetFailed),
                                      static_cast<int>(Code::UpdateIncomplete)}));
    EXPECT_EQ(messages[messages.size() - 3], "Unable to decompress file " + root + "/data/update_temp/broken.zip");
}

// A server that announces a version file and a manifest of 100 TB (and
// would stream them for ever): both are refused at their headers, and the
// check fails without writing anything.
TEST_F(HostileUpdate, AVersionFileOrManifestLargerThanAManifestMayBeIsRefused) {
    HttpRoute endless = HttpRoute::withBody(std::string(1000, '\0'));
    endless.declaredLength = 99999999999999;
    endless.holdAfterBodyBytes = 0;
    server.setRoute("/version.manifest", endless);
    server.setRoute("/project.manifest", endless);
    manager = makeManager(writeBundleManifest("1.0"));
    manager->checkUpdate();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), std::vector<int>{static_cast<int>(Code::ManifestFetchFailed)});
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    EXPECT_EQ(server.requestCount("/version.manifest"), 1u);
    EXPECT_EQ(server.requestCount("/project.manifest"), 1u);
    for (const char* name : {"version.manifest", "version.manifest.tmp", "project.manifest.temp",
                             "project.manifest.temp.tmp"}) {
        EXPECT_FALSE(std::filesystem::exists(root + "/data/update_temp/" + name)) << name;
    }
}

// Archives that would unpack far beyond what they are: the reported one
// (40 entries over one deflate stream, 80 MB from 4 KB), and a plain bomb
// more than a hundred times its declared size. Each fails its asset, and
// nothing of either is installed or left behind.
TEST_F(HostileUpdate, ArchivesUnpackingBeyondTheirBudgetFailTheirAsset) {
    std::map<std::string, PublishedAsset> assets;
    assets["good.txt"] = {"good"};
    assets["overlapping.zip"] = {fixtureFile("zip-overlapping-entries.zip"), true};
    assets["bomb.zip"] = {deflatedZip({{"zeros.bin", std::string(2 << 20, '\0')}}), true};
    publish("1.1", assets);
    manager = makeManager(writeBundleManifest("1.0"));
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));

    int unzipFailures = 0;
    std::vector<std::string> failedAssets;
    for (size_t i = 0; i < events.size(); ++i) {
        unzipFailures += events[i] == static_cast<int>(Code::UnzipFailed) ? 1 : 0;
        if (events[i] == static_cast<int>(Code::AssetFailed)) {
            failedAssets.push_back(eventAssets[i]);
        }
    }
    std::sort(failedAssets.begin(), failedAssets.end());
    EXPECT_EQ(unzipFailures, 2);
    EXPECT_EQ(failedAssets, (std::vector<std::string>{"bomb.zip", "overlapping.zip"}));
    EXPECT_EQ(events.back(), static_cast<int>(Code::UpdateIncomplete));
    for (const std::string folder : {"update", "update_temp", "update_unpack"}) {
        const std::string path = root + "/data/" + folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "good.txt" || name == "project.manifest.temp") << entry.path();
        }
    }
}

TEST_F(HostileUpdate, AnUnreadableManifestIsReported) {
    server.setRoute("/version.manifest", HttpRoute::withBody("{}"));
    server.setRoute("/project.manifest", HttpRoute::withBody("{}"));
    manager = makeManager(writeBundleManifest("1.0"));
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    // "{}" is no version: neither "up to date" nor an update.
    EXPECT_EQ(milestones(), std::vector<int>{static_cast<int>(Code::ManifestUnreadable)});
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Unchecked));
}

} // namespace
} // namespace keeltest
