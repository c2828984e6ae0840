/*
 * Tests the script binding of XMLHttpRequest end to end against a LocalHttpServer that SetUp
 * starts with a fixed set of routes. Each test runs script through AppTest's eval, advances frames
 * until a script or server condition holds, then checks readyState, event order, response values
 * and what the server recorded. The script-side track helper pushes each event as name:readyState
 * into one shared log array, so a whole event sequence compares as one string. Some tests go below
 * the script layer, through raw V8 handles and the native object's private data, to check that
 * response bytes are shared rather than copied.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestApp.h"
#include "network/HttpClient.h"
#include "network/XMLHttpRequest.h"
#include "support/Gzip.h"
#include "support/LocalHttpServer.h"

namespace keeltest {
namespace {

// The binding's source path as it appears inside the expected error messages, which are compared
// exactly in RefusalsPrintTheirMessages.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_xmlhttprequest";

// Builds 256 bytes where byte i holds the value i, so every byte value appears exactly once; the
// arraybuffer test reads b[0], b[127] and b[255] to see values above 127 and zero pass through
// unchanged.
std::string allBytes() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    return bytes;
}

// The route's body is the compressed size, not the decoded one, which is what holdAfterBodyBytes
// in the limit test is measured against; the header makes the client decode it.
HttpRoute gzipRoute(const std::string& content) {
    HttpRoute route = HttpRoute::withBody(gzipped(content));
    route.headers.emplace_back("Content-Encoding", "gzip");
    return route;
}

// The value of a script expression as V8 holds it, to see whose bytes a
// string or buffer uses.
v8::Local<v8::Value> v8Eval(const std::string& code) {
    // Compiles and runs the code directly in the engine's own isolate and context, bypassing the
    // se wrapper, so the caller gets V8's handle; ToLocalChecked aborts the process on a compile
    // or run failure instead of returning an empty handle, and the caller must have a HandleScope
    // open.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::Isolate* isolate = engine->_getIsolate();
    v8::Local<v8::Context> context = engine->_getContext();
    v8::Local<v8::Script> script =
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, code.c_str()).ToLocalChecked())
            .ToLocalChecked();
    return script->Run(context).ToLocalChecked();
}

// Returns the native XMLHttpRequest kept as the script object's private data, or nullptr when the
// expression is not an object, so tests can compare native buffer addresses with what V8 reports.
XMLHttpRequest* nativeOf(const std::string& expression) {
    se::Value object = AppTest::eval(expression);
    return object.isObject() ? static_cast<XMLHttpRequest*>(object.toObject()->getPrivateData()) : nullptr;
}

class XMLHttpRequestBinding : public AppTest {
protected:
    // Routes cover plain text with two headers, JSON, all byte values, a 404, a 301 redirect to
    // /text, and /held, whose answer waits until releaseHeld is called; a failed start stops the
    // test before any script runs.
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
        // track sets every on-handler to log name:readyState, with readyState read when the event
        // fires, so "load:4" means load came in state 4 and "timeout:0" means timeout came after
        // the state had gone back to 0.
        eval("var base = '" + server.url("") + "'; var log = [];"
             "function track(xhr) {"
             "  ['loadstart', 'load', 'loadend', 'readystatechange', 'abort', 'error', 'timeout'].forEach("
             "    function (name) { xhr['on' + name] = function () { log.push(name + ':' + xhr.readyState); }; });"
             "  return xhr;"
             "}");
    }
    void TearDown() override { server.stop(); }

    // Gives the log as one string, such as "readystatechange:1 loadstart:1".
    std::string logText() { return eval("log.join(' ')").toString(); }

    LocalHttpServer server;
};

TEST_F(XMLHttpRequestBinding, NewObjectReadsItsDefaults) {
    // Array.join turns null into an empty string, so responseXML shows as nothing between the two
    // commas, and JSON.stringify of the empty-string response gives the two quote marks.
    EXPECT_EQ(eval("var x = new XMLHttpRequest(); [x.readyState, x.status, x.responseType, x.timeout, "
                   "JSON.stringify(x.response), x.responseXML, x.__mimeType, x instanceof XMLHttpRequest].join()")
                  .toString(),
              "0,0,text,10000,\"\",,text,true");
}

TEST_F(XMLHttpRequestBinding, GetTextWithHeadersAndEventsInOrder) {
    eval("var x = track(new XMLHttpRequest()); x.open('GET', base + '/text'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    // Only states 1 and 4 appear in the log; no readystatechange for states 2 or 3 is fired.
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    // The lookup in upper case still finds the header, so names match case-insensitively.
    EXPECT_EQ(eval("[x.status, x.statusText, x.responseText, x.response, x.getResponseHeader('CONTENT-TYPE'), "
                   "x.__mimeType].join('|')")
                  .toString(),
              "200|OK|hello|hello|text/plain|text/plain");
    // getAllResponseHeaders gives lower-cased names, each line ending in a newline; find is used
    // so header order and extra headers do not matter.
    const std::string all = eval("x.getAllResponseHeaders()").toString();
    EXPECT_NE(all.find("content-type: text/plain\n"), std::string::npos) << all;
    EXPECT_NE(all.find("x-extra: 1\n"), std::string::npos) << all;
}

TEST_F(XMLHttpRequestBinding, JsonResponseParsesWhenDoneAndIsNullOtherwise) {
    // The handler is set after send in the same eval; that works because events only come in later
    // frames. early shows a json response reads null before completion.
    eval("var x = new XMLHttpRequest(); x.responseType = 'json'; x.open('GET', base + '/json'); x.send();"
         "var early = x.response; var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    EXPECT_EQ(eval("[early === null, x.responseType, x.response.a, x.response.b.join('+')].join()").toString(),
              "true,json,1,2+3");
    // A body that is not JSON leaves response null while responseText still holds the text.
    eval("var y = new XMLHttpRequest(); y.responseType = 'json'; y.open('GET', base + '/text'); y.send();"
         "var yDone = false; y.onloadend = function () { yDone = true; };");
    ASSERT_TRUE(frameUntil("yDone"));
    EXPECT_TRUE(eval("y.response === null && y.responseText === 'hello'").toBoolean());
}

TEST_F(XMLHttpRequestBinding, ArrayBufferResponseHoldsTheBytes) {
    eval("var x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.open('GET', base + '/bytes'); x.send();"
         "var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    // For a non-text response type responseText stays the empty string.
    EXPECT_EQ(eval("var b = new Uint8Array(x.response); [x.response instanceof ArrayBuffer, b.length, b[0], b[127], "
                   "b[255], x.responseText === ''].join()")
                  .toString(),
              "true,256,0,127,255,true");
}

TEST_F(XMLHttpRequestBinding, BodyReachesTheScriptWholeZeroBytesIncluded) {
    // The explicit length keeps the zero byte; without it std::string would stop at the first
    // zero. Byte 7 is that zero: {, ", a, ", :, ", x at indices 0 to 6.
    server.setRoute("/nul", HttpRoute::withBody(std::string("{\"a\":\"x\0y\",\"b\":2}", 17)));
    // Two UTF-8 encodings of é around a zero byte, five bytes in all, which must decode to three
    // UTF-16 units.
    server.setRoute("/utf8", HttpRoute::withBody(std::string("\xC3\xA9\0\xC3\xA9", 5)));
    // Long enough for the text to share the native bytes.
    std::string large(100000, 'a');
    // A zero in the middle, checked with charCodeAt(50000) and the last character, shows the text
    // is not cut short at the zero.
    large[50000] = '\0';
    server.setRoute("/large", HttpRoute::withBody(large));
    // Builds {"list":[0,1,...,19999]}, a large JSON body whose last element is checked.
    std::string list = "{\"list\":[0";
    for (int i = 1; i < 20000; ++i) {
        list += "," + std::to_string(i);
    }
    server.setRoute("/list", HttpRoute::withBody(list + "]}"));
    struct Case {
        const char* path;
        const char* type;
        const char* check; // a script expression over the finished `x`
    };
    const Case cases[] = {
        {"/nul", "text", "x.responseText === '{\"a\":\"x\\0y\",\"b\":2}' && x.response === x.responseText"},
        // A zero byte inside a JSON string is no JSON: the text is still whole.
        {"/nul", "json", "x.response === null && x.responseText.length === 17"},
        {"/nul", "arraybuffer", "x.response.byteLength === 17 && new Uint8Array(x.response)[7] === 0"},
        {"/utf8", "text", "x.responseText === '\\u00e9\\0\\u00e9'"},
        {"/large", "text",
         "x.responseText.length === 100000 && x.responseText.charCodeAt(50000) === 0 && "
         "x.responseText.charAt(99999) === 'a'"},
        {"/list", "json", "x.response.list.length === 20000 && x.response.list[19999] === 19999"},
    };
    for (const Case& c : cases) {
        // x and done are global and reassigned per case, so each case starts with a new object and
        // an unset flag.
        eval(std::string("var x = new XMLHttpRequest(); x.responseType = '") + c.type + "'; x.open('GET', base + '" +
             c.path + "'); var done = false; x.onload = function () { done = true; }; x.send();");
        ASSERT_TRUE(frameUntil("done")) << c.path << " " << c.type;
        EXPECT_TRUE(eval(c.check).toBoolean()) << c.path << " " << c.type << ": " << c.check;
    }
}

TEST_F(XMLHttpRequestBinding, LargeBodyIsHeldOnceAndSharedWithTheScript) {
    // A small gzip answer that decodes to 2 MiB of zero bytes.
    server.setRoute("/zeros", gzipRoute(std::string(2u << 20, '\0')));
    eval("var x = new XMLHttpRequest(); x.open('GET', base + '/zeros'); var done = false;"
         "x.onload = function () { done = true; }; x.send();");
    ASSERT_TRUE(frameUntil("done"));
    // The native object behind the script's x, whose body address the V8 strings are compared
    // against.
    XMLHttpRequest* xhr = nativeOf("x");
    ASSERT_NE(xhr, nullptr);
    ASSERT_NE(xhr->getResponseBody(), nullptr);
    const char* body = xhr->getResponseBody()->data();
    {
        // Local handles returned by v8Eval need an open HandleScope; closing it at the end of the
        // block releases them.
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        // With the default text type, response and responseText must both be the same external
        // string.
        for (const char* read : {"x.responseText", "x.response"}) {
            v8::Local<v8::Value> text = v8Eval(read);
            ASSERT_TRUE(text->IsString()) << read;
            EXPECT_EQ(text.As<v8::String>()->Length(), 2 << 20) << read;
            ASSERT_TRUE(text.As<v8::String>()->IsExternalOneByte()) << read;
            // Equal addresses mean V8 reads the native body in place: 2 MiB of text with no copy.
            EXPECT_EQ(text.As<v8::String>()->GetExternalOneByteStringResource()->data(), body) << read;
        }
    }

    eval("var y = new XMLHttpRequest(); y.responseType = 'arraybuffer'; y.open('GET', base + '/zeros');"
         "var yDone = false; y.onload = function () { yDone = true; }; y.send();");
    ASSERT_TRUE(frameUntil("yDone"));
    XMLHttpRequest* bytesXhr = nativeOf("y");
    ASSERT_NE(bytesXhr, nullptr);
    ASSERT_NE(bytesXhr->getResponseBody(), nullptr);
    {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        v8::Local<v8::Value> buffer = v8Eval("y.response");
        ASSERT_TRUE(buffer->IsArrayBuffer());
        EXPECT_EQ(buffer.As<v8::ArrayBuffer>()->ByteLength(), 2u << 20);
        // The ArrayBuffer's backing store starts at the native body, so the buffer also wraps the
        // bytes without copying.
        EXPECT_EQ(buffer.As<v8::ArrayBuffer>()->GetBackingStore()->Data(), bytesXhr->getResponseBody()->data());
    }
    // Every read shares the bytes, as one object would.
    EXPECT_EQ(eval("new Uint8Array(y.response)[5] = 7; new Uint8Array(y.response)[5]").toInt32(), 7);

    // The script's values keep the bytes after the object let them go.
    eval("var kept = x.responseText; var keptBytes = y.response; x.open('GET', base + '/text');"
         "y.open('GET', base + '/text'); jsb.garbageCollect();");
    // Reopening drops the native object's hold on its body, yet the kept string and buffer still
    // read 2097152 characters and the 7 written earlier after a collection.
    EXPECT_EQ(xhr->getResponseBody(), nullptr);
    EXPECT_TRUE(eval("kept.length === 2097152 && kept.charCodeAt(2097151) === 0 && "
                     "new Uint8Array(keptBytes)[5] === 7")
                    .toBoolean());
}

TEST_F(XMLHttpRequestBinding, GzipAnswerDecodingPastTheLimitFailsWhileItStillComes) {
    HttpRoute bomb = gzipRoute(std::string(4u << 20, '\0'));
    // The server sends half of the compressed body, then waits until releaseHeld, so the limit can
    // only be hit while decoding a body that is still arriving, not after it has all come.
    bomb.holdAfterBodyBytes = bomb.body.size() / 2; // sent only once the request has ended
    server.setRoute("/bomb", bomb);
    // The limit is global to the HttpClient instance: 256 KiB against 4 MiB of decoded output.
    keel::network::HttpClient::getInstance()->setMaxResponseBytes(256u << 10);
    eval("var x = track(new XMLHttpRequest()); x.open('GET', base + '/bomb'); x.send();");
    // The result is kept instead of asserted so the limit is restored and the held answer released
    // even when the wait fails; an ASSERT here would return early and skip both.
    const bool ended = frameUntil("log.indexOf('loadend:4') >= 0");
    keel::network::HttpClient::getInstance()->setMaxResponseBytes(
        keel::network::HttpClient::kDefaultMaxResponseBytes);
    server.releaseHeld();
    ASSERT_TRUE(ended);
    // Going over the limit ends like a network failure: an error event, status 0 and no response
    // text.
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 error:4 loadend:4");
    EXPECT_EQ(eval("x.status + '|' + x.responseText.length").toString(), "0|0");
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
    // The recorded header names are lower-cased, so the lookups use lower case.
    EXPECT_EQ(seen[0].headers.at("x-token"), "abc");
    EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].body, std::string("\x01\x02\x03", 3));
}

TEST_F(XMLHttpRequestBinding, NotFoundIsALoadWithItsStatus) {
    eval("var x = track(new XMLHttpRequest()); x.open('GET', base + '/missing'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:4') >= 0"));
    // A 404 is still a load, not an error; only the status tells it apart.
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(eval("[x.status, x.statusText, x.responseText].join('|')").toString(), "404|Not Found|gone");
}

TEST_F(XMLHttpRequestBinding, RedirectIsFollowed) {
    eval("var x = new XMLHttpRequest(); x.open('GET', base + '/old'); x.send();"
         "var done = false; x.onload = function () { done = true; };");
    ASSERT_TRUE(frameUntil("done"));
    // The status is the redirect target's 200, so the 301 never reaches the script.
    EXPECT_EQ(eval("x.status + ' ' + x.responseText").toString(), "200 hello");
}

TEST_F(XMLHttpRequestBinding, RefusedConnectionEndsDoneWithStatusZeroAndAnError) {
    // Started then stopped only to get a URL where nothing is listening.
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
    // No request reached the route: the connection ended at the TLS handshake.
    EXPECT_EQ(tls.requestCount("/secret"), 0u);
}

TEST_F(XMLHttpRequestBinding, TimeoutEndsASlowRequestAndTheObjectWorksAgain) {
    eval("var x = track(new XMLHttpRequest()); x.timeout = 100; x.open('GET', base + '/held'); x.send();");
    ASSERT_TRUE(frameUntil("log.indexOf('loadend:0') >= 0"));
    // A timeout skips readystatechange:4, and its events already see readyState 0, unlike abort.
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 timeout:0 loadend:0");
    EXPECT_EQ(eval("x.timeout").toInt32(), 100);
    // Lets the server finish the held connection so it does not stay open while the second request
    // runs.
    server.releaseHeld();
    // A time-out no loaded machine reaches: the second request ends by its answer.
    eval("log = []; x.timeout = 60000; x.open('GET', base + '/text'); x.send();");
    ASSERT_TRUE(frameUntil("log.join(' ').indexOf('loadend:') >= 0"));
    // Extra frames after the first loadend give any late event from the timed-out request a chance
    // to show up in the log.
    runFrames(10);
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4");
    EXPECT_EQ(eval("x.responseText").toString(), "hello");
}

TEST_F(XMLHttpRequestBinding, AbortInTheMiddleEndsEverything) {
    eval("var x = track(new XMLHttpRequest()); x.timeout = 100; x.open('GET', base + '/held'); x.send();");
    ASSERT_TRUE(waitUntil([this] { return server.heldRequests() == 1; }));
    eval("x.abort();");
    // Checked with no frames run, so abort fires its events synchronously inside abort(), at state
    // 4, and leaves the object at 0.
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 abort:4 loadend:4");
    EXPECT_EQ(eval("x.readyState").toInt32(), 0);
    server.releaseHeld();
    // Past the held answer, and frames of more than the time-out's 100 ms.
    ASSERT_TRUE(frameUntil([this] { return server.activeConnections() == 0; }));
    runFrames(60);
    EXPECT_EQ(logText(), "readystatechange:1 loadstart:1 readystatechange:4 abort:4 loadend:4");
}

TEST_F(XMLHttpRequestBinding, OneObjectMakesTwoRequestsFromItsOwnHandler) {
    // The handler reopens and sends only on the first load, so exactly two requests are made from
    // one object.
    eval("var x = new XMLHttpRequest(); var bodies = [];"
         "x.onload = function () { bodies.push(x.status + ':' + x.responseText);"
         "  if (bodies.length === 1) { x.open('GET', base + '/missing'); x.send(); } };"
         "x.open('POST', base + '/text'); x.setRequestHeader('X-First', 'only'); x.send('first body');");
    ASSERT_TRUE(frameUntil("bodies.length === 2"));
    EXPECT_EQ(eval("bodies.join(' ')").toString(), "200:hello 404:gone");
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    // The second request carries no X-First header, so open clears headers set for the earlier
    // request.
    EXPECT_EQ(seen[1].headers.count("x-first"), 0u);
}

TEST_F(XMLHttpRequestBinding, ObjectStaysAliveWhileItsTransferRunsAndGoesAfterwards) {
    // The only script reference to the object dies with the closure; the collection right after
    // send must not take it, or onload would never set result.
    eval("var result = ''; (function () { var x = new XMLHttpRequest(); x.open('GET', base + '/held');"
         "  x.onload = function () { result = x.responseText; }; x.send(); })(); jsb.garbageCollect();");
    ASSERT_TRUE(frameUntil([this] { return server.heldRequests() == 1; }));
    eval("jsb.garbageCollect();");
    server.releaseHeld();
    ASSERT_TRUE(frameUntil("result === 'held'"));
    // Nothing holds it any more: the next collection finalizes it.
    runFrames(2);
    // The finalize message on stdout shows the object is collected once its transfer has ended.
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
    // A boolean body is refused with a message, as is a plain object on the next line.
    Call send = callWithOutput("x.send(true)");
    EXPECT_EQ(send.err, std::string("[ERROR] (") + kSource + ", 842): args[0] type: boolean isn't supported!\n" +
                            "[ERROR] Failed to invoke XMLHttpRequest_send, location: " + kSource + ":849\n");
    Call sendObject = callWithOutput("x.send({})");
    EXPECT_NE(sendObject.err.find("args[0] isn't a typed array or an array buffer"), std::string::npos);

    // An unsupported type is refused and the old value text is kept.
    Call type = callWithOutput("x.responseType = 'blob'; x.responseType");
    EXPECT_EQ(type.result.toString(), "text");
    EXPECT_EQ(type.err,
              std::string("jsb: ERROR: File ") + kSource +
                  ": Line: 1104, Function: XMLHttpRequest_setResponseType\nThe response type isn't supported!" +
                  "[ERROR] Failed to invoke XMLHttpRequest_setResponseType, location: " + kSource + ":1112\n");

    // Zero is still stored and read back; it only prints a warning.
    Call tiny = callWithOutput("x.timeout = 0; x.timeout");
    EXPECT_EQ(tiny.result.toInt32(), 0);
    EXPECT_EQ(tiny.err, "The timeout value (0 ms) is too small, please note that timeout unit is milliseconds!");

    // Each of the two reads prints the message once, with no newline between them.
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
    ASSERT_TRUE(waitUntil([this] { return server.heldRequests() == 1; }));
    // Restarting the engine while /held is still waiting on the server.
    restartAndWait();
    // The old object went with its engine, and its transfer with it.
    EXPECT_EQ(keel::network::HttpClient::getInstance()->getTransferCount(), 0u);
    server.releaseHeld();
    // Flushing before capture keeps earlier buffered output out of the capture, and flushing again
    // before reading makes sure all output from the frames is in it.
    fflush(stdout);
    testing::internal::CaptureStdout();
    // Past the held answer.
    const bool answered = frameUntil([this] { return server.activeConnections() == 0; });
    runFrames(40);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(answered);
    EXPECT_EQ(out.find("old engine called back"), std::string::npos) << out;
    // The new engine has no x, so nothing from the old script survived the restart.
    EXPECT_EQ(eval("typeof x").toString(), "undefined");
}

} // namespace
} // namespace keeltest
