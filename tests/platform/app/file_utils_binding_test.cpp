/*
 * Tests the script-side jsb.FileUtils binding on a temporary folder. SetUp creates the folder with
 * mkdtemp and defines script globals `fu` (the getInstance object) and `root` (the folder path
 * with a trailing "/"), which all of a test's snippets share. Most tests run tables of snippets
 * through call and compare the result, forced to text, and the captured stderr. Failures must give
 * undefined, name the wrapper and its generated source file, and create no files. TearDown resets
 * the native delegate before deleting the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestApp.h"
#include "platform/FileUtils.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;

// `fu` is the file-access object and `root` a temporary folder ending in "/".
class FileUtilsBinding : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        char pattern[] = "/tmp/keel-fu-binding-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing "/" lets scripts append file names directly to root.
        root = std::string(pattern) + "/";
        eval("var fu = jsb.FileUtils.getInstance(); var root = '" + root + "';");
    }
    void TearDown() override {
        keel::FileUtils::setDelegate(nullptr); // drops search paths the tests added
        fs::remove_all(root);
    }

    void write(const std::string& name, const std::string& content) const {
        // Parent folders are created first so names with slashes work. The temporary ofstream is
        // flushed and closed at the end of the statement.
        fs::create_directories(fs::path(root + name).parent_path());
        std::ofstream(root + name, std::ios::binary) << content;
    }

    std::string root;
};

TEST_F(FileUtilsBinding, FileOperationsOnATemporaryFolder) {
    // Some steps rest on less obvious results. Writing an empty string and then reading its data
    // gives null, the same as a missing file. The three-argument renameFile takes a folder and two
    // names. listFiles includes "./" and "../" and marks folders with a trailing "/".
    // getFileExtension lowercases ".PNG". getFileDir of "a/b/c.txt" is "a/b", and normalizePath
    // turns "a/./b/../c" into "a/c".
    const struct {
        const char* code;
        const char* result;
    } steps[] = {
        {"fu.writeStringToFile('hello', root + 'a.txt')", "true"},
        {"fu.getStringFromFile(root + 'a.txt')", "hello"},
        {"fu.isFileExist(root + 'a.txt') + ',' + fu.isFileExist(root + 'b.txt')", "true,false"},
        {"fu.getFileSize(root + 'a.txt')", "5"},
        {"fu.writeDataToFile(new Uint8Array([1, 0, 255]), root + 'bytes.bin')", "true"},
        {"Array.from(fu.getDataFromFile(root + 'bytes.bin')).join()", "1,0,255"},
        {"fu.getDataFromFile(root + 'missing.bin') === null", "true"},
        {"fu.writeStringToFile('', root + 'empty.txt') && fu.getDataFromFile(root + 'empty.txt') === null", "true"},
        {"fu.renameFile(root + 'a.txt', root + 'b.txt')", "true"},
        // The folder without its closing "/" still names the folder.
        {"fu.renameFile(root.slice(0, -1), 'b.txt', 'c.txt')", "true"},
        {"fu.renameFile(root, 'c.txt', 'd.txt')", "true"},
        {"fu.getStringFromFile(root + 'd.txt')", "hello"},
        {"fu.removeFile(root + 'd.txt') + ',' + fu.removeFile(root + 'd.txt')", "true,false"},
        {"fu.createDirectory(root + 'x/y/z/') + ',' + fu.isDirectoryExist(root + 'x/y/z')", "true,true"},
        {"fu.writeStringToFile('1', root + 'x/one.txt')", "true"},
        {"fu.listFiles(root + 'x').map(function (p) { return p.slice(root.length); }).sort().join()",
         "x/../,x/./,x/one.txt,x/y/"},
        {"fu.removeDirectory(root + 'x/') + ',' + fu.isDirectoryExist(root + 'x')", "true,false"},
        {"fu.writeValueMapToFile({n: 1, s: 'two', list: [1, 'b']}, root + 'map.plist')", "true"},
        {"var m = fu.getValueMapFromFile(root + 'map.plist'); "
         "JSON.stringify(Object.keys(m).sort().map(function (k) { return [k, m[k]]; }))",
         "[[\"list\",[1,\"b\"]],[\"n\",1],[\"s\",\"two\"]]"},
        {"fu.writeToFile(undefined, root + 'empty.plist') && JSON.stringify(fu.getValueMapFromFile(root + "
         "'empty.plist'))",
         "{}"},
        {"fu.writeValueVectorToFile([true, 'x'], root + 'list.plist')", "true"},
        {"JSON.stringify(fu.getValueVectorFromFile(root + 'list.plist'))", "[true,\"x\"]"},
        {"fu.getFileExtension('a/B.PNG') + fu.getFileDir('a/b/c.txt') + fu.normalizePath('a/./b/../c')", ".pnga/ba/c"},
        {"fu.isAbsolutePath(root) + ',' + fu.isAbsolutePath('rel')", "true,false"},
        {"fu.getWritablePath() === jsb.FileUtils.getInstance().getWritablePath()", "true"},
    };
    // Each step must also leave stderr empty, so a step that returns the right value but logs an
    // error still fails.
    for (const auto& step : steps) {
        Call c = call(step.code);
        EXPECT_EQ(c.result.toStringForce(), step.result) << step.code;
        EXPECT_EQ(c.err, "") << step.code;
    }
}

TEST_F(FileUtilsBinding, PathsThatAreNotStringsAreUsedByTheirText) {
    // With root added as a search path, the relative names "undefined" and "12" are found. They
    // match because undefined and 12 are turned into that text, while null is reported as absent.
    write("undefined", "u");
    write("12", "twelve");
    eval("fu.addSearchPath(root);");
    EXPECT_EQ(eval("fu.isFileExist(undefined) + ',' + fu.getStringFromFile(12) + ',' + fu.isFileExist(null)")
                  .toString(),
              "true,twelve,false");
}

TEST_F(FileUtilsBinding, SizesAbove4GiBAreExact) {
    const std::string sparse = root + "sparse.bin";
    std::ofstream(sparse).close();
    // resize_file makes a sparse file of 5368709120 + 3 = 5368709123 bytes without writing data. A
    // size cut to 32 bits would read as 1073741827, and a double holds the exact value.
    fs::resize_file(sparse, (5ull << 30) + 3);
    EXPECT_EQ(eval("fu.getFileSize(root + 'sparse.bin')").toNumber(), static_cast<double>((5ull << 30) + 3));
}

TEST_F(FileUtilsBinding, SearchPathsAndOptionalArguments) {
    // A true second argument puts b/ at the front, while 0 appends like the one-argument form.
    eval("fu.addSearchPath(root + 'a/'); fu.addSearchPath(root + 'b/', true); fu.addSearchPath(root + 'c/', 0);");
    se::Value paths = eval("fu.getSearchPaths().map(function (p) { return p.slice(root.length); }).join()");
    // Other search paths may sit between b/ and a/, so only the front entry and the order of a/
    // and c/ are checked.
    EXPECT_EQ(paths.toString().substr(0, 3), "b/,");
    EXPECT_NE(paths.toString().find(",a/,c/"), std::string::npos) << paths.toString();
    eval("fu.setSearchResolutionsOrder(['hd/']); fu.addSearchResolutionsOrder('sd/', true);");
    // The default resolution (the empty one) stays last.
    EXPECT_EQ(eval("fu.getSearchResolutionsOrder().join()").toString(), "sd/,hd/,");
}

TEST_F(FileUtilsBinding, FailuresReportTheirWrapperAndChangeNothing) {
    // Every failure's stderr must name this generated source.
    const std::string source = "scripting/js-bindings/auto/jsb_keel_auto";
    // renameFile accepts two or three arguments, so its count errors name no expected value. The
    // writeDataToFile case appears twice so that two separate messages are checked. The prototype
    // and a `new` object have no native object behind them.
    const struct {
        const char* code;
        const char* message;
    } failures[] = {
        {"fu.renameFile(root, 'a', 'b', 'c')", "): wrong number of arguments: 4\n"},
        {"fu.renameFile(root)", "): wrong number of arguments: 1\n"},
        {"fu.addSearchPath()", "): wrong number of arguments: 0, was expecting 2\n"},
        {"fu.isFileExist()", "): wrong number of arguments: 0, was expecting 1\n"},
        {"fu.getWritablePath(1)", "): wrong number of arguments: 1, was expecting 0\n"},
        {"fu.writeDataToFile('text', root + 'no.bin')",
         "Convert parameter to Data failed!jsb: ERROR: File scripting/js-bindings/auto/jsb_keel_auto: Line: "},
        {"fu.writeDataToFile('text', root + 'no.bin')", "js_engine_FileUtils_writeDataToFile : Error processing arguments"},
        {"fu.setSearchPaths('not an array')", "js_engine_FileUtils_setSearchPaths : Error processing arguments"},
        {"fu.setSearchPaths([1, 2])", "js_engine_FileUtils_setSearchPaths : Error processing arguments"},
        {"fu.writeToFile(5, root + 'no.plist')", "js_engine_FileUtils_writeToFile : Error processing arguments"},
        {"fu.writeValueVectorToFile({}, root + 'no.plist')",
         "js_engine_FileUtils_writeValueVectorToFile : Error processing arguments"},
        {"fu.getValueMapFromData('<plist/>', 'eight')",
         "js_engine_FileUtils_getValueMapFromData : Error processing arguments"},
        {"jsb.FileUtils.prototype.isFileExist('x')", "js_engine_FileUtils_isFileExist : Invalid Native Object"},
        {"new jsb.FileUtils().getWritablePath()", "js_engine_FileUtils_getWritablePath : Invalid Native Object"},
        {"jsb.FileUtils.getInstance(1)", "): wrong number of arguments: 1, was expecting 0\n"},
    };
    for (const auto& f : failures) {
        Call c = call(f.code);
        EXPECT_TRUE(c.result.isUndefined()) << f.code;
        EXPECT_NE(c.err.find(f.message), std::string::npos) << f.code << "\n" << c.err;
        EXPECT_NE(c.err.find("[ERROR] Failed to invoke js_engine_FileUtils_"), std::string::npos) << f.code;
        EXPECT_NE(c.err.find(source), std::string::npos) << f.code;
    }
    // Neither refused write left a file behind.
    EXPECT_FALSE(fs::exists(root + "no.bin"));
    EXPECT_FALSE(fs::exists(root + "no.plist"));
}

TEST_F(FileUtilsBinding, ByteCountsReadNoFurtherThanTheText) {
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</integer>"
        "</dict></plist>";
    eval("var plist = '" + plist + "';");
    // The count is a byte length. Any count at least as long as the text, up to 2147483647, parses
    // the whole dictionary, so reading stops at the text's end. Ten bytes, -5 and true all give an
    // empty map.
    const struct {
        const char* count;
        const char* result;
    } cases[] = {
        {"plist.length", "{\"a\":1}"},
        {"plist.length + 100000", "{\"a\":1}"},
        {"2147483647", "{\"a\":1}"},
        {"10", "{}"},
        {"-5", "{}"},
        {"true", "{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(std::string("JSON.stringify(fu.getValueMapFromData(plist, ") + c.count + "))").toString(),
                  c.result)
            << c.count;
    }
}

TEST_F(FileUtilsBinding, TheSameObjectWhileReferencedAndABoundOneAfterCollection) {
    // While `fu` is referenced, getInstance returns that same script object. After collection, a
    // new object without the marker comes back, still bound to the native instance.
    EXPECT_TRUE(eval("jsb.FileUtils.getInstance() === fu").toBoolean());
    eval("fu.marker = 1; fu = null; jsb.garbageCollect();");
    EXPECT_EQ(eval("var again = jsb.FileUtils.getInstance(); typeof again.marker + ':' + again.isAbsolutePath('/')")
                  .toString(),
              "undefined:true");
}

// setDelegate takes only null: the singleton goes, the objects bound to it
// stop reaching it, and the next getInstance makes a fresh one.
TEST_F(FileUtilsBinding, SetDelegateTakesOnlyNull) {
    // This search path is added so the test can show that the fresh instance starts without it.
    eval("fu.addSearchPath(root + 'added/');");
    keel::FileUtils* before = keel::FileUtils::getInstance();
    // The singleton's own object, a plain object, a number and another native object are each
    // refused, and the native instance stays the same.
    for (const char* refused : {"jsb.FileUtils.setDelegate(fu)", "jsb.FileUtils.setDelegate({})",
                                "jsb.FileUtils.setDelegate(5)", "jsb.FileUtils.setDelegate(new test.Counter(1))"}) {
        Call c = call(refused);
        EXPECT_NE(c.err.find("js_engine_FileUtils_setDelegate : Error processing arguments"), std::string::npos)
            << refused << "\n" << c.err;
        EXPECT_EQ(keel::FileUtils::getInstance(), before) << refused;
    }
    Call count = call("jsb.FileUtils.setDelegate()");
    EXPECT_NE(count.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << count.err;

    // After null, `fu` has lost its native object, so its calls give undefined and report Invalid
    // Native Object.
    Call dropped = call("jsb.FileUtils.setDelegate(null); fu.getSearchPaths()");
    EXPECT_TRUE(dropped.result.isUndefined());
    EXPECT_NE(dropped.err.find("js_engine_FileUtils_getSearchPaths : Invalid Native Object"), std::string::npos)
        << dropped.err;
    // If `fresh` were `fu`, the result would be "false". Otherwise an empty join shows the fresh
    // instance has no search paths.
    EXPECT_EQ(eval("var fresh = jsb.FileUtils.getInstance(); fresh !== fu && fresh.getSearchPaths().join('|')")
                  .toString(),
              "");
    EXPECT_NE(keel::FileUtils::getInstance(), before);
    // The unbound object lives on as a plain script object until collected.
    Call stale = call("var kept = [fu]; jsb.garbageCollect(); kept[0].isFileExist(root)");
    EXPECT_NE(stale.err.find("js_engine_FileUtils_isFileExist : Invalid Native Object"), std::string::npos);
    eval("kept = null; fu = null; jsb.garbageCollect();");

    // The instances let go of wait for the engine's cleanup; a run lets go of
    // a few only.
    Call many = call("for (var i = 0; i < 20; ++i) { jsb.FileUtils.getInstance(); jsb.FileUtils.setDelegate(null); }");
    EXPECT_NE(many.err.find("js_engine_FileUtils_setDelegate : Error processing arguments"), std::string::npos);
    EXPECT_EQ(eval("jsb.FileUtils.getInstance().isAbsolutePath('/')").toBoolean(), true);
}

} // namespace
} // namespace keeltest
