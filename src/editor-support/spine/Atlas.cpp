/*
 * Parses the text atlas format into pages and regions, and loads each page's texture through the
 * texture loader. LineReader splits the text into trimmed lines, readTuple splits "key: values"
 * lines, and the parse helpers convert single values. load walks the lines as a small state
 * machine: the first line after a blank line names a page and is followed by its header lines, and
 * each later line names a region followed by a fixed sequence of key lines. Any error writes
 * _error and calls clear, which unloads textures and frees every page and region parsed so far.
 */
#include "editor-support/spine/Atlas.h"

#include "editor-support/spine/Extension.h"
#include "editor-support/spine/TextureLoader.h"

#include <cstring>

namespace spine {

namespace {

// Atlas coordinates beyond this are not pixel positions of any real page.
constexpr long kMaxCoordinate = 1L << 24;

// A view [begin, end) into the text given to load, so a Span must not be kept once that text is
// gone.
struct Span {
    const char* begin = nullptr;
    const char* end = nullptr;

    size_t size() const { return static_cast<size_t>(end - begin); }
    bool empty() const { return begin == end; }
    // Lengths are compared first, so "x" does not match the longer "xy" on a shared prefix.
    bool equals(const char* text) const {
        size_t n = std::strlen(text);
        return size() == n && std::memcmp(begin, text, n) == 0;
    }
    String str() const { return String(begin, size()); }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A line of only whitespace comes back with begin == end, which load treats as a blank line.
Span trim(Span s) {
    while (s.begin < s.end && isSpace(*s.begin)) ++s.begin;
    while (s.end > s.begin && isSpace(s.end[-1])) --s.end;
    return s;
}

// Splits the text into trimmed lines.
class LineReader {
public:
    LineReader(const char* begin, const char* end) : _cursor(begin), _end(end) {}

