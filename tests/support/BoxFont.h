#pragma once

// A TrueType font made for tests: one glyph, a box filling the whole em
// square (ascender 800, descender -200 of 1000 units), for every printable
// ASCII character (or as many characters from another one on), advance 1
// em. Text in it covers known pixels and has a known width; the family name
// is the test's own, so no installed font shares it.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace keeltest {

class BoxFont {
public:
    static constexpr uint16_t kCharCount = 0x7E - 0x20 + 1;

    static std::vector<uint8_t> make(const std::string& family, uint16_t first = 0x20) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> tables = {
            {"OS/2", os2(first)}, {"cmap", cmap(first)}, {"glyf", glyf()}, {"head", head()}, {"hhea", hhea()},
            {"hmtx", hmtx()}, {"loca", loca()}, {"maxp", maxp()}, {"name", name(family)}, {"post", post()},
        };
        std::vector<uint8_t> font;
        const uint16_t count = static_cast<uint16_t>(tables.size());
        put32(font, 0x00010000);
        put16(font, count);
        put16(font, 128); // search range: 8 tables x 16
        put16(font, 3);
        put16(font, static_cast<uint16_t>(count * 16 - 128));
        uint32_t offset = 12 + 16 * count;
        for (auto& [tag, data] : tables) {
            const uint32_t length = static_cast<uint32_t>(data.size());
            data.resize((data.size() + 3) & ~size_t{3}, 0);
            font.insert(font.end(), tag.begin(), tag.end());
            put32(font, checksum(data));
            put32(font, offset);
            put32(font, length);
            offset += static_cast<uint32_t>(data.size());
        }
        for (const auto& table : tables) {
            font.insert(font.end(), table.second.begin(), table.second.end());
        }
        return font;
    }

    static bool write(const std::string& path, const std::string& family, uint16_t first = 0x20) {
        const std::vector<uint8_t> font = make(family, first);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
        return static_cast<bool>(out);
    }

