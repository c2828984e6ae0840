#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestApp.h"
#include "network/HttpClient.h"
#include "support/LocalHttpServer.h"

namespace keeltest {
namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_xmlhttprequest";

std::string allBytes() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}

class XMLHttpRequestBinding : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        HttpRoute text = HttpRoute::withBody("hello");
        text.headers = {{"Content-Type", "text/plain"}, {"X-Extra", "1"}};
        server.setRoute("/text", text);
        HttpRoute json = HttpRoute::withBody("{\"a\":1,\"b\":[2,3]}");
        json.headers = {{"Content-Type", "application/json"}};
        server.setRoute("/json", json);
        server.setRoute("/bytes", HttpRoute::withBody(allBytes()));
        server.setRoute("/missing", HttpRoute::withBody("gone", 404));
        server.setRoute("/old", HttpRoute::redirectTo("/text", 301));
        HttpRoute held = HttpRoute::withBody("held");
        held.holdUntilReleased = true;
        server.setRoute("/held", held);
        ASSERT_TRUE(server.start());
        eval("var base = '" + server.url("") + "'; var log = [];"
             "function track(xhr) {"
             "  ['loadstart', 'load', 'loadend', 'readystatechange', 'abort', 'error', 'timeout'].forEach("
             "    function (name) { xhr['on' + name] = function () { log.push(name + ':' + xhr.readyState); }; });"
             "  return xhr;"
             "}");
    }
    void TearDown() override { server.stop(); }

    std::string logText() { return eval("log.join(' ')").toString(); }

    LocalHttpServer server;
};

TEST_F(XMLHttpRequestBinding, NewObjectReadsItsDefaults) {
    EXPECT_EQ(eval("var x = new XMLHttpRequest(); [x.readyState, x.status, x.responseType, x.timeout, "
                   "JSON.stringify(x.response), x.responseXML, x.__mimeType, x instanceof XMLHttpRequest].join()")
                  .toString(),
              "0,0,text,10000,\"\",,text,true");
}

TEST_F(XMLHttpRequestBinding, GetTextWithHeadersAndEventsInOrder) {
    eval("var x = track(new XMLHttpRequest()); x.open('GET', base + '/text'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(eval("[x.status, x.statusText, x.responseText, x.response, x.getResponseHeader('CONTENT-TYPE'), "
                   "x.__mimeType].join('|')")
                  .toString(),
              "200|OK|hello|hello|text/plain|text/plain");
    const std::string all = eval("x.getAllResponseHeaders()").toString();
    EXPECT_NE(all.find("content-type: text/plain\n"), std::string::npos) << all;
    EXPECT_NE(all.find("x-extra: 1\n"), std::string::npos) << all;
}

TEST_F(XMLHttpRequestBinding, JsonResponseParsesWhenDoneAndIsNullOtherwise) {
    eval("var x = new XMLHttpRequest(); x.responseType = 'json'; x.open('GET', base + '/json'); x.send();"
         "var early = x.response; var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    EXPECT_EQ(eval("[early === null, x.responseType, x.response.a, x.response.b.join('+')].join()").toString(),
              "true,json,1,2+3");
    eval("var y = new XMLHttpRequest(); y.responseType = 'json'; y.open('GET', base + '/text'); y.send();"
         "var yDone = false; y.onloadend = function () { yDone = true; };");
    ASSERT_TRUE(frameUntil("yDone"));
    EXPECT_TRUE(eval("y.response === null && y.responseText === 'hello'").toBoolean());
}

TEST_F(XMLHttpRequestBinding, ArrayBufferResponseHoldsTheBytes) {
    eval("var x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', base + '/bytes'); x.send();"
         "var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    EXPECT_EQ(eval("var b = new Uint8Array(x.response); [x.response instanceof ArrayBuffer, b.length, b[0], b[127], "
                   "b[255], x.responseText === ''].join()")
                  .toString(),
              "true,256,0,127,255,true");
}

