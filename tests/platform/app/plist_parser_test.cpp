/*
 * Tests jsb.PlistParser and the __JSPlistDelegator behind it, which turn plist XML into JSON text
 * and script values. Most cases go through the script's parse method, with the XML handed over in
 * a global. DelegateWritesJson calls the delegator's parseText directly. The tests cover how each
 * element maps to JSON, how strings, numbers, dates and data are written, that malformed input
 * gives null, that there is one parser object per engine run, and what wrong calls log.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestApp.h"
#include "scripting/js-bindings/manual/jsb_plist_parser.h"

namespace keeltest {
namespace {

class PlistParser : public AppTest {
protected:
    // The script value parse gives, as JSON text ("null" for null).
    static std::string parsed(const std::string& xml) {
        // The XML is passed through a global property, not spliced into the script source, so
        // quotes and line breaks in it need no escaping.
        se::Value text;
        text.setString(xml);
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("xmlText", text);
        return eval("JSON.stringify(jsb.PlistParser.getInstance().parse(xmlText))").toString();
    }
};

// Wraps a body in the XML declaration and a versioned plist element. MalformedOrEmptyTextGivesNull
// passes text without this wrapper.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// parseText returns JSON text directly. The cases show that keys keep their document order, that
// an empty key element gives "", and that nested empty containers stay.
TEST_F(PlistParser, DelegateWritesJson) {
    const struct {
        const char* xml;
        const char* json;
    } cases[] = {
        {"<dict><key>name</key><string>cat</string><key>count</key><integer>3</integer><key>ok</key><true/>"
         "<key>list</key><array><real>1.5</real><string>x</string></array></dict>",
         R"({"name":"cat","count":3,"ok":true,"list":[1.5,"x"]})"},
        {"<dict/>", "{}"},
        {"<array/>", "[]"},
        {"<dict><key/><false/></dict>", R"({"":false})"},
        {"<dict><key>a</key><dict><key>b</key><array><array/></array></dict></dict>", R"({"a":{"b":[[]]}})"},
    };
    for (const auto& c : cases) {
        // The delegator is fetched through getInstance on every case.
        __JSPlistDelegator* delegator = __JSPlistDelegator::getInstance();
        EXPECT_EQ(delegator->parseText(plist(c.xml)), c.json) << c.xml;
    }
}

// Text in the data stays data: quotes, backslashes, line breaks and tabs
// come back as they were, and cannot add keys.
TEST_F(PlistParser, StringsKeepTheirText) {
    const struct {
        const char* xml;
        const char* json;
    } cases[] = {
        {"<dict><key>s</key><string>two\nlines</string></dict>", R"({"s":"two\nlines"})"},
        {"<dict><key>s</key><string>say &quot;hi&quot;\tnow</string></dict>", R"({"s":"say \"hi\"\tnow"})"},
        {"<dict><key>s</key><string>back\\nslash</string></dict>", R"({"s":"back\\nslash"})"},
        {"<dict><key>s</key><string>\",\"x\":true,\"y\":\"</string></dict>", R"({"s":"\",\"x\":true,\"y\":\""})"},
        {"<dict><key>k\"</key><string>&lt;&amp;&gt;</string></dict>", R"({"k\"":"<&>"})"},
        {"<dict><key>s</key><string><![CDATA[<raw>]]></string></dict>", R"({"s":"<raw>"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(plist(c.xml)), c.json) << c.xml;
    }
}

// From these cases, integers take a sign, surrounding spaces and a 0x prefix ("0x1F" gives 31),
// and a leading zero stays decimal ("010" gives 10). Reals take ".5" and "2.". Dates and data stay
// text, with the whitespace removed from data. A repeated key keeps its last value. Any unreadable
// number turns the whole result into null, not just that element.
TEST_F(PlistParser, NumbersDatesAndData) {
    const struct {
        const char* xml;
        const char* json;
    } cases[] = {
        {"<array><integer>+1</integer><integer>010</integer><integer>0x1F</integer><integer> 7 </integer>"
         "<integer>-3</integer></array>",
         "[1,10,31,7,-3]"},
        {"<array><real>.5</real><real>2.</real><real>-1e3</real></array>", "[0.5,2,-1000]"},
        {"<dict><key>when</key><date>2024-01-02T03:04:05Z</date><key>bytes</key><data>\n  AAEC\n  Aw==\n</data>"
         "<key>n</key><integer>1</integer></dict>",
         R"({"when":"2024-01-02T03:04:05Z","bytes":"AAECAw==","n":1})"},
        {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>", R"({"a":2})"},
        {"<array><integer>twelve</integer></array>", "null"},
        {"<array><integer></integer></array>", "null"},
        {"<array><real>1.5.2</real></array>", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(plist(c.xml)), c.json) << c.xml;
    }
}

// Empty text, non-XML text, unclosed or mismatched elements, a key without a value and a bare
// string root inside plist tags each give null.
TEST_F(PlistParser, MalformedOrEmptyTextGivesNull) {
    for (const char* xml : {"", "not xml", "<dict><key>a</key><string>b</string>", "<dict></array>",
                            "<dict><key>a</key></dict>", "<plist><string>bare</string></plist>"}) {
        EXPECT_EQ(parsed(xml), "null") << xml;
    }
}

// getInstance returns the same object each time, and init returns true even for an empty encoding.
TEST_F(PlistParser, OneParserObjectPerEngineRun) {
    EXPECT_EQ(eval("var p = jsb.PlistParser.getInstance(); [p === jsb.PlistParser.getInstance(), "
                   "p instanceof jsb.PlistParser, p.init('UTF-8'), p.init('')].join()")
                  .toString(),
              "true,true,true,true");
    // parse needs no parser object.
    EXPECT_EQ(eval("JSON.stringify(p.parse.call({}, '<array><true/></array>'))").toString(), "[true]");
    // The marker shows whether the object survives: after the engine restarts, getInstance gives a
    // fresh object without it.
    eval("p.marker = 1");
    restartAndWait();
    EXPECT_EQ(eval("typeof jsb.PlistParser.getInstance().marker").toString(), "undefined");
}

// Each case needs only a substring of stderr. An object made with new has no native parser behind
// it, so init on it reports an invalid native object.
TEST_F(PlistParser, WrongCallsReport) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"jsb.PlistParser.getInstance().parse()",
         "[ERROR] (scripting/js-bindings/manual/jsb_keel_manual, 114): js_PlistParser_parse : wrong number of "
         "arguments: 0, was expecting 1\n[ERROR] Failed to invoke js_PlistParser_parse, location: "
         "scripting/js-bindings/manual/jsb_keel_manual:117\n"},
        {"jsb.PlistParser.getInstance().parse('<a/>', 2)", "wrong number of arguments: 2, was expecting 1"},
        {"new jsb.PlistParser().init('x')", "js_engine_SAXParser_init : Invalid Native Object"},
        {"jsb.PlistParser.getInstance().init()", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const auto& c : cases) {
        // stderr is captured only around the single eval, so each case sees its own log lines.
        testing::internal::CaptureStderr();
        const std::string result = eval(c.call).toStringForce();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, "undefined") << c.call;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.call << "\n" << err;
    }
}

} // namespace
} // namespace keeltest