    // Returns false once the cursor reaches the end. A last line with no trailing newline is still
    // returned, and the '\r' of a "\r\n" ending is removed by trim.
    bool next(Span& line) {
        if (_cursor >= _end) return false;
        const char* stop = static_cast<const char*>(std::memchr(_cursor, '\n', static_cast<size_t>(_end - _cursor)));
        if (!stop) stop = _end;
        line = trim(Span{_cursor, stop});
        _cursor = stop < _end ? stop + 1 : _end;
        return true;
    }

private:
    const char* _cursor;
    const char* _end;
};

// "key: v1, v2, ..." with up to four values.
struct Tuple {
    Span key;
    Span values[4];
    int count = 0;
};

// The key is the text before the first colon, and the values are the comma-separated pieces after
// it. For example "xy: 10, 20" gives key "xy" and count 2. A line with no colon fails, and so does
// a fifth value. "key:" alone gives one empty value.
bool readTuple(const Span& line, Tuple& tuple) {
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
    if (!colon) return false;
    tuple.key = trim(Span{line.begin, colon});
    tuple.count = 0;
    const char* cursor = colon + 1;
    while (true) {
        const char* comma = static_cast<const char*>(std::memchr(cursor, ',', static_cast<size_t>(line.end - cursor)));
        const char* stop = comma ? comma : line.end;
        // Checked before storing, so a fifth comma-separated piece is refused instead of written
        // past values[3].
        if (tuple.count == 4) return false;
        tuple.values[tuple.count++] = trim(Span{cursor, stop});
        if (!comma) break;
        cursor = comma + 1;
    }
    return true;
}

// Accepts an optional sign followed by one or more digits, nothing else. An empty text or a lone
// sign fails. The magnitude is checked after each digit against 2^24, which keeps both the long
// accumulator and the int cast in range.
bool parseInt(const Span& text, int& out) {
    const char* p = text.begin;
    bool negative = false;
    if (p < text.end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == text.end) return false;
    long value = 0;
    for (; p < text.end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > kMaxCoordinate) return false;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

// Each name's position in the table is its Format value, so "RGB565" at index 3 becomes
// Format_RGB565.
bool parseFormat(const Span& word, Format& format) {
    static const char* const names[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888",
                                        "RGBA8888"};
    for (int i = 0; i < 7; ++i)
        if (word.equals(names[i])) {
            format = static_cast<Format>(i);
            return true;
        }
    return false;
}

bool parseFilter(const Span& word, TextureFilter& filter) {
    static const char* const names[] = {"Nearest", "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest",
                                        "MipMapNearestLinear", "MipMapLinearLinear"};
    for (int i = 0; i < 7; ++i)
        if (word.equals(names[i])) {
            // Offset by one because TextureFilter_Unknown holds 0. For example "Linear" at index 1
            // becomes TextureFilter_Linear, which is 2.
            filter = static_cast<TextureFilter>(i + 1);
            return true;
        }
    return false;
}

// A page whose size is 0 gets UVs of 0 instead of a division by zero. Width and height stay 0 when
// the size line is absent.
float divide(float a, int b) { return b > 0 ? a / static_cast<float>(b) : 0.0f; }

} // namespace

AtlasPage::AtlasPage(const String& inName) : name(inName) {}
AtlasPage::~AtlasPage() = default;

AtlasRegion::AtlasRegion() = default;
AtlasRegion::~AtlasRegion() = default;

// The folder is the path up to its last separator of either kind. "art/hero.atlas" gives "art".
// "hero.atlas" gives an empty folder, so texture paths become the bare page names.
Atlas::Atlas(const String& path, TextureLoader* textureLoader, bool createTexture) : _textureLoader(textureLoader) {
    int length = 0;
    char* data = SpineExtension::readFile(path, &length);
    if (!data) {
        _error = "Cannot read atlas file: ";
        _error.append(path);
        return;
    }
    String dir("");
    int slash = path.lastIndexOf('/');
    int backslash = path.lastIndexOf('\\');
    if (backslash > slash) slash = backslash;
    if (slash >= 0) dir = path.substring(0, static_cast<size_t>(slash));
    load(data, data + length, dir.buffer(), createTexture);
    // The file buffer is freed right after load, so nothing parsed may keep a Span into it.
    SpineExtension::free(data, __FILE__, __LINE__);
}

Atlas::Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture)
    : _textureLoader(textureLoader) {
    // Null data or a negative length leaves an error and no pages. A length of 0 parses nothing
    // and leaves no error.
    if (!data || length < 0) {
        _error = "No atlas data";
        return;
    }
    load(data, data + length, dir, createTexture);
}

Atlas::~Atlas() { clear(); }

// A texture is unloaded only when a loader exists and the page holds a renderer object. Pages and
// regions are then deleted and both lists emptied, so clear can run more than once.
void Atlas::clear() {
    for (AtlasPage* page : _pages) {
        if (_textureLoader && page->getRendererObject()) _textureLoader->unload(page->getRendererObject());
        delete page;
    }
    _pages.clear();
    for (AtlasRegion* region : _regions) delete region;
    _regions.clear();
}

AtlasRegion* Atlas::findRegion(const String& name) {
    for (AtlasRegion* region : _regions)
        if (region->name == name) return region;
    return nullptr;
}

void Atlas::load(const char* begin, const char* end, const char* dir, bool createTexture) {
    LineReader reader(begin, end);
    Span line;
    Tuple tuple;
    AtlasPage* page = nullptr;
    // A null dir counts as an empty folder.
    size_t dirLength = dir ? std::strlen(dir) : 0;

    // Builds the message "what: where", or just "what" when where is empty. Clearing means a
    // failed atlas keeps no partly parsed pages or regions. The lambda returns void, so callers
    // can write return fail(...).
    auto fail = [&](const char* what, const String& where) {
        _error = what;
        if (!where.isEmpty()) {
            _error.append(": ");
            _error.append(where);
        }
        clear();
    };
    // The next line as a tuple with the given key and value count.
    auto expect = [&](const char* key, int count) {
        // Consumes exactly one line. It fails on end of text, on a missing colon, on a different
        // key, or on a different value count.
        if (!reader.next(line) || !readTuple(line, tuple) || !tuple.key.equals(key) || tuple.count != count) {
            fail("Malformed atlas line, expected", String(key));
            return false;
        }
        return true;
    };
    auto expectInts = [&](const char* key, int* out, int count) {
        if (!expect(key, count)) return false;
        for (int i = 0; i < count; ++i)
            if (!parseInt(tuple.values[i], out[i])) {
                fail("Malformed atlas number", tuple.values[i].str());
                return false;
            }
        return true;
    };

    while (reader.next(line)) {
        // A blank line ends the current page, so the next non-blank line starts a new one.
        if (line.empty()) {
            page = nullptr;
            continue;
        }
        if (!page) {
            // The page is added to _pages before its header is checked, so a failure below still
            // frees it through clear.
            page = new (__FILE__, __LINE__) AtlasPage(line.str());
            _pages.add(page);
            // Old packers leave out the size: then this line is the format.
            if (!reader.next(line) || !readTuple(line, tuple)) return fail("Malformed atlas page", page->name);
            // The size line is optional, and negative sizes are refused.
            if (tuple.key.equals("size") && tuple.count == 2) {
                int size[2];
                if (!parseInt(tuple.values[0], size[0]) || !parseInt(tuple.values[1], size[1]) || size[0] < 0 ||
                    size[1] < 0)
                    return fail("Malformed atlas page size", line.str());
                page->width = size[0];
                page->height = size[1];
                // Reads one more line, so tuple holds the format line on both paths.
                if (!reader.next(line) || !readTuple(line, tuple)) return fail("Malformed atlas page", line.str());
            }
            if (!tuple.key.equals("format") || tuple.count != 1 || !parseFormat(tuple.values[0], page->format))
                return fail("Malformed atlas page format", line.str());
            // The two values are taken in order as min filter, then mag filter.
            if (!expect("filter", 2)) return;
            if (!parseFilter(tuple.values[0], page->minFilter) || !parseFilter(tuple.values[1], page->magFilter))
                return fail("Unknown atlas filter", line.str());
            if (!expect("repeat", 1)) return;
            // Both wraps are reset first, so any value other than x, y or xy keeps clamping on
            // both axes.
            page->uWrap = TextureWrap_ClampToEdge;
            page->vWrap = TextureWrap_ClampToEdge;
            const Span& repeat = tuple.values[0];
            if (repeat.equals("x")) {
                page->uWrap = TextureWrap_Repeat;
            } else if (repeat.equals("y")) {
                page->vWrap = TextureWrap_Repeat;
            } else if (repeat.equals("xy")) {
                page->uWrap = TextureWrap_Repeat;
                page->vWrap = TextureWrap_Repeat;
            }
            // A separator is added only when the folder does not already end in one. "art" and
            // "hero.png" give "art/hero.png".
            if (dirLength > 0) {
                page->texturePath = dir;
                if (dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\') page->texturePath.append("/");
                page->texturePath.append(page->name);
            } else {
                page->texturePath = page->name;
            }
            // The texture is requested only when createTexture is set and a loader exists.
            if (createTexture && _textureLoader) _textureLoader->load(*page, page->texturePath);
            continue;
        }

        // The region is added before its lines are parsed, so a failure below still frees it
        // through clear.
        AtlasRegion* region = new (__FILE__, __LINE__) AtlasRegion();
        _regions.add(region);
        region->page = page;
        region->name = line.str();
        if (!expect("rotate", 1)) return;
        // Accepts true, false or a whole number of degrees. The rotate flag is set only for 90, so
        // "rotate: 270" keeps degrees 270 with rotate false.
        if (tuple.values[0].equals("true")) {
            region->degrees = 90;
        } else if (tuple.values[0].equals("false")) {
            region->degrees = 0;
        } else if (!parseInt(tuple.values[0], region->degrees)) {
            return fail("Malformed atlas rotation", tuple.values[0].str());
        }
        region->rotate = region->degrees == 90;
        int pair[2];
        if (!expectInts("xy", pair, 2)) return;
        region->x = pair[0];
        region->y = pair[1];
        if (!expectInts("size", pair, 2)) return;
        region->width = pair[0];
        region->height = pair[1];

        // Reads one line ahead, which may be split, pad or orig. Each optional branch below reads
        // the next line, so tuple always holds the line being tested.
        if (!reader.next(line) || !readTuple(line, tuple)) return fail("Malformed atlas region", region->name);
        int four[4];
        // All four numbers are parsed before into is cleared, so a bad number leaves the vector as
        // it was.
        auto readFour = [&](Vector<int>& into) {
            for (int i = 0; i < 4; ++i)
                if (!parseInt(tuple.values[i], four[i])) return false;
            into.clear();
            for (int i = 0; i < 4; ++i) into.add(four[i]);
            return true;
        };
        if (tuple.key.equals("split") && tuple.count == 4) {
            if (!readFour(region->splits)) return fail("Malformed atlas split", line.str());
            if (!reader.next(line) || !readTuple(line, tuple)) return fail("Malformed atlas region", line.str());
            // A pad line is recognized only right after a split line.
            if (tuple.key.equals("pad") && tuple.count == 4) {
                if (!readFour(region->pads)) return fail("Malformed atlas pad", line.str());
                if (!reader.next(line) || !readTuple(line, tuple)) return fail("Malformed atlas region", line.str());
            }
        }
        // orig is required whichever optional lines came before it.
        if (!tuple.key.equals("orig") || tuple.count != 2 || !parseInt(tuple.values[0], region->originalWidth) ||
            !parseInt(tuple.values[1], region->originalHeight))
            return fail("Malformed atlas line, expected orig", line.str());
        if (!expectInts("offset", pair, 2)) return;
        region->offsetX = static_cast<float>(pair[0]);
        region->offsetY = static_cast<float>(pair[1]);
        if (!expectInts("index", &region->index, 1)) return;

        // With x=10, y=20, w=30, h=40 on a 256x128 page: u=10/256≈0.039 and v=20/128≈0.156. An
        // unrotated region gets u2=40/256≈0.156 and v2=60/128≈0.469.
        float x = static_cast<float>(region->x), y = static_cast<float>(region->y);
        float w = static_cast<float>(region->width), h = static_cast<float>(region->height);
        region->u = divide(x, page->width);
        region->v = divide(y, page->height);
        // A rotated region lies turned on the page, so its height spans u and its width spans v.
        // The same example gives u2=50/256≈0.195 and v2=50/128≈0.391.
        if (region->rotate) {
            region->u2 = divide(x + h, page->width);
            region->v2 = divide(y + w, page->height);
        } else {
            region->u2 = divide(x + w, page->width);
            region->v2 = divide(y + h, page->height);
        }
    }
}

} // namespace spine