private:
    static void put16(std::vector<uint8_t>& out, uint32_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        put16(out, v >> 16);
        put16(out, v & 0xFFFF);
    }
    static uint32_t checksum(const std::vector<uint8_t>& data) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 3 < data.size(); i += 4) {
            sum += (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) | (uint32_t{data[i + 2]} << 8) |
                   data[i + 3];
        }
        return sum;
    }

    static std::vector<uint8_t> head() {
        std::vector<uint8_t> t;
        put32(t, 0x00010000); // version
        put32(t, 0x00010000); // font revision
        put32(t, 0);          // checksum adjustment
        put32(t, 0x5F0F3CF5); // magic
        put16(t, 0x000B);     // flags
        put16(t, 1000);       // units per em
        for (int i = 0; i < 4; ++i) put32(t, 0); // created, modified
        put16(t, 0);
        put16(t, static_cast<uint16_t>(-200));
        put16(t, 1000);
        put16(t, 800);
        put16(t, 0); // mac style
        put16(t, 8); // lowest readable size
        put16(t, 2); // direction hint
        put16(t, 0); // short loca offsets
        put16(t, 0); // glyph data format
        return t;
    }
    static std::vector<uint8_t> hhea() {
        std::vector<uint8_t> t;
        put32(t, 0x00010000);
        put16(t, 800);
        put16(t, static_cast<uint16_t>(-200));
        put16(t, 0);    // line gap
        put16(t, 1000); // advance width max
        put16(t, 0);
        put16(t, 0);
        put16(t, 1000); // x max extent
        put16(t, 1);    // caret slope rise
        put16(t, 0);
        put16(t, 0);
        for (int i = 0; i < 4; ++i) put16(t, 0);
        put16(t, 0); // metric data format
        put16(t, 2); // horizontal metrics
        return t;
    }
    static std::vector<uint8_t> maxp() {
        std::vector<uint8_t> t;
        put32(t, 0x00010000);
        put16(t, 2); // glyphs
        put16(t, 4); // points
        put16(t, 1); // contours
        put16(t, 0);
        put16(t, 0);
        put16(t, 2); // zones
        for (int i = 0; i < 8; ++i) put16(t, 0);
        return t;
    }
    static std::vector<uint8_t> hmtx() {
        std::vector<uint8_t> t;
        for (int glyph = 0; glyph < 2; ++glyph) {
            put16(t, 1000);
            put16(t, 0);
        }
        return t;
    }
    // Glyph 0 is empty; glyph 1 the box (0, -200) to (1000, 800).
    static std::vector<uint8_t> glyf() {
        std::vector<uint8_t> t;
        put16(t, 1); // contours
        put16(t, 0);
        put16(t, static_cast<uint16_t>(-200));
        put16(t, 1000);
        put16(t, 800);
        put16(t, 3); // last point
        put16(t, 0); // instructions
        for (int i = 0; i < 4; ++i) t.push_back(0x01); // on-curve, 16-bit deltas
        for (int dx : {0, 0, 1000, 0}) put16(t, static_cast<uint16_t>(dx));
        for (int dy : {-200, 1000, 0, -1000}) put16(t, static_cast<uint16_t>(dy));
        return t;
    }
    static std::vector<uint8_t> loca() {
        std::vector<uint8_t> t;
        put16(t, 0);
        put16(t, 0);
        put16(t, 34 / 2);
        return t;
    }
    // Format 4: the characters from `first` on map to glyph 1 through the
    // glyph array.
    static std::vector<uint8_t> cmap(uint16_t first) {
        constexpr int kChars = kCharCount;
        std::vector<uint8_t> t;
        put16(t, 0);
        put16(t, 1);
        put16(t, 3); // Windows
        put16(t, 1); // Unicode BMP
        put32(t, 12);
        put16(t, 4);
        put16(t, 16 + 2 * 8 + 2 * kChars); // length
        put16(t, 0);
        put16(t, 4); // segments x 2
        put16(t, 4);
        put16(t, 1);
        put16(t, 0);
        put16(t, first + kCharCount - 1); // end codes
        put16(t, 0xFFFF);
        put16(t, 0);
        put16(t, first); // start codes
        put16(t, 0xFFFF);
        put16(t, 0); // deltas
        put16(t, 1);
        put16(t, 4); // range offsets: the glyph array right after them
        put16(t, 0);
        for (int i = 0; i < kChars; ++i) put16(t, 1);
        return t;
    }
    static std::vector<uint8_t> name(const std::string& family) {
        const std::string postscript = [&] {
            std::string s;
            for (char c : family) {
                if (c != ' ') s += c;
            }
            return s;
        }();
        const std::vector<std::pair<uint16_t, std::string>> names = {
            {1, family}, {2, "Regular"}, {4, family}, {6, postscript}};
        std::vector<uint8_t> strings;
        std::vector<uint8_t> t;
        put16(t, 0);
        put16(t, static_cast<uint16_t>(names.size()));
        put16(t, static_cast<uint16_t>(6 + 12 * names.size()));
        for (const auto& [id, text] : names) {
            put16(t, 3);
            put16(t, 1);
            put16(t, 0x0409);
            put16(t, id);
            put16(t, static_cast<uint16_t>(text.size() * 2));
            put16(t, static_cast<uint16_t>(strings.size()));
            for (char c : text) put16(strings, static_cast<uint8_t>(c));
        }
        t.insert(t.end(), strings.begin(), strings.end());
        return t;
    }
    static std::vector<uint8_t> os2(uint16_t first) {
        std::vector<uint8_t> t;
        put16(t, 1);   // version
        put16(t, 1000); // average width
        put16(t, 400); // weight
        put16(t, 5);   // width class
        put16(t, 0);   // embedding allowed
        for (int i = 0; i < 10; ++i) put16(t, 0); // sub/superscript, strikeout
        put16(t, 0);                              // family class
        for (int i = 0; i < 10; ++i) t.push_back(0); // panose
        for (int i = 0; i < 4; ++i) put32(t, i == 0 ? 1 : 0); // Unicode ranges: Basic Latin
        t.insert(t.end(), {'K', 'E', 'E', 'L'});
        put16(t, 0x40); // regular
        put16(t, first);
        put16(t, first + kCharCount - 1);
        put16(t, 800); // typographic ascender, descender, line gap
        put16(t, static_cast<uint16_t>(-200));
        put16(t, 0);
        put16(t, 800); // Windows ascent, descent
        put16(t, 200);
        put32(t, 1); // code pages: Latin 1
        put32(t, 0);
        return t;
    }
    static std::vector<uint8_t> post() {
        std::vector<uint8_t> t;
        put32(t, 0x00030000); // no glyph names
        put32(t, 0);
        put16(t, static_cast<uint16_t>(-100));
        put16(t, 50);
        for (int i = 0; i < 5; ++i) put32(t, 0);
        return t;
    }
};

} // namespace keeltest
