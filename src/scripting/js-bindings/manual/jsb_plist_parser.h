#pragma once

// What the hand-written engine bindings add to the generated "PlistParser"
// class: the static getInstance and the prototype method parse, which turns
// property-list XML into a script object through a SAX delegate writing
// JSON.

#include <string>

#include "platform/SAXParser.h"

namespace se {
class Object;
}

// The process-wide delegate: it walks property-list XML with the SAX parser
// and writes the JSON text of the same values.
class __JSPlistDelegator : public keel::SAXDelegator {
public:
    static __JSPlistDelegator* getInstance();

    // The JSON text of the property list; empty when the XML is not well
    // formed or a value cannot be written as JSON.
    std::string parseText(const std::string& text);

    // The parser object the scripts hold; parsing does not use it.
    keel::SAXParser* getParser() { return &_parser; }

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

private:
    __JSPlistDelegator() = default;
    void appendNumber(bool integer);

    keel::SAXParser _parser;
    std::string _result;
    bool _isCollectingText = false;
    std::string _currentText;
    // Cleared by a value that cannot be written as JSON.
    bool _valid = true;
};

// Step 1 of the hand-written engine registration: defines getInstance and
// parse on the PlistParser class of this start (nothing without it).
bool register_plist_parser(se::Object* global);
