/*
 * Tests commitUpdateFiles and recoverCommit against a fresh temporary folder per test, seeded with
 * an installed version 1 in storage and a downloaded version 2 in temp. CommitFolders::of derives
 * every path the tests use (storage, temp, manifest, journal, backup, nextManifest) from one base,
 * and TearDown deletes the whole tree. The cases cover a full commit, a rollback when one move
 * fails, a symlink in storage that must not be written through, and removals outside the folder.
 * They also cover recovery from a journal left mid-commit, a journal left after the manifest went
 * in, and a journal naming a path outside.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extensions/assets-manager/HotUpdatePaths.h"
#include "extensions/assets-manager/UpdateCommit.h"
#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::CommitFolders;
using keel::extension::commitUpdateFiles;
using keel::extension::entryExists;
using keel::extension::recoverCommit;

class UpdateCommit : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array and the
        // created path is read back from it.
        char pattern[] = "/tmp/keel-commit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        // Later paths are made by appending a name to these members with +, so no separator is
        // added anywhere below.
        folders = CommitFolders::of(base + "/update/");
        // Installed: version 1 with a script and an asset the update drops.
        writeFile(folders.storage + "main.js", "v1 main");
        writeFile(folders.storage + "old.png", "v1 old");
        writeFile(folders.manifest, "manifest 1");
        // Downloaded: version 2 changes the script and adds files, a dot file too.
        writeFile(folders.temp + "main.js", "v2 main");
        writeFile(folders.temp + "res/new.png", "v2 new");
        writeFile(folders.temp + "res/.meta", "v2 meta");
        // commit() passes this name in its first list, and the full-commit test checks that it
        // never reaches storage.
        writeFile(folders.temp + "project.manifest.temp", "in progress");
        // An empty nested folder checks that directories holding no files are carried over too.
        std::filesystem::create_directories(folders.temp + "empty/inner");
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    bool commit() {
        // The lists are names kept out of storage and names deleted from storage, then the new
        // manifest text, as the tests' expectations show.
        return commitUpdateFiles(folders, {"project.manifest.temp"}, {"old.png"}, "manifest 2");
    }
    // Version 1 must come back whole, with neither the journal nor the staged next manifest left
    // behind.
    void expectVersion1() {
        EXPECT_EQ(readFile(folders.storage + "main.js"), "v1 main");
        EXPECT_EQ(readFile(folders.storage + "old.png"), "v1 old");
        EXPECT_EQ(readFile(folders.manifest), "manifest 1");
        EXPECT_FALSE(entryExists(folders.storage + "res/new.png"));
        EXPECT_FALSE(entryExists(folders.journal));
        EXPECT_FALSE(entryExists(folders.nextManifest));
    }

    std::string base;
    CommitFolders folders;
};

TEST_F(UpdateCommit, MovesEverythingThenTheManifest) {
    ASSERT_TRUE(commit());
    EXPECT_EQ(readFile(folders.storage + "main.js"), "v2 main");
    EXPECT_EQ(readFile(folders.storage + "res/new.png"), "v2 new");
    EXPECT_EQ(readFile(folders.storage + "res/.meta"), "v2 meta");
    EXPECT_TRUE(std::filesystem::is_directory(folders.storage + "empty/inner"));
    EXPECT_FALSE(entryExists(folders.storage + "old.png"));
    EXPECT_FALSE(entryExists(folders.storage + "project.manifest.temp"));
    EXPECT_EQ(readFile(folders.manifest), "manifest 2");
    EXPECT_FALSE(entryExists(folders.journal));
    EXPECT_FALSE(entryExists(folders.backup));
}

TEST_F(UpdateCommit, AFailedMoveUndoesTheOthers) {
    // A file where the update needs a folder: "res/new.png" cannot go in,
    // after "main.js" already went.
    writeFile(folders.storage + "res", "in the way");
    EXPECT_FALSE(commit());
    expectVersion1();
    EXPECT_EQ(readFile(folders.storage + "res"), "in the way");
    // The downloads are back for another try.
    EXPECT_EQ(readFile(folders.temp + "main.js"), "v2 main");
    EXPECT_EQ(readFile(folders.temp + "res/new.png"), "v2 new");
}

TEST_F(UpdateCommit, AnInstalledLinkLeadingOutIsNotWrittenThrough) {
    writeFile(base + "/outside/new.png", "outside");
    // storage/res now leads outside base, so the commit must fail rather than replace
    // outside/new.png.
    std::filesystem::create_directory_symlink(base + "/outside", folders.storage + "res");
    EXPECT_FALSE(commit());
    EXPECT_EQ(readFile(base + "/outside/new.png"), "outside");
    EXPECT_EQ(readFile(folders.storage + "main.js"), "v1 main");
    EXPECT_EQ(readFile(folders.manifest), "manifest 1");
    EXPECT_FALSE(entryExists(folders.journal));
}

TEST_F(UpdateCommit, RemovalsOutsideTheFolderAreLeftAlone) {
    writeFile(base + "/victim", "keep");
    // A parent-relative and an absolute name are skipped, yet the commit still succeeds; old.png
    // stays because it is not listed.
    ASSERT_TRUE(commitUpdateFiles(folders, {"project.manifest.temp"}, {"../victim", "/etc/hostname"}, "manifest 2"));
    EXPECT_EQ(readFile(base + "/victim"), "keep");
    EXPECT_EQ(readFile(folders.storage + "old.png"), "v1 old");
}

// A crash while the files were moving: the journal and the new manifest
// are there, some files moved. Recovery brings version 1 back.
TEST_F(UpdateCommit, RecoveryUndoesACommitCutShort) {
    std::filesystem::create_directories(folders.backup);
    // A journal with its header and one line per touched path, followed by files left as that
    // commit would leave them midway.
    writeFile(folders.journal, "keel-commit 1\n10 old.png\n11 main.js\n01 res/new.png\n");
    writeFile(folders.nextManifest, "manifest 2");
    std::filesystem::rename(folders.storage + "old.png", folders.backup + "old.png");
    std::filesystem::rename(folders.storage + "main.js", folders.backup + "main.js");
    std::filesystem::rename(folders.temp + "main.js", folders.storage + "main.js");
    std::filesystem::create_directories(folders.storage + "res");
    std::filesystem::rename(folders.temp + "res/new.png", folders.storage + "res/new.png");
    ASSERT_TRUE(recoverCommit(folders));
    expectVersion1();
    EXPECT_FALSE(entryExists(folders.temp)); // fetched again next time
    // A second call finds no journal and still reports success.
    EXPECT_TRUE(recoverCommit(folders));     // nothing left to do
}

// A crash after the manifest went in: recovery only cleans up.
TEST_F(UpdateCommit, RecoveryKeepsACommitThatWasIn) {
    std::filesystem::create_directories(folders.backup);
    writeFile(folders.journal, "keel-commit 1\n11 main.js\n");
    std::filesystem::rename(folders.storage + "main.js", folders.backup + "main.js");
    std::filesystem::rename(folders.temp + "main.js", folders.storage + "main.js");
    // The manifest already holds version 2, so the commit is kept and only the backup and journal
    // go.
    writeFile(folders.manifest, "manifest 2");
    ASSERT_TRUE(recoverCommit(folders));
    EXPECT_EQ(readFile(folders.storage + "main.js"), "v2 main");
    EXPECT_EQ(readFile(folders.manifest), "manifest 2");
    EXPECT_FALSE(entryExists(folders.backup));
    EXPECT_FALSE(entryExists(folders.journal));
}

TEST_F(UpdateCommit, AnUnreadableJournalIsNotActedOn) {
    // The journal names a path that climbs out of the folder, so recovery returns false and leaves
    // storage as it was.
    writeFile(folders.journal, "keel-commit 1\n11 ../../etc/passwd\n");
    writeFile(folders.nextManifest, "manifest 2");
    EXPECT_FALSE(recoverCommit(folders));
    EXPECT_EQ(readFile(folders.storage + "main.js"), "v1 main");
}

} // namespace
} // namespace keeltest
