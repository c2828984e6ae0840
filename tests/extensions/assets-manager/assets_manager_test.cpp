/*
 * Drives the hot-update manager end to end against the local HTTP server of the HotUpdateTest
 * fixture: each test publishes a version, builds a manager over a bundled manifest, calls update,
 * checkUpdate or downloadFailedAssets, pumps until the run ends, then checks the reported event
 * codes, the manager's state, the files in storage and the requests the server recorded. The
 * fixture's manager member is released in TearDown, so a test that ends one run and starts another
 * releases it and sets it to nullptr first. Cases range from a fresh install through resumption
 * after interruption or failure, checksum failures and retries, commits that must keep the
 * previous version, and unpacking on the async task pool, to events that outlive their manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/AsyncTaskPool.h"
#include "extensions/assets-manager/CommitRegistry.h"
#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::AssetsManagerEx;
using keel::extension::AssetState;
using keel::extension::EventAssetsManagerEx;

// Turns a fixture event code into the int the manager reports, so expected sequences compare with
// the recorded events directly.
int code(HotUpdateTest::Code value) {
    return static_cast<int>(value);
}

class AssetsManager : public HotUpdateTest {
protected:
    // Releases whichever manager the test made last; tests that release one themselves set the
    // member to nullptr so it is not released twice.
    void TearDown() override {
        if (manager != nullptr) {
            manager->release();
        }
        HotUpdateTest::TearDown();
    }

    // Version 1.0 in the game, 1.1 on the server.
    void publishVersion11() {
        // Four assets, one a zip, giving the 4 files the fresh update announces; the extra search
        // paths "../up" and "/etc" are ones the fresh-update test checks never appear with ".." or
        // as storage + "etc/".
        std::map<std::string, PublishedAsset> assets;
        assets["main.js"] = {"console.log('1.1');"};
        assets["res/a.png"] = {"png bytes"};
        assets[".env"] = {"dot file"};
        // The archive holds a folder entry and a dot file, and both must come out under storage.
        assets["pack.zip"] = {storedZip({{"pack/", ""}, {"pack/x.txt", "x"}, {"pack/.dot", "d"}}), true};
        publish("1.1", assets, ", \"searchPaths\": [\"res\", \"../up\", \"/etc\"]");
    }
    // gone.txt exists only in 1.0, so an update to 1.1 is expected to remove it from storage.
    AssetsManagerEx* managerOfVersion10() {
        std::map<std::string, PublishedAsset> assets;
        assets["main.js"] = {"console.log('1.0');"};
        assets["gone.txt"] = {"dropped in 1.1"};
        manager = makeManager(writeBundleManifest("1.0", assets));
        return manager;
    }

    AssetsManagerEx* manager = nullptr;
};

TEST_F(AssetsManager, FreshUpdateInstallsEverythingInFrontOfTheGame) {
    publishVersion11();
    managerOfVersion10();
    ASSERT_EQ(manager->getState(), static_cast<int>(State::Unchecked));
    EXPECT_TRUE(events.empty());
    // A leftover copy of the dropped file, which the update has to delete.
    writeFile(storage + "gone.txt", "installed by an earlier update");

    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    // One NewVersionFound, an AssetDone for each of the four assets, then UpdateDone; the zip
    // counts as a single asset.
    EXPECT_EQ(milestones(), (std::vector<int>{code(Code::NewVersionFound), code(Code::AssetDone),
                                              code(Code::AssetDone), code(Code::AssetDone), code(Code::AssetDone),
                                              code(Code::UpdateDone)}));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Start to update 4 files from remote package."),
              messages.end());
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UpToDate));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    // After the commit the local manifest lives in storage and the remote one has been dropped.
    EXPECT_EQ(manager->getLocalManifest()->getManifestRoot(), storage);
    EXPECT_EQ(manager->getRemoteManifest(), nullptr);

    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.1');");
    EXPECT_EQ(readFile(storage + "res/a.png"), "png bytes");
    EXPECT_EQ(readFile(storage + ".env"), "dot file");
    EXPECT_EQ(readFile(storage + "pack/x.txt"), "x");
    EXPECT_EQ(readFile(storage + "pack/.dot"), "d");
    // The zip is unpacked into storage and not kept itself.
    EXPECT_FALSE(std::filesystem::exists(storage + "pack.zip"));
    EXPECT_FALSE(std::filesystem::exists(storage + "gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/data/update_temp"));
    EXPECT_NE(readFile(storage + "project.manifest").find("\"version\": \"1.1\""), std::string::npos);

    const std::vector<std::string> paths = keel::FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 3u);
    // The manifest's "res" search path comes first as storage + "res/", then storage itself, ahead
    // of the game's own paths.
    EXPECT_EQ(paths[0], storage + "res/");
    EXPECT_EQ(paths[1], storage);
    EXPECT_EQ(keel::FileUtils::getInstance()->fullPathForFilename("main.js"), storage + "main.js");
    for (const std::string& path : paths) {
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
        EXPECT_NE(path, storage + "etc/");
    }
    // Fresh downloads name their checksum.
    const auto requests = server.requests();
    const bool md5Named = std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& request) {
        return request.target == "/pkg/res/a.png?md5=" + md5Hex("png bytes");
    });
    EXPECT_TRUE(md5Named);
}

TEST_F(AssetsManager, NothingIsFetchedWhenTheVersionsMatch) {
    publish("1.0", {});
    managerOfVersion10();
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), std::vector<int>{code(Code::NoUpdateNeeded)});
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UpToDate));
    // One request in all and none for the project manifest: matching versions end the run before
    // it.
    EXPECT_EQ(server.requestCount("/project.manifest"), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AssetsManager, CheckPreparesAndUpdateInstalls) {
    publishVersion11();
    managerOfVersion10();
    manager->checkUpdate();
    ASSERT_TRUE(pump.until([this] { return eventSeen(Code::NewVersionFound); }));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::ReadyToUpdate));
    // The check counts the four assets of 1.1 before any of them is requested.
    EXPECT_EQ(manager->getTotalFiles(), 4);
    EXPECT_EQ(server.requestCount("/pkg/main.js"), 0u);
    // A second check has nothing to do here, and blocks nothing either.
    const size_t reported = events.size();
    manager->checkUpdate();
    EXPECT_EQ(events.size(), reported);
    // Not even a limit of 0 stalls the transfers.
    manager->setMaxConcurrentTask(0);
    // The limit reads back as 0, yet the update below still completes.
    EXPECT_EQ(manager->getMaxConcurrentTask(), 0);
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_TRUE(eventSeen(Code::UpdateDone));
    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.1');");
}

TEST_F(AssetsManager, AnInterruptedUpdateResumesWhereItStopped) {
    const std::string big(64 * 1024, 'b');
    std::map<std::string, PublishedAsset> assets;
    assets["small.txt"] = {"small"};
    assets["big.bin"] = {big};
    publish("2.0", assets);
    HttpRoute stalled = HttpRoute::withBody(big);
    // The server sends 1000 bytes of big.bin and then holds the connection, leaving a partial
    // temporary file.
    stalled.holdAfterBodyBytes = 1000;
    server.setRoute("/pkg/big.bin", stalled);
    managerOfVersion10();
    manager->update();
    // Waits for small.txt to finish and big.bin's request to be held, then for exactly 1000 bytes
    // on disk, so the restart starts from a known offset.
    ASSERT_TRUE(pump.until([this] { return eventSeen(Code::AssetDone) && server.heldRequests() == 1; }));
    ASSERT_TRUE(pump.until([this] {
        std::error_code ignored;
        return std::filesystem::file_size(root + "/data/update_temp/big.bin.tmp", ignored) == 1000;
    }));
    // The game ends here.
    manager->release();
    manager = nullptr;
    server.releaseHeld();

    HttpRoute whole = HttpRoute::withBody(big);
    // This route honours Range, so the restarted run can ask for bytes=1000- and append to what it
    // has.
    whole.honourRange = true;
    server.setRoute("/pkg/big.bin", whole);
    clearEvents();
    // A new manager over the same bundled manifest, as a restarted game would make; the expected
    // message shows it picks up the 1 unfinished file.
    manager = makeManager(bundle + "project.manifest");
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_TRUE(eventSeen(Code::UpdateDone));
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Resuming from previous unfinished update, 1 files remains to be finished."),
              messages.end());
    // One request for small.txt in all: the resumed run does not fetch it again.
    EXPECT_EQ(server.requestCount("/pkg/small.txt"), 1u);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const RecordedRequest& last = requests.back();
    EXPECT_EQ(last.path, "/pkg/big.bin");
    // The last request asks only for the bytes still missing.
    EXPECT_EQ(last.headers.count("range") ? last.headers.at("range") : "", "bytes=1000-");
    EXPECT_EQ(readFile(storage + "big.bin"), big);
    EXPECT_EQ(readFile(storage + "small.txt"), "small");
}

TEST_F(AssetsManager, AnAssetThatDoesNotMatchItsMd5FailsAndIsRetriedAlone) {
    std::map<std::string, PublishedAsset> assets;
    assets["good.txt"] = {"good"};
    // bad.txt names its expected md5 while the server below serves other bytes, so only that asset
    // fails its checksum.
    assets["bad.txt"] = {"expected", false, md5Hex("expected")};
    publish("1.1", assets);
    server.setRoute("/pkg/bad.txt", HttpRoute::withBody("tampered"));
    managerOfVersion10();
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    std::vector<int> reported = milestones();
    // Sorted, because the order of AssetDone and AssetFailed depends on which transfer finishes
    // first.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{code(Code::NewVersionFound), code(Code::AssetDone),
                                          code(Code::AssetFailed), code(Code::UpdateIncomplete)}));
    EXPECT_TRUE(eventSeen(Code::AssetFailed));
    const size_t failed = std::find(events.begin(), events.end(), code(Code::AssetFailed)) - events.begin();
    EXPECT_EQ(eventAssets[failed], "bad.txt");
    EXPECT_EQ(events.back(), code(Code::UpdateIncomplete));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    // The previous version stays.
    EXPECT_FALSE(std::filesystem::exists(storage + "bad.txt"));
    EXPECT_FALSE(std::filesystem::exists(storage + "good.txt"));
    EXPECT_FALSE(std::filesystem::exists(storage + "project.manifest"));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");

    server.setRoute("/pkg/bad.txt", HttpRoute::withBody("expected"));
    clearEvents();
    manager->downloadFailedAssets();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), (std::vector<int>{code(Code::AssetDone), code(Code::UpdateDone)}));
    // The retry fetched only the failed asset: good.txt stays at one request, yet both files are
    // installed once bad.txt succeeds.
    EXPECT_EQ(server.requestCount("/pkg/good.txt"), 1u);
    EXPECT_EQ(readFile(storage + "bad.txt"), "expected");
    EXPECT_EQ(readFile(storage + "good.txt"), "good");
}

// The usual automatic retry: downloadFailedAssets() from the "update
// failed" event itself starts the retry at once.
TEST_F(AssetsManager, ARetryAskedForInTheFailureEventRuns) {
    std::map<std::string, PublishedAsset> assets;
    assets["a.txt"] = {"A"};
    assets["b.txt"] = {"B"};
    publish("2.0", assets);
    server.setRoute("/pkg/b.txt", HttpRoute::withBody("not yet", 404));
    managerOfVersion10();
    int retries = 0;
    int stateAfterRetry = -1;
    manager->setEventCallback([&](EventAssetsManagerEx* event) {
        events.push_back(event->getEventCode());
        // retries++ == 0 restarts only on the first incomplete report, so a second failure would
        // not loop.
        if (event->getEventCode() == code(Code::UpdateIncomplete) && retries++ == 0) {
            server.setRoute("/pkg/b.txt", HttpRoute::withBody("B"));
            manager->downloadFailedAssets();
            // Read inside the callback, this shows the retry has already moved the manager to
            // Updating before the event returns.
            stateAfterRetry = manager->getState();
        }
    });
    manager->update();
    ASSERT_TRUE(pump.until([this] { return eventSeen(Code::UpdateDone); }));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(stateAfterRetry, static_cast<int>(State::Updating));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UpToDate));
    // b.txt twice (404, then served), a.txt only once.
    EXPECT_EQ(server.requestCount("/pkg/b.txt"), 2u);
    EXPECT_EQ(server.requestCount("/pkg/a.txt"), 1u);
    EXPECT_EQ(readFile(storage + "b.txt"), "B");
    EXPECT_EQ(readFile(storage + "a.txt"), "A");
}

// Preparing an update records a state for every asset: the work must grow
// with the number of assets, not with its square.
TEST_F(AssetsManager, PreparingAnUpdateIsLinearInItsAssets) {
    constexpr size_t kAssets = 20000;
    std::map<std::string, PublishedAsset> assets;
    for (size_t i = 0; i < kAssets; ++i) {
        // Only the manifest text is served; the check stops at ReadyToUpdate, so none of the 20000
        // assets is requested.
        assets["a/" + std::to_string(i) + ".png"] = {"", false, std::to_string(i)};
    }
    server.setRoute("/version.manifest", HttpRoute::withBody("{\"version\": \"2.0\"}"));
    server.setRoute("/project.manifest", HttpRoute::withBody(manifestText("2.0", assets)));
    managerOfVersion10();
    manager->checkUpdate();
    ASSERT_TRUE(pump.until([this] { return eventSeen(Code::NewVersionFound); }));
    ASSERT_EQ(manager->getState(), static_cast<int>(State::ReadyToUpdate));
    EXPECT_EQ(manager->getTotalFiles(), static_cast<int>(kAssets));
    const keel::extension::Manifest* prepared = manager->getRemoteManifest();
    ASSERT_NE(prepared, nullptr);
    // A sampled entry is recorded as Pending before any transfer.
    EXPECT_EQ(prepared->getAssetMap().at("a/7.png").downloadState, static_cast<int>(AssetState::Pending));
    // Each asset's record has two members: a few steps each, whatever the count.
    EXPECT_LE(prepared->getStateRecordingSteps(), 4 * kAssets);
}

TEST_F(AssetsManager, ACheckAfterAFailureResumesInsteadOfInstallingWhatIsMissing) {
    std::map<std::string, PublishedAsset> assets;
    assets["good.txt"] = {"good"};
    assets["late.txt"] = {"late"};
    publish("1.1", assets);
    // late.txt answers 503, so the first run fails with good.txt already downloaded.
    server.setRoute("/pkg/late.txt", HttpRoute::withBody("unavailable", 503));
    managerOfVersion10();
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    ASSERT_EQ(manager->getState(), static_cast<int>(State::Failed));

    server.setRoute("/pkg/late.txt", HttpRoute::withBody("late"));
    clearEvents();
    manager->checkUpdate();
    ASSERT_TRUE(pump.until([this] { return eventSeen(Code::NewVersionFound); }));
    // The check after the failure resumes the recorded update with one file left, and good.txt is
    // not requested again.
    EXPECT_TRUE(manager->isResuming());
    EXPECT_EQ(manager->getTotalFiles(), 1);
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_TRUE(eventSeen(Code::UpdateDone));
    EXPECT_EQ(readFile(storage + "late.txt"), "late");
    EXPECT_EQ(readFile(storage + "good.txt"), "good");
    EXPECT_EQ(server.requestCount("/pkg/good.txt"), 1u);
}

TEST_F(AssetsManager, AFailedCommitKeepsThePreviousVersionRunning) {
    publishVersion11();
    managerOfVersion10();
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    ASSERT_TRUE(eventSeen(Code::UpdateDone));
    manager->release();
    manager = nullptr;

    std::map<std::string, PublishedAsset> assets;
    assets["main.js"] = {"console.log('1.2');"};
    assets["res/a.png"] = {"png bytes"};
    assets["sub/new.txt"] = {"new"};
    publish("1.2", assets);
    // A file where the update needs a folder: its rename cannot succeed.
    writeFile(storage + "sub", "in the way");
    clearEvents();
    manager = makeManager(bundle + "project.manifest");
    // The restarted manager sees the 1.1 that the first run installed.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(events.back(), code(Code::UpdateIncomplete));
    EXPECT_FALSE(eventSeen(Code::UpdateDone));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    // Nothing of 1.2 shows: the manifest in memory and on disk, the file and the FileUtils lookup
    // all still give 1.1.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.1");
    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.1');");
    EXPECT_NE(readFile(storage + "project.manifest").find("\"version\": \"1.1\""), std::string::npos);
    EXPECT_EQ(keel::FileUtils::getInstance()->getStringFromFile("main.js"), "console.log('1.1');");

    // Out of the way, the downloaded files go in without downloading again.
    std::filesystem::remove(storage + "sub");
    const size_t requestsBefore = server.requests().size();
    clearEvents();
    manager->downloadFailedAssets();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), std::vector<int>{code(Code::UpdateDone)});
    EXPECT_EQ(server.requests().size(), requestsBefore);
    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.2');");
    EXPECT_EQ(readFile(storage + "sub/new.txt"), "new");
}

// Holds the async-task pool's unpacking queue until the test lets it go
// (also when the test fails).
class UnpackQueueGate {
public:
    UnpackQueueGate() {
        // The queued task holds its own shared_future copy, so it keeps the shared state alive and
        // can wait on it even after the gate is destroyed.
        std::shared_future<void> open = _open.get_future().share();
        keel::AsyncTaskPool::getInstance()->enqueue(keel::AsyncTaskPool::TaskType::OTHER, nullptr, nullptr,
                                                    [open] { open.wait(); });
    }
    ~UnpackQueueGate() { release(); }
    void release() {
        // The flag guards set_value, which throws if called twice on one promise.
        if (!_released) {
            _released = true;
            _open.set_value();
        }
    }

private:
    std::promise<void> _open;
    bool _released = false;
};

// Archives waiting in their unpacking folders.
size_t stagedArchives(const std::string& unpackFolder) {
    size_t count = 0;
    std::error_code error;
    // The error_code overload yields an empty range instead of throwing when the folder does not
    // exist yet.
    for (const auto& entry : std::filesystem::directory_iterator(unpackFolder, error)) {
        // Each unpacking folder that holds archive.zip counts as one archive awaiting its turn.
        count += std::filesystem::exists(entry.path() / "archive.zip") ? 1 : 0;
    }
    return count;
}

// A game restarts while its zip asset waits to be unpacked, and the next run
// updates again at once: the first run's unpacking removes nothing of the
// next run's download and adds nothing to its update.
TEST_F(AssetsManager, AnUnpackingOutlivingItsRunLeavesTheNextRunAlone) {
    std::map<std::string, PublishedAsset> assets;
    assets["pack.zip"] = {storedZip({{"pack/", ""}, {"pack/x.txt", "x"}}), true};
    publish("1.1", assets);
    const std::string unpackFolder = root + "/data/update_unpack/";
    // The gate is set before the first update so neither run's zip can unpack until both have
    // staged theirs.
    UnpackQueueGate gate;
    managerOfVersion10();
    manager->update();
    ASSERT_TRUE(pump.until([&] { return stagedArchives(unpackFolder) == 1; }));
    // The run ends; the next one updates the same folder.
    manager->release();
    manager = nullptr;
    clearEvents();
    manager = makeManager(bundle + "project.manifest");
    manager->update();
    // Two staged archives, one per run, each in its own folder.
    ASSERT_TRUE(pump.until([&] { return stagedArchives(unpackFolder) == 2; }));
    gate.release();

    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), (std::vector<int>{code(Code::NewVersionFound), code(Code::AssetDone),
                                              code(Code::UpdateDone)}));
    // Both runs fetched the zip, yet the second run reports a single AssetDone and UpdateDone.
    EXPECT_EQ(server.requestCount("/pkg/pack.zip"), 2u);
    EXPECT_EQ(readFile(storage + "pack/x.txt"), "x");
    // Neither unpacking left anything behind.
    EXPECT_TRUE(std::filesystem::is_empty(unpackFolder));
}

// Thread starter that reports failure every time, so a pool built with it can never start a
// worker.
bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

// With no thread to unpack on (the process has none left), a zip asset fails
// once, as an archive that cannot be unpacked does: the update is
// incomplete, the previous version stays, and the archive's folder goes.
// Once a thread can be had, retrying the failed asset installs it.
TEST_F(AssetsManager, AZipWithNoThreadToUnpackOnFailsItsAssetOnceAndTheUpdateWithIt) {
    keel::AsyncTaskPool noThreads(startNoThread);
    publishVersion11();
    // setTaskPool gives only this manager the failing pool, leaving the shared instance to the
    // retry below and to other tests.
    managerOfVersion10()->setTaskPool(&noThreads);
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    const std::string reason =
        "Unable to decompress file " + root + "/data/update_temp/pack.zip: no thread could be started to unpack it";
    std::vector<std::pair<int, std::string>> failures; // code, asset
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] == code(Code::UnzipFailed) || events[i] == code(Code::AssetFailed)) {
            failures.emplace_back(events[i], eventAssets[i]);
            // Both failure events carry the same reason, naming the missing thread.
            EXPECT_EQ(messages[i], reason);
        }
    }
    // UnzipFailed carries an empty asset id; AssetFailed names pack.zip.
    EXPECT_EQ(failures, (std::vector<std::pair<int, std::string>>{{code(Code::UnzipFailed), ""},
                                                                  {code(Code::AssetFailed), "pack.zip"}}));
    EXPECT_EQ(events.back(), code(Code::UpdateIncomplete));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    EXPECT_FALSE(std::filesystem::exists(storage + "main.js"));
    EXPECT_FALSE(std::filesystem::exists(storage + "project.manifest"));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/update_unpack"));

    manager->setTaskPool(keel::AsyncTaskPool::getInstance());
    const size_t requestsBefore = server.requests().size();
    clearEvents();
    manager->downloadFailedAssets();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), (std::vector<int>{code(Code::AssetDone), code(Code::UpdateDone)}));
    // One extra request, the zip itself; the other three files were kept from the failed run.
    EXPECT_EQ(server.requests().size(), requestsBefore + 1);
    EXPECT_EQ(readFile(storage + "pack/x.txt"), "x");
    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.1');");
}

// A commit is recorded in the data folder before it moves anything, so that
// the next start can recover it: one that cannot be recorded does not start.
TEST_F(AssetsManager, ACommitStartsOnlyOnceRecordedForTheNextStart) {
    publishVersion11();
    managerOfVersion10();
    const std::string registry = dataFolder + keel::extension::CommitRegistry::kFileName;
    // A non-empty folder at the registry's file name keeps the registry from being written, so the
    // commit must not start.
    std::filesystem::create_directories(registry + "/in the way");
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(events.back(), code(Code::UpdateIncomplete));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    EXPECT_FALSE(std::filesystem::exists(storage + "main.js"));
    EXPECT_FALSE(std::filesystem::exists(storage + "project.manifest"));

    // remove_all, because the blocking path is a folder with an entry inside.
    std::filesystem::remove_all(registry);
    clearEvents();
    manager->downloadFailedAssets();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), std::vector<int>{code(Code::UpdateDone)});
    EXPECT_EQ(readFile(storage + "main.js"), "console.log('1.1');");
    // Done: nothing is left for the next start to recover.
    EXPECT_FALSE(std::filesystem::exists(registry));
}

TEST_F(AssetsManager, AnOlderDownloadThanTheGameIsDropped) {
    // A storage manifest at 0.9 is older than the bundled 1.0, so making the manager drops it and
    // the file next to it but keeps the storage folder.
    writeFile(storage + "project.manifest", manifestText("0.9", {}));
    writeFile(storage + "stale.js", "old");
    managerOfVersion10();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0");
    EXPECT_FALSE(std::filesystem::exists(storage + "stale.js"));
    EXPECT_TRUE(std::filesystem::is_directory(storage));
}

TEST_F(AssetsManager, AMissingInitialManifestIsReported) {
    manager = makeManager(bundle + "missing.manifest");
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Created));
    manager->update();
    manager->checkUpdate();
    manager->downloadFailedAssets();
    // Each of the three calls reports NoLocalManifest once and starts nothing.
    EXPECT_EQ(events, std::vector<int>(3, code(Code::NoLocalManifest)));
    // Loading it again reports again.
    EXPECT_FALSE(manager->loadLocalManifest(bundle + "missing.manifest"));
    // loadLocalManifest returns false and adds a fourth report.
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(AssetsManager, CertificatesAreVerified) {
    // A second server over TLS whose certificate the client is expected to refuse, so the manifest
    // never arrives.
    LocalHttpServer tls;
    ASSERT_TRUE(tls.startTls());
    tls.setRoute("/project.manifest", HttpRoute::withBody(manifestText("9.0", {})));
    writeFile(bundle + "project.manifest",
              "{\"version\": \"1.0\", \"remoteManifestUrl\": \"" + tls.url("/project.manifest") + "\"}");
    manager = makeManager(bundle + "project.manifest");
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(milestones(), std::vector<int>{code(Code::ManifestFetchFailed)});
    // The failure is tied to the "@manifest" asset id rather than to a file.
    EXPECT_EQ(eventAssets.back(), "@manifest");
    EXPECT_EQ(manager->getState(), static_cast<int>(State::Failed));
    // The server counts the refused handshake on its own thread, which may
    // be after the client has already reported the failure.
    EXPECT_TRUE(pump.until([&tls] { return tls.failedHandshakes() >= 1; })) << tls.failedHandshakes();
}

TEST_F(AssetsManager, ACancelledUpdateStartsNothingMore) {
    std::map<std::string, PublishedAsset> assets;
    assets["held.txt"] = {"held"};
    assets["queued.txt"] = {"queued"};
    publish("1.1", assets);
    HttpRoute held = HttpRoute::withBody("held");
    held.holdUntilReleased = true;
    server.setRoute("/pkg/held.txt", held);
    server.setRoute("/pkg/queued.txt", held);
    // One transfer at a time, so queued.txt waits behind the held request and the cancel comes
    // before it starts.
    managerOfVersion10()->setMaxConcurrentTask(1);
    manager->update();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    manager->cancelUpdate();
    ASSERT_TRUE(runUntilEnd(manager));
    EXPECT_EQ(events.back(), code(Code::UpdateIncomplete));
    const size_t requestsBefore = server.requests().size();
    clearEvents();
    manager->downloadFailedAssets();
    // After a cancel the retry reports UpdateIncomplete at once, and the wait below confirms it
    // sends nothing.
    EXPECT_EQ(milestones(), std::vector<int>{code(Code::UpdateIncomplete)});
    pump.forMilliseconds(50);
    EXPECT_EQ(server.requests().size(), requestsBefore);
    EXPECT_FALSE(std::filesystem::exists(storage + "project.manifest"));
}

TEST_F(AssetsManager, EventsOutlivingTheManagerAnswerNothing) {
    std::map<std::string, PublishedAsset> assets;
    assets["streamed.bin"] = {std::string(5000, 's'), false, "auto"};
    publish("1.1", assets);
    // No size in the manifest and none in the response: the total is unknown.
    server.setRoute("/project.manifest",
                    HttpRoute::withBody("{\"version\": \"1.1\", \"packageUrl\": \"" + server.url("/pkg") +
                                        "\", \"assets\": {\"streamed.bin\": {}}}"));
    HttpRoute chunked = HttpRoute::withBody(std::string(5000, 's'));
    chunked.chunkedEncoding = true;
    // Five chunks of 1000 bytes with no length given, so progress has no total to divide by.
    chunked.chunkSize = 1000;
    server.setRoute("/pkg/streamed.bin", chunked);
    std::vector<EventAssetsManagerEx*> kept;
    std::vector<float> fractions;
    managerOfVersion10()->setEventCallback([&](EventAssetsManagerEx* event) {
        events.push_back(event->getEventCode());
        fractions.push_back(event->getPercent());
        fractions.push_back(event->getPercentByFile());
        // Each event is retained so it outlives the manager, and released in the final loop.
        event->retain();
        kept.push_back(event);
    });
    manager->update();
    ASSERT_TRUE(runUntilEnd(manager));
    ASSERT_TRUE(eventSeen(Code::UpdateDone));
    // Even with unknown totals every fraction stays within 0..1, never NaN.
    for (float fraction : fractions) {
        EXPECT_FALSE(std::isnan(fraction));
        EXPECT_GE(fraction, 0.0f);
        EXPECT_LE(fraction, 1.0f);
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front()->getAssetsManagerEx(), manager);
    manager->release();
    manager = nullptr;
    for (EventAssetsManagerEx* event : kept) {
        // With the manager released, each kept event reports no manager, zero percent, zero files
        // and no resumption.
        EXPECT_EQ(event->getAssetsManagerEx(), nullptr);
        EXPECT_EQ(event->getPercent(), 0.0f);
        EXPECT_EQ(event->getTotalFiles(), 0);
        EXPECT_FALSE(event->isResuming());
        event->release();
    }
}

} // namespace
} // namespace keeltest
