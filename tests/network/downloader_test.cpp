/*
 * Exercises Downloader against a local HTTP server: data and file tasks, failure reports, size
 * limits, concurrency limits, resume files, storage path resolution, abort and destruction. Each
 * test gets a new shared Scheduler, a server and a temporary folder; the callbacks installed by
 * makeDownloader append to finishes and progress, and tests pump scheduler frames until the
 * reports they expect arrive. Reports for tasks refused at creation arrive before the create call
 * returns, while transfer reports need frames.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Scheduler.h"
#include "network/Downloader.h"
#include "platform/linux/network/DownloaderCurl.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

namespace {

using keel::network::DownloadTask;
using keel::network::Downloader;
using keel::network::DownloaderCurl;
using keel::network::DownloaderHints;
using keeltest::HttpRoute;
using keeltest::LocalHttpServer;
using keeltest::patternBody;
using keeltest::readFile;
namespace fs = std::filesystem;

// Upper bound for every wait, so a hung transfer fails the test instead of blocking it.
constexpr auto kDeadline = std::chrono::seconds(30);

void writeFile(const std::string& path, const std::string& content) {
    // Truncation lets a test replace an earlier file with shorter content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// One record per finishing callback; the fields a kind does not use stay empty or zero.
struct Finish {
    std::string kind; // "data", "file" or "error"
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    int errorCode = 0;
    int errorCodeInternal = 0;
    std::string message;
    std::string data;
};

// One record per progress callback, in arrival order.
struct Progress {
    std::string identifier;
    int64_t bytesReceived;
    int64_t totalBytesReceived;
    int64_t totalBytesExpected;
};

class DownloaderTest : public testing::Test {
protected:
    void SetUp() override {
        // The shared scheduler is installed before any downloader exists, so their reports go
        // through it and pumpUntil can deliver them.
        _scheduler = std::make_shared<keel::Scheduler>();
        keel::Scheduler::setShared(_scheduler);
        ASSERT_TRUE(server.start());
        // mkdtemp replaces the X's in place, so afterwards the buffer holds the name of the
        // created folder.
        char folder[] = "/tmp/keel-downloader-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }

    void TearDown() override {
        // The downloader goes first, while the server and scheduler are still alive; the folder is
        // removed last and its errors are ignored.
        downloader.reset();
        server.stop();
        keel::Scheduler::setShared(nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Each test creates its own downloader so it can pick its hints; the data callback copies the
    // bytes into a string.
    void makeDownloader(const DownloaderHints& hints = DownloaderHints()) {
        downloader = std::make_unique<Downloader>(hints);
        downloader->onDataTaskSuccess = [this](const DownloadTask& task, std::vector<unsigned char>& data) {
            finishes.push_back({"data", task.identifier, task.requestURL, task.storagePath, 0, 0, "",
                                std::string(data.begin(), data.end())});
        };
        downloader->onFileTaskSuccess = [this](const DownloadTask& task) {
            finishes.push_back({"file", task.identifier, task.requestURL, task.storagePath, 0, 0, "", ""});
        };
        downloader->onTaskError = [this](const DownloadTask& task, int code, int internal, const std::string& text) {
            finishes.push_back({"error", task.identifier, task.requestURL, task.storagePath, code, internal, text, ""});
        };
        downloader->onTaskProgress = [this](const DownloadTask& task, int64_t received, int64_t total,
                                            int64_t expected) {
            progress.push_back({task.identifier, received, total, expected});
        };
    }

    // Runs frames until `done` holds or the deadline passes.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            // One frame with zero elapsed time, which runs any reports queued on the scheduler
            // here on the test thread.
            _scheduler->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Runs frames for a while, to give a wrong extra report the chance to come.
    void pumpFor(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            _scheduler->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool pumpUntilFinished(size_t count) {
        // Waits for at least count reports; tests then check the exact size themselves to catch
        // extra ones.
        return pumpUntil([this, count] { return finishes.size() >= count; });
    }

    // Every file goes under the per-test folder that TearDown deletes.
    std::string path(const std::string& name) const { return dir + "/" + name; }

    LocalHttpServer server;
    std::unique_ptr<Downloader> downloader;
    std::vector<Finish> finishes;
    std::vector<Progress> progress;
    std::string dir;

private:
    std::shared_ptr<keel::Scheduler> _scheduler;
};

// ---- Data tasks ----

TEST_F(DownloaderTest, DataTaskDeliversTheBodyWithGrowingProgress) {
    const std::string body = patternBody(300 * 1024);
    HttpRoute route = HttpRoute::withBody(body);
    // 300 KiB sent in 64 KiB chunks yields several progress reports.
    route.chunkSize = 64 * 1024;
    server.setRoute("/data.bin", route);
    makeDownloader();

    // The query string remains part of the requestURL that the reports carry.
    auto task = downloader->createDownloadDataTask(server.url("/data.bin?v=1"), "img-1");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->identifier, "img-1");
    EXPECT_TRUE(task->storagePath.empty());
    task.reset(); // the downloader keeps its own reference

    ASSERT_TRUE(pumpUntilFinished(1));
    // Any second success or error for the task would arrive during this time.
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].kind, "data");
    EXPECT_EQ(finishes[0].identifier, "img-1");
    EXPECT_EQ(finishes[0].requestURL, server.url("/data.bin?v=1"));
    EXPECT_TRUE(finishes[0].data == body);

    // Nothing is handed out early, so the buffered bytes are all bytes so far.
    ASSERT_FALSE(progress.empty());
    int64_t previous = 0;
    for (const Progress& step : progress) {
        EXPECT_EQ(step.identifier, "img-1");
        EXPECT_EQ(step.bytesReceived, step.totalBytesReceived);
        // Totals strictly grow, and the last one equals the body size.
        EXPECT_GT(step.totalBytesReceived, previous);
        EXPECT_EQ(step.totalBytesExpected, static_cast<int64_t>(body.size()));
        previous = step.totalBytesReceived;
    }
    EXPECT_EQ(previous, static_cast<int64_t>(body.size()));
}

TEST_F(DownloaderTest, EmptyBodyIsASuccessWithNoBytes) {
    server.setRoute("/empty", HttpRoute::withBody(""));
    makeDownloader();

    // The identifiers are chosen equal to the kind each task should end with, so the loop below
    // compares the two.
    downloader->createDownloadDataTask(server.url("/empty"), "data");
    downloader->createDownloadFileTask(server.url("/empty"), path("empty.bin"), "file");

    ASSERT_TRUE(pumpUntilFinished(2));
    for (const Finish& finish : finishes) {
        EXPECT_EQ(finish.kind, finish.identifier) << finish.message;
    }
    EXPECT_TRUE(fs::exists(path("empty.bin")));
    EXPECT_EQ(fs::file_size(path("empty.bin")), 0u);
    // A zero-byte body produces no progress report at all.
    EXPECT_TRUE(progress.empty());
}

TEST_F(DownloaderTest, RedirectIsFollowed) {
    server.setRoute("/real", HttpRoute::withBody("moved here"));
    HttpRoute moved = HttpRoute::withBody("", 302);
    // Location names the real route, and the report must carry that route's body.
    moved.headers.push_back({"Location", server.url("/real")});
    server.setRoute("/old", moved);
    makeDownloader();

    downloader->createDownloadDataTask(server.url("/old"), "r");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "data");
    EXPECT_EQ(finishes[0].data, "moved here");
}

// ---- Failures: one error report each, nothing written ----

struct FailureCase {
    const char* name;
    HttpRoute route;
    bool fileTask;
    // 0 when the HTTP status causes the failure; otherwise the curl error code the report must
    // carry.
    int errorCodeInternal;
    bool statusMessage; // the message names the URL and the status
    int status;
};

// Lets gtest print the case by its name in failure output.
void PrintTo(const FailureCase& failureCase, std::ostream* os) {
    *os << failureCase.name;
}

class DownloaderFailureTest : public DownloaderTest, public testing::WithParamInterface<FailureCase> {};

HttpRoute truncatedRoute() {
    HttpRoute route = HttpRoute::withBody(patternBody(10000));
    // The server closes after 4000 of 10000 bytes, so curl reports a partial file.
    route.closeAfterBodyBytes = 4000;
    return route;
}

HttpRoute redirectWithoutLocation() {
    // A 302 with no Location header cannot be followed and ends as a failure with status 302.
    return HttpRoute::withBody("nowhere", 302);
}

TEST_P(DownloaderFailureTest, EndsWithOneErrorReport) {
    const FailureCase& failureCase = GetParam();
    server.setRoute("/failing", failureCase.route);
    makeDownloader();
    // A resume file from an earlier attempt must survive an error page.
    const std::string destination = path("failing.bin");
    writeFile(destination + ".tmp", "partial");

    const std::string url = server.url("/failing");
    auto task = failureCase.fileTask ? downloader->createDownloadFileTask(url, destination, "t")
                                     : downloader->createDownloadDataTask(url, "t");
    ASSERT_NE(task, nullptr);

    ASSERT_TRUE(pumpUntilFinished(1));
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(finishes.size(), 1u);
    const Finish& finish = finishes[0];
    EXPECT_EQ(finish.kind, "error");
    EXPECT_EQ(finish.identifier, "t");
    // Every failure here reports ERROR_IMPL_INTERNAL; the specific cause is in errorCodeInternal.
    EXPECT_EQ(finish.errorCode, Downloader::ERROR_IMPL_INTERNAL);
    EXPECT_EQ(finish.errorCodeInternal, failureCase.errorCodeInternal);
    if (failureCase.statusMessage) {
        EXPECT_EQ(finish.message, "Downloader: Failed to download " + url + " with status code (" +
                                      std::to_string(failureCase.status) + ")");
    } else {
        EXPECT_FALSE(finish.message.empty());
    }
    // No failed task leaves a file at its destination.
    EXPECT_FALSE(fs::exists(destination));
    if (failureCase.statusMessage) {
        // The truncation cases skip this check of the resume file.
        EXPECT_EQ(readFile(destination + ".tmp"), "partial");
    }
}

// Each instance is named by its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderFailureTest,
    testing::Values(FailureCase{"data_404", HttpRoute::withBody("no such page", 404), false, 0, true, 404},
                    FailureCase{"file_404", HttpRoute::withBody("no such page", 404), true, 0, true, 404},
                    FailureCase{"data_500_empty", HttpRoute::withBody("", 500), false, 0, true, 500},
                    FailureCase{"file_500", HttpRoute::withBody("oops", 500), true, 0, true, 500},
                    FailureCase{"data_302_nowhere", redirectWithoutLocation(), false, 0, true, 302},
                    FailureCase{"data_truncated", truncatedRoute(), false, CURLE_PARTIAL_FILE, false, 0},
                    FailureCase{"file_truncated", truncatedRoute(), true, CURLE_PARTIAL_FILE, false, 0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, RefusedConnectionIsAnError) {
    // A port that was just free: bind, read the number, let it go.
    LocalHttpServer closed;
    ASSERT_TRUE(closed.start());
    const std::string url = closed.url("/x");
    closed.stop();
    makeDownloader();

    downloader->createDownloadDataTask(url, "gone");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "error");
    EXPECT_EQ(finishes[0].errorCode, Downloader::ERROR_IMPL_INTERNAL);
    // Nothing listens on that port any more, so curl cannot connect.
    EXPECT_EQ(finishes[0].errorCodeInternal, CURLE_COULDNT_CONNECT);
}

TEST_F(DownloaderTest, StalledResponseTimesOut) {
    HttpRoute stalled = HttpRoute::withBody("late");
    stalled.holdUntilReleased = true;
    server.setRoute("/stalled", stalled);
    DownloaderHints hints;
    // The route never answers unless released, so the one-second timeout has to end the task.
    hints.timeoutInSeconds = 1;
    makeDownloader(hints);

    downloader->createDownloadDataTask(server.url("/stalled"), "slow");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "error");
    EXPECT_EQ(finishes[0].errorCode, Downloader::ERROR_IMPL_INTERNAL);
    EXPECT_EQ(finishes[0].errorCodeInternal, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(finishes[0].message.empty());
}

// ---- Size limit of data tasks ----

constexpr size_t kLimit = 64 * 1024;
// Largest size_t: the server never holds back the body.
constexpr size_t kNever = static_cast<size_t>(-1);

struct LimitCase {
    const char* name;
    size_t bodySize;
    bool chunked;
    bool fileTask;
    // The server holds back the rest of the body after this many bytes: a
    // client that went on reading would never finish.
    size_t holdAfterBodyBytes;
    // Whether the task must end with the size error rather than succeed.
    bool refused;
};

void PrintTo(const LimitCase& limitCase, std::ostream* os) {
    *os << limitCase.name;
}

class DownloaderLimitTest : public DownloaderTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(DownloaderLimitTest, DataTaskBodyStopsAtTheHintedLimit) {
    const LimitCase& limitCase = GetParam();
    const std::string body = patternBody(limitCase.bodySize);
    HttpRoute route = HttpRoute::withBody(body);
    route.chunkSize = 16 * 1024;
    route.chunkedEncoding = limitCase.chunked;
    // Holding back just past the limit means a client that kept reading would stall until the
    // deadline instead of reporting.
    route.holdAfterBodyBytes = limitCase.holdAfterBodyBytes;
    server.setRoute("/big", route);
    DownloaderHints hints;
    // This hint limits data tasks only; the file-task case shows it does not apply to file tasks.
    hints.maxDataTaskBytes = kLimit;
    makeDownloader(hints);

    const std::string url = server.url("/big");
    if (limitCase.fileTask) {
        downloader->createDownloadFileTask(url, path("big.bin"), "t");
    } else {
        downloader->createDownloadDataTask(url, "t");
    }

    ASSERT_TRUE(pumpUntilFinished(1));
    const Finish& finish = finishes[0];
    if (!limitCase.refused) {
        EXPECT_EQ(finish.kind, limitCase.fileTask ? "file" : "data") << finish.message;
        // Accepted bodies arrive whole, either in memory or on disk.
        EXPECT_TRUE((limitCase.fileTask ? readFile(path("big.bin")) : finish.data) == body);
        return;
    }
    EXPECT_EQ(finish.kind, "error");
    EXPECT_EQ(finish.errorCode, Downloader::ERROR_IMPL_INTERNAL);
    EXPECT_EQ(finish.errorCodeInternal, CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(finish.message, "Downloader: Failed to download " + url + ": the response is larger than " +
                                  std::to_string(kLimit) + " bytes");
    // Never more than the limit was kept.
    for (const Progress& step : progress) {
        EXPECT_LE(step.totalBytesReceived, static_cast<int64_t>(kLimit));
    }
}

// The limit is inclusive: exactly 65536 bytes passes, and 65537 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderLimitTest,
    testing::Values(LimitCase{"length_at_limit", kLimit, false, false, kNever, false},
                    // Refused at the headers, before any body byte is sent.
                    LimitCase{"length_over_limit", kLimit + 1, false, false, 0, true},
                    LimitCase{"chunked_at_limit", kLimit, true, false, kNever, false},
                    LimitCase{"chunked_over_limit", 1024 * 1024, true, false, kLimit + 1, true},
                    LimitCase{"file_task_not_limited", kLimit + 1, false, true, kNever, false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ---- Size limit of file tasks ----

struct FileLimitCase {
    const char* name;
    size_t bodySize;
    int64_t declaredLength; // -1: the body's own
    bool chunked;
    size_t resumeBytes; // of a resume file of the same resource
    size_t holdAfterBodyBytes;
    bool refused;
};

void PrintTo(const FileLimitCase& limitCase, std::ostream* os) {
    *os << limitCase.name;
}

class DownloaderFileLimitTest : public DownloaderTest, public testing::WithParamInterface<FileLimitCase> {};

// A file task given a limit never leaves more than that on the disk, and a
// refused one leaves nothing at all: no file, no resume file.
TEST_P(DownloaderFileLimitTest, FileStopsAtItsLimit) {
    const FileLimitCase& limitCase = GetParam();
    const std::string body = patternBody(limitCase.bodySize);
    HttpRoute route = HttpRoute::withBody(body);
    route.chunkSize = 16 * 1024;
    route.chunkedEncoding = limitCase.chunked;
    route.declaredLength = limitCase.declaredLength;
    route.holdAfterBodyBytes = limitCase.holdAfterBodyBytes;
    // Range support lets the resume cases receive only the rest of the body.
    route.honourRange = true;
    server.setRoute("/big", route);
    makeDownloader();
    const std::string destination = path("big.bin");
    if (limitCase.resumeBytes > 0) {
        // The resume file holds the real first bytes, so continuing it yields the full body.
        writeFile(destination + ".tmp", body.substr(0, limitCase.resumeBytes));
    }

    const std::string url = server.url("/big");
    // Here the limit is passed per task as the fourth argument, and the hints stay at their
    // defaults.
    ASSERT_NE(downloader->createDownloadFileTask(url, destination, "t", kLimit), nullptr);

    ASSERT_TRUE(pumpUntilFinished(1));
    const Finish& finish = finishes[0];
    if (!limitCase.refused) {
        EXPECT_EQ(finish.kind, "file") << finish.message;
        EXPECT_TRUE(readFile(destination) == body);
        return;
    }
    EXPECT_EQ(finish.kind, "error");
    EXPECT_EQ(finish.errorCode, Downloader::ERROR_IMPL_INTERNAL);
    EXPECT_EQ(finish.errorCodeInternal, CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(finish.message, "Downloader: Failed to download " + url + ": the response is larger than " +
                                  std::to_string(kLimit) + " bytes");
    for (const Progress& step : progress) {
        EXPECT_LE(step.totalBytesReceived, static_cast<int64_t>(kLimit));
    }
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(destination + ".tmp"));
}

// endless_declared claims far more than its 1000 bytes and sends none of them, so only its headers
// can refuse it. In resumed_over_limit the 40,000 bytes to come fit under 65536 on their own. In
// resumed_at_limit, 40,000 kept plus 25,536 sent is exactly 65536.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderFileLimitTest,
    testing::Values(FileLimitCase{"length_at_limit", kLimit, -1, false, 0, kNever, false},
                    // Refused at the headers, before any body byte is sent.
                    FileLimitCase{"length_over_limit", kLimit + 1, -1, false, 0, 0, true},
                    FileLimitCase{"endless_declared", 1000, 99999999999999, false, 0, 0, true},
                    FileLimitCase{"chunked_at_limit", kLimit, -1, true, 0, kNever, false},
                    FileLimitCase{"chunked_over_limit", 1024 * 1024, -1, true, 0, kLimit + 1, true},
                    // The resumed part counts: 40,000 on the disk and 40,000 to come.
                    FileLimitCase{"resumed_over_limit", 80000, -1, false, 40000, 0, true},
                    FileLimitCase{"resumed_at_limit", kLimit, -1, false, 40000, kNever, false}),
    [](const testing::TestParamInfo<FileLimitCase>& info) { return std::string(info.param.name); });

// ---- Refused tasks ----

TEST_F(DownloaderTest, EmptyUrlOrPathIsReportedBeforeTheCallReturns) {
    makeDownloader();

    EXPECT_EQ(downloader->createDownloadDataTask("", "img-7"), nullptr);
    ASSERT_EQ(finishes.size(), 1u); // already, without a frame
    EXPECT_EQ(finishes[0].kind, "error");
    EXPECT_EQ(finishes[0].identifier, "img-7");
    // A refused task reports errorCode -1 with no internal code, and the create call returns
    // nullptr instead of a task.
    EXPECT_EQ(finishes[0].errorCode, -1);
    EXPECT_EQ(finishes[0].errorCodeInternal, 0);
    EXPECT_EQ(finishes[0].message, "URL or is empty.");

    EXPECT_EQ(downloader->createDownloadFileTask(server.url("/x"), "", "f-1"), nullptr);
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[1].identifier, "f-1");
    // The report still carries the URL that was given.
    EXPECT_EQ(finishes[1].requestURL, server.url("/x"));
    EXPECT_EQ(finishes[1].errorCode, -1);
    EXPECT_EQ(finishes[1].errorCodeInternal, 0);
    EXPECT_EQ(finishes[1].message, "URL or storage path is empty.");

    EXPECT_EQ(downloader->createDownloadFileTask("", path("a.bin"), "f-2"), nullptr);
    ASSERT_EQ(finishes.size(), 3u);
    EXPECT_EQ(finishes[2].message, "URL or storage path is empty.");

    // With no error callback, a refused task reports nothing and the call still returns nullptr.
    downloader->onTaskError = nullptr;
    EXPECT_EQ(downloader->createDownloadDataTask("", "quiet"), nullptr);

    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(finishes.size(), 3u);
    // None of the refused tasks reached the server.
    EXPECT_EQ(server.requests().size(), 0u);
}

// ---- Concurrency ----

TEST_F(DownloaderTest, NoMoreThanTheHintedTransfersRunAtOnce) {
    HttpRoute gate = HttpRoute::withBody("ok");
    gate.holdUntilReleased = true;
    server.setRoute("/gate", gate);
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 2;
    // Only two transfers may run at once; the other tasks wait.
    makeDownloader(hints);
    // Each task asks for "/gate?N", so the server's log shows which started when.
    const auto createTask = [this](int i) {
        downloader->createDownloadDataTask(server.url("/gate?" + std::to_string(i)), std::to_string(i));
    };

    for (int i = 0; i < 5; ++i) {
        createTask(i);
    }
    ASSERT_TRUE(pumpUntil([this] { return server.heldRequests() == 2; }));
    pumpFor(std::chrono::milliseconds(300)); // a third transfer would show up now
    // requestCount matches by path without the query, so all "/gate?N" requests count together.
    EXPECT_EQ(server.requestCount("/gate"), 2u);

    // After completions the freed slots go to waiting tasks; tasks created
    // now wait as well instead of adding to the running ones.
    server.releaseHeld();
    // Two finished and two more held means the freed slots went to waiting tasks.
    ASSERT_TRUE(pumpUntil([this] { return finishes.size() == 2 && server.heldRequests() == 2; }));
    for (int i = 5; i < 7; ++i) {
        createTask(i);
    }
    pumpFor(std::chrono::milliseconds(300));
    // Tasks 5 and 6 are waiting, so only four requests have reached the server in total.
    EXPECT_EQ(server.requestCount("/gate"), 4u);

    ASSERT_TRUE(pumpUntil([this] {
        // Releasing on every frame also frees each held transfer that starts later.
        server.releaseHeld();
        return finishes.size() == 7;
    }));
    // The server never saw more than two connections at once.
    EXPECT_EQ(server.maxActiveConnections(), 2);
    for (const auto& finish : finishes) {
        EXPECT_EQ(finish.kind, "data");
    }
    // Waiting tasks start in creation order. Which of two running transfers
    // ends first is up to the threads, so the order is checked by the
    // starts: {0,1} before {2,3} before {4,5,6}.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    // End index of each group of starts in the request log: 0..1, 2..3 and 4..6.
    const std::vector<size_t> groupEnds = {2, 4, 7};
    size_t begin = 0;
    int next = 0;
    for (size_t end : groupEnds) {
        std::set<std::string> started, expected;
        for (size_t i = begin; i < end; ++i, ++next) {
            started.insert(requests[i].target);
            expected.insert("/gate?" + std::to_string(next));
        }
        EXPECT_EQ(started, expected);
        begin = end;
    }
}

// ---- File tasks ----

TEST_F(DownloaderTest, FileTaskWritesUnderTheSuffixAndMovesIntoPlaceWhenComplete) {
    const std::string body = patternBody(200 * 1024);
    HttpRoute route = HttpRoute::withBody(body);
    // The server stops after 1000 bytes, freezing the transfer mid-body so the partial file can be
    // inspected.
    route.holdAfterBodyBytes = 1000;
    server.setRoute("/file.bin", route);
    DownloaderHints hints;
    hints.tempFileNameSuffix = ".part";
    makeDownloader(hints);
    // These folders do not exist yet, and the task still has to succeed there.
    const std::string destination = path("new/folder/file.bin");

    // This overload takes request header fields before the identifier.
    auto task = downloader->createDownloadFileTask(server.url("/file.bin"), destination, {{"X-Token", "abc"}}, "f");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->storagePath, destination);

    ASSERT_TRUE(pumpUntil([this] { return !progress.empty() && progress.back().totalBytesReceived == 1000; }));
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(fs::exists(destination));
    // The partial bytes sit under the hinted suffix while the destination is still absent.
    EXPECT_EQ(readFile(destination + ".part"), body.substr(0, 1000));

    server.releaseHeld();
    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "file");
    EXPECT_EQ(finishes[0].storagePath, destination);
    EXPECT_TRUE(readFile(destination) == body);
    // The suffix file is gone once the download has moved into place.
    EXPECT_FALSE(fs::exists(destination + ".part"));

    // File progress: the bytes of each step add up to the total.
    int64_t sum = 0;
    for (const Progress& step : progress) {
        sum += step.bytesReceived;
        EXPECT_EQ(step.totalBytesReceived, sum);
        EXPECT_EQ(step.totalBytesExpected, static_cast<int64_t>(body.size()));
    }
    EXPECT_EQ(sum, static_cast<int64_t>(body.size()));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The server stores header names in lower case.
    EXPECT_EQ(requests[0].headers.at("x-token"), "abc");
    // No resume file existed, so no Range header was sent.
    EXPECT_EQ(requests[0].headers.count("range"), 0u);
}

TEST_F(DownloaderTest, FileTaskReplacesAnExistingFile) {
    server.setRoute("/v2", HttpRoute::withBody("second version"));
    makeDownloader();
    const std::string destination = path("asset.json");
    // The old content is longer, so any leftover tail would show in the comparison.
    writeFile(destination, "first version, longer than the second");

    downloader->createDownloadFileTask(server.url("/v2"), "file://" + destination, "f");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "file");
    EXPECT_EQ(readFile(destination), "second version");
}

struct ResumeCase {
    const char* name;
    bool serverHonoursRange;
    std::map<std::string, std::string> header;
    // Whether the partial file should be continued rather than started over.
    bool expectRangeRequest;
};

void PrintTo(const ResumeCase& resumeCase, std::ostream* os) {
    *os << resumeCase.name;
}

class DownloaderResumeTest : public DownloaderTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(DownloaderResumeTest, ContinuesOrRestartsThePartialFile) {
    const ResumeCase& resumeCase = GetParam();
    const std::string body = patternBody(50000);
    HttpRoute route = HttpRoute::withBody(body);
    route.honourRange = resumeCase.serverHonoursRange;
    server.setRoute("/big.bin", route);
    makeDownloader();
    const std::string destination = path("big.bin");
    // The first 3000 bytes are right, except that the restart cases must not
    // keep them: mark them so a kept prefix shows.
    std::string partial = body.substr(0, 3000);
    if (!resumeCase.expectRangeRequest) {
        // The X's differ from the real prefix, so a restart that kept them would fail the final
        // comparison.
        partial.assign(3000, 'X');
    }
    writeFile(destination + ".tmp", partial);

    // When header fields are given, the downloader asks for no range.
    downloader->createDownloadFileTask(server.url("/big.bin"), destination, resumeCase.header, "r");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "file") << finishes[0].message;
    EXPECT_TRUE(readFile(destination) == body);
    EXPECT_FALSE(fs::exists(destination + ".tmp"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    if (resumeCase.header.empty()) {
        // Whenever no header fields are given, the request asks for the rest from byte 3000, even
        // if the server then ignores it.
        EXPECT_EQ(requests[0].headers.at("range"), "bytes=3000-");
    } else {
        EXPECT_EQ(requests[0].headers.count("range"), 0u);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().totalBytesReceived, static_cast<int64_t>(body.size()));
    EXPECT_EQ(progress.back().totalBytesExpected, static_cast<int64_t>(body.size()));
    if (resumeCase.expectRangeRequest) {
        // A resumed task includes the 3000 kept bytes in its first total.
        EXPECT_EQ(progress.front().totalBytesReceived, 3000 + progress.front().bytesReceived);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderResumeTest,
    testing::Values(ResumeCase{"range_honoured", true, {}, true},
                    ResumeCase{"range_ignored_restarts", false, {}, false},
                    ResumeCase{"header_fields_restart", true, {{"Accept", "*/*"}}, false}),
    [](const testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, UnusableResumeFileIsDeletedAndReported) {
    const std::string body = patternBody(4000);
    HttpRoute route = HttpRoute::withBody(body);
    route.honourRange = true;
    server.setRoute("/small.bin", route);
    makeDownloader();
    const std::string destination = path("small.bin");
    writeFile(destination + ".tmp", patternBody(5000)); // longer than the resource: 416

    auto task = downloader->createDownloadFileTask(server.url("/small.bin"), destination, "u");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "error");
    EXPECT_EQ(finishes[0].errorCode, Downloader::ERROR_IMPL_INTERNAL);
    // The server answers 416, which curl reports as a range error.
    EXPECT_EQ(finishes[0].errorCodeInternal, CURLE_RANGE_ERROR);
    EXPECT_TRUE(finishes[0].storagePath.empty());
    // The caller's task object has its storage path cleared as well.
    EXPECT_TRUE(task->storagePath.empty());
    EXPECT_FALSE(fs::exists(destination + ".tmp"));
    EXPECT_FALSE(fs::exists(destination));

    // Without the resume file the next attempt starts over and succeeds.
    downloader->createDownloadFileTask(server.url("/small.bin"), destination, "again");
    ASSERT_TRUE(pumpUntilFinished(2));
    EXPECT_EQ(finishes[1].kind, "file");
    EXPECT_TRUE(readFile(destination) == body);
}

