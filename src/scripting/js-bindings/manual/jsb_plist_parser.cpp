/*
 * Turns plist XML into JSON text and then into a script object. parseText drives a fresh SAXParser
 * with this delegate, whose startElement, textHandler and endElement append to _result in document
 * order. startElement inserts commas and opens containers, textHandler gathers the current
 * element's text, and endElement writes keys, strings, numbers and booleans. A number that cannot
 * be converted clears _valid, and parseText then returns an empty string. Scripts get parse on
 * SAXParser objects and a getInstance that wraps the delegate's parser in a script object.
 */
#include "scripting/js-bindings/manual/jsb_plist_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scripting/js-bindings/auto/jsb_keel_auto_sax_parser.hpp"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_keel_manual";

// Key and string texts are written as JSON strings: a quote, a backslash or
// a control character in the data stays data.
void appendJsonString(std::string* out, const std::string& text) {
    out->push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
                *out += escaped;
            } else {
                out->push_back(c);
            }
        }
    }
    out->push_back('"');
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    // Only space, tab, CR and LF are trimmed; text that is all blanks becomes empty.
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Whether the text is a number as JSON writes them.
bool isJsonNumber(const std::string& text) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // A leading 0 must stand alone before the fraction or exponent, so 01 fails while -0.5e+3
    // passes; .5, 1. and +1 fail as well.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

// The JSON form of an integer or real text ("+1", "010", "0x1F", ".5"
// included); false for text that is no number.
bool jsonNumber(const std::string& raw, bool integer, std::string* out) {
    const std::string text = trimmed(raw);
    // Text already in JSON form is kept as written, so 1.50 stays 1.50 and is not reformatted.
    if (isJsonNumber(text)) {
        *out = text;
        return true;
    }
    if (text.empty()) {
        return false;
    }
    char buffer[40];
    char* end = nullptr;
    errno = 0;
    if (integer) {
        // Decimal, leading zeros and all, unless it says hexadecimal.
        const size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
        // Hex needs 0x and at least one more character after any sign: 0x1F gives 31 and -0x10
        // gives -16, while 010 reads as decimal 10 and a bare 0x fails at the x.
        const bool hex = text.size() > digits + 2 && text[digits] == '0' && (text[digits + 1] | 0x20) == 'x';
        const long long value = strtoll(text.c_str(), &end, hex ? 16 : 10);
        // Trailing text such as 12px, and values outside the range of long long, both reject the
        // number.
        if (*end != '\0' || errno == ERANGE) {
            return false;
        }
        snprintf(buffer, sizeof(buffer), "%lld", value);
    } else {
        const double value = strtod(text.c_str(), &end);
        if (*end != '\0') {
            return false;
        }
        // JSON has no infinity or NaN.
        if (!std::isfinite(value)) {
            *out = "null";
            return true;
        }
        // Seventeen significant digits keep the double exact when read back, so .5 becomes 0.5 and
        // 0.1 becomes 0.10000000000000001.
        snprintf(buffer, sizeof(buffer), "%.17g", value);
    }
    *out = buffer;
    return true;
}

bool js_PlistParser_getInstance(se::State& s) {
    __JSPlistDelegator* delegator = __JSPlistDelegator::getInstance();
    if (delegator == nullptr) {
        return true;
    }
    keel::SAXParser* parser = delegator->getParser();
    // The one object of this engine run: found in the native-pointer map, or
    // made, rooted and bound (the engine's cleanup drops it).
    auto found = se::NativePtrToObjectMap::find(parser);
    // An entry whose script object has been collected is not reused; a new object is made for the
    // same parser.
    if (found != se::NativePtrToObjectMap::end() && !found->second->_isBindingCollected()) {
        s.rval().setObject(found->second);
        return true;
    }
    se::Object* object = se::Object::createObjectWithClass(jsb_keel_SAXParser_class);
    if (object == nullptr) {
        return true;
    }
    object->root();
    object->setPrivateData(parser);
    s.rval().setObject(object);
    return true;
}
SE_BIND_FUNC(js_PlistParser_getInstance)

