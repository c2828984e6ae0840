#include "renderer/core/ProgramLib.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_set>

#include "math/MathUtil.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/Program.h"

namespace keel {
namespace renderer {

namespace {

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Booleans become 1 or 0; every other type goes through asUnsignedInt, so a define of true and a
// define of 1 write the same line.
std::string defineValueText(const Value& value) {
    if (value.getType() == Value::Type::BOOLEAN) {
        return value.asBool() ? "1" : "0";
    }
    return std::to_string(value.asUnsignedInt());
}

// Replaces every occurrence of `word` that stands as a whole identifier.
void replaceWord(std::string& text, const std::string& word, const std::string& replacement) {
    // An empty word would match at every position, so it is ignored.
    if (word.empty()) {
        return;
    }
    size_t pos = 0;
    while ((pos = text.find(word, pos)) != std::string::npos) {
        const size_t end = pos + word.size();
        // A whole identifier has no letter, digit or underscore on either side, so replacing N in
        // "N + NUM" gives "4 + NUM".
        const bool startsWord = pos == 0 || !isIdentifierChar(text[pos - 1]);
        const bool endsWord = end == text.size() || !isIdentifierChar(text[end]);
        if (startsWord && endsWord) {
            text.replace(pos, word.size(), replacement);
            // Moving past the replacement keeps it from being searched again, so a replacement
            // that contains the word cannot repeat forever.
            pos += replacement.size();
        } else {
            pos = end;
        }
    }
}

// Works like replaceWord, but any occurrence matches, even inside an identifier.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// One "#pragma for" block found in a source.
struct Loop {
    std::string variable;
    int begin = 0;
    int end = 0;
    size_t bodyStart = 0;
    size_t bodyEnd = 0;
    // One past "#pragma endFor".
    size_t blockEnd = 0;
};

const char kLoopStart[] = "#pragma for ";
const char kLoopEnd[] = "#pragma endFor";

// Digits at `pos` (at least one) as a number, clamped to INT_MAX.
bool readNumber(const std::string& s, size_t& pos, int* value) {
    if (pos >= s.size() || !isDigit(s[pos])) {
        return false;
    }
    long long number = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // Clamping at each digit keeps the long long from overflowing on long digit runs, so
        // "99999999999" reads as INT_MAX.
        number = std::min<long long>(number * 10 + (s[pos] - '0'), INT_MAX);
        ++pos;
    }
    *value = static_cast<int>(number);
    return true;
}

void skipSpaces(const std::string& s, size_t& pos) {
    while (pos < s.size() && isSpace(s[pos])) {
        ++pos;
    }
}

bool expect(const std::string& s, size_t& pos, const char* text) {
    const size_t length = std::char_traits<char>::length(text);
    if (s.compare(pos, length, text) != 0) {
        return false;
    }
    pos += length;
    return true;
}

// Matches "#pragma for (\w+) in range\(\s*(\d+)\s*,\s*(\d+)\s*\)([\s\S]+?)#pragma endFor" at `start`.
bool matchLoop(const std::string& s, size_t start, Loop* loop) {
    size_t pos = start;
    if (!expect(s, pos, kLoopStart)) {
        return false;
    }
    const size_t variableStart = pos;
    while (pos < s.size() && isIdentifierChar(s[pos])) {
        ++pos;
    }
    if (pos == variableStart) {
        return false;
    }
    loop->variable.assign(s, variableStart, pos - variableStart);
    // This needs exactly one space on each side of "in" and none before the parenthesis; spaces
    // are allowed only inside the parentheses.
    if (!expect(s, pos, " in range(")) {
        return false;
    }
    skipSpaces(s, pos);
    if (!readNumber(s, pos, &loop->begin)) {
        return false;
    }
    skipSpaces(s, pos);
    if (!expect(s, pos, ",")) {
        return false;
    }
    skipSpaces(s, pos);
    if (!readNumber(s, pos, &loop->end)) {
        return false;
    }
    skipSpaces(s, pos);
    if (!expect(s, pos, ")")) {
        return false;
    }
    // The body holds at least one character and ends at the nearest endFor.
    loop->bodyStart = pos;
    // Searching from pos + 1 makes the body at least one character long, like the lazy [\s\S]+? of
    // the pattern; with nothing after the parenthesis there is no match.
    const size_t endFor = pos < s.size() ? s.find(kLoopEnd, pos + 1) : std::string::npos;
    if (endFor == std::string::npos) {
        return false;
    }
    loop->bodyEnd = endFor;
    loop->blockEnd = endFor + sizeof(kLoopEnd) - 1;
    return true;
}

} // namespace

// Each template goes through define, so a repeated name gets a warning and only its first sources
// are kept.
ProgramLib::ProgramLib(DeviceGraphics* device, const std::vector<Template>& templates) : _device(device) {
    if (_device != nullptr) {
        _device->retain();
    }
    for (const Template& t : templates) {
        define(t.name, t.vert, t.frag, t.defines);
    }
}

ProgramLib::~ProgramLib() {
    // Each cached program holds the reference it got from new, and that reference is released
    // here; _current only borrows one of them.
    for (auto& entry : _cache) {
        entry.second->release();
    }
    _cache.clear();
    _current = nullptr;
    if (_device != nullptr) {
        _device->release();
    }
}

bool ProgramLib::define(const std::string& name, const std::string& vert, const std::string& frag,
                        ValueVector defines) {
    const size_t hash = std::hash<std::string>{}(name);
    if (_templates.find(hash) != _templates.end()) {
        gfxLog("W/renderer (194): Failed to define shader %s: already exists.\n", name.c_str());
        return false;
    }
    uint32_t offset = 0;
    for (Value& define : defines) {
        // Map-type defines get an _offset of 1, 2, and so on in the order they appear; other types
        // are not counted, so for [map, number, map] the offsets are 1 and 2.
        if (define.getType() == Value::Type::MAP) {
            define.asValueMap()["_offset"] = Value(++offset);
        }
    }
    Template& entry = _templates[hash];
    // The id counter is static, so ids carry on across all libraries, starting at 1.
    entry.id = ++_nextTemplateId;
    entry.name = name;
    entry.vert = vert;
    entry.frag = frag;
    entry.defines = std::move(defines);
    return true;
}

uint64_t ProgramLib::programKey(size_t nameHash, size_t definesHash) {
    uint64_t key = 0;
    hashCombine(key, nameHash);
    hashCombine(key, definesHash);
    return key;
}

Program* ProgramLib::getProgram(size_t nameHash, size_t definesHash, const DefineMaps& defineMaps) {
    const uint64_t key = programKey(nameHash, definesHash);
    // The key depends only on the two hashes, and defineMaps is read only when a program is built,
    // so the caller must pass the definesHash that belongs to those maps.
    if (_current != nullptr && _current->getKey() == key) {
        return _current;
    }
    auto cached = _cache.find(key);
    if (cached != _cache.end()) {
        _current = cached->second;
        return _current;
    }
    auto found = _templates.find(nameHash);
    // _current is cleared on every failure, so it only ever points at a cached program.
    if (found == _templates.end()) {
        _current = nullptr;
        return nullptr;
    }
    const Template& t = found->second;
    auto* program = new (std::nothrow) Program();
    if (program == nullptr) {
        _current = nullptr;
        return nullptr;
    }
    program->init(_device, buildSource(t.vert, defineMaps), buildSource(t.frag, defineMaps));
    // A program that does not compile is kept too: it is not built again.
    program->link();
    program->setKey(key);
    _cache.emplace(key, program);
    _current = program;
    return program;
}

std::string ProgramLib::buildDefinesText(const DefineMaps& defineMaps) {
    std::string text;
    std::unordered_set<std::string> written;
    // Walking the maps from last to first and writing each name once lets later maps override
    // earlier ones, with names inside a map in key order. For [{A:1, B:true}, {A:2}] the lines are
    // "#define A 2" and "#define B 1", then the empty line.
    for (auto map = defineMaps.rbegin(); map != defineMaps.rend(); ++map) {
        if (*map == nullptr) {
            continue;
        }
        for (const auto& define : **map) {
            if (!written.insert(define.first).second) {
                continue;
            }
            text += "#define " + define.first + " " + defineValueText(define.second) + "\n";
        }
    }
    text += "\n";
    return text;
}

std::string ProgramLib::replaceDefineNames(const std::string& source, const DefineMaps& defineMaps) {
    // Name order; the first value seen from the last map back wins.
    std::map<std::string, const Value*> numbers;
    // Only INTEGER and UNSIGNED defines are substituted; booleans stay as names and are resolved
    // by their #define lines.
    for (auto map = defineMaps.rbegin(); map != defineMaps.rend(); ++map) {
        if (*map == nullptr) {
            continue;
        }
        for (const auto& define : **map) {
            const Value::Type type = define.second.getType();
            if (type == Value::Type::INTEGER || type == Value::Type::UNSIGNED) {
                numbers.emplace(define.first, &define.second);
            }
        }
    }
    std::string result = source;
    for (const auto& number : numbers) {
        replaceWord(result, number.first, number.second->asString());
    }
    return result;
}

std::string ProgramLib::unrollLoops(const std::string& source) {
    std::string result;
    size_t copied = 0;
    size_t searchFrom = 0;
    Loop loop;
    while (true) {
        const size_t start = source.find(kLoopStart, searchFrom);
        if (start == std::string::npos) {
            break;
        }
        if (!matchLoop(source, start, &loop)) {
            searchFrom = start + 1;
            continue;
        }
        result.append(source, copied, start - copied);
        const std::string body = source.substr(loop.bodyStart, loop.bodyEnd - loop.bodyStart);
        const std::string pattern = "{" + loop.variable + "}";
        // A range whose end is not above its begin has no iterations, so its block is dropped:
        // range(3, 3) yields nothing.
        const uint64_t iterations = loop.end > loop.begin ? static_cast<uint64_t>(loop.end - loop.begin) : 0;
        // Each copy is the body with every "{v}" replaced by at most 11 characters.
        uint64_t uses = 0;
        for (size_t at = body.find(pattern); at != std::string::npos; at = body.find(pattern, at + 1)) {
            ++uses;
        }
        const uint64_t copyBytes = body.size() + uses * 11;
        // The limit covers the whole output so far: the room left is kMaxUnrolledBytes minus the
        // size of result, floored at zero. A 100-byte body with range(0, 100000) needs 10,000,000
        // bytes, which is over 4194304.
        if (iterations * copyBytes > kMaxUnrolledBytes - std::min(result.size(), kMaxUnrolledBytes)) {
            // An oversized block is logged and left out entirely, body included, and the text
            // after it carries on as usual.
            gfxLog("E/renderer: Unroll For Loops Error: range(%d, %d) is too large to unroll.", loop.begin, loop.end);
        } else {
            for (int v = loop.begin; v < loop.end; ++v) {
                std::string copy = body;
                // For example, the body "x{i};" with range(0, 3) gives "x0;x1;x2;".
                replaceAll(copy, pattern, std::to_string(v));
                result += copy;
            }
        }
        copied = searchFrom = loop.blockEnd;
    }
    result.append(source, copied, std::string::npos);
    return result;
}

std::string ProgramLib::buildSource(const std::string& source, const DefineMaps& defineMaps) {
    const std::string defines = buildDefinesText(defineMaps);
    // Define names are replaced before loops are unrolled, so with N defined as 4, "range(0, N)"
    // becomes "range(0, 4)" and can then match.
    std::string body = unrollLoops(replaceDefineNames(source, defineMaps));
    // A "#version" line must stay the first line of the shader.
    size_t start = 0;
    while (start < body.size() && isSpace(body[start])) {
        ++start;
    }
    if (body.compare(start, 8, "#version") == 0) {
        size_t lineEnd = body.find('\n', start);
        // A #version line at the very end gets a newline, so the defines can be inserted at
        // lineEnd + 1.
        if (lineEnd == std::string::npos) {
            lineEnd = body.size();
            body += '\n';
        }
        body.insert(lineEnd + 1, defines);
        return body;
    }
    return defines + body;
}

} // namespace renderer
} // namespace keel
