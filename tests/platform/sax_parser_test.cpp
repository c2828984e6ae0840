/*
 * Checks SAXParser by feeding it XML and comparing the callbacks, which a recording delegator
 * turns into one text line each. Well-formed documents give start, text and end events in document
 * order, only the given byte count is read, and malformed input fails with no event reported. Each
 * case builds a fresh parser and delegator and sets the delegator before parse. Every callback
 * also checks that its context pointer is the parser itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/SAXParser.h"

namespace {

using keel::SAXParser;
using Events = std::vector<std::string>;

// Records each event as one line of text and checks the context it gets.
class RecordingDelegator : public keel::SAXDelegator {
public:
    explicit RecordingDelegator(SAXParser* parser) : _parser(parser) {}

    void startElement(void* ctx, const char* name, const char** atts) override {
        checkContext(ctx);
        std::string event = std::string("start ") + name;
        // atts is a flat list of names and values ended by a null, so the attributes x="1" y="2"
        // are recorded as " x 1 y 2".
        for (const char** attribute = atts; *attribute != nullptr; ++attribute) {
            event += std::string(" ") + *attribute;
        }
        events.push_back(event);
    }
    void endElement(void* ctx, const char* name) override {
        checkContext(ctx);
        events.push_back(std::string("end ") + name);
    }
    void textHandler(void* ctx, const char* s, int len) override {
        checkContext(ctx);
        // Text is copied by its length rather than read up to a null, and the length is recorded
        // too: "a &amp; &#65;&lt;" decodes to "a & A<", six bytes, and the UTF-8 é counts as 2.
        events.push_back("text " + std::string(s, static_cast<size_t>(len)) + " " + std::to_string(len));
    }

    Events events;

private:
    // Each callback must get the parser as its context; a mismatch fails the test without stopping
    // the parse.
    void checkContext(void* ctx) const { EXPECT_EQ(ctx, _parser); }
    SAXParser* _parser;
};

TEST(SAXParserEvents, DocumentsGiveEventsInDocumentOrder) {
    struct Case {
        std::string xml;
        Events events;
    };
    // The declaration, comments and whitespace between elements give no events, while " x " inside
    // an element is reported whole with length 3, and CDATA content comes through as plain text.
    const Case cases[] = {
        {"<key>a</key>", {"start key", "text a 1", "end key"}},
        {"<p x=\"1\" y=\"2\"/>", {"start p x 1 y 2", "end p"}},
        {"<e></e>", {"start e", "end e"}},
        {"<t>a &amp; &#65;&lt;</t>", {"start t", "text a & A< 6", "end t"}},
        {"<?xml version=\"1.0\"?>\n<!-- note -->\n<r><!--inner--></r>\n", {"start r", "end r"}},
        {"<r>\n  <a> x </a>\n</r>", {"start r", "start a", "text  x  3", "end a", "end r"}},
        {"<c><![CDATA[<x>]]></c>", {"start c", "text <x> 3", "end c"}},
        {"<plist><dict><key>k</key><string>\xC3\xA9</string></dict></plist>",
         {"start plist", "start dict", "start key", "text k 1", "end key", "start string", "text \xC3\xA9 2",
          "end string", "end dict", "end plist"}},
    };
    for (const Case& c : cases) {
        SAXParser parser;
        RecordingDelegator delegator(&parser);
        EXPECT_TRUE(parser.init("UTF-8"));
        parser.setDelegator(&delegator);
        EXPECT_TRUE(parser.parse(c.xml.data(), c.xml.size())) << c.xml;
        EXPECT_EQ(delegator.events, c.events) << c.xml;
    }
}

TEST(SAXParserEvents, OnlyTheGivenLengthIsParsed) {
    const char text[] = "<a/><b>trailing</b>";
    SAXParser parser;
    RecordingDelegator delegator(&parser);
    // init is not called here, so parse works without it.
    parser.setDelegator(&delegator);
    // Only the first four bytes, "<a/>", are parsed, so the second element after them is never
    // seen and raises no error.
    EXPECT_TRUE(parser.parse(text, 4));
    EXPECT_EQ(delegator.events, (Events{"start a", "end a"}));
}

TEST(SAXParserEvents, MalformedDocumentsReportNothingAndFail) {
    // Each is rejected: mismatched or unclosed tags, empty or text-only input, an unquoted
    // attribute value, a second root element, content after the root, and a document with no
    // element.
    const std::string cases[] = {
        "<a><b></a>", "<a>", "", "just text", "<a x=1/>", "<a></b>", "<a/><b/>", "<a/>junk", "<!-- only a comment -->",
    };
    for (const std::string& xml : cases) {
        SAXParser parser;
        RecordingDelegator delegator(&parser);
        parser.setDelegator(&delegator);
        EXPECT_FALSE(parser.parse(xml.data(), xml.size())) << xml;
        // No events at all, not even those before the error: in "<a><b></a>" the starts of a and b
        // go unreported.
        EXPECT_TRUE(delegator.events.empty()) << xml;
    }
    SAXParser parser;
    // A null buffer fails even with a nonzero length.
    EXPECT_FALSE(parser.parse(nullptr, 10));
    EXPECT_TRUE(parser.parse("<a/>", 4)); // no delegator: nothing to report to
}

} // namespace
