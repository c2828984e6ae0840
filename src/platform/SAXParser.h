#pragma once

#include <tinyxml2.h>

#include <cstddef>

namespace keel {

// Receives the events of SAXParser::parse. `ctx` is the parser itself.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // `atts` holds name, value, name, value, ... and a final null; it lives only during the call.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

// Turns XML text into start-element, end-element and text events.
class SAXParser {
public:
    SAXParser() = default;

    // The encoding is not used; the text is taken as UTF-8.
    bool init(const char* encoding);
    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }
    // Parses the first `dataLength` bytes with entities replaced and whitespace
    // kept, then reports the document depth first. A document that is not
    // well-formed reports nothing and gives false.
    bool parse(const char* xmlData, size_t dataLength);

private:
    friend class XmlSaxHander;

    SAXDelegator* _delegator = nullptr; // not owned
};

// Walks a parsed document and reports it to a SAXParser's delegator.
// Declarations, comments and unknown nodes produce no event.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLDocument& doc) override;
    bool VisitExit(const tinyxml2::XMLDocument& doc) override;
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;
    bool Visit(const tinyxml2::XMLDeclaration& declaration) override;
    bool Visit(const tinyxml2::XMLText& text) override;
    bool Visit(const tinyxml2::XMLComment& comment) override;
    bool Visit(const tinyxml2::XMLUnknown& unknown) override;

private:
    SAXParser* _parser;
};

} // namespace keel
