#include "platform/linux/FontRegistry.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__) // GCC
#define KEEL_WITH_LEAK_CHECKER 1
#elif defined(__has_feature) // Clang
#if __has_feature(address_sanitizer)
#define KEEL_WITH_LEAK_CHECKER 1
#endif
#endif

#if defined(KEEL_WITH_LEAK_CHECKER)
// fontconfig 2.14 loses a few hundred bytes for good while it parses the
// system's configuration at its first use: not a leak of ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace keel {

std::unordered_map<std::string, std::string>& getFontFamilyNameMap() {
    static std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> empty;
        empty.max_load_factor(1.0f);
        return empty;
    }();
    return map;
}

namespace FontRegistry {
namespace {

// Whether fontconfig holds application fonts of ours: clearing them when
// there are none would load fontconfig's whole configuration for nothing.
bool s_hasApplicationFonts = false;

// Family names longer than this are left out of the listing.
constexpr size_t kMaxFamilyNameBytes = 255;

// Whether FreeType reads the bytes as a font; else the reason.
bool isReadableFont(const unsigned char* bytes, size_t size, std::string* error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType could not be started";
        return false;
    }
    FT_Face face = nullptr;
    const FT_Error status = FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face);
    if (status != 0) {
        const char* reason = FT_Error_String(status);
        *error = "not a font file (" + std::string(reason != nullptr ? reason : "FreeType error") + ", " +
                 std::to_string(status) + ")";
    } else {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return status == 0;
}

// Each family name of the fonts in `fonts`, once, in their order.
std::vector<std::string> familiesOf(const FcFontSet* fonts) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            const char* name = reinterpret_cast<const char*>(family);
            if (strlen(name) <= kMaxFamilyNameBytes && seen.insert(name).second) {
                names.emplace_back(name);
            }
        }
    }
    return names;
}

// The fonts fontconfig lists whose family is `family` (any family when empty).
FcFontSet* listFonts(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return nullptr;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    FcPatternDestroy(pattern);
    return fonts;
}

} // namespace

bool registerFontFile(const std::string& path, const unsigned char* bytes, size_t size, std::string* error) {
    if (!isReadableFont(bytes, size, error)) {
        return false;
    }
    s_hasApplicationFonts = true;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        *error = "fontconfig refused " + path;
        return false;
    }
    return true;
}

void unregisterAll() {
    if (!s_hasApplicationFonts) {
        return;
    }
    FcConfigAppFontClear(nullptr);
    s_hasApplicationFonts = false;
}

bool hasApplicationFonts() {
    return s_hasApplicationFonts;
}

std::vector<std::string> availableFamilyNames() {
    FcFontSet* fonts = listFonts(std::string());
    std::vector<std::string> names = familiesOf(fonts);
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    return names;
}

bool hasFamily(const std::string& family) {
    if (family.empty()) {
        return false;
    }
    FcFontSet* fonts = listFonts(family);
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    return found;
}

} // namespace FontRegistry
} // namespace keel
