/*
 * Checks how FileUtils turns a requested name into a full path: the search-path and resolution
 * lists it builds from the caller's entries, the order it tries them in, the filename lookup
 * dictionary, and the cache of found paths along with which changes of search state empty it.
 * Several tests rebuild the instance with setDelegate(nullptr) followed by getInstance, so each
 * case starts from the initial state. Cache tests find a file, delete it, then check whether the
 * old path still comes back. Path-text helpers such as normalizePath and getFileExtension are
 * checked against a table at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_utils_fixture.h"

namespace {

using keel::FileUtils;
using keel::Value;
using keel::ValueMap;
using Strings = std::vector<std::string>;

using FileUtilsLookup = keel_test::FileUtilsFixture;

TEST_F(FileUtilsLookup, FreshInstanceHasTheInitialSearchState) {
    // Values set on the old instance must not carry over to the one built after
    // setDelegate(nullptr).
    files->setSearchPaths({"x"});
    files->setSearchResolutionsOrder({"hd"});
    FileUtils::setDelegate(nullptr);
    FileUtils* fresh = FileUtils::getInstance();
    // A fresh instance's search-path and resolution lists each hold one empty entry, and its list
    // of caller-given search paths is empty.
    EXPECT_EQ(fresh->getSearchPaths(), Strings{""});
    EXPECT_EQ(fresh->getSearchResolutionsOrder(), Strings{""});
    EXPECT_TRUE(fresh->getOriginalSearchPaths().empty());
    EXPECT_EQ(fresh->getDefaultResourceRootPath(), "");
}

TEST_F(FileUtilsLookup, SetSearchPathsBuildsTheEffectiveList) {
    struct Case {
        std::string rootPath;
        Strings entries;
        Strings effective;
    };
    // Relative entries get the default root in front and a trailing slash, absolute ones only the
    // slash, and the root is appended last unless an entry already equals it; root /r/ with {a,
    // /b} gives /r/a/, /b/, /r/.
    const Case cases[] = {
        {"", {"a", "/b"}, {"a/", "/b/", ""}},
        {"/r/", {"a", "/b"}, {"/r/a/", "/b/", "/r/"}},
        {"/r/", {"/r/", "x"}, {"/r/", "/r/x/"}},
        {"", {"", "c/"}, {"", "c/"}},
        {"", {}, {""}},
        {"/r", {}, {"/r/"}},
    };
    for (const Case& c : cases) {
        FileUtils::setDelegate(nullptr);
        FileUtils* fresh = FileUtils::getInstance();
        fresh->setDefaultResourceRootPath(c.rootPath);
        fresh->setSearchPaths(c.entries);
        EXPECT_EQ(fresh->getSearchPaths(), c.effective) << "root " << c.rootPath;
        // The caller's entries are kept exactly as given, without the root or added slashes.
        EXPECT_EQ(fresh->getOriginalSearchPaths(), c.entries);
    }
}

TEST_F(FileUtilsLookup, AddSearchPathInsertsWithoutDuplicateCheck) {
    files->setDefaultResourceRootPath("/r");
    files->addSearchPath("x");
    files->addSearchPath("/y", true);
    files->addSearchPath("x");
    // /y went to the front, and x was appended twice after the /r/ entry.
    EXPECT_EQ(files->getSearchPaths(), (Strings{"/y/", "/r/", "/r/x/", "/r/x/"}));
    // Original entries keep the same order, with the front insertion first, and the root does not
    // appear among them.
    EXPECT_EQ(files->getOriginalSearchPaths(), (Strings{"/y", "x", "x"}));
}

TEST_F(FileUtilsLookup, SearchResolutionsOrderGetsSlashesAndAnEmptyEntry) {
    struct Case {
        Strings entries;
        Strings stored;
    };
    // Each entry gets a trailing slash unless it is empty, and an empty entry is appended when
    // none is present, so an empty list becomes {""}.
    const Case cases[] = {
        {{"hd", "", "sd/"}, {"hd/", "", "sd/"}},
        {{"hd"}, {"hd/", ""}},
        {{}, {""}},
    };
    for (const Case& c : cases) {
        files->setSearchResolutionsOrder(c.entries);
        EXPECT_EQ(files->getSearchResolutionsOrder(), c.stored);
    }
    // After the last case the list is {""}; adding x at the front and "" at the end gives two
    // empty entries, so add does not check for one already there.
    files->addSearchResolutionsOrder("x", true);
    files->addSearchResolutionsOrder("");
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Strings{"x/", "", ""}));
}

// Search paths are the outer loop, resolutions the inner one, and the
// dictionary renames the name before either is tried.
TEST_F(FileUtilsLookup, FullPathForFilenameTable) {
    writeFile("bundle/res/a.png", "bundle");
    writeFile("bundle/res/hd/a.png", "bundle-hd");
    writeFile("bundle/sub/res/a.png", "sub");
    writeFile("ext/res/a.png", "ext");
    writeFile("bundle/renamed.js", "renamed");
    writeFile("bundle/main.js", "main");
    writeFile("outside.txt", "outside");

    struct Case {
        std::string name;
        Strings searchPaths;
        Strings resolutions;
        ValueMap dictionary;
        std::string expected;
    };
    // With search paths ext then "" and resolution hd, ext/res/hd/a.png is missing but
    // ext/res/a.png exists, so the earlier search path wins over the bundle's hd file; with the
    // order reversed the bundle's hd file is found first. Absolute names come back normalized even
    // when the file is missing.
    const Case cases[] = {
        {"res/a.png", {}, {}, {}, "{bundle}res/a.png"},
        {"res/a.png", {}, {"hd"}, {}, "{bundle}res/hd/a.png"},
        {"res/a.png", {"{root}ext"}, {}, {}, "{root}ext/res/a.png"},
        {"res/a.png", {"{root}ext", ""}, {"hd"}, {}, "{root}ext/res/a.png"},
        {"res/a.png", {"", "{root}ext"}, {"hd"}, {}, "{bundle}res/hd/a.png"},
        {"res/a.png", {"sub"}, {}, {}, "{bundle}sub/res/a.png"},
        {"main.js", {}, {}, {{"main.js", Value("renamed.js")}}, "{bundle}renamed.js"},
        {"a/../res/a.png", {}, {}, {}, "{bundle}res/a.png"},
        {"a/../../outside.txt", {}, {}, {}, "{bundle}../outside.txt"},
        {"missing.png", {"{root}ext"}, {"hd"}, {}, ""},
        {"", {}, {}, {}, ""},
        {"/no/such/file", {}, {}, {}, "/no/such/file"},
        {"/x/./y/../z", {}, {}, {}, "/x/z"},
    };
    for (const Case& c : cases) {
        Strings searchPaths;
        for (const std::string& path : c.searchPaths) {
            // expand fills the temporary root into search paths written as templates, since it is
            // only known at run time.
            searchPaths.push_back(expand(path));
        }
        // Setting the search paths also empties the cache, so no case sees a path an earlier case
        // found.
        files->setSearchPaths(searchPaths);
        files->setSearchResolutionsOrder(c.resolutions);
        files->setFilenameLookupDictionary(c.dictionary);
        EXPECT_EQ(files->fullPathForFilename(c.name), expand(c.expected)) << c.name;
    }
}

TEST_F(FileUtilsLookup, CacheKeepsFoundPathsUntilPurged) {
    const std::string inBundle = writeFile("bundle/res/a.png", "bundle");
    writeFile("ext/res/a.png", "ext");
    ASSERT_EQ(files->fullPathForFilename("res/a.png"), inBundle);

    // The found file is deleted, yet the cached path still comes back, and adding a search path at
    // the front does not empty the cache either.
    std::remove(inBundle.c_str());
    EXPECT_EQ(files->fullPathForFilename("res/a.png"), inBundle);
    files->addSearchPath(root + "ext", true);
    EXPECT_EQ(files->fullPathForFilename("res/a.png"), inBundle);

    // Only after the purge is the lookup redone, finding the copy in ext.
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("res/a.png"), root + "ext/res/a.png");
}

TEST_F(FileUtilsLookup, FailedLookupsAreNotCached) {
    // A failed lookup leaves no cache entry, so the file created afterwards is found.
    EXPECT_EQ(files->fullPathForFilename("late.js"), "");
    const std::string late = writeFile("bundle/late.js", "x");
    EXPECT_EQ(files->fullPathForFilename("late.js"), late);
}

TEST_F(FileUtilsLookup, RelativeExistenceTestFillsTheCache) {
    const std::string main = writeFile("bundle/main.js", "x");
    // A relative existence check goes through the cache, so the deleted file still counts as
    // existing until the purge.
    EXPECT_TRUE(files->isFileExist("main.js"));
    std::remove(main.c_str());
    EXPECT_TRUE(files->isFileExist("main.js"));
    EXPECT_FALSE(files->isFileExist(main)); // absolute names are checked each time
    files->purgeCachedEntries();
    EXPECT_FALSE(files->isFileExist("main.js"));
}

TEST_F(FileUtilsLookup, CacheKeyIsTheRequestedName) {
    const std::string target = writeFile("bundle/b.js", "x");
    // The dictionary maps a.js to b.js and the result is cached under a.js, so a.js keeps
    // returning the deleted file while b.js, never cached, is looked up afresh and not found.
    files->setFilenameLookupDictionary({{"a.js", Value("b.js")}});
    ASSERT_EQ(files->fullPathForFilename("a.js"), target);
    std::remove(target.c_str());
    EXPECT_EQ(files->fullPathForFilename("a.js"), target);
    EXPECT_EQ(files->fullPathForFilename("b.js"), "");
}

// Which changes of the search state empty the cache.
TEST_F(FileUtilsLookup, SearchStateChangesThatPurgeTheCache) {
    struct Case {
        const char* change;
        void (*apply)(FileUtils*);
        bool purges;
    };
    // Each case starts from a fresh instance, caches c.js, deletes it and applies one change; an
    // empty result afterwards means the change purged the cache. Setting a resolution list or root
    // equal to the current one keeps the cache, as do addSearchResolutionsOrder and
    // setWritablePath.
    const Case cases[] = {
        {"setSearchPaths", [](FileUtils* f) { f->setSearchPaths({}); }, true},
        {"same resolutions", [](FileUtils* f) { f->setSearchResolutionsOrder({""}); }, false},
        {"new resolutions", [](FileUtils* f) { f->setSearchResolutionsOrder({"hd"}); }, true},
        {"addSearchResolutionsOrder", [](FileUtils* f) { f->addSearchResolutionsOrder("hd", true); }, false},
        {"setFilenameLookupDictionary", [](FileUtils* f) { f->setFilenameLookupDictionary({}); }, true},
        {"same root", [](FileUtils* f) { f->setDefaultResourceRootPath(""); }, false},
        {"new root", [](FileUtils* f) { f->setDefaultResourceRootPath("/elsewhere"); }, true},
        {"setWritablePath", [](FileUtils* f) { f->setWritablePath("/w/"); }, false},
    };
    for (const Case& c : cases) {
        FileUtils::setDelegate(nullptr);
        FileUtils* fresh = FileUtils::getInstance();
        const std::string path = writeFile("bundle/c.js", "x");
        ASSERT_EQ(fresh->fullPathForFilename("c.js"), path);
        std::remove(path.c_str());
        c.apply(fresh);
        EXPECT_EQ(fresh->fullPathForFilename("c.js").empty(), c.purges) << c.change;
    }
}

TEST_F(FileUtilsLookup, LookupDictionaryFileNeedsVersionOne) {
    const std::string renamed = writeFile("bundle/b.js", "x");
    const std::string original = writeFile("bundle/a.js", "x");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const std::string filenames = "<key>filenames</key><dict><key>a.js</key><string>b.js</string></dict>";
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    // Only a metadata dictionary with integer version 1 together with a filenames dictionary makes
    // a.js resolve to b.js; any other shape, or text that is not a property list, leaves a.js
    // resolving to itself.
    const Case cases[] = {
        {"version 1", "<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>" + filenames +
                          "</dict>",
         renamed},
        {"version 2", "<dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>" + filenames +
                          "</dict>",
         original},
        {"no metadata", "<dict>" + filenames + "</dict>", original},
        {"metadata not a dictionary", "<dict><key>metadata</key><string>1</string>" + filenames + "</dict>", original},
        {"filenames not a dictionary",
         "<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
         "<key>filenames</key><array/></dict>",
         original},
        {"not a property list", "<dict><key>", original},
    };
    for (const Case& c : cases) {
        // Clearing the dictionary also purges the cache, so each case resolves a.js anew instead
        // of reusing the previous case's answer.
        files->setFilenameLookupDictionary({});
        writeFile("bundle/lookup.plist", header + c.body + "</plist>");
        files->loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(files->fullPathForFilename("a.js"), c.expected) << c.what;
    }
    files->setFilenameLookupDictionary({});
    // A missing lookup file leaves the dictionary empty.
    files->loadFilenameLookupDictionaryFromFile("missing.plist");
    EXPECT_EQ(files->fullPathForFilename("a.js"), original);
}

TEST_F(FileUtilsLookup, IsDirectoryExistResolvesAndCaches) {
    std::filesystem::create_directories(bundle + "res/hd");
    std::filesystem::create_directories(root + "ext/levels");
    // Relative directory names resolve through the search paths, so levels is found only once ext
    // is added; absolute names are normalized before the check.
    EXPECT_TRUE(files->isDirectoryExist("res"));
    EXPECT_TRUE(files->isDirectoryExist(bundle + "res/./hd"));
    EXPECT_FALSE(files->isDirectoryExist("levels"));
    files->addSearchPath(root + "ext");
    EXPECT_TRUE(files->isDirectoryExist("levels"));
    EXPECT_FALSE(files->isDirectoryExist(root + "ext/missing"));
    EXPECT_FALSE(files->isDirectoryExist(root + "nothing"));

    // A cached directory is checked again, so removing it is noticed.
    std::filesystem::remove(root + "ext/levels");
    EXPECT_FALSE(files->isDirectoryExist("levels"));
}

TEST_F(FileUtilsLookup, PathTextOperations) {
    struct Case {
        std::string path;
        std::string normalized;
        std::string directory;
        std::string extension;
    };
    // getFileExtension lowercases its result, so Image.PNG gives .png.
    const Case cases[] = {
        {"/a/b/../c", "/a/c", "/a", "./c"},
        {"/a/./b/.", "/a/b", "/a/b", "."},
        {"/a/././b", "/a/./b", "/a", "./b"},
        {"a/../b", "a/../b", "a/..", "./b"},
        {"/x/a..b/c", "/xb/c", "/xb", ".b/c"},
        {"/a", "/a", "", ""},
        {"res/Image.PNG", "res/Image.PNG", "res", ".png"},
        {"a.b/c", "a.b/c", "a.b", ".b/c"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->normalizePath(c.path), c.normalized) << c.path;
        EXPECT_EQ(files->getFileDir(c.path), c.directory) << c.path;
        EXPECT_EQ(files->getFileExtension(c.path), c.extension) << c.path;
    }
    // A leading slash makes a path absolute; a relative path and the empty string are not.
    EXPECT_TRUE(files->isAbsolutePath("/a"));
    EXPECT_FALSE(files->isAbsolutePath("a/b"));
    EXPECT_FALSE(files->isAbsolutePath(""));
}

TEST_F(FileUtilsLookup, FullPathFromRelativeFileUsesTheDictionaryOnly) {
    files->setFilenameLookupDictionary({{"b.png", Value("c.png")}});
    // The relative file's folder /x/y/ is joined with the dictionary's replacement c.png; with no
    // folder in a.plist and no entry for d.png, the name comes back unchanged.
    EXPECT_EQ(files->fullPathFromRelativeFile("b.png", "/x/y/a.plist"), "/x/y/c.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("d.png", "a.plist"), "d.png");
}

TEST_F(FileUtilsLookup, PopupNotifyIsStored) {
    files->setPopupNotify(true);
    EXPECT_TRUE(files->isPopupNotify());
    files->setPopupNotify(false);
    EXPECT_FALSE(files->isPopupNotify());
}

} // namespace