TEST_F(XMLHttpRequestBinding, PostSendsTheBodyAndHeaders) {
    server.setRoute("/post", HttpRoute::withBody("posted"));
    eval("var x = new XMLHttpRequest(); x.open('POST', base + '/post');"
         "x.setRequestHeader('X-Token', 'abc'); x.setRequestHeader('Content-Type', 'application/json');"
         "x.send('{\"k\":\"v\"}'); var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    // A view into a larger buffer sends exactly its own bytes.
    eval("var y = new XMLHttpRequest(); y.open('PUT', base + '/post');"
         "var whole = new Uint8Array([9, 1, 2, 3, 9]); y.send(new Uint8Array(whole.buffer, 1, 3));"
         "var yDone = false; y.onload = function () { yDone = true; };");
    ASSERT_TRUE(frameUntil("yDone"));
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "{\"k\":\"v\"}");
    EXPECT_EQ(seen[0].headers.at("x-token"), "abc");
    EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, std::string("\x01\x02\x03", 3));
}

TEST_F(XMLHttpRequestBinding, NotFoundIsALoadWithItsStatus) {
    eval("var x = track(new XMLHttpRequest()); x.open('GET', base + '/missing'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(eval("[x.status, x.statusText, x.responseText].join('|')").toString(), "404|Not Found|gone");
}

TEST_F(XMLHttpRequestBinding, RedirectIsFollowed) {
    eval("var x = new XMLHttpRequest(); x.open('GET', base + '/old'); x.send();"
         "var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    EXPECT_EQ(eval("x.status + ' ' + x.responseText").toString(), "200 hello");
}

TEST_F(XMLHttpRequestBinding, RefusedConnectionEndsDoneWithStatusZeroAndAnError) {
    LocalHttpServer gone;
    ASSERT_TRUE(gone.start());
    const std::string url = gone.url("/anything");
    gone.stop();
    eval("var x = track(new XMLHttpRequest()); x.open('GET', '" + url + "'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 error:4 loadend:4");
    EXPECT_EQ(eval("x.status + '|' + x.statusText").toString(), "0|");
}

TEST_F(XMLHttpRequestBinding, SelfSignedServerFailsWithAnError) {
    LocalHttpServer tls;
    ASSERT_TRUE(tls.startTls());
    tls.setRoute("/secret", HttpRoute::withBody("secret"));
    eval("var x = track(new XMLHttpRequest()); x.open('GET', '" + tls.url("/secret") + "'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 error:4 loadend:4");
    EXPECT_EQ(tls.requestCount("/secret"), 0u);
}

TEST_F(XMLHttpRequestBinding, TimeoutEndsASlowRequestAndTheObjectWorksAgain) {
    eval("var x = track(new XMLHttpRequest()); x.timeout = 100; x.open('GET', base + '/held'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:0') >= 0"));
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 timeout:0 loadend:0");
    EXPECT_EQ(eval("x.timeout").toInt32(), 100);
    server.releaseHeld();
    eval("log = []; x.open('GET', base + '/text'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    runFrames(10);
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(eval("x.responseText").toString(), "hello");
}

TEST_F(XMLHttpRequestBinding, AbortInTheMiddleEndsEverything) {
    eval("var x = track(new XMLHttpRequest()); x.timeout = 100; x.open('GET', base + '/held'); x.send();");
    for (int frame = 0; frame < 1000 && server.heldRequests() == 0; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    eval("x.abort();");
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 abort:4 loadend:4");
    EXPECT_EQ(eval("x.readyState").toInt32(), 0);
    server.releaseHeld();
    runFrames(60); // past the time-out and the held answer
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 abort:4 loadend:4");
}

TEST_F(XMLHttpRequestBinding, OneObjectMakesTwoRequestsFromItsOwnHandler) {
    eval("var x = new XMLHttpRequest(); var bodies = [];"
         "x.onload = function () { bodies.push(x.status + ':' + x.responseText);"
         "  if (bodies.length === 1) { x.open('GET', base + '/missing'); x.send(); } };"
         "x.open('POST', base + '/text'); x.setRequestHeader('X-First', 'only'); x.send('first body');");
    ASSERT_TRUE(frameUntil("bodies.length === 2"));
    EXPECT_EQ(eval("bodies.join(' ')").toString(), "200:hello 404:gone");
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].headers.count("x-first"), 0u);
}

TEST_F(XMLHttpRequestBinding, ObjectStaysAliveWhileItsTransferRunsAndGoesAfterwards) {
    eval("var result = ''; (function () { var x = new XMLHttpRequest(); x.open('GET', base + '/held');"
         "  x.onload = function () { result = x.responseText; }; x.send(); })(); jsb.garbageCollect();");
    for (int frame = 0; frame < 1000 && server.heldRequests() == 0; ++frame) {
        loop()->doCaller();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    eval("jsb.garbageCollect();");
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("result === 'held'"));
    // Nothing holds it any more: the next collection finalizes it.
    runFrames(2);
    const Call collected = callWithOutput("jsb.garbageCollect();");
    EXPECT_NE(collected.out.find("XMLHttpRequest_finalize, "), std::string::npos) << collected.out;
}

TEST_F(XMLHttpRequestBinding, RefusalsPrintTheirMessages) {
    eval("var x = new XMLHttpRequest();");
    Call open = callWithOutput("x.open('GET')");
    EXPECT_TRUE(open.result.isUndefined());
    EXPECT_EQ(open.err,
              std::string("[ERROR] (") + kSource + ", 758): wrong number of arguments: 1, was expecting >=2\n" +
                  "[ERROR] Failed to invoke XMLHttpRequest_open, location: " + kSource + ":761\n");

    eval("x.open('POST', base + '/text');");
    Call send = callWithOutput("x.send(true)");
    EXPECT_EQ(send.err, std::string("[ERROR] (") + kSource + ", 842): args[0] type: boolean isn't supported!\n" +
                            "[ERROR] Failed to invoke XMLHttpRequest_send, location: " + kSource + ":849\n");
    Call sendObject = callWithOutput("x.send({})");
    EXPECT_NE(sendObject.err.find("args[0] isn't a typed array or an array buffer"), std::string::npos);

    Call type = callWithOutput("x.responseType = 'blob'; x.responseType");
    EXPECT_EQ(type.result.toString(), "text");
    EXPECT_EQ(type.err,
              std::string("jsb: ERROR: File ") + kSource +
                  ": Line: 1104, Function: XMLHttpRequest_setResponseType\nThe response type isn't supported!" +
                  "[ERROR] Failed to invoke XMLHttpRequest_setResponseType, location: " + kSource + ":1112\n");

    Call tiny = callWithOutput("x.timeout = 0; x.timeout");
    EXPECT_EQ(tiny.result.toInt32(), 0);
    EXPECT_EQ(tiny.err, "The timeout value (0 ms) is too small, please note that timeout unit is milliseconds!");

    Call credentials = callWithOutput("x.withCredentials; x.withCredentials");
    EXPECT_EQ(credentials.out, "XMLHttpRequest.withCredentials isn't implemented on JSB!"
                               "XMLHttpRequest.withCredentials isn't implemented on JSB!");

    // A line break in a header would start another header: refused, and the
    // value (which may be a secret) is not printed.
    Call header = callWithOutput("x.setRequestHeader('X-A', 'secret\\r\\nX-B: 1')");
    EXPECT_NE(header.err.find("XMLHttpRequest_setRequestHeader"), std::string::npos);
    EXPECT_EQ(header.err.find("secret"), std::string::npos);

    Call document = callWithOutput("x.responseType = 'document'; typeof x.responseType");
    EXPECT_EQ(document.result.toString(), "undefined");
}

TEST_F(XMLHttpRequestBinding, TransferInFlightAcrossARestartCallsNothing) {
    eval("var x = new XMLHttpRequest(); x.open('GET', base + '/held');"
         "x.onloadend = x.onload = x.onerror = function () { console.log('old engine called back'); }; x.send();");
    for (int frame = 0; frame < 1000 && server.heldRequests() == 0; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(server.heldRequests(), 1);
    restartAndWait();
    // The old object went with its engine, and its transfer with it.
    EXPECT_EQ(keel::network::HttpClient::getInstance()->getTransferCount(), 0u);
    server.releaseHeld();
    fflush(stdout);
    testing::internal::CaptureStdout();
    runFrames(40);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("old engine called back"), std::string::npos) << out;
    EXPECT_EQ(eval("typeof x").toString(), "undefined");
}

} // namespace
} // namespace keeltest
