/*
 * Tests HttpClient, HttpRequest and HttpResponse against a LocalHttpServer on loopback. Each
 * fixture test starts the server and builds reference-counted request records. Each record's
 * callback copies the response into an Outcome. The test sends the record through the client and
 * pumps the scheduler until that callback has run. TearDown releases every record made and stops
 * the server. The cases cover method and body rules, header filtering, redirects, failures
 * reported as code -1, TLS rejection, timeouts, size limits with and without gzip, buffer growth,
 * and removed or cancelled exchanges.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/network_test_support.h"
#include "support/Gzip.h"
#include "support/LocalHttpServer.h"

namespace {

using keel::network::HttpClient;
using keel::network::HttpRequest;
using keel::network::HttpResponse;
using keeltest::HttpRoute;
using keeltest::LocalHttpServer;
using keeltest::RecordedRequest;

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
public:
    // Binding to port 0 lets the kernel choose a free loopback port. Because listen is never
    // called, connecting to it is refused. The port stays reserved while the socket is open.
    RefusingPort() {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname treats length as in/out, so it must start at the size of the address buffer.
        socklen_t length = sizeof(address);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname fills in the chosen port in network byte order, so ntohs converts it before
        // it is stored.
        _port = ntohs(address.sin_port);
    }
    // Closing the descriptor gives the port back, so it only refuses connections for the lifetime
    // of the object.
    ~RefusingPort() { ::close(_fd); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

private:
    int _fd = -1;
    uint16_t _port = 0;
};

// Holds copies of what the callback saw, so the test body can check them after the pump returns.
struct Outcome {
    bool called = false;
    bool succeed = false;
    int64_t code = 0;
    std::string header;
    std::string body;
    size_t bodyCapacity = 0; // of the buffer the record holds
    std::string error;
};

class HttpClientTest : public testing::Test {
protected:
    // If the server cannot start, the ASSERT here stops the test before any request is built.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // A record with a callback that keeps what it was told.
    HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url, Outcome* outcome) {
        // The record is created with new and kept in _requests, so its final release happens in
        // TearDown rather than in the test.
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        // The callback keeps a raw pointer to an Outcome on the test's stack. The callback must
        // run, be cleared or be cancelled before that Outcome goes out of scope.
        request->setResponseCallback([outcome](HttpClient*, HttpResponse* response) {
            outcome->called = true;
            outcome->succeed = response->isSucceed();
            outcome->code = response->getResponseCode();
            outcome->header.assign(response->getResponseHeader().begin(), response->getResponseHeader().end());
            outcome->body.assign(response->getResponseData().begin(), response->getResponseData().end());
            // Capacity, not size, is kept so that tests can see how far the client grew the body
            // buffer.
            outcome->bodyCapacity = response->getResponseData().capacity();
            outcome->error = response->getErrorBuffer();
        });
        _requests.push_back(request);
        return request;
    }

    // Returns whether the callback ran before pump.until stopped waiting, which is why callers
    // wrap it in ASSERT_TRUE.
    bool exchange(HttpRequest* request, Outcome* outcome) {
        client.send(request);
        return pump.until([outcome] { return outcome->called; });
    }

    // Records are released before the server stops, one release per record made by makeRequest.
    void TearDown() override {
        for (HttpRequest* request : _requests) {
            request->release();
        }
        server.stop();
    }

    keeltest::SchedulerPump pump;
    LocalHttpServer server;
    HttpClient client;

private:
    std::vector<HttpRequest*> _requests;
};

// Pins the defaults of a new record: UNKNOWN type, a 10-second timeout, and no callback, URL, body
// or headers.
TEST(HttpRecords, NewRequestIsUnknownWithTenSecondsAndNoCallback) {
    HttpRequest request;
    EXPECT_EQ(request.getRequestType(), HttpRequest::Type::UNKNOWN);
    EXPECT_FLOAT_EQ(request.getTimeout(), 10.0f);
    EXPECT_FALSE(request.getResponseCallback());
    EXPECT_TRUE(request.getUrl().empty());
    EXPECT_TRUE(request.getRequestData().empty());
    EXPECT_TRUE(request.getHeaders().empty());
}

// Constructing a response takes one reference to its request, raising the count from 1 to 2.
// Releasing the response drops it back to 1. A null request is accepted and simply stored as null.
TEST(HttpRecords, ResponseHoldsItsRequestOnce) {
    auto* request = new HttpRequest();
    auto* response = new HttpResponse(request);
    EXPECT_EQ(request->getReferenceCount(), 2);
    EXPECT_FALSE(response->isSucceed());
    response->release();
    EXPECT_EQ(request->getReferenceCount(), 1);
    request->release();
    HttpResponse withoutRequest(nullptr); // nothing to release
    EXPECT_EQ(withoutRequest.getHttpRequest(), nullptr);
}

struct MethodCase {
    HttpRequest::Type type;
    std::string body;
    std::string sentMethod;
    std::string sentBody;
    // true when the server must see a Content-Length header.
    bool sendsLength; // Content-Length on the wire
};

class HttpClientMethodTest : public HttpClientTest, public testing::WithParamInterface<MethodCase> {};

// Only POST and PUT carry a body. GET, HEAD, DELETE and UNKNOWN drop it, and UNKNOWN goes out as
// GET. No Expect header is sent, even for the 3000-byte PUT.
TEST_P(HttpClientMethodTest, SendsTheMethodAndABodyOnlyForPostAndPut) {
    const MethodCase& c = GetParam();
    server.setRoute("/echo", HttpRoute::withBody("ok"));
    Outcome outcome;
    HttpRequest* request = makeRequest(c.type, server.url("/echo"), &outcome);
    request->setRequestData(c.body.data(), c.body.size());
    ASSERT_TRUE(exchange(request, &outcome));
    ASSERT_TRUE(outcome.succeed) << outcome.error;
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.sentMethod);
    EXPECT_EQ(seen[0].body, c.sentBody);
    EXPECT_EQ(seen[0].headers.count("content-length") == 1, c.sendsLength);
    EXPECT_EQ(seen[0].headers.count("expect"), 0u);
}

// The last case shows that an empty POST still sends a Content-Length header.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientMethodTest,
    testing::Values(MethodCase{HttpRequest::Type::GET, "body", "GET", "", false},
                    MethodCase{HttpRequest::Type::HEAD, "body", "HEAD", "", false},
                    MethodCase{HttpRequest::Type::DELETE, "body", "DELETE", "", false},
                    MethodCase{HttpRequest::Type::UNKNOWN, "body", "GET", "", false},
                    MethodCase{HttpRequest::Type::POST, "a=1&b=2", "POST", "a=1&b=2", true},
                    MethodCase{HttpRequest::Type::PUT, std::string(3000, 'x'), "PUT", std::string(3000, 'x'), true},
                    MethodCase{HttpRequest::Type::POST, "", "POST", "", true}));

TEST_F(HttpClientTest, SendsHeaderLinesAndDropsThoseThatBreakTheRequest) {
    server.setRoute("/echo", HttpRoute::withBody("ok"));
    Outcome outcome;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/echo"), &outcome);
    // The server's record lowercases names. "X-Empty: " arrives with an empty value. The
    // colon-less "X-Solo" is recorded with the value "X-Solo". A value containing CRLF is dropped
    // whole, so neither X-Bad nor the injected line reaches the server. A name containing a space
    // is dropped too.
    request->setHeaders({"X-One: 1", "X-Empty: ", "X-Solo", "X-Bad: a\r\nX-Injected: yes", "Bad Name: 2"});
    ASSERT_TRUE(exchange(request, &outcome));
    const RecordedRequest seen = server.requests().at(0);
    EXPECT_EQ(seen.headers.at("x-one"), "1");
    EXPECT_EQ(seen.headers.at("x-empty"), "");
    EXPECT_EQ(seen.headers.at("x-solo"), "X-Solo");
    EXPECT_EQ(seen.headers.count("x-bad"), 0u);
    EXPECT_EQ(seen.headers.count("x-injected"), 0u);
    EXPECT_EQ(seen.headers.count("bad name"), 0u);
}

TEST_F(HttpClientTest, ErrorStatusIsACompletedExchangeWithHeadersAndBody) {
    HttpRoute route = HttpRoute::withBody("missing", 404);
    // Two Set-Cookie fields in different case are expected to be joined as "a=1, b=2" under the
    // first spelling.
    route.headers = {{"Set-Cookie", "a=1"}, {"X-Kind", "test"}, {"set-cookie", "b=2"}};
    server.setRoute("/missing", route);
    Outcome outcome;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url("/missing"), &outcome), &outcome));
    // A 404 still counts as succeed because a response arrived; only transport failures report
    // false.
    EXPECT_TRUE(outcome.succeed);
    EXPECT_EQ(outcome.code, 404);
    EXPECT_EQ(outcome.body, "missing");
    // The status line, then one line per field (repeated ones joined), no
    // final line break.
    EXPECT_EQ(outcome.header,
              "HTTP/1.1 404 Not Found\nContent-Length: 7\nConnection: close\nSet-Cookie: a=1, b=2\nX-Kind: test");
}

// After the 303, the POST to /old becomes a bodiless GET to /new. The intermediate response's
// X-Old header must not leak into the reported header.
TEST_F(HttpClientTest, RedirectIsFollowedAndOnlyTheLastResponseCounts) {
    HttpRoute moved = HttpRoute::redirectTo("/new", 303);
    moved.headers.emplace_back("X-Old", "1");
    server.setRoute("/old", moved);
    server.setRoute("/new", HttpRoute::withBody("new place"));
    Outcome outcome;
    HttpRequest* request = makeRequest(HttpRequest::Type::POST, server.url("/old"), &outcome);
    request->setRequestData("form", 4);
    ASSERT_TRUE(exchange(request, &outcome));
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body, "new place");
    EXPECT_EQ(outcome.header.find("X-Old"), std::string::npos);
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET"); // 303: the next request is a GET without the body
    EXPECT_EQ(seen[1].body, "");
}

// A refused connect yields succeed false, code -1, an empty header and a non-empty error of at
// most 255 bytes.
TEST_F(HttpClientTest, RefusedConnectionFailsWithMinusOneAndADescription) {
    RefusingPort refusing;
    Outcome outcome;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, refusing.url("/"), &outcome), &outcome));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_LE(outcome.error.size(), 255u);
    EXPECT_TRUE(outcome.header.empty());
}

// The client rejects the self-signed certificate, so the server records a failed handshake and
// never a request for /secret.
TEST_F(HttpClientTest, SelfSignedCertificateFailsTheExchange) {
    LocalHttpServer tls;
    ASSERT_TRUE(tls.startTls());
    tls.setRoute("/secret", HttpRoute::withBody("must not arrive"));
    Outcome outcome;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, tls.url("/secret"), &outcome), &outcome));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_TRUE(outcome.body.empty());
    // The server counts the refused handshake on its own thread, which may
    // be after the client has already reported the failure.
    EXPECT_TRUE(pump.until([&tls] { return tls.failedHandshakes() >= 1; })) << tls.failedHandshakes();
    EXPECT_EQ(tls.requestCount("/secret"), 0u);
}

TEST_F(HttpClientTest, StalledResponseFailsAfterTheRecordsTimeout) {
    HttpRoute stalled = HttpRoute::withBody("late");
    stalled.holdUntilReleased = true;
    server.setRoute("/stalled", stalled);
    Outcome outcome;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/stalled"), &outcome);
    // With the server holding the response, the 1-second record timeout is what ends the exchange
    // with code -1.
    request->setTimeout(1.0f);
    ASSERT_TRUE(exchange(request, &outcome));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
}

// With a 4096-byte limit, /big fails on its declared 5000 bytes. /chunked fails as its 1000-byte
// chunks pass the limit. Each error text includes the limit number.
TEST_F(HttpClientTest, BodyOverTheLimitFailsTheExchange) {
    server.setRoute("/big", HttpRoute::withBody(std::string(5000, 'b')));
    HttpRoute chunked = HttpRoute::withBody(std::string(5000, 'c'));
    chunked.chunkedEncoding = true; // no declared length: stopped while it comes
    chunked.chunkSize = 1000;
    server.setRoute("/chunked", chunked);
    client.setMaxResponseBytes(4096);
    for (const char* path : {"/big", "/chunked"}) {
        Outcome outcome;
        ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url(path), &outcome), &outcome));
        EXPECT_FALSE(outcome.succeed) << path;
        EXPECT_NE(outcome.error.find("4096"), std::string::npos) << outcome.error;
    }
    // HEAD is told the length of a body it does not get.
    Outcome head;
    // A HEAD response declares 5000 bytes but carries no body, so the limit is not hit and the
    // exchange succeeds.
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::HEAD, server.url("/big"), &head), &head));
    EXPECT_TRUE(head.succeed) << head.error;
    EXPECT_NE(head.header.find("Content-Length: 5000"), std::string::npos);
}

// Wraps gzip-compressed content in a route that labels it with Content-Encoding gzip.
HttpRoute gzipRoute(const std::string& content) {
    HttpRoute route = HttpRoute::withBody(keeltest::gzipped(content));
    route.headers.emplace_back("Content-Encoding", "gzip");
    return route;
}

TEST_F(HttpClientTest, GzipBodyArrivesDecoded) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    server.setRoute("/gzip", gzipRoute(text));
    Outcome outcome;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url("/gzip"), &outcome), &outcome));
    ASSERT_TRUE(outcome.succeed) << outcome.error;
    EXPECT_EQ(outcome.body, text);
    // The client must advertise gzip in Accept-Encoding for the server to send compressed content.
    EXPECT_NE(server.requests().at(0).headers.at("accept-encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, GzipBodyDecodingPastTheLimitStopsBeforeTheRestArrives) {
    // 4 KiB on the wire that decode to 4 MiB: the first half alone is far
    // past the limit. The server holds the second half back until the
    // exchange has ended, so it ends on the first half.
    HttpRoute bomb = gzipRoute(std::string(4u << 20, '\0'));
    // The server sends only the first half of the compressed bytes, then waits.
    bomb.holdAfterBodyBytes = bomb.body.size() / 2;
    server.setRoute("/bomb", bomb);
    // 256u << 10 is 262144, the number the error text is expected to contain.
    client.setMaxResponseBytes(256u << 10);
    Outcome outcome;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url("/bomb"), &outcome), &outcome));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_NE(outcome.error.find("262144"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.body.empty());
    // Lets the held half go out so the server's connection can finish before TearDown stops it.
    server.releaseHeld();
}

TEST_F(HttpClientTest, BodyIsHeldInOneBufferNoLargerThanTheLimit) {
    // Both arrive in many pieces; a buffer doubling with each would end at
    // 128 KiB for either.
    constexpr size_t kLimit = 100000;
    // Both bodies are exactly kLimit bytes, so a body equal to the limit must still succeed.
    const std::string declared(kLimit, 'd');
    std::string decoded;
    // Appends comma-separated numbers until the text reaches at least kLimit bytes, then resize
    // trims it to exactly kLimit.
    for (size_t i = 0; decoded.size() < kLimit; ++i) {
        decoded += std::to_string(i * 7919) + ",";
    }
    decoded.resize(kLimit);
    server.setRoute("/declared", HttpRoute::withBody(declared));
    server.setRoute("/decoded", gzipRoute(decoded));
    client.setMaxResponseBytes(kLimit);

    Outcome plain;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url("/declared"), &plain), &plain));
    ASSERT_TRUE(plain.succeed) << plain.error;
    EXPECT_EQ(plain.body, declared);
    // Content-Length is known up front, so the buffer is sized to 100000 at once rather than
    // grown.
    EXPECT_EQ(plain.bodyCapacity, kLimit); // the declared length, at once

    Outcome gzip;
    ASSERT_TRUE(exchange(makeRequest(HttpRequest::Type::GET, server.url("/decoded"), &gzip), &gzip));
    ASSERT_TRUE(gzip.succeed) << gzip.error;
    EXPECT_EQ(gzip.body, decoded);
    // A decoded length is not declared, yet capacity must stay within 100000 rather than the
    // 131072 that doubling would reach.
    EXPECT_LE(gzip.bodyCapacity, kLimit);
}

TEST_F(HttpClientTest, RemovedCallbackCallsNobodyAndBothRecordsAreGivenBack) {
    server.setRoute("/quick", HttpRoute::withBody("quick"));
    Outcome outcome;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/quick"), &outcome);
    client.send(request);
    // The references are held by the test's own record, by the client and by the response.
    EXPECT_EQ(request->getReferenceCount(), 3); // the owner, the client, the response
    // Clearing the callback after send means the client finds nothing to call when the exchange
    // ends.
    request->setResponseCallback(nullptr);
    ASSERT_TRUE(pump.until([this] { return client.getTransferCount() == 0; }));
    EXPECT_FALSE(outcome.called);
    // Once no transfers remain, the client and the response have both released their references.
    EXPECT_EQ(request->getReferenceCount(), 1);
}

TEST_F(HttpClientTest, CancelledExchangeIsNeverReported) {
    HttpRoute held = HttpRoute::withBody("held");
    held.holdUntilReleased = true;
    server.setRoute("/held", held);
    Outcome outcome;
    HttpRequest* request = makeRequest(HttpRequest::Type::GET, server.url("/held"), &outcome);
    client.send(request);
    // Waiting until the server holds the request makes sure the cancel lands mid-transfer.
    ASSERT_TRUE(pump.until([this] { return server.heldRequests() == 1; }));
    // The cancel drops the client's and the response's references at once. The next two checks
    // pass without any pumping.
    client.cancel(request);
    EXPECT_EQ(request->getReferenceCount(), 1);
    EXPECT_EQ(client.getTransferCount(), 0u);
    server.releaseHeld();
    // Gives a late completion 200 ms to fire the callback, which must still not happen.
    pump.forMilliseconds(200);
    EXPECT_FALSE(outcome.called);
}

} // namespace
