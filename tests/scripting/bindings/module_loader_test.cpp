/*
 * Tests how scripts are found, read and loaded as modules. Two pure helpers come first: the
 * compiled-sibling path of a script, and the rewrite that adds currentScriptDir to requireModule
 * calls. The fixture points the bundle path at a fresh temporary folder, sets the decryption key
 * and installs the file delegate before the engine starts. It then defines require and
 * requireModule on the global object and clears the module cache after each cleanup. Tests write
 * plain, encrypted or gzipped-then-encrypted files and read them through the engine's delegate or
 * load them from script.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineFixture.h"
#include "platform/FileUtils.h"
#include "platform/linux/FileUtilsLinux.h"
#include "scripting/js-bindings/manual/jsb_module_loader.h"
#include "support/XxteaTestEncryptor.h"

namespace keeltest {
namespace {

TEST(ModuleLoaderPaths, CompiledSiblingComesFromTheFileName) {
    const struct {
        const char* path;
        const char* compiled;
    } cases[] = {
        {"main.js", "main.jsc"},
        {"src/a.b/file", "src/a.b/file.jsc"},
        {"src/a.b/file.js", "src/a.b/file.jsc"},
        {".hidden", ".hidden.jsc"},
        {"dir/.hidden", "dir/.hidden.jsc"},
        {"lib/x.min.js", "lib/x.min.jsc"},
        {"plain", "plain.jsc"},
    };
    // A trailing .js becomes .jsc, and any other name gets .jsc appended. Dots elsewhere, as in
    // src/a.b/file or a leading-dot name, are not taken as an extension, and in x.min.js only the
    // last .js is replaced.
    for (const auto& c : cases) {
        EXPECT_EQ(jsb_compiled_script_path(c.path), c.compiled) << c.path;
    }
}

TEST(ModuleLoaderPaths, RequireCallsGetTheCurrentDirectory) {
    const struct {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"x = requireModule('b');", "x = requireModule('b', currentScriptDir);"},
        {"requireModule('a')", "requireModule('a', currentScriptDir)"},
        {"myrequireModule(1)", "myrequireModule(1)"},
        {"obj.requireModule(1)", "obj.requireModule(1, currentScriptDir)"},
        {"requireModule(f(x))", "requireModule(f(x, currentScriptDir))"},
        {"requireModule('a')requireModule('b')", "requireModule('a', currentScriptDir)requireModule('b')"},
        {" requireModule('a'); requireModule('b')", " requireModule('a', currentScriptDir); requireModule('b', currentScriptDir)"},
        {"requireModule('a'\n)", "requireModule('a'\n)"},
        {"\nrequireModule(1)", "\nrequireModule(1, currentScriptDir)"},
        {"", ""},
    };
    // A call is rewritten only at the start of the text or after whitespace or a dot, and only
    // when its argument list closes on the same line. So myrequireModule, a call right after ')'
    // and a call broken across lines stay as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(jsb_rewrite_module_requires(c.text), c.rewritten) << c.text;
    }
}

// Script files in a temporary game folder.
class ModuleLoader : public EngineTest {
protected:
    // SetUp installs this key, and writeCompiled uses it by default; a file encrypted with any
    // other key fails to decrypt.
    static constexpr const char* kKey = "0123abcd-ef45-67";

    void SetUp() override {
        // mkdtemp replaces the X's in place, so the array must be writable. The resulting folder
        // becomes the bundle path that scripts resolve against.
        char folder[] = "/tmp/keel-modules-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        keel::FileUtilsLinux::setBundlePath(root);
        keel::FileUtils::setDelegate(nullptr);
        // The key and the file delegate are set before EngineTest::SetUp starts the engine.
        jsb_set_xxtea_key(kKey);
        jsb_init_file_operation_delegate();
        EngineTest::SetUp();
        engine()->getGlobalObject()->defineFunction("require", _SE(require));
        engine()->getGlobalObject()->defineFunction("requireModule", _SE(moduleRequire));
        // Clearing the module cache after each cleanup makes a restarted engine load modules
        // afresh.
        engine()->addAfterCleanupHook(jsb_clear_module_cache);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(root);
    }
    void write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = std::filesystem::path(root) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void writeCompiled(const std::string& name, const std::string& content, bool gzipped,
                       const std::string& key = kKey) {
        std::string plain = content;
        if (gzipped) {
            z_stream stream{};
            // A window of 15 + 16 makes deflate write a gzip wrapper. With deflateBound plus a
            // margin as room, one Z_FINISH call ends the stream, and total_out gives its length.
            deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
            std::string out(deflateBound(&stream, content.size()) + 64, '\0');
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
            stream.avail_in = static_cast<uInt>(content.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, Z_FINISH);
            out.resize(stream.total_out);
            deflateEnd(&stream);
            plain = out;
        }
        // Encryption comes after compression, so reading must decrypt first and then inflate.
        const std::vector<unsigned char> cipher = encryptForTest(plain, key);
        write(name, std::string(cipher.begin(), cipher.end()));
    }
    std::string readScript(const std::string& path) {
        return engine()->getFileOperationDelegate().onGetStringFromFile(path);
    }

    std::string root;
};

TEST_F(ModuleLoader, CompiledSiblingsArePreferredDecryptedAndInflated) {
    write("a.js", "plain a");
    writeCompiled("a.jsc", "compiled a", false);
    writeCompiled("b.jsc", "zipped b", true);
    write("c.js", "plain c");
    // a.jsc is read in preference to a.js, and b.js exists only as b.jsc. c.js has no sibling, so
    // its plain text is read.
    EXPECT_EQ(readScript("a.js"), "compiled a");
    EXPECT_EQ(readScript("b.js"), "zipped b");
    EXPECT_EQ(readScript("c.js"), "plain c");
    const auto& delegate = engine()->getFileOperationDelegate();
    // The existence check looks at the literal name only, while the full path and the data both
    // resolve to the .jsc sibling.
    EXPECT_FALSE(delegate.onCheckFileExist("b.js"));
    EXPECT_EQ(delegate.onGetFullPath("b.js"), root + "/b.jsc");
    std::string bytes;
    delegate.onGetDataFromFile("b.js", [&](const uint8_t* data, size_t length) {
        bytes.assign(reinterpret_cast<const char*>(data), length);
    });
    EXPECT_EQ(bytes, "zipped b");
}

TEST_F(ModuleLoader, WrongKeyAndMissingFilesGiveEmptyTextWithReports) {
    writeCompiled("locked.jsc", "secret text", false, "another key");
    // Both failures return empty text. The wrong key names the .jsc file; the missing file names
    // the path asked for.
    CapturedOutput output = captureOutput([&] {
        EXPECT_EQ(readScript("locked.js"), "");
        EXPECT_EQ(readScript("nothing.js"), "");
    });
    EXPECT_EQ(output.err,
              "[ERROR] (scripting/js-bindings/manual/jsb_global, 187): Can't decrypt code for locked.jsc\n"
              "ScriptEngine::onGetStringFromFile nothing.js not found, possible missing file.\n");
}

TEST_F(ModuleLoader, RequireRunsAFileAndReportsMissingOnes) {
    write("lib/value.js", "40 + 2");
    EXPECT_EQ(eval("require('lib/value.js')").toInt32(), 42);
    se::Value result;
    // A missing file gives undefined and three lines: not found, empty buffer and failed invoke.
    CapturedOutput output = captureOutput([&] { result = eval("require('gone.js')"); });
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(output.err,
              "ScriptEngine::onGetStringFromFile gone.js not found, possible missing file.\n"
              "ScriptEngine::runScript script gone.js, buffer is empty!\n"
              "[ERROR] Failed to invoke require, location: scripting/js-bindings/manual/jsb_global:302\n");
}

TEST_F(ModuleLoader, ModulesFoldersCachesAndRestarts) {
    write("lib/util.js", "globalThis.utilRuns = (globalThis.utilRuns || 0) + 1; exports.name = 'util';");
    write("lib/pkg/index.js", "module.exports = {dir: currentScriptDir, inner: requireModule('./helper')};");
    write("lib/pkg/helper.js", "exports.helper = true;");
    write("main.js", "var u = requireModule('lib/util'); var p = requireModule('./pkg', '" + root + "/lib');");
    EXPECT_EQ(eval("requireModule('lib/util').name").toString(), "util");
    // Both names give one exports object and one run of the module, so the cache key does not
    // depend on the .js suffix.
    EXPECT_EQ(eval("requireModule('lib/util.js') === requireModule('lib/util')").toBoolean(), true);
    EXPECT_EQ(eval("utilRuns").toInt32(), 1);
    // './pkg' resolves against the given folder to its index.js. That module sees its own folder
    // as currentScriptDir and resolves './helper' from there.
    EXPECT_EQ(eval("var p = requireModule('./pkg', '" + root + "/lib'); p.dir + '|' + p.inner.helper").toString(),
              root + "/lib/pkg|true");

    engine()->cleanup();
    prepareStart();
    ASSERT_TRUE(engine()->start());
    // The new run has a new global object, so requireModule and the cache hook are set again as in
    // SetUp.
    engine()->getGlobalObject()->defineFunction("requireModule", _SE(moduleRequire));
    engine()->addAfterCleanupHook(jsb_clear_module_cache);
    eval("requireModule('lib/util')");
    // 1 means the module ran again on the fresh global. A cache kept across the restart would hand
    // back old exports without running it, leaving utilRuns undefined.
    EXPECT_EQ(eval("utilRuns").toInt32(), 1);
}

TEST_F(ModuleLoader, FailingModuleFailsEveryTime) {
    write("bad.js", "globalThis.badRuns = (globalThis.badRuns || 0) + 1; throw new Error('broken');");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        se::Value result;
        CapturedOutput output = captureOutput([&] { result = eval("requireModule('bad')"); });
        EXPECT_TRUE(result.isUndefined());
        EXPECT_NE(output.err.find("ERROR: Uncaught Error: broken, location: bad.js:0:0"), std::string::npos)
            << output.err;
        EXPECT_NE(output.err.find("[ERROR] Failed to invoke moduleRequire, location: "
                                  "scripting/js-bindings/manual/jsb_global:431\n"),
                  std::string::npos);
        // badRuns equals the attempt number, so a failed module is not cached and runs again each
        // time.
        EXPECT_EQ(eval("badRuns").toInt32(), attempt);
    }
}

TEST_F(ModuleLoader, CyclesGetTheExportsMadeSoFar) {
    write("a.js", "exports.early = 'a'; var b = requireModule('b'); exports.late = b.sawEarly;");
    write("b.js", "var a = requireModule('a'); exports.sawEarly = a.early;");
    write("self.js", "exports.first = 1; exports.me = requireModule('self');");
    // b requires a while a is still loading and gets a's partial exports, which already hold
    // early. A self-require returns the module's own exports object.
    EXPECT_EQ(eval("var a = requireModule('a'); a.early + a.late").toString(), "aa");
    EXPECT_EQ(eval("var s = requireModule('self'); s.me === s && s.first").toInt32(), 1);
}

TEST_F(ModuleLoader, NestedLoadsKeepTheOuterModulesExports) {
    write("a.js", "module.exports = function hello() {}; var b = requireModule('b'); module.exports.b = b.name;");
    write("b.js", "exports.name = 'B';");
    write("c.js", "exports.early = 1; requireModule('bad'); exports.late = 2;");
    write("bad.js", "module.exports = 'clobbered'; throw new Error('bad');");
    // A module that replaces module.exports keeps that value through a nested load. c's exports
    // also survive bad's clobbering assignment and throw, and captureOutput takes bad's error.
    EXPECT_EQ(eval("var a = requireModule('a'); typeof a + '|' + a.name + '|' + a.b").toString(), "function|hello|B");
    captureOutput([&] {
        EXPECT_EQ(eval("var c = requireModule('c'); c.early + c.late").toInt32(), 3);
    });
    EXPECT_EQ(eval("typeof window.module.exports").toString(), "undefined");
}

TEST_F(ModuleLoader, DirectoriesAreQuotedSafely) {
    write("it's/mod.js", "exports.dir = currentScriptDir;");
    // The single quote in the folder name reaches currentScriptDir intact.
    EXPECT_EQ(eval("requireModule(\"it's/mod\").dir").toString(), root + "/it's");
}

TEST_F(ModuleLoader, MegabyteSingleLineModule) {
    std::string text = "var total = 0;";
    // Each appended statement is 36 characters, so about 29,000 of them fill the 1 MiB line. Each
    // adds at least 1 to total, which is far above 1000.
    while (text.size() < (1u << 20)) {
        text += "total += (1 + requireModule.length);";
    }
    text += "exports.total = total;";
    write("big.js", text);
    EXPECT_GT(eval("requireModule('big').total").toInt32(), 1000);
}

} // namespace
} // namespace keeltest