TEST_F(DownloaderTest, EmptySuffixLeavesNoFileBehindOnFailure) {
    HttpRoute route = truncatedRoute();
    server.setRoute("/cut", route);
    DownloaderHints hints;
    // With an empty suffix there is no separately named partial file, and a failure must still
    // leave nothing behind.
    hints.tempFileNameSuffix = "";
    makeDownloader(hints);

    downloader->createDownloadFileTask(server.url("/cut"), path("cut.bin"), "c");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "error");
    // Neither a partial file nor a final file remains.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(DownloaderTest, UnwritableDestinationIsAFileError) {
    server.setRoute("/a", HttpRoute::withBody("abc"));
    makeDownloader();
    // A plain file where a folder should be makes the destination's parent path unusable.
    writeFile(path("plain-file"), "not a folder");

    downloader->createDownloadFileTask(server.url("/a"), path("plain-file/a.bin"), "w");

    ASSERT_TRUE(pumpUntilFinished(1));
    EXPECT_EQ(finishes[0].kind, "error");
    EXPECT_EQ(finishes[0].errorCode, Downloader::ERROR_FILE_OP_FAILED);
    // The filesystem's errno is passed through as the internal code.
    EXPECT_EQ(finishes[0].errorCodeInternal, ENOTDIR);
    EXPECT_FALSE(finishes[0].message.empty());
}

