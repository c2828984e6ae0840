// XML property lists, read and written with tinyxml2.
#include "platform/linux/PropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/StringUtils.h"

namespace keel {
namespace PropertyList {

namespace {

// sizeof minus one (used in parse) compares the eight magic characters without the terminating
// null.
constexpr char kBinaryMagic[] = "bplist00";
// PushUnknown wraps this in "<!" and ">", which yields the DOCTYPE line of the written file.
constexpr char kDocType[] =
    "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

bool isSpace(char c) {
    // Only these four characters are trimmed; other whitespace is left in place.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// All text directly inside an element (a comment may split it into several nodes).
std::string elementText(const tinyxml2::XMLElement* element) {
    std::string text;
    for (const tinyxml2::XMLNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const tinyxml2::XMLText* part = child->ToText()) {
            text += part->Value();
        }
    }
    return text;
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Decimal or "0x" hexadecimal, signed, up to 64 bits; kept as its low 32 bits.
bool parseInteger(const std::string& text, int* out) {
    // The emptiness check is needed before digits[0] is read.
    const std::string digits = trimmed(text);
    if (digits.empty()) {
        return false;
    }
    const bool negative = digits[0] == '-';
    size_t start = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    int base = 10;
    // compare(start, 2, ...) is safe on a short string: it compares only the characters that
    // remain.
    if (digits.compare(start, 2, "0x") == 0 || digits.compare(start, 2, "0X") == 0) {
        base = 16;
        start += 2;
    }
    // Requiring a digit right after the sign or prefix keeps strtoull from skipping spaces or
    // reading a second sign. Inputs such as "- 1", "--1" or "0x" fail here, and a hex letter in
    // decimal fails at the end check.
    if (start >= digits.size() || !std::isxdigit(static_cast<unsigned char>(digits[start]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = strtoull(digits.c_str() + start, &end, base);
    // ERANGE means the magnitude is above 64 bits; a non-null end means characters were left over.
    if (errno == ERANGE || *end != '\0') {
        return false;
    }
    // The most negative allowed is -9223372036854775808; a magnitude one larger fails.
    if (negative && magnitude > static_cast<unsigned long long>(INT64_MAX) + 1) {
        return false;
    }
    // Negatives are formed by two's complement. For example, "-1" becomes all ones, whose low 32
    // bits are -1, and "0x100000000" keeps only its low 32 bits, which are 0.
    const uint64_t bits = negative ? ~static_cast<uint64_t>(magnitude) + 1 : static_cast<uint64_t>(magnitude);
    *out = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    return true;
}

bool parseReal(const std::string& text, double* out) {
    const std::string digits = trimmed(text);
    // Without this check an empty string would pass, since strtod leaves end at the terminator and
    // gives 0.
    if (digits.empty()) {
        return false;
    }
    // strtod also takes "nan" and "+infinity", the forms realText writes, so those values read
    // back.
    char* end = nullptr;
    *out = strtod(digits.c_str(), &end);
    return *end == '\0';
}

bool convertElement(const tinyxml2::XMLElement* element, Value* out);

bool convertDictionary(const tinyxml2::XMLElement* element, Value* out) {
    ValueMap map;
    // FirstChildElement and NextSiblingElement skip text and comment nodes between the elements.
    const tinyxml2::XMLElement* child = element->FirstChildElement();
    while (child != nullptr) {
        if (strcmp(child->Name(), "key") != 0) {
            return false;
        }
        const std::string key = elementText(child);
        // A <key> may not be last; it must have a value element after it. A second <key> in that
        // place fails, since convertElement does not accept "key".
        const tinyxml2::XMLElement* valueElement = child->NextSiblingElement();
        if (valueElement == nullptr) {
            return false;
        }
        Value value;
        if (!convertElement(valueElement, &value)) {
            return false;
        }
        map[key] = std::move(value); // a repeated key keeps its last value
        child = valueElement->NextSiblingElement();
    }
    *out = Value(std::move(map));
    return true;
}

bool convertArray(const tinyxml2::XMLElement* element, Value* out) {
    ValueVector vector;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        Value value;
        if (!convertElement(child, &value)) {
            return false;
        }
        vector.push_back(std::move(value));
    }
    *out = Value(std::move(vector));
    return true;
}

bool convertElement(const tinyxml2::XMLElement* element, Value* out) {
    const char* name = element->Name();
    // Any element name not handled below, including a stray <key>, fails the whole parse.
    if (strcmp(name, "dict") == 0) {
        return convertDictionary(element, out);
    }
    if (strcmp(name, "array") == 0) {
        return convertArray(element, out);
    }
    if (strcmp(name, "string") == 0) {
        *out = Value(elementText(element));
        return true;
    }
    if (strcmp(name, "integer") == 0) {
        int number = 0;
        if (!parseInteger(elementText(element), &number)) {
            return false;
        }
        *out = Value(number);
        return true;
    }
    if (strcmp(name, "real") == 0) {
        double number = 0;
        if (!parseReal(elementText(element), &number)) {
            return false;
        }
        *out = Value(number);
        return true;
    }
    if (strcmp(name, "true") == 0 || strcmp(name, "false") == 0) {
        *out = Value(name[0] == 't');
        return true;
    }
    if (strcmp(name, "date") == 0 || strcmp(name, "data") == 0) {
        *out = Value(); // kept as NONE; nothing of ours reads them
        return true;
    }
    return false;
}

bool parseXml(const char* bytes, size_t length, Value* root) {
    // With whitespace preserved, the text of a <string> is kept exactly, including leading and
    // trailing spaces.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes, length) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* top = document.RootElement();
    // A document whose root is not <plist> has that root read as the value; under <plist>, only
    // its first child element is read.
    if (top != nullptr && strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
    }
    if (top == nullptr) {
        return false;
    }
    Value value;
    if (!convertElement(top, &value)) {
        return false;
    }
    *root = std::move(value);
    return true;
}

std::string realText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+infinity" : "-infinity";
    }
    // %.17g writes enough digits for a double to read back as the same value. A FLOAT is widened
    // first, so 0.1f writes as 0.10000000149011612.
    return StringUtils::format("%.17g", value);
}

void pushTextElement(tinyxml2::XMLPrinter& printer, const char* name, const std::string& text) {
    printer.OpenElement(name);
    printer.PushText(text.c_str());
    printer.CloseElement();
}

bool writeValue(tinyxml2::XMLPrinter& printer, const Value& value);

bool writeArray(tinyxml2::XMLPrinter& printer, const ValueVector& vector) {
    printer.OpenElement("array");
    for (const Value& element : vector) {
        if (!writeValue(printer, element)) {
            return false;
        }
    }
    printer.CloseElement();
    return true;
}

bool writeDictionary(tinyxml2::XMLPrinter& printer, const ValueMap& map) {
    // Sorted keys keep the file the same from one write to the next.
    std::vector<const ValueMap::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    printer.OpenElement("dict");
    for (const auto* entry : entries) {
        pushTextElement(printer, "key", entry->first);
        // On failure the printer is left with open elements, and documentXml then drops its
        // output.
        if (!writeValue(printer, entry->second)) {
            return false;
        }
    }
    printer.CloseElement();
    return true;
}

bool writeValue(tinyxml2::XMLPrinter& printer, const Value& value) {
    switch (value.getType()) {
    case Value::Type::BYTE:
        // BYTE values are written as plain <integer> elements.
        pushTextElement(printer, "integer", std::to_string(value.asByte()));
        return true;
    case Value::Type::INTEGER:
        pushTextElement(printer, "integer", std::to_string(value.asInt()));
        return true;
    case Value::Type::UNSIGNED:
        pushTextElement(printer, "integer", std::to_string(value.asUnsignedInt()));
        return true;
    case Value::Type::FLOAT:
        pushTextElement(printer, "real", realText(static_cast<double>(value.asFloat())));
        return true;
    case Value::Type::DOUBLE:
        pushTextElement(printer, "real", realText(value.asDouble()));
        return true;
    case Value::Type::BOOLEAN:
        printer.OpenElement(value.asBool() ? "true" : "false");
        printer.CloseElement();
        return true;
    case Value::Type::STRING:
        pushTextElement(printer, "string", value.asString());
        return true;
    case Value::Type::VECTOR:
        return writeArray(printer, value.asValueVector());
    case Value::Type::MAP:
        return writeDictionary(printer, value.asValueMap());
    case Value::Type::NONE:
    // NONE and INT_KEY_MAP have no property-list form, so one such value anywhere fails the whole
    // write.
    case Value::Type::INT_KEY_MAP:
        break;
    }
    return false;
}

template <typename Container, typename Writer>
bool documentXml(const Container& root, Writer writeRoot, std::string* xml) {
    tinyxml2::XMLPrinter printer;
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    printer.PushUnknown(kDocType);
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
    if (!writeRoot(printer, root)) {
        return false;
    }
    printer.CloseElement();
    // CStrSize counts the terminating null, hence the minus one; `xml` is assigned only once the
    // whole tree has been written.
    xml->assign(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
    return true;
}

} // namespace

bool parse(const char* bytes, size_t length, Value* root) {
    // A zero length, null bytes or a null root fail before any format check.
    if (bytes == nullptr || length == 0 || root == nullptr) {
        return false;
    }
    const size_t magicLength = sizeof(kBinaryMagic) - 1;
    // Input that begins with the eight magic bytes goes to the binary reader; everything else is
    // parsed as XML.
    if (length >= magicLength && memcmp(bytes, kBinaryMagic, magicLength) == 0) {
        return parseBinary(reinterpret_cast<const unsigned char*>(bytes), length, root);
    }
    return parseXml(bytes, length, root);
}

bool toXml(const ValueMap& root, std::string* xml) {
    return documentXml(root, writeDictionary, xml);
}

bool toXml(const ValueVector& root, std::string* xml) {
    return documentXml(root, writeArray, xml);
}

} // namespace PropertyList
} // namespace keel
