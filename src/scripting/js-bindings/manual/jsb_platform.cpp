/*
 * Gives scripts jsb.loadFont, which takes the path out of a CSS font source, reads that file,
 * registers it with the font registry and returns the family the registration added. The new
 * family is found by comparing the registry's family list before and after registering. It is
 * cached in the family-name map under the name the script asked for. A cleanup hook set up at
 * registration calls the registry's unregisterAll and empties that map.
 */
#include "scripting/js-bindings/manual/jsb_platform.h"

#include <cstdio>
#include <unordered_set>

#include "base/Data.h"
#include "platform/FileUtils.h"
#include "platform/linux/FontRegistry.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_platfrom_apple";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}
size_t skipBlanks(const std::string& s, size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

// Messages of the font loading go to standard error without a line end.
void reportFontFailure(const char* format, const std::string& text) {
    fprintf(stderr, format, text.c_str());
    fflush(stderr);
}

// loadFont(familyName, source): the registered family name, or null.
bool JSB_loadFont(se::State& s) {
    const se::ValueArray& args = s.args();
    // Without a source there is no file to load, also for a second argument left out.
    if (args.size() < 2) {
        // More than two arguments are accepted and the extras ignored; fewer raise a script error
        // by returning false.
        se::internal::reportError(kSource, 187, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 2);
        return false;
    }
    // Null is set first, so every font failure below gives the script null while still returning
    // true, which raises no script error.
    s.rval().setNull();
    std::string originalFamilyName;
    seval_to_std_string(args[0], &originalFamilyName);
    auto& families = keel::getFontFamilyNameMap();
    // A family already found for this requested name is returned at once, without reading the file
    // or touching the registry.
    auto known = families.find(originalFamilyName);
    if (known != families.end()) {
        s.rval().setString(known->second);
        return true;
    }
    std::string source;
    seval_to_std_string(args[1], &source);
    const std::string path = jsb_font_path_from_source(source);
    keel::FileUtils* files = keel::FileUtils::getInstance();
    // An empty path skips the file lookup and falls into the doesn't-exist message with an empty
    // name.
    const std::string fullPath = path.empty() ? std::string() : files->fullPathForFilename(path);
    if (fullPath.empty()) {
        reportFontFailure("Font (%s) doesn't exist!", path);
        return true;
    }
    const keel::Data bytes = files->getDataFromFile(fullPath);
    if (bytes.isNull()) {
        reportFontFailure("load font (%s) failed!", source);
        return true;
    }
    // getNewFontFamilyName compares this list, taken before registering, with the list taken
    // afterwards.
    const std::vector<std::string> before = getAvailableFontFamilyNames();
    std::string error;
    if (!keel::FontRegistry::registerFontFile(fullPath, bytes.getBytes(), static_cast<size_t>(bytes.getSize()),
                                              &error)) {
        reportFontFailure("Failed to load font: %s", error);
        return true;
    }
    // The font stays registered until the cleanup, also when it added no family.
    const std::string family = getNewFontFamilyName(before, getAvailableFontFamilyNames());
    // When no new family shows up, nothing is cached, so a later call with the same name reads and
    // registers the file again.
    if (!family.empty()) {
        families[originalFamilyName] = family;
        s.rval().setString(family);
    }
    return true;
}
SE_BIND_FUNC_AT(JSB_loadFont, kSource, 190)

} // namespace

std::vector<std::string> getAvailableFontFamilyNames() {
    return keel::FontRegistry::availableFamilyNames();
}

std::string getNewFontFamilyName(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    // Example: before {A, B} and after {A, C, B} gives C; after {A, B} gives empty because it is
    // not longer.
    if (after.size() <= before.size()) {
        return std::string();
    }
    if (before.empty()) {
        return after.front();
    }
    const std::unordered_set<std::string> known(before.begin(), before.end());
    for (const std::string& name : after) {
        if (known.count(name) == 0) {
            return name;
        }
    }
    return after.back();
}

// What the search for url\(\s*'\s*(.*?)\s*'\s*\) captures: after "url(",
// blanks and a single quote, the shortest text (no line break in it) that
// blanks, a quote, blanks and ")" follow.
std::string jsb_font_path_from_source(const std::string& source) {
    const size_t n = source.size();
    // Each url( is tried in turn, and blanks then a single quote must follow it. Example: url( '
    // fonts/a.ttf ' ) yields fonts/a.ttf, and url('a') b') yields a, the first closing that fits.
    for (size_t start = source.find("url("); start != std::string::npos; start = source.find("url(", start + 1)) {
        size_t i = skipBlanks(source, start + 4);
        if (i >= n || source[i] != '\'') {
            continue;
        }
        const size_t pathStart = skipBlanks(source, i + 1);
        bool closed = false;
        // A quote that blanks and ) do not follow is taken as part of the path, so the scan moves
        // on to the next quote.
        for (size_t quote = pathStart; quote < n && !closed; ++quote) {
            if (source[quote] != '\'') {
                continue;
            }
            const size_t bracket = skipBlanks(source, quote + 1);
            if (bracket >= n || source[bracket] != ')') {
                continue;
            }
            closed = true;
            size_t pathEnd = quote;
            while (pathEnd > pathStart && isBlank(source[pathEnd - 1])) --pathEnd;
            const std::string path = source.substr(pathStart, pathEnd - pathStart);
            bool lineBreak = false;
            for (char c : path) lineBreak = lineBreak || isLineBreak(c);
            // A trimmed path holding a line break is rejected, and the scan keeps looking for a
            // later closing quote in the same url(.
            if (!lineBreak) {
                return path;
            }
        }
        if (!closed) {
            return std::string(); // no later url( closes either
        }
    }
    return std::string();
}

bool register_platform_bindings(se::Object* /*global*/) {
    // Without the jsb object loadFont is not defined, but the cleanup hook is still added.
    if (jsbObj != nullptr) {
        jsbObj->defineFunction("loadFont", _SE(JSB_loadFont));
    }
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        keel::FontRegistry::unregisterAll();
        keel::getFontFamilyNameMap().clear();
    });
    return true;
}