TEST_F(DownloaderTest, TwoTasksForOnePathDoNotShareTheirPartialFile) {
    const std::string body = patternBody(30000);
    HttpRoute route = HttpRoute::withBody(body);
    route.holdAfterBodyBytes = 1000;
    server.setRoute("/same.bin", route);
    makeDownloader();
    const std::string destination = path("same.bin");

    downloader->createDownloadFileTask(server.url("/same.bin"), destination, "first");
    downloader->createDownloadFileTask(server.url("/same.bin"), destination, "second");
    // Both transfers run at once, each stalled after 1000 bytes.
    ASSERT_TRUE(pumpUntil([this] { return server.heldRequests() == 2; }));
    server.releaseHeld();

    ASSERT_TRUE(pumpUntilFinished(2));
    EXPECT_EQ(finishes[0].kind, "file") << finishes[0].message;
    EXPECT_EQ(finishes[1].kind, "file") << finishes[1].message;
    EXPECT_TRUE(readFile(destination) == body);
    // Only the final file remains; no temporary file from either task is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(DownloaderCurlPaths, StoragePathsResolveLikeFileLocations) {
    // The documents directory is static state, so it is reset to empty at the end for later tests.
    DownloaderCurl::setDocumentsDirectory("/data/game");
    // File URLs are percent-decoded.
    EXPECT_EQ(DownloaderCurl::resolveStoragePath("file:///tmp/a%20b.bin"), "/tmp/a b.bin");
    // A localhost host, the query and the fragment are all dropped.
    EXPECT_EQ(DownloaderCurl::resolveStoragePath("file://localhost/tmp/x?y#z"), "/tmp/x");
    EXPECT_EQ(DownloaderCurl::resolveStoragePath("/abs/x.bin"), "/abs/x.bin");
    EXPECT_EQ(DownloaderCurl::resolveStoragePath("a/b.bin"), "/data/game/a/b.bin");
    DownloaderCurl::setDocumentsDirectory("");
    EXPECT_EQ(DownloaderCurl::resolveStoragePath("a/b.bin"), "a/b.bin");
}

