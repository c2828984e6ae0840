/*
 * Parses a whole XML buffer into a tinyxml2 document and refuses it unless it has exactly one root
 * element and no top-level text. Only then does XmlSaxHander walk the document, turning element
 * entries, element exits and text nodes into calls on the parser's delegator. Nothing is reported
 * until the whole buffer has parsed. With no delegator set, the walk still runs and reports
 * nothing.
 */
#include "platform/SAXParser.h"

#include <climits>
#include <cstring>
#include <vector>

namespace keel {

namespace {

// tinyxml2 accepts several top-level elements and stray top-level text; a
// well-formed document has one root element and nothing but markup around it.
bool hasSingleRoot(const tinyxml2::XMLDocument& document) {
    // Only the document's direct children are counted; comments, declarations and unknown nodes at
    // the top level are let through.
    int elements = 0;
    for (const tinyxml2::XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToElement() != nullptr) {
            ++elements;
        } else if (node->ToText() != nullptr) {
            return false;
        }
    }
    // A document with no element at all fails here too.
    return elements == 1;
}

} // namespace

// parse reads nothing that this sets, so calling it is not needed before parsing.
bool SAXParser::init(const char* /*encoding*/) {
    return true;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    // A null or empty buffer fails before tinyxml2 is asked to parse it.
    if (xmlData == nullptr || dataLength == 0) {
        return false;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS || !hasSingleRoot(document)) {
        return false;
    }
    XmlSaxHander handler(this);
    // Every visit method here returns true, so the walk never stops early.
    return document.Accept(&handler);
}

bool XmlSaxHander::VisitEnter(const tinyxml2::XMLDocument& /*doc*/) {
    return true;
}

bool XmlSaxHander::VisitExit(const tinyxml2::XMLDocument& /*doc*/) {
    return true;
}

bool XmlSaxHander::VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) {
    SAXDelegator* delegator = _parser->_delegator;
    if (delegator == nullptr) {
        return true;
    }
    // For <a x="1" y="2"> this becomes {"x", "1", "y", "2", nullptr}; the vector outlives the
    // startElement call and no longer.
    std::vector<const char*> attributes;
    for (const tinyxml2::XMLAttribute* attribute = firstAttribute; attribute != nullptr;
         attribute = attribute->Next()) {
        attributes.push_back(attribute->Name());
        attributes.push_back(attribute->Value());
    }
    attributes.push_back(nullptr);
    delegator->startElement(_parser, element.Value(), attributes.data());
    return true;
}

bool XmlSaxHander::VisitExit(const tinyxml2::XMLElement& element) {
    if (SAXDelegator* delegator = _parser->_delegator) {
        delegator->endElement(_parser, element.Value());
    }
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLDeclaration& /*declaration*/) {
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLText& text) {
    if (SAXDelegator* delegator = _parser->_delegator) {
        const size_t length = strlen(text.Value());
        // The text is NUL-terminated, so strlen gives its length; it is clamped to INT_MAX because
        // the callback takes an int.
        delegator->textHandler(_parser, text.Value(), length > INT_MAX ? INT_MAX : static_cast<int>(length));
    }
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLComment& /*comment*/) {
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLUnknown& /*unknown*/) {
    return true;
}

} // namespace keel