bool js_PlistParser_parse(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        se::internal::reportError(kSource, 114,
                                  "js_PlistParser_parse : wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 1);
        return false;
    }
    std::string text;
    seval_to_std_string(args[0], &text);
    __JSPlistDelegator* delegator = __JSPlistDelegator::getInstance();
    std::string json = delegator != nullptr ? delegator->parseText(text) : std::string();
    for (char& c : json) {
        if (c == '\n') {
            c = ' ';
        }
    }
    se::HandleObject result(se::Object::createJSONObject(json));
    // When createJSONObject returns no object, for example for the empty text of a failed parse,
    // the script gets null.
    if (result.get() != nullptr) {
        s.rval().setObject(result.get());
    } else {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNC_AT(js_PlistParser_parse, kSource, 117)

} // namespace

__JSPlistDelegator* __JSPlistDelegator::getInstance() {
    // Kept for the life of the process.
    static __JSPlistDelegator* instance = new (std::nothrow) __JSPlistDelegator();
    return instance;
}

std::string __JSPlistDelegator::parseText(const std::string& text) {
    // All state is reset on each call, so one delegate serves successive parses.
    _result.clear();
    _currentText.clear();
    _isCollectingText = false;
    _valid = true;
    keel::SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    // A parse error or any bad number empties the whole result instead of returning partial JSON.
    if (!parser.parse(text.data(), text.size()) || !_valid) {
        _result.clear();
    }
    return _result;
}

void __JSPlistDelegator::startElement(void* /*ctx*/, const char* name, const char** /*atts*/) {
    _isCollectingText = true;
    // Clearing here drops the whitespace collected between a container's opening tag and its first
    // child.
    _currentText.clear();
    if (!_result.empty()) {
        const char last = _result.back();
        // No comma goes after an opening bracket or a key's colon: after {"a":1 the next <key>
        // sees 1 and gets a comma, while the <integer> after a key sees : and gets none.
        if (last != '{' && last != '[' && last != ':') {
            _result.push_back(',');
        }
    }
    if (strcmp(name, "dict") == 0) {
        _result.push_back('{');
    } else if (strcmp(name, "array") == 0) {
        _result.push_back('[');
    }
}

void __JSPlistDelegator::appendNumber(bool integer) {
    std::string number;
    if (jsonNumber(_currentText, integer, &number)) {
        _result += number;
    } else {
        // Nothing is written for the bad text; the invalid mark makes parseText discard
        // everything.
        _valid = false;
    }
}

void __JSPlistDelegator::endElement(void* /*ctx*/, const char* name) {
    // Collecting stops here, so whitespace after a closing tag never joins the next element's
    // text; names not listed below, such as plist, write nothing.
    _isCollectingText = false;
    if (strcmp(name, "dict") == 0) {
        _result.push_back('}');
    } else if (strcmp(name, "array") == 0) {
        _result.push_back(']');
    } else if (strcmp(name, "key") == 0) {
        appendJsonString(&_result, _currentText);
        _result.push_back(':');
    } else if (strcmp(name, "string") == 0 || strcmp(name, "date") == 0) {
        // A date stays its ISO 8601 text.
        appendJsonString(&_result, _currentText);
    } else if (strcmp(name, "data") == 0) {
        // A data block stays its base64 text, without the line breaks.
        std::string base64;
        for (char c : _currentText) {
            if (!isspace(static_cast<unsigned char>(c))) {
                base64.push_back(c);
            }
        }
        appendJsonString(&_result, base64);
    } else if (strcmp(name, "false") == 0 || strcmp(name, "true") == 0) {
        // The element name is already the JSON literal.
        _result += name;
    } else if (strcmp(name, "integer") == 0) {
        appendNumber(true);
    } else if (strcmp(name, "real") == 0) {
        appendNumber(false);
    }
}

void __JSPlistDelegator::textHandler(void* /*ctx*/, const char* s, int len) {
    if (!_isCollectingText || s == nullptr || len <= 0) {
        return;
    }
    // Text may arrive in several chunks, so it is appended; strnlen stops at an embedded NUL and
    // drops the rest of that chunk.
    _currentText.append(s, strnlen(s, static_cast<size_t>(len)));
}

bool register_plist_parser(se::Object* /*global*/) {
    se::Value cls;
    // If the jsb object or the SAXParser prototype is missing, or PlistParser is absent or not an
    // object, nothing is defined and registration still reports success.
    if (jsbObj == nullptr || jsb_keel_SAXParser_proto == nullptr || !jsbObj->getProperty("PlistParser", &cls) ||
        !cls.isObject()) {
        return true;
    }
    cls.toObject()->defineFunction("getInstance", _SE(js_PlistParser_getInstance));
    // Since parse goes on the SAXParser prototype, the object getInstance returns has it too.
    jsb_keel_SAXParser_proto->defineFunction("parse", _SE(js_PlistParser_parse));
    return true;
}