// ---- Abort and destruction ----

TEST_F(DownloaderTest, AbortEndsRunningAndWaitingTasksOnceAndKeepsTheResumeFile) {
    HttpRoute route = HttpRoute::withBody(patternBody(20000));
    route.holdAfterBodyBytes = 1000;
    server.setRoute("/held.bin", route);
    server.setRoute("/quick", HttpRoute::withBody("quick"));
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 1;
    // With one slot, "waiting" cannot start while "running" holds it.
    makeDownloader(hints);
    const std::string destination = path("held.bin");

    auto running = downloader->createDownloadFileTask(server.url("/held.bin"), destination, "running");
    auto waiting = downloader->createDownloadDataTask(server.url("/quick"), "waiting");
    // The running file task has stalled with 1000 bytes written.
    ASSERT_TRUE(pumpUntil([this] { return !progress.empty() && progress.back().totalBytesReceived == 1000; }));

    downloader->abort(*waiting);
    // Aborting the waiting task first fixes the order of the two reports.
    downloader->abort(*running);
    ASSERT_TRUE(pumpUntilFinished(2));
    downloader->abort(*running); // ended already: nothing happens
    // Releasing afterwards shows that the aborted transfer sends no late report.
    server.releaseHeld();
    pumpFor(std::chrono::milliseconds(200));

    ASSERT_EQ(finishes.size(), 2u);
    for (const Finish& finish : finishes) {
        EXPECT_EQ(finish.kind, "error");
        EXPECT_EQ(finish.errorCode, Downloader::ERROR_IMPL_INTERNAL);
        EXPECT_EQ(finish.errorCodeInternal, Downloader::ERROR_ABORT);
        EXPECT_EQ(finish.message, "downloadFile:fail abort");
    }
    EXPECT_EQ(finishes[0].identifier, "waiting");
    EXPECT_EQ(finishes[1].identifier, "running");
    // The aborted waiting task never sent its request.
    EXPECT_EQ(server.requestCount("/quick"), 0u);
    EXPECT_FALSE(fs::exists(destination));
    // The resume file keeps the 1000 bytes received before the abort.
    EXPECT_EQ(fs::file_size(destination + ".tmp"), 1000u);
}

