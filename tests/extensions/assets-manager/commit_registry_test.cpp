#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/assets-manager/CommitRegistry.h"
#include "extensions/assets-manager/HotUpdatePaths.h"
#include "extensions/assets-manager/UpdateCommit.h"
#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::CommitFolders;
using keel::extension::CommitRegistry;
using keel::extension::entryExists;

class CommitRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        data = base + "/data/";
        std::filesystem::create_directories(data);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }

    // Version 1 installed in `folders`, a commit of version 2 under way:
    // "a" and "b" moved to the backup, the new "a" moved in, the new "b"
    // only when the new manifest is in too.
    void commitCutShort(const CommitFolders& folders, bool manifestIn) {
        writeFile(folders.backup + "a", "1");
        writeFile(folders.backup + "b", "1");
        writeFile(folders.storage + "a", "2");
        writeFile((manifestIn ? folders.storage : folders.temp) + "b", "2");
        writeFile(folders.journal, "keel-commit 1\n11 a\n11 b\n");
        writeFile(manifestIn ? folders.manifest : folders.nextManifest, "manifest 2");
        if (!manifestIn) {
            writeFile(folders.manifest, "manifest 1");
        }
    }

    std::string base;
    std::string data;
};

// Start-up recovery: every recorded folder ends on one version, whether its
// commit was cut short before or after the new manifest went in, and the
// list is empty afterwards.
TEST_F(CommitRegistryTest, RecoversEveryRecordedFolder) {
    const CommitFolders before = CommitFolders::of(base + "/before/");
    const CommitFolders after = CommitFolders::of(base + "/after/");
    const CommitFolders ended = CommitFolders::of(base + "/ended/");
    commitCutShort(before, false);
    commitCutShort(after, true);
    writeFile(ended.storage + "a", "2");
    const CommitRegistry registry(data);
    for (const CommitFolders* folders : {&before, &after, &ended}) {
        ASSERT_TRUE(registry.add(folders->storage));
    }
    EXPECT_EQ(registry.folders(), (std::vector<std::string>{before.storage, after.storage, ended.storage}));

    EXPECT_TRUE(registry.recoverAll());
    EXPECT_EQ(readFile(before.storage + "a"), "1");
    EXPECT_EQ(readFile(before.storage + "b"), "1");
    EXPECT_EQ(readFile(before.manifest), "manifest 1");
    EXPECT_EQ(readFile(after.storage + "a"), "2");
    EXPECT_EQ(readFile(after.storage + "b"), "2");
    EXPECT_EQ(readFile(after.manifest), "manifest 2");
    EXPECT_EQ(readFile(ended.storage + "a"), "2");
    for (const CommitFolders* folders : {&before, &after}) {
        EXPECT_FALSE(entryExists(folders->journal));
        EXPECT_FALSE(entryExists(folders->backup));
        EXPECT_FALSE(entryExists(folders->nextManifest));
    }
    EXPECT_TRUE(registry.folders().empty());
    EXPECT_FALSE(entryExists(data + CommitRegistry::kFileName));
}

TEST_F(CommitRegistryTest, AFolderThatCannotBeRecoveredStaysRecorded) {
    const CommitFolders damaged = CommitFolders::of(base + "/damaged/");
    commitCutShort(damaged, false);
    writeFile(damaged.journal, "not a journal");
    const CommitRegistry registry(data);
    ASSERT_TRUE(registry.add(damaged.storage));
    EXPECT_FALSE(registry.recoverAll());
    EXPECT_EQ(registry.folders(), std::vector<std::string>{damaged.storage});
    EXPECT_TRUE(entryExists(damaged.journal));
}

// Whatever bytes a storage path holds, it is recorded as one entry and read
// back as it was; a path that is no absolute folder is never recorded.
TEST_F(CommitRegistryTest, FoldersAreRecordedExactlyOnce) {
    const CommitRegistry registry(data);
    const std::vector<std::string> folders{base + "/plain/", base + "/line\nbreak/", base + "/100%25 sure/"};
    for (const std::string& folder : folders) {
        ASSERT_TRUE(registry.add(folder)) << folder;
        ASSERT_TRUE(registry.add(folder)) << folder;
    }
    EXPECT_EQ(registry.folders(), folders);
    for (const std::string& refused : {std::string("relative/"), base + "/no-slash", std::string()}) {
        EXPECT_FALSE(registry.add(refused)) << refused;
    }
    ASSERT_TRUE(registry.remove(folders[1]));
    EXPECT_EQ(registry.folders(), (std::vector<std::string>{folders[0], folders[2]}));
}

} // namespace
} // namespace keeltest
