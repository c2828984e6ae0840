/*
 * Checks that Downloader and HttpClient transfers add no threads of their own, and that each
 * Downloader keeps its own limit on running tasks. SetUp starts a local server whose "/held" route
 * stalls until releaseHeld, so tests can count open transfers, and whose "/quick" route answers at
 * once; TearDown stops it. Each wait goes through pump.until, which the tests assert true once the
 * awaited condition holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/Downloader.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "network/network_test_support.h"
#include "support/LocalHttpServer.h"
#include "support/ThreadCount.h"

namespace {

using keel::network::DownloadTask;
using keel::network::Downloader;
using keel::network::DownloaderHints;
using keel::network::HttpClient;
using keel::network::HttpRequest;
using keel::network::HttpResponse;
using keeltest::HttpRoute;
using keeltest::LocalHttpServer;
using keeltest::threadCount;

class CurlWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        HttpRoute held = HttpRoute::withBody("held");
        held.holdUntilReleased = true;
        server.setRoute("/held", held);
        server.setRoute("/quick", HttpRoute::withBody("quick"));
    }
    void TearDown() override { server.stop(); }

    keeltest::SchedulerPump pump;
    LocalHttpServer server;
};

TEST_F(CurlWorkerTest, DownloadersAndRequestsShareOneThread) {
    auto first = std::make_unique<Downloader>();
    // The first Downloader exists before the count, so any thread it starts is already in the
    // baseline.
    const int threads = threadCount();
    std::vector<std::unique_ptr<Downloader>> more;
    for (int i = 0; i < 4; ++i) {
        more.push_back(std::make_unique<Downloader>());
    }
    HttpClient client;
    int answered = 0;
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < 8; ++i) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(server.url("/held"));
        request->setResponseCallback([&answered](HttpClient*, HttpResponse*) { ++answered; });
        client.send(request);
        requests.push_back(request);
    }
    for (auto& downloader : more) {
        downloader->createDownloadDataTask(server.url("/held"));
    }
    // Eight requests plus four downloader tasks make twelve held connections.
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 12; }));
    // The server's threads for the twelve held connections aside, nothing
    // was added for the downloaders or the requests.
    EXPECT_EQ(threadCount(), threads + 12);
    server.releaseHeld();
    ASSERT_TRUE(pump.until([&answered] { return answered == 8; }));
    for (HttpRequest* request : requests) {
        // The requests were allocated with new and sent by pointer; each is released once all
        // eight have answered.
        request->release();
    }
}

TEST_F(CurlWorkerTest, EachDownloaderKeepsItsOwnLimit) {
    DownloaderHints one;
    one.countOfMaxProcessingTasks = 1;
    Downloader busy(one);
    Downloader other(one);
    std::vector<std::string> done;
    busy.onDataTaskSuccess = [&done](const DownloadTask& task, std::vector<unsigned char>&) {
        done.push_back(task.identifier);
    };
    // Both downloaders share one callback, so done records the completion order across them.
    other.onDataTaskSuccess = busy.onDataTaskSuccess;
    busy.createDownloadDataTask(server.url("/held"), "busy-held");
    busy.createDownloadDataTask(server.url("/quick"), "busy-waiting");
    // The held task now fills busy's single slot, so "busy-waiting" cannot start.
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    // The other downloader's task runs although the first one's slot is taken.
    other.createDownloadDataTask(server.url("/quick"), "other");
    ASSERT_TRUE(pump.until([&done] { return done.size() == 1; }));
    EXPECT_EQ(done[0], "other");
    // Only other's request has reached "/quick"; busy-waiting has not been sent.
    EXPECT_EQ(server.requestCount("/quick"), 1u);
    server.releaseHeld();
    ASSERT_TRUE(pump.until([&done] { return done.size() == 3; }));
    EXPECT_EQ(done[1], "busy-held");
    // busy-waiting starts only after busy-held frees the slot, so it finishes last.
    EXPECT_EQ(done[2], "busy-waiting");
}

} // namespace