TEST_F(DownloaderTest, DestroyingTheDownloaderStopsEveryReport) {
    HttpRoute midBody = HttpRoute::withBody(patternBody(20000));
    midBody.holdAfterBodyBytes = 1000;
    server.setRoute("/mid.bin", midBody);
    HttpRoute beforeHead = HttpRoute::withBody("late");
    beforeHead.holdUntilReleased = true;
    server.setRoute("/late", beforeHead);
    server.setRoute("/quick", HttpRoute::withBody("quick"));
    DownloaderHints hints;
    // With three slots, mid stalls after 1000 bytes, late stalls before its headers, and quick
    // completes.
    hints.countOfMaxProcessingTasks = 3;
    makeDownloader(hints);

    downloader->createDownloadFileTask(server.url("/mid.bin"), path("mid.bin"), "mid");
    downloader->createDownloadDataTask(server.url("/late"), "late");
    downloader->createDownloadDataTask(server.url("/quick"), "quick");
    // The single report so far is quick's.
    ASSERT_TRUE(pumpUntil([this] { return server.heldRequests() == 2 && finishes.size() == 1; }));
    const size_t progressBefore = progress.size();

    // Served but not pumped: its report waits in the scheduler's queue
    // when the downloader goes.
    downloader->createDownloadDataTask(server.url("/quick"), "queued");
    downloader->createDownloadDataTask(server.url("/late"), "waiting"); // no free slot
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    // Waits without pumping frames, so the queued task's completion cannot be delivered.
    while (server.requestCount("/quick") < 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives the finished transfer time to post its report.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t reportsBefore = finishes.size();
    EXPECT_EQ(reportsBefore, 1u);

    // Destroyed with one report queued, two transfers held and one task waiting for a slot.
    downloader.reset();
    server.releaseHeld();
    pumpFor(std::chrono::milliseconds(300));

    // No report of any kind arrives after destruction.
    EXPECT_EQ(finishes.size(), reportsBefore);
    EXPECT_EQ(progress.size(), progressBefore);
    EXPECT_FALSE(fs::exists(path("mid.bin")));
    // The stalled file task keeps its resume file when the downloader is destroyed.
    EXPECT_EQ(fs::file_size(path("mid.bin.tmp")), 1000u);
}

TEST_F(DownloaderTest, CallbackMayDestroyTheDownloader) {
    server.setRoute("/missing", HttpRoute::withBody("", 404));
    makeDownloader();
    int errors = 0;
    downloader->onTaskError = [this, &errors](const DownloadTask&, int, int, const std::string&) {
        ++errors;
        // Destroying the downloader inside the callback must suppress the second task's report.
        downloader.reset();
    };

    downloader->createDownloadDataTask(server.url("/missing"), "a");
    downloader->createDownloadDataTask(server.url("/missing"), "b");

    ASSERT_TRUE(pumpUntil([&errors] { return errors > 0; }));
    pumpFor(std::chrono::milliseconds(200));
    // Only the first task's error arrived.
    EXPECT_EQ(errors, 1);
}

} // namespace
