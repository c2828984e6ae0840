/*
 * Tests the manifest on its own: version comparison, parsing with its defaults and refusals, diffs
 * against a remote manifest, the units left to fetch, saving with states written back, and
 * installing search paths. Manifests are parsed from text with a fixed root or read from files in
 * a temporary folder. Each one is reference-counted and released by a holder when the test ends.
 * Search paths live in the file-system singleton, so the file fixture saves and restores them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/assets-manager/Manifest.h"
#include "hot_update_fixture.h"
#include "platform/FileUtils.h"

namespace keeltest {
namespace {

using keel::extension::AssetState;
using keel::extension::ChangeKind;
using keel::extension::FetchUnits;
using keel::extension::Manifest;

// Reference-counted manifests, released at the end of each test.
struct ManifestHolder {
    // The holder releases once when it is destroyed, so it must not be copied; `parsed` returns it
    // as a temporary, which C++17 constructs in place.
    explicit ManifestHolder(Manifest* manifest) : manifest(manifest) {}
    ~ManifestHolder() { manifest->release(); }
    Manifest* operator->() const { return manifest; }
    Manifest& operator*() const { return *manifest; }
    Manifest* manifest;
};

// Text is parsed against `root`, which becomes the manifest root and the prefix of storage paths.
ManifestHolder parsed(const std::string& json, const std::string& root = "/doc/up/") {
    return ManifestHolder(new Manifest(json, root));
}

TEST(ManifestVersions, CompareNumberByNumber) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2", "1.2.0.0", 0},
        {"1.10", "1.9", 1},
        {"2", "10", -1},
        {"beta", "alpha", 1},
        {"", "0.0.0.1", -1},
        {"1.0.0.1", "1.0.0.1.9", 0},
        {"01.2", "1.02", 0},
        // Numbers past any integer type still compare by value.
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},
        {"1.2147483648", "1.2147483647", 1},
        {"-1", "0", -1},
        {"-0", "0", 0},
    };
    // Only the sign counts, and each pair is checked both ways, so the result must flip with the
    // arguments. Per the cases, missing parts count as zero, leading zeros and huge numbers
    // compare by value, and a fifth part is not compared.
    for (const auto& c : cases) {
        const int result = Manifest::compareVersions(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = Manifest::compareVersions(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(ManifestVersions, HandleReplacesTheBuiltInComparison) {
    ManifestHolder a = parsed("{\"version\": \"2\"}");
    ManifestHolder b = parsed("{\"version\": \"10\"}");
    // With no handle, the built-in numeric order puts 2 below 10. A plain text comparison puts "2"
    // after "10", so both checks then hold.
    EXPECT_FALSE(a->versionAtLeast(*b, nullptr));
    const auto byText = [](const std::string& x, const std::string& y) { return x.compare(y); };
    EXPECT_TRUE(a->versionAtLeast(*b, byText));
    EXPECT_TRUE(a->versionNewerThan(*b, byText));
}

TEST(ManifestParse, AssetsTakeTheirDefaults) {
    // "skipped" is not an object and is dropped, which leaves two assets. The package URL gains a
    // trailing slash, a size of 12.5 is not an integer and reads as 0, and a missing path falls
    // back to the key.
    ManifestHolder m = parsed("{\"version\": \"1\", \"packageUrl\": \"http://h/p\", \"assets\": {"
                              "\"a/b.png\": {}, \"c\": {\"size\": 12.5, \"md5\": \"x\", \"path\": \"d/c\","
                              " \"compressed\": true, \"downloadState\": 1}, \"skipped\": 5}}");
    ASSERT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getPackageUrl(), "http://h/p/");
    const auto& assets = m->getAssetMap();
    ASSERT_EQ(assets.size(), 2u);
    const auto& empty = assets.at("a/b.png");
    EXPECT_EQ(empty.path, "a/b.png");
    EXPECT_EQ(empty.md5, "");
    EXPECT_EQ(empty.size, 0.0f);
    EXPECT_FALSE(empty.compressed);
    EXPECT_EQ(empty.downloadState, static_cast<int>(AssetState::Untracked));
    const auto& full = assets.at("c");
    EXPECT_EQ(full.size, 0.0f); // not an integer
    EXPECT_EQ(full.path, "d/c");
    EXPECT_TRUE(full.compressed);
    EXPECT_EQ(full.downloadState, 1);
}

TEST(ManifestParse, AnObjectWithoutVersionIsNotAManifest) {
    // A version given as a number, a value that is not an object, cut-off text and empty text all
    // leave both flags unset.
    for (const char* text : {"{}", "{\"assets\": {}}", "{\"version\": 3}", "[1]", "{\"version\": \"1\"", ""}) {
        ManifestHolder m = parsed(text);
        EXPECT_FALSE(m->isLoaded()) << text;
        EXPECT_FALSE(m->isVersionLoaded()) << text;
    }
}

TEST(ManifestParse, DeeplyNestedTextIsRefused) {
    // Nesting 200000 levels deep is refused, and an unloaded manifest writes no text.
    const std::string deep = "{\"version\": \"1\", \"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    ManifestHolder m = parsed(deep);
    EXPECT_FALSE(m->isLoaded());
    EXPECT_EQ(m->toJsonText(), "");
    // Brackets inside strings are text, not nesting.
    ManifestHolder quoted = parsed("{\"version\": \"1\", \"x\": \"" + std::string(1000, '[') + "\\\"\"}");
    EXPECT_TRUE(quoted->isLoaded());
}

TEST(ManifestParse, ParsingAgainReplacesInsteadOfAppending) {
    const std::string text = "{\"version\": \"1\", \"groupVersions\": {\"g\": \"1\"}, \"searchPaths\": [\"res\"]}";
    ManifestHolder m = parsed(text);
    // The same text parsed twice yields one group, and the search paths list the root first, then
    // "res/" with a slash added.
    m->parseJSONString(text, "/doc/up/");
    EXPECT_EQ(m->getGroups(), std::vector<std::string>{"g"});
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/doc/up/", "/doc/up/res/"}));
    // Text that is no manifest leaves the one read before.
    m->parseJSONString("not json", "/other/");
    EXPECT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getManifestRoot(), "/doc/up/");
}

TEST(ManifestParse, SameVersionNeedsTheSameGroups) {
    ManifestHolder a = parsed("{\"version\": \"1\", \"groupVersions\": {\"g\": \"1\"}}");
    ManifestHolder b = parsed("{\"version\": \"1\", \"groupVersions\": {\"g\": \"1\", \"h\": \"2\"}}");
    ManifestHolder c = parsed("{\"version\": \"1\", \"groupVersions\": {\"g\": \"1\"}}");
    // Equal versions still differ when one manifest has a group the other lacks.
    EXPECT_FALSE(a->sameVersionAs(*b));
    EXPECT_TRUE(a->sameVersionAs(*c));
}

TEST(ManifestParse, DiffAndUnfinishedUnits) {
    ManifestHolder local = parsed("{\"version\": \"1\", \"assets\": {\"same\": {\"md5\": \"1\"}, "
                                  "\"changed\": {\"md5\": \"1\"}, \"gone\": {\"md5\": \"1\"}}}");
    ManifestHolder remote = parsed("{\"version\": \"2\", \"packageUrl\": \"http://h/\", \"assets\": {"
                                   "\"same\": {\"md5\": \"1\"}, \"changed\": {\"md5\": \"2\", \"downloadState\": 2},"
                                   " \"new file\": {\"md5\": \"3\", \"downloadState\": 0, \"size\": 4}}}");
    // Unchanged assets are left out, and a changed one carries the remote record, so its md5 is
    // "2".
    const auto diff = local->diffAgainst(*remote);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").kind, ChangeKind::Changed);
    EXPECT_EQ(diff.at("changed").asset.md5, "2");
    EXPECT_EQ(diff.at("gone").kind, ChangeKind::Removed);
    EXPECT_EQ(diff.at("new file").kind, ChangeKind::Added);
    FetchUnits units;
    // Only "new file", in state 0, is collected, since "changed" is in state 2 and "same" has no
    // state. Its URL is the package URL plus the key with the space percent-encoded, while the
    // storage path keeps the key as written under the root.
    remote->collectUnfinishedUnits(units);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units.at("new file").sourceUrl, "http://h/new%20file");
    EXPECT_EQ(units.at("new file").storagePath, "/doc/up/new file");
    EXPECT_EQ(units.at("new file").size, 4.0f);
}

class ManifestFiles : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-manifest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        saved = keel::FileUtils::getInstance()->getSearchPaths();
    }
    void TearDown() override {
        keel::FileUtils::getInstance()->setSearchPaths(saved);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::vector<std::string> saved;
};

TEST_F(ManifestFiles, SavingKeepsUnknownKeysAndWritesTheState) {
    const std::string path = folder + "project.manifest";
    writeFile(path, "{\"version\": \"1.0\", \"custom\": {\"keep\": [1, 2.5]}, \"assets\": {\"a\": {\"md5\": \"m\"}, "
                    "\"b\": {\"downloadState\": 0}}}");
    ManifestHolder m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getManifestRoot(), folder);
    // As read back below, Finished is stored as 2 and InProgress as 1. Marking a key that is not
    // in the manifest adds no asset.
    m->markAssetState("a", AssetState::Finished);
    m->markAssetState("b", AssetState::InProgress);
    m->markAssetState("missing", AssetState::Finished);
    m->setUpdating(true);
    ASSERT_TRUE(m->saveJson(folder + "saved.manifest"));
    ManifestHolder again(new Manifest(folder + "saved.manifest"));
    EXPECT_EQ(again->getAssetMap().at("a").downloadState, 2);
    EXPECT_EQ(again->getAssetMap().at("b").downloadState, 1);
    EXPECT_EQ(again->getAssetMap().size(), 2u);
    EXPECT_TRUE(again->isUpdating());
    // Unknown keys survive saving, written with four-space indentation, and 2.5 stays a fraction.
    const std::string text = readFile(folder + "saved.manifest");
    EXPECT_NE(text.find("\"custom\": {\n        \"keep\": [\n            1,\n            2.5\n"), std::string::npos)
        << text;
}

// States are written through an index of the asset records: it must lead
// to the record the asset was read from (the first of a repeated key) also
// after the document itself grew.
TEST(ManifestStates, EachStateGoesToTheRecordItWasReadFrom) {
    // The key "a" appears twice and the first record wins. setUpdating adds a member before the
    // marks, so the index is tested after the document grew.
    ManifestHolder m = parsed("{\"version\": \"1.0\", \"assets\": {\"a\": {\"md5\": \"first\"}, \"b\": {}, "
                              "\"a\": {\"md5\": \"second\"}}}");
    ASSERT_TRUE(m->isLoaded());
    m->setUpdating(true); // a new member of the document
    m->markAssetState("a", AssetState::Finished);
    m->markAssetState("b", AssetState::InProgress);
    m->markAssetState("b", AssetState::Pending);
    const std::string text = m->toJsonText();
    const size_t first = text.find("\"first\"");
    const size_t second = text.find("\"second\"");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // The only state 2 is the first state after "first", and the second "a" record gets none. B's
    // last mark, Pending, writes 0 as the second state in the text.
    EXPECT_EQ(text.find("\"downloadState\": 2"), text.find("\"downloadState\"", first)) << text;
    EXPECT_EQ(text.find("\"downloadState\"", second), std::string::npos) << text;
    const size_t stateOfB = text.find("\"downloadState\": 0");
    EXPECT_NE(stateOfB, std::string::npos) << text;
    EXPECT_EQ(text.find("\"downloadState\"", text.find("\"downloadState\"") + 1), stateOfB) << text;
    EXPECT_EQ(m->getAssetMap().at("a").md5, "first");
}

TEST_F(ManifestFiles, AFailedReadLeavesTheManifestUnloaded) {
    const std::string path = folder + "project.manifest";
    writeFile(path, "{\"version\": \"1.0\"}");
    ManifestHolder m(new Manifest(path));
    ASSERT_TRUE(m->isLoaded());
    writeFile(path, "{broken");
    m->parseFile(path);
    // A file that fails to parse leaves the manifest unloaded, and saving it then fails; this
    // differs from parseJSONString given text that is not a manifest.
    EXPECT_FALSE(m->isLoaded());
    EXPECT_FALSE(m->saveJson(folder + "out.manifest"));
    m->parseFile(folder + "missing.manifest");
    EXPECT_FALSE(m->isLoaded());
}

TEST_F(ManifestFiles, SearchPathsGoInFrontOnceAndUnsafeOnesNever) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    files->setSearchPaths({"/old/"});
    const std::vector<std::string> before = files->getSearchPaths();
    ManifestHolder m = parsed("{\"version\": \"1\", \"searchPaths\": [\"res\", \"src/\", \"../up\", \"/etc\", "
                              "\"a\\\\b\", 7]}");
    m->installSearchPaths();
    m->installSearchPaths(); // again: nothing repeated
    // "res" and "src/" both end up with a slash, while "../up", "/etc", the backslash path and the
    // number are refused. The root comes last among the new paths, all of them ahead of the old
    // ones, and the manifest's own list runs the other way.
    std::vector<std::string> expected{"/doc/up/res/", "/doc/up/src/", "/doc/up/"};
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(files->getSearchPaths(), expected);
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{"/doc/up/", "/doc/up/src/", "/doc/up/res/"}));
}

} // namespace
} // namespace keeltest
