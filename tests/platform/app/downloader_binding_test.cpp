/*
 * Tests the script-side jsb.Downloader binding against a local HTTP server with three routes: a
 * 20000-byte body sent in 5000-byte chunks, a 404, and a response held until the test releases it.
 * SetUp makes a temporary download folder and defines two script helpers. `watch` records every
 * progress, success and error callback into `reports` as a comma-joined string, and `finished`
 * keeps only the non-progress entries. Tests create tasks, advance frames until a report count or
 * root count is reached, and then check the callback fields, the downloaded bytes and how many
 * roots keep the downloader object alive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestApp.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

namespace keeltest {
namespace {

class DownloaderBinding : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // mkdtemp fills in the XXXXXX in place, so pattern holds the created folder's path
        // afterwards.
        char pattern[] = "/tmp/keel-downloader-binding-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        HttpRoute file = HttpRoute::withBody(patternBody(20000));
        // Splitting the body with a pause between chunks lets the transfer arrive in several
        // reads, so progress can be reported more than once.
        file.chunkSize = 5000;
        file.delayBetweenChunksMs = 5;
        server.setRoute("/file.bin", file);
        server.setRoute("/missing", HttpRoute::withBody("gone", 404));
        HttpRoute held = HttpRoute::withBody("held");
        // This route answers only after releaseHeld, which keeps a task in flight for as long as a
        // test needs.
        held.holdUntilReleased = true;
        server.setRoute("/held", held);
        ASSERT_TRUE(server.start());
        // `this === d` in each callback checks that the downloader is the callback's receiver.
        // `dir` ends in "/" so file names can be appended directly.
        eval("var base = '" + server.url("") + "'; var dir = '" + folder + "/'; var reports = [];"
             "function watch(d) {"
             "  d.setOnTaskProgress(function (t, got, total, expected) {"
             "    reports.push(['progress', t.identifier, got, total, expected, this === d].join()); });"
             "  d.setOnFileTaskSuccess(function (t) {"
             "    reports.push(['success', t.identifier, t.requestURL === base + '/file.bin', "
             "                  t.storagePath, this === d].join()); });"
             "  d.setOnTaskError(function (t, code, internal, message) {"
             "    reports.push(['error', t.identifier, code, internal, message].join()); });"
             "  return d;"
             "}"
             "function finished() { return reports.filter(function (r) { return !/^progress/.test(r); }); }");
    }
    void TearDown() override {
        server.stop();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(folder, ignored);
    }

    // Frames until the server holds `count` requests, so a release reaches them.
    bool waitForHeld(int count) {
        frameUntil([this, count] { return server.heldRequests() >= count; });
        // frameUntil can also stop on its limit, so the exact comparison fails both when too few
        // requests are held and when more than expected are held.
        return server.heldRequests() == count;
    }

    std::string folder;
    LocalHttpServer server;
};

TEST_F(DownloaderBinding, ConstructsWithNoArgumentOrWithHints) {
    EXPECT_TRUE(eval("new jsb.Downloader() instanceof jsb.Downloader").toBoolean());
    EXPECT_TRUE(eval("var d = new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, "
                     "tempFileNameSuffix: '.part'}); typeof d.createDownloadFileTask")
                    .toString() == "function");
    // A hints object without tempFileNameSuffix is refused, and the refusal is reported as a wrong
    // argument count of 1 rather than as a conversion error.
    const std::string err = stderrOf("new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10})");
    EXPECT_NE(err.find("[ERROR] (scripting/js-bindings/auto/jsb_network_auto, "), std::string::npos) << err;
    EXPECT_NE(err.find("): wrong number of arguments: 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[ERROR] Failed to invoke js_network_Downloader_constructor"), std::string::npos) << err;
    // A non-object argument fails the conversion to DownloaderHints instead.
    const std::string notAnObject = stderrOf("new jsb.Downloader(5)");
    EXPECT_NE(notAnObject.find("Convert parameter to DownloaderHints failed!"), std::string::npos) << notAnObject;
}

TEST_F(DownloaderBinding, FileTaskReportsProgressThenSuccess) {
    eval("var d = watch(new jsb.Downloader()); var task = d.createDownloadFileTask(base + '/file.bin', "
         "dir + 'a/file.bin', 'first');");
    EXPECT_EQ(eval("[task.identifier, task.requestURL === base + '/file.bin', task.storagePath === dir + "
                   "'a/file.bin'].join()")
                  .toString(),
              "first,true,true");
    ASSERT_TRUE(frameUntil("finished().length === 1"));
    // The subfolder `a` was never created by the test, yet the file lands there, and the reported
    // storage path is the path exactly as passed.
    EXPECT_EQ(eval("finished()[0]").toString(), "success,first,true," + folder + "/a/file.bin,true");
    EXPECT_EQ(readFile(folder + "/a/file.bin"), patternBody(20000));
    // Progress: each report's new bytes add up to its running total, which
    // reaches the whole length. How many reports there are depends on how the
    // reads fall (a busy machine joins chunks), so every one is checked.
    EXPECT_EQ(eval("(function () { var sum = 0; return reports.filter(function (r) {"
                   "  var f = r.split(','); if (f[0] !== 'progress') { return false; }"
                   "  sum += Number(f[2]);"
                   "  return !(f[1] === 'first' && Number(f[2]) > 0 && Number(f[3]) === sum && f[4] === '20000' &&"
                   "           f[5] === 'true');"
                   "}).join('|'); })()")
                  .toString(),
              "");
    // The last entry is the success report, so the entry just before it is the final progress
    // report, which must show both total and expected at 20000.
    EXPECT_TRUE(eval("/^progress,first,[1-9][0-9]*,20000,20000,true$/.test(reports[reports.length - 2])").toBoolean())
        << eval("reports.join('|')").toString();
    // Once its only task has reported, the downloader holds no roots and can be collected.
    EXPECT_EQ(rootsOf("d"), 0u);
}

TEST_F(DownloaderBinding, FailedTaskReportsItsError) {
    eval("var d = watch(new jsb.Downloader()); d.createDownloadFileTask(base + '/missing', dir + 'missing', 'm');");
    ASSERT_TRUE(frameUntil("finished().length === 1"));
    // A 404 is reported with code -3, internal code 0, and a message naming the URL and the status
    // code.
    EXPECT_EQ(eval("finished()[0]").toString(),
              "error,m,-3,0,Downloader: Failed to download " + server.url("/missing") + " with status code (404)");
    EXPECT_EQ(rootsOf("d"), 0u);
}

TEST_F(DownloaderBinding, EachAcceptedTaskRootsTheObjectUntilItsReport) {
    eval("var d = watch(new jsb.Downloader()); d.createDownloadFileTask(base + '/held', dir + 'h1');"
         "d.createDownloadFileTask(base + '/file.bin', dir + 'f1', 'f1');");
    // Each accepted task adds one root. The count goes from 2, to 1 after file.bin finishes, to 0
    // after the held request is released.
    EXPECT_EQ(rootsOf("d"), 2u);
    ASSERT_TRUE(frameUntil("finished().length === 1"));
    EXPECT_EQ(rootsOf("d"), 1u);
    ASSERT_TRUE(waitForHeld(1));
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("finished().length === 2"));
    EXPECT_EQ(rootsOf("d"), 0u);
}

TEST_F(DownloaderBinding, ReportsWithoutCallbacksStillLetTheObjectGo) {
    eval("var d = new jsb.Downloader(); d.createDownloadFileTask(base + '/file.bin', dir + 'quiet.bin');"
         "d.createDownloadFileTask(base + '/missing', dir + 'quiet-missing');");
    EXPECT_EQ(rootsOf("d"), 2u);
    // Roots are released on completion even when no callback is set.
    frameUntil([] { return rootsOf("d") == 0; });
    EXPECT_EQ(rootsOf("d"), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder + "/quiet.bin"));
}

TEST_F(DownloaderBinding, RefusedTaskIsReportedAndHoldsNothing) {
    // An empty URL is refused at once: the call returns null and the error is already in `reports`
    // without any frame running.
    eval("var d = watch(new jsb.Downloader()); var refused = d.createDownloadFileTask('', dir + 'x', 'r');");
    EXPECT_TRUE(eval("refused === null").toBoolean());
    EXPECT_EQ(eval("finished().join('|')").toString(), "error,r,-1,0,URL or storage path is empty.");
    EXPECT_EQ(rootsOf("d"), 0u);
    // A root held for a real task is not taken by a refusal.
    eval("d.createDownloadFileTask(base + '/held', dir + 'h'); d.createDownloadFileTask(base + '/held', '');");
    EXPECT_EQ(rootsOf("d"), 1u);
    ASSERT_TRUE(waitForHeld(1));
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("finished().length === 3"));
    EXPECT_EQ(rootsOf("d"), 0u);
}

TEST_F(DownloaderBinding, CallbacksOutliveTheScriptsOwnReferences) {
    // The downloader is referenced only inside the function. Surviving two collections while the
    // request is held shows that the pending task's root keeps both the object and its callback
    // alive.
    eval("var done = ''; (function () { var d = new jsb.Downloader();"
         "  d.setOnFileTaskSuccess(function (t) { done = t.identifier; });"
         "  d.createDownloadFileTask(base + '/held', dir + 'kept', 'kept'); })(); jsb.garbageCollect();");
    ASSERT_TRUE(waitForHeld(1));
    eval("jsb.garbageCollect();");
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("done === 'kept'"));
}

TEST_F(DownloaderBinding, ClearingTheErrorCallbackIsSilent) {
    eval("var d = watch(new jsb.Downloader());");
    // Clearing with null prints nothing. The failed task then releases its root with nothing
    // recorded.
    EXPECT_EQ(stderrOf("d.setOnTaskError(null);"), "");
    eval("d.createDownloadFileTask(base + '/missing', dir + 'm2', 'm2');");
    frameUntil([] { return rootsOf("d") == 0; });
    EXPECT_EQ(eval("finished().length").toInt32(), 0);
}

TEST_F(DownloaderBinding, WrongArgumentCountsAreReported) {
    eval("var d = new jsb.Downloader();");
    // createDownloadFileTask is a manual binding, so its error names the manual source and the
    // expected count of 3.
    const std::string task = stderrOf("d.createDownloadFileTask('only one')");
    EXPECT_NE(task.find("[ERROR] (scripting/js-bindings/manual/jsb_network_manual, "), std::string::npos) << task;
    EXPECT_NE(task.find("): wrong number of arguments: 1, was expecting 3\n"), std::string::npos) << task;
    EXPECT_NE(task.find("[ERROR] Failed to invoke js_keel_network_Downloader_createDownloadFileTask"),
              std::string::npos)
        << task;
    const std::string progress = stderrOf("d.setOnTaskProgress()");
    EXPECT_NE(progress.find("wrong number of arguments: 0, was expecting 1\n"), std::string::npos) << progress;
}

} // namespace
} // namespace keeltest
