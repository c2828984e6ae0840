// The skeleton data manager: records by uuid, who holds them, and what is
// reported and freed when the last holder lets go.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonFrameFixture.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "scripting/support/EngineFixture.h"

namespace keeltest {
namespace {

using spine::SkeletonDataMgr;

// Each test loads its own records through `loadJsonSkeleton` and releases them through the
// manager, with the page textures and the destroy callback set up fresh in `SetUp`.
class SkeletonDataManager : public SkeletonFrame {
protected:
    void SetUp() override {
        SkeletonFrame::SetUp();
        // Indices in page-name order: black 1, blue 2, white 3.
        int32_t index = 1;
        for (auto& page : pages) {
            page.second->setRealTextureIndex(index++);
        }
        // The callback gets one texture index per page, so `reported` shows which pages' textures
        // were reported and in what order.
        SkeletonDataMgr::getInstance()->setDestroyCallback([this](int32_t index) { reported.push_back(index); });
    }

    // One white square, yet a last release reports all three page indices, not just the white
    // page's.
    const std::string json = skeletonJson(R"({"name": "a", "bone": "root", "attachment": "q"})",
                                          "\"a\": {" + regionJson("q", "white", 0, 0, 2, 2) + "}");
    std::vector<int32_t> reported;
    DisposeCounter freed;
};

TEST_F(SkeletonDataManager, AnUnknownUUIDGivesNothingAndChangesNothing) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    EXPECT_EQ(manager->retainByUUID("missing"), nullptr);
    EXPECT_EQ(manager->retainRecordByUUID("missing"), nullptr);
    manager->releaseByUUID("missing");
    EXPECT_FALSE(manager->hasSkeletonData("missing"));
    EXPECT_EQ(manager->getRecordCount(), 0u);
    EXPECT_TRUE(reported.empty());
}

// The load itself holds a reference, so with one extra retain the data survives the first release
// and is freed only at the second.
TEST_F(SkeletonDataManager, TheLastReleaseReportsTheTexturesAndFreesTheData) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    ASSERT_EQ(loadJsonSkeleton("hero", json, pages), "");
    spine::SkeletonData* data = manager->retainByUUID("hero");
    ASSERT_NE(data, nullptr);
    freed.watch(data);
    manager->releaseByUUID("hero");
    EXPECT_TRUE(manager->hasSkeletonData("hero"));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(freed.count(data), 0);
    manager->releaseByUUID("hero");
    EXPECT_FALSE(manager->hasSkeletonData("hero"));
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(freed.count(data), 1);
    // More releases than retains are refused.
    manager->releaseByUUID("hero");
    EXPECT_EQ(reported.size(), 3u);
}

// With no holder left but the load, loading again under "hero" reports and frees the old data
// before storing the new, keeping the record count at one.
TEST_F(SkeletonDataManager, LoadingOverAnUnsharedUUIDReportsAndFreesTheOldDataFirst) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    ASSERT_EQ(loadJsonSkeleton("hero", json, pages), "");
    spine::SkeletonData* old = manager->retainByUUID("hero");
    freed.watch(old);
    manager->releaseByUUID("hero");
    ASSERT_EQ(loadJsonSkeleton("hero", json, pages), "");
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(freed.count(old), 1);
    EXPECT_TRUE(manager->hasSkeletonData("hero"));
    EXPECT_EQ(manager->getRecordCount(), 1u);
}

TEST_F(SkeletonDataManager, WithoutACallbackTheLastReleaseStillFrees) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    // A null callback only stops the reporting; the count of retains and releases, and the
    // freeing, go on as before.
    manager->setDestroyCallback(nullptr);
    ASSERT_EQ(loadJsonSkeleton("hero", json, pages), "");
    spine::SkeletonData* data = manager->retainByUUID("hero");
    freed.watch(data);
    manager->releaseByUUID("hero");
    manager->releaseByUUID("hero");
    EXPECT_EQ(freed.count(data), 1);
    EXPECT_EQ(manager->getRecordCount(), 0u);
}

TEST_F(SkeletonDataManager, RenderersKeepTheirRecordWhateverTheScriptsRelease) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    // The renderer retains its record itself, on top of the load's reference.
    spine::SkeletonRenderer* renderer = make(json, "hero");
    spine::SkeletonData* data = renderer->getSkeleton()->getData();
    freed.watch(data);
    // The scripts let go (and once more than they may): the renderer's data stays.
    const CapturedOutput output = captureOutput([&] {
        // The first release drops the load's reference; the second would drop the renderer's, so
        // it is refused with the message below.
        manager->releaseByUUID("hero");
        manager->releaseByUUID("hero");
    });
    EXPECT_EQ(output.out, "Spine: skeleton data hero released more often than retained; the release is ignored\n");
    EXPECT_EQ(freed.count(data), 0);
    EXPECT_TRUE(manager->hasSkeletonData("hero"));
    frame();
    // The renderer still draws its one batch from the kept data.
    EXPECT_EQ(iaCount(), 1u);
    // New data under the uuid: the renderer stays on its record.
    ASSERT_EQ(loadJsonSkeleton("hero", json, pages), "");
    // The new data is stored in a new record, while the renderer keeps the old one, so nothing is
    // reported or freed here.
    EXPECT_NE(manager->retainByUUID("hero"), data);
    manager->releaseByUUID("hero");
    frame();
    EXPECT_EQ(iaCount(), 1u);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(freed.count(data), 0);
    // Destroying the renderer releases the old record's last reference: its data is freed and its
    // three pages are reported, leaving only the new record.
    renderer->destroy();
    EXPECT_EQ(freed.count(data), 1);
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(manager->getRecordCount(), 1u);
}

TEST_F(SkeletonDataManager, DestroyingTheManagerReleasesEveryRecord) {
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    ASSERT_EQ(loadJsonSkeleton("a", json, pages), "");
    ASSERT_EQ(loadJsonSkeleton("b", json, pages), "");
    spine::SkeletonData* a = manager->retainByUUID("a");
    spine::SkeletonRenderer* renderer = make(json, "held");
    spine::SkeletonData* held = renderer->getSkeleton()->getData();
    freed.watch(a);
    freed.watch(held);
    SkeletonDataMgr::destroyInstance();
    EXPECT_EQ(freed.count(a), 1);
    // Six reports, three per page set, from records "a" and "b"; the renderer's record "held" is
    // not reported or freed.
    EXPECT_EQ(reported.size(), 6u);
    EXPECT_EQ(freed.count(held), 0);
    // What a renderer still holds goes with it, reporting to no one.
    frame();
    EXPECT_EQ(iaCount(), 1u);
    // Freed with the renderer, but the old manager's callback is gone, so the count stays at six.
    renderer->destroy();
    EXPECT_EQ(freed.count(held), 1);
    EXPECT_EQ(reported.size(), 6u);
    // `getInstance` now returns a fresh manager with no records.
    EXPECT_EQ(SkeletonDataMgr::getInstance()->getRecordCount(), 0u);
}

} // namespace
} // namespace keeltest
