/*
 * Tests XMLHttpRequest against a local HTTP server while the test itself turns the shared
 * scheduler through SchedulerPump. The fixture wires every callback to a recorder that stores
 * "event:readyState", so each test can compare the exact order of events and the state seen in
 * each one. It also counts onTransferEnded calls on their own. The "/held" route keeps its answer
 * until the test releases it, which lets tests abort, time out, reopen or destroy the object while
 * a transfer is in flight. A derived fixture skips the network by building HttpResponse objects
 * and handing them straight to onResponse.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "network/HttpClient.h"
#include "network/HttpResponse.h"
#include "network/XMLHttpRequest.h"
#include "network/network_test_support.h"
#include "support/LocalHttpServer.h"

namespace {

using keel::network::HttpClient;
using keel::network::HttpRequest;
using keel::network::HttpResponse;
using keeltest::HttpRoute;
using keeltest::LocalHttpServer;
using State = XMLHttpRequest::ReadyState;

// A frame of the tests' scheduler, in seconds: the time-out timer counts these.
constexpr float kFrame = 0.05f;

class XMLHttpRequestTest : public testing::Test {
protected:
    // The server must be running before routes are set; a failed start ends the test here, before
    // any route or object exists.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        server.setRoute("/text", HttpRoute::withBody("hello"));
        server.setRoute("/missing", HttpRoute::withBody("no such thing", 404));
        HttpRoute held = HttpRoute::withBody("held body");
        // The server keeps requests to this route open until releaseHeld(), and counts them in
        // heldRequests().
        held.holdUntilReleased = true;
        server.setRoute("/held", held);
        xhr = new XMLHttpRequest();
        // Each event with the ready state it saw.
        auto record = [this](const char* name) {
            // The name points at a string literal, so it stays valid for the fixture's life.
            // state() is read when the handler fires, so "load:4" means the object was DONE inside
            // onload.
            return [this, name] { events.push_back(std::string(name) + ":" + std::to_string(state())); };
        };
        xhr->onloadstart = record("loadstart");
        xhr->onload = record("load");
        xhr->onloadend = record("loadend");
        xhr->onreadystatechange = record("readystatechange");
        xhr->onabort = record("abort");
        xhr->onerror = record("error");
        xhr->ontimeout = record("timeout");
        // Counted apart from the events because after a time-out or an abort the ready state is
        // already back to 0, so waits key on this count instead.
        xhr->onTransferEnded = [this] { ++transfersEnded; };
    }

    // The pointer is null when a test has already released the object itself.
    void TearDown() override {
        if (xhr != nullptr) {
            xhr->release();
        }
        server.stop();
    }

    int state() const { return static_cast<int>(xhr->getReadyState()); }

    // This is a prefix match on the recorded strings, so "load" is also satisfied by "loadstart:1"
    // or "loadend:4".
    bool waitForEvent(const std::string& event) {
        return pump.until([this, &event] {
            for (const std::string& seen : events) {
                if (seen.compare(0, event.size(), event) == 0) {
                    return true;
                }
            }
            return false;
        });
    }

    // Frames until the transfer in flight ended.
    bool waitForEnd() {
        // isSending() turns false once the transfer is over, however it ended.
        return pump.until([this] { return !xhr->isSending(); });
    }

    keeltest::SchedulerPump pump;
    LocalHttpServer server;
    XMLHttpRequest* xhr = nullptr;
    std::vector<std::string> events;
    int transfersEnded = 0;
};

TEST_F(XMLHttpRequestTest, NewObjectDefaults) {
    EXPECT_EQ(xhr->getReadyState(), State::UNSENT);
    EXPECT_EQ(xhr->getStatus(), 0);
    EXPECT_EQ(xhr->getResponseType(), XMLHttpRequest::ResponseType::STRING);
    // The default time-out is 10000.
    EXPECT_EQ(xhr->getTimeout(), 10000u);
    EXPECT_EQ(xhr->getResponseText(), "");
    EXPECT_EQ(xhr->getMimeType(), "text");
}

// A 404 still completes the transfer, so load fires, not error. readystatechange:1 comes from
// open(), and the state then jumps straight to 4 without 2 or 3.
TEST_F(XMLHttpRequestTest, CompletedTransferFiresItsEventsInOrder) {
    ASSERT_TRUE(xhr->open("GET", server.url("/missing")));
    xhr->sendRequest();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(events, (std::vector<std::string>{"readystatechange:1", "loadstart:1", "readystatechange:4", "load:4",
                                                "loadend:4"}));
    EXPECT_EQ(xhr->getStatus(), 404);
    EXPECT_EQ(xhr->getStatusText(), "Not Found");
    EXPECT_EQ(xhr->getResponseText(), "no such thing");
    EXPECT_EQ(transfersEnded, 1);
}

TEST_F(XMLHttpRequestTest, FailedTransferIsDoneWithStatusZeroAndTheErrorEvents) {
    server.stop(); // nothing listens any more
    ASSERT_TRUE(server.start());
    // Starting once more gives a port that nothing listens on after the next stop, so the
    // connection is refused.
    const std::string url = server.url("/text");
    server.stop();
    xhr->open("GET", url);
    xhr->sendRequest();
    ASSERT_TRUE(waitForEnd());
    // A refused connection also reaches DONE, but with error in place of load, status 0 and empty
    // status text.
    EXPECT_EQ(events, (std::vector<std::string>{"readystatechange:1", "loadstart:1", "readystatechange:4",
                                                "error:4", "loadend:4"}));
    EXPECT_EQ(xhr->getStatus(), 0);
    EXPECT_EQ(xhr->getStatusText(), "");
    EXPECT_EQ(transfersEnded, 1);
}

TEST_F(XMLHttpRequestTest, TimeoutEndsTheTransferAndALaterRequestWorks) {
    xhr->setTimeout(100);
    EXPECT_EQ(xhr->getTimeout(), 100u);
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    // The time-out is only tested once the request is really in flight on the server.
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    // Three frames of 50 ms carry the timer past 100 ms.
    ASSERT_TRUE(pump.until([this] { return transfersEnded == 1; }, kFrame));
    // A time-out reports state 0 and has no readystatechange:4, unlike abort.
    EXPECT_EQ(events, (std::vector<std::string>{"readystatechange:1", "loadstart:1", "timeout:0", "loadend:0"}));
    EXPECT_FALSE(xhr->isSending());

    // The held answer never reaches the object; the next request runs.
    server.releaseHeld();
    events.clear();
    ASSERT_TRUE(xhr->open("GET", server.url("/text")));
    xhr->sendRequest();
    ASSERT_TRUE(waitForEnd());
    // Extra frames give a late answer to the first request the chance to show up as extra events.
    pump.forMilliseconds(100, kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"readystatechange:1", "loadstart:1", "readystatechange:4", "load:4",
                                                "loadend:4"}));
    EXPECT_EQ(xhr->getResponseText(), "hello");
    EXPECT_EQ(transfersEnded, 2);
}

// A time-out of 0 turns off both the object's own timer and the transport's stall limit.
TEST_F(XMLHttpRequestTest, ZeroTimeoutMeansNoLimit) {
    xhr->setTimeout(0);
    EXPECT_EQ(xhr->getTimeout(), 0u);
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    EXPECT_EQ(xhr->getHttpRequest()->getTimeout(), 0.0f); // no stall limit in the transport either
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    // With frames of 1.0 s and roughly 2 ms of sleep each, 100 ms of wall time is about 50 s of
    // scheduler time, well past the 10000 default.
    pump.forMilliseconds(100, 1.0f); // long frames: no timer fires
    EXPECT_TRUE(xhr->isSending());
    server.releaseHeld();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(xhr->getResponseText(), "held body");
}

TEST_F(XMLHttpRequestTest, TimeoutReadsBackWhatWasSet) {
    for (uint64_t value : {1ull, 8ull, 5000ull, 123456ull}) {
        xhr->setTimeout(value);
        EXPECT_EQ(xhr->getTimeout(), value);
    }
}

// abort() fires its events synchronously: they are checked with no frame pumped after the call.
// The object is then back in UNSENT.
TEST_F(XMLHttpRequestTest, AbortStopsTheTransferAndItsTimer) {
    xhr->setTimeout(100);
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    xhr->abort();
    EXPECT_EQ(events, (std::vector<std::string>{"readystatechange:1", "loadstart:1", "readystatechange:4", "abort:4",
                                                "loadend:4"}));
    EXPECT_EQ(xhr->getReadyState(), State::UNSENT);
    EXPECT_EQ(transfersEnded, 1);
    server.releaseHeld();
    // 300 ms of 50 ms frames carries a 100 ms timer far past its end, so a live timer would add a
    // sixth event.
    pump.forMilliseconds(300, kFrame); // timer and answer would both come now
    EXPECT_EQ(events.size(), 5u);
    // After the abort the shared client holds no transfer.
    EXPECT_EQ(HttpClient::getInstance()->getTransferCount(), 0u);
}

TEST_F(XMLHttpRequestTest, AbortBeforeAnySendDoesNothing) {
    xhr->open("GET", server.url("/text"));
    // Clearing after open drops the readystatechange:1 that open fired.
    events.clear();
    xhr->abort();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(xhr->getReadyState(), State::OPENED);
}

// A request that has ended (in the handler of its end, or later) was told
// so once: abort() fires nothing more and only makes it unsent again.
TEST_F(XMLHttpRequestTest, AbortOfAnEndedRequestFiresNothing) {
    // A server started and stopped right away gives a URL whose connection is refused.
    LocalHttpServer closed;
    ASSERT_TRUE(closed.start());
    const std::string refusedUrl = closed.url("/text");
    closed.stop();
    struct Case {
        const char* name;
        std::string url;
        uint64_t timeoutMs; // 0: no limit
        // A pointer-to-member names which handler to wrap with an abort; every case then uses the
        // same loop.
        std::function<void()> XMLHttpRequest::*abortIn; // null: abort once ended
        std::vector<std::string> events;
    };
    // Aborting inside a handler makes the following loadend see state 0. Aborting after the end
    // only resets the state and fires nothing.
    const Case cases[] = {
        {"in onload", server.url("/text"), 0, &XMLHttpRequest::onload, {"readystatechange:4", "load:4", "loadend:0"}},
        {"after load", server.url("/text"), 0, nullptr, {"readystatechange:4", "load:4", "loadend:4"}},
        {"in onerror", refusedUrl, 0, &XMLHttpRequest::onerror, {"readystatechange:4", "error:4", "loadend:0"}},
        {"in ontimeout", server.url("/held"), 100, &XMLHttpRequest::ontimeout, {"timeout:0", "loadend:0"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::function<void()> record;
        if (test.abortIn != nullptr) {
            // The recorder is kept so that it runs inside the wrapper and is put back at the end
            // of the case.
            record = xhr->*test.abortIn;
            xhr->*test.abortIn = [this, record] {
                record();
                xhr->abort();
            };
        }
        xhr->setTimeout(test.timeoutMs);
        ASSERT_TRUE(xhr->open("GET", test.url));
        xhr->sendRequest();
        // The events are cleared after the send, so loadstart and readystatechange:1 are dropped
        // and each expected list starts later.
        events.clear();
        transfersEnded = 0;
        // Frames of kFrame are needed for the 100 ms time-out case; the other cases end without
        // it.
        ASSERT_TRUE(pump.until([this] { return transfersEnded == 1; }, kFrame));
        if (test.abortIn == nullptr) {
            xhr->abort();
        }
        pump.forMilliseconds(200, kFrame); // past the time-out of 100 ms
        EXPECT_EQ(events, test.events);
        EXPECT_EQ(xhr->getReadyState(), State::UNSENT);
        EXPECT_EQ(transfersEnded, 1);
        if (test.abortIn != nullptr) {
            // The recorder is restored so the next case records only what happens to it.
            xhr->*test.abortIn = record;
        }
    }
}

TEST_F(XMLHttpRequestTest, AnAbortedTransfersAnswerNeverReachesTheNextRequest) {
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    xhr->abort();
    // The held request is reopened and sent again before its answer is released, so that answer
    // arrives while the new transfer runs.
    xhr->open("GET", server.url("/text"));
    xhr->sendRequest();
    server.releaseHeld();
    ASSERT_TRUE(waitForEnd());
    pump.forMilliseconds(200);
    int loads = 0;
    for (const std::string& event : events) {
        // "load:" with the colon matches neither loadstart nor loadend.
        loads += event.compare(0, 5, "load:") == 0 ? 1 : 0;
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(xhr->getResponseText(), "hello");
}

TEST_F(XMLHttpRequestTest, OpenDuringATransferDropsItSilently) {
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    events.clear();
    // Reopening ends the running transfer, as the count shows, without any event: events stays
    // empty even after the held answer comes.
    EXPECT_TRUE(xhr->open("GET", server.url("/text")));
    EXPECT_FALSE(xhr->isSending());
    EXPECT_EQ(transfersEnded, 1);
    server.releaseHeld();
    pump.forMilliseconds(200);
    EXPECT_TRUE(events.empty());
}

TEST_F(XMLHttpRequestTest, OneObjectServesTwoRequestsWithoutCarryingAnythingOver) {
    xhr->open("POST", server.url("/text"));
    EXPECT_TRUE(xhr->setRequestHeader("X-Token", "secret"));
    // Data is filled with exactly 7 bytes, with no terminator.
    const keel::Data body = [] {
        keel::Data data;
        data.copy(reinterpret_cast<const unsigned char*>("payload"), 7);
        return data;
    }();
    xhr->sendData(body);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(xhr->getStatus(), 200);

    // Reopened after a completed transfer: the body, the request headers and
    // the earlier response are gone.
    ASSERT_TRUE(xhr->open("POST", server.url("/missing")));
    EXPECT_EQ(xhr->getStatus(), 0);
    EXPECT_EQ(xhr->getResponseText(), "");
    EXPECT_EQ(xhr->getAllResponseHeaders(), "");
    xhr->sendRequest();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(xhr->getStatus(), 404);

    const std::vector<keeltest::RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "payload");
    // The recorded header names are lowercased, so lookups here use "x-token".
    EXPECT_EQ(seen[0].headers.at("x-token"), "secret");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[1].headers.count("x-token"), 0u);
}

// A method in all lower case is uppercased and one in all upper case is kept. Mixed case "Post"
// goes out as GET. Of these three, only PUT carries the body.
TEST_F(XMLHttpRequestTest, MethodsCountInAllLowerOrAllUpperCaseOnly) {
    const std::pair<const char*, const char*> cases[] = {{"delete", "DELETE"}, {"PUT", "PUT"}, {"Post", "GET"}};
    for (const auto& c : cases) {
        xhr->open(c.first, server.url("/text"));
        xhr->setRequestBody("body", 4);
        xhr->sendRequest();
        ASSERT_TRUE(waitForEnd());
    }
    const std::vector<keeltest::RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].second);
        EXPECT_EQ(seen[i].body, cases[i].second == std::string("PUT") ? "body" : "");
    }
}

TEST_F(XMLHttpRequestTest, SendIsIgnoredWhileATransferRuns) {
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    // The second send hits a running transfer and changes nothing: the server sees one request.
    xhr->sendRequest();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    server.releaseHeld();
    ASSERT_TRUE(waitForEnd());
    pump.forMilliseconds(100);
    EXPECT_EQ(server.requestCount("/held"), 1u);
}

TEST_F(XMLHttpRequestTest, RequestHeadersAreCheckedAndMerged) {
    xhr->open("GET", server.url("/text"));
    // Each refusal returns false and adds nothing: a CR or LF in a name or value, a space in a
    // name, and the Content-Length and Transfer-Encoding names in any letter case.
    EXPECT_FALSE(xhr->setRequestHeader("X-A", "1\r\nX-Injected: yes"));
    EXPECT_FALSE(xhr->setRequestHeader("X-A\n", "1"));
    EXPECT_FALSE(xhr->setRequestHeader("X A", "1"));
    EXPECT_FALSE(xhr->setRequestHeader("Content-Length", "1"));
    EXPECT_FALSE(xhr->setRequestHeader("transfer-encoding", "chunked"));
    EXPECT_TRUE(xhr->setRequestHeader("X-Same", "1"));
    EXPECT_TRUE(xhr->setRequestHeader("X-Same", "2"));
    EXPECT_TRUE(xhr->setRequestHeader("x-same", "3"));
    xhr->sendRequest();
    ASSERT_TRUE(waitForEnd());
    const keeltest::RecordedRequest seen = server.requests().at(0);
    EXPECT_EQ(seen.headers.count("x-injected"), 0u);
    EXPECT_EQ(seen.headers.count("x-a"), 0u);
    EXPECT_EQ(seen.headers.count("content-length"), 0u);
    // The same name again joins the value; another letter case is another field.
    EXPECT_EQ(xhr->getHttpRequest()->getHeaders(), (std::vector<std::string>{"X-Same: 1,2", "x-same: 3"}));
}

// Responses made up here, delivered as the client would deliver them.
class XMLHttpRequestResponseTest : public XMLHttpRequestTest {
protected:
    // A real open and send to "/held" create the transfer's request. A response made up here is
    // then passed to onResponse, standing in for the client. The test drops its own reference
    // afterwards.
    void deliver(const std::string& header, const std::string& body, bool succeed = true, int64_t code = 200) {
        xhr->open("GET", server.url("/held"));
        xhr->sendRequest();
        auto* response = new HttpResponse(xhr->getHttpRequest());
        response->setSucceed(succeed);
        response->setResponseCode(code);
        response->appendResponseHeader(header.data(), header.size());
        response->appendResponseData(body.data(), body.size());
        xhr->onResponse(nullptr, response);
        response->release();
    }
};

TEST_F(XMLHttpRequestResponseTest, StatusLineWithoutTextTakesTheTablesText) {
    // For a status line without text, a known code takes the text from the table; 299 is not in
    // it, so its text is empty.
    deliver("HTTP/1.1 404 ", "", true, 404);
    EXPECT_EQ(xhr->getStatusText(), "Not Found");
    deliver("HTTP/1.1 299 ", "", true, 299);
    EXPECT_EQ(xhr->getStatusText(), "");
    deliver("HTTP/1.1 200 Fine Thanks", "", true, 200);
    EXPECT_EQ(xhr->getStatusText(), "Fine Thanks");
}

TEST_F(XMLHttpRequestResponseTest, ResponseHeadersAreFoundByAnyLetterCase) {
    // The first colon splits each line, so "X-Two: a: b" keeps "a: b" as its value. Names are
    // stored lowercased.
    deliver("HTTP/1.1 200 OK\nContent-Type: application/json\nX-Two: a: b", "{}");
    EXPECT_EQ(xhr->getResponseHeader("content-type"), "application/json");
    EXPECT_EQ(xhr->getResponseHeader("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(xhr->getResponseHeader("x-two"), "a: b");
    EXPECT_EQ(xhr->getResponseHeader("absent"), "");
    // The status line is left out, and each header is written as "name: value\n".
    EXPECT_EQ(xhr->getAllResponseHeaders(), "content-type: application/json\nx-two: a: b\n");
    EXPECT_EQ(xhr->getMimeType(), "application/json");
    xhr->setOverrideMimeType("text/plain");
    EXPECT_EQ(xhr->getMimeType(), "text/plain");
}

TEST_F(XMLHttpRequestResponseTest, BodyIsTextOrBytesByTheResponseType) {
    // STRING keeps the embedded NUL in the text. ARRAY_BUFFER moves the same 3 bytes to
    // getResponseBytes and leaves the text empty.
    deliver("HTTP/1.1 200 OK", std::string("a\0b", 3));
    EXPECT_EQ(xhr->getResponseText(), std::string("a\0b", 3));
    EXPECT_TRUE(xhr->getResponseBytes().empty());
    xhr->setResponseType(XMLHttpRequest::ResponseType::ARRAY_BUFFER);
    deliver("HTTP/1.1 200 OK", std::string("a\0b", 3));
    EXPECT_EQ(xhr->getResponseText(), "");
    EXPECT_EQ(xhr->getResponseBytes(), std::string("a\0b", 3));
}

TEST_F(XMLHttpRequestResponseTest, BodyIsTakenOverFromTheResponseNotCopied) {
    for (auto type : {XMLHttpRequest::ResponseType::STRING, XMLHttpRequest::ResponseType::ARRAY_BUFFER}) {
        xhr->setResponseType(type);
        xhr->open("GET", server.url("/held"));
        xhr->sendRequest();
        auto* response = new HttpResponse(xhr->getHttpRequest());
        response->setSucceed(true);
        response->setResponseCode(200);
        // The body is 1 << 20 = 1048576 bytes, all 'b'.
        response->setResponseData(std::vector<char>(1u << 20, 'b'));
        // The buffer's address is taken before the handover, to prove the very same buffer is
        // kept.
        const char* bytes = response->getResponseData().data();
        xhr->onResponse(nullptr, response);
        // One buffer, the response's own, and nobody else holds the bytes.
        ASSERT_NE(xhr->getResponseBody(), nullptr);
        EXPECT_EQ(xhr->getResponseBody()->data(), bytes);
        EXPECT_EQ(xhr->getResponseBody().use_count(), 1);
        EXPECT_TRUE(response->getResponseData().empty());
        EXPECT_EQ(xhr->getResponseText().size() + xhr->getResponseBytes().size(), 1u << 20);
        response->release();
    }
}

TEST_F(XMLHttpRequestTest, DestroyedWhileSendingCallsNothingAndGivesTheTransferBack) {
    xhr->open("GET", server.url("/held"));
    xhr->sendRequest();
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    events.clear();
    // Releasing during a send hands the transfer back at once: the client's count is already 0
    // before any frame runs.
    xhr->release();
    xhr = nullptr;
    EXPECT_EQ(HttpClient::getInstance()->getTransferCount(), 0u);
    server.releaseHeld();
    pump.forMilliseconds(200);
    // No handler runs and no end is counted, even after the held answer is released.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(transfersEnded, 0);
}

} // namespace
