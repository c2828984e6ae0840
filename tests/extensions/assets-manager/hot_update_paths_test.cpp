/*
 * Checks the hot update's path rules. It tests which relative paths from a manifest are normalised
 * or refused, which paths under a storage folder stay inside it when symbolic links lead
 * elsewhere, and how a folder's tree is listed. The fixture gives each test a fresh storage folder
 * beside an outside one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extensions/assets-manager/HotUpdatePaths.h"
#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::containedPath;
using keel::extension::listFolderTree;
using keel::extension::normaliseRelativePath;

// Dot segments and doubled slashes drop away and a trailing slash stays. Any ".." segment is
// refused, even in "a/..", and so are absolute paths, backslashes, line breaks and paths that come
// to nothing; "..a" is only a name.
TEST(HotUpdatePaths, OnlySafeRelativePathsAreKept) {
    const struct {
        const char* path;
        const char* normalised; // null: refused
    } cases[] = {
        {"a/b.png", "a/b.png"},   {"./a//b/./c", "a/b/c"}, {"res/", "res/"},     {"..", nullptr},
        {"../x", nullptr},        {"a/../../x", nullptr},  {"a/..", nullptr},    {"/etc/x", nullptr},
        {"a\\..\\x", nullptr},    {"", nullptr},           {".", nullptr},       {"./", nullptr},
        {"a\nb", nullptr},        {"..a/b..", "..a/b.."},  {".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        // The sentinel is compared only when a path is kept, so whatever a refused call leaves in
        // it does not matter.
        std::string normalised = "unchanged";
        const bool kept = normaliseRelativePath(c.path, &normalised);
        EXPECT_EQ(kept, c.normalised != nullptr) << c.path;
        if (c.normalised != nullptr) {
            EXPECT_EQ(normalised, c.normalised) << c.path;
        }
    }
}

class HotUpdateFolders : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base + "/storage/";
        std::filesystem::create_directories(folder + "inside");
        std::filesystem::create_directories(base + "/outside");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    std::string base;
    std::string folder;
};

// `out` leads outside, `in` leads back inside, and `file-link` points at a file outside that does
// not exist. containedPath returns the joined path when it stays inside, and an empty string
// otherwise or when the base is missing.
TEST_F(HotUpdateFolders, LinksLeadingOutAreRefused) {
    std::filesystem::create_directory_symlink(base + "/outside", folder + "out");
    std::filesystem::create_directory_symlink(folder + "inside", folder + "in");
    std::filesystem::create_symlink(base + "/outside/file", folder + "file-link");
    EXPECT_EQ(containedPath(folder, "inside/new/a.txt"), folder + "inside/new/a.txt");
    EXPECT_EQ(containedPath(folder, "in/a.txt"), folder + "in/a.txt"); // a link that stays inside
    EXPECT_EQ(containedPath(folder, "out/a.txt"), "");
    EXPECT_EQ(containedPath(folder, "out/deeper/a.txt"), "");
    EXPECT_EQ(containedPath(folder, "file-link"), ""); // written through, it would change the file outside
    EXPECT_EQ(containedPath(folder, "../outside/a.txt"), "");
    EXPECT_EQ(containedPath(base + "/missing/", "a.txt"), "");
}

// Paths come back relative to the folder, and folders carry a trailing slash. The link `out` is
// listed among the others, so nothing behind it, such as `secret`, appears.
TEST_F(HotUpdateFolders, TreeListsDotFilesAndDoesNotFollowLinks) {
    writeFile(folder + ".hidden", "h");
    writeFile(folder + "inside/.config/x", "x");
    writeFile(base + "/outside/secret", "s");
    std::filesystem::create_directory_symlink(base + "/outside", folder + "out");
    keel::extension::FolderTree tree;
    ASSERT_TRUE(listFolderTree(folder, &tree));
    EXPECT_EQ(tree.files, (std::vector<std::string>{".hidden", "inside/.config/x"}));
    EXPECT_EQ(tree.directories, (std::vector<std::string>{"inside/", "inside/.config/"}));
    EXPECT_EQ(tree.others, std::vector<std::string>{"out"});
}

} // namespace
} // namespace keeltest
