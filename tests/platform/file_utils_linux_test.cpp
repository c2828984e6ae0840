/*
 * Checks what the Linux FileUtils takes from its platform setup, the game folder from the bundle
 * path and the writable folder from the documents path or XDG_DATA_HOME, and the property-list
 * reading and writing. Property-list tests write Values, read them back and compare, pinning how
 * each Value type maps to plist types, what is dropped or refused on write, and that writes
 * replace the target without leaving temporary files. Malformed XML and binary inputs, the latter
 * built with BinaryPlist, must give empty results rather than partial ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_utils_fixture.h"
#include "plist_fixtures.h"

namespace {

using keel::FileUtils;
using keel::FileUtilsLinux;
using keel::Value;
using keel::ValueMap;
using keel::ValueVector;
using keel_test::BinaryPlist;
namespace fs = std::filesystem;

using FileUtilsLinuxTest = keel_test::FileUtilsFixture;
using PlistTest = keel_test::FileUtilsFixture;

// Wraps a body in the XML declaration and plist element, so cases only spell out the dict or
// array.
std::string plistDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST_F(FileUtilsLinuxTest, GameFolderIsTheBundle) {
    // getBundleRoot exists only on FileUtilsLinux, so the instance is cast first; a null result
    // fails the test.
    auto* platform = dynamic_cast<FileUtilsLinux*>(files);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->getBundleRoot(), bundle);

    writeFile("bundle/main.js", "x");
    // Relative names resolve through the game folder, and a path that runs through a regular file
    // (main.js/x) does not exist.
    EXPECT_TRUE(files->isFileExist("main.js"));
    EXPECT_TRUE(files->isFileExist(bundle)); // an existing directory exists too
    EXPECT_FALSE(files->isFileExist(""));
    EXPECT_FALSE(files->isFileExist(bundle + "main.js/x"));

    // Without a trailing slash the folder is still taken as a folder.
    FileUtilsLinux::setBundlePath(root + "bundle");
    // Dropping the instance makes the next getInstance build one from the new bundle path, whose
    // root gains a trailing slash.
    FileUtils::setDelegate(nullptr);
    EXPECT_EQ(dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance())->getBundleRoot(), bundle);
}

TEST_F(FileUtilsLinuxTest, WritablePathDefaultsToTheDocumentsFolder) {
    EXPECT_FALSE(fs::exists(docs));
    EXPECT_EQ(files->getWritablePath(), docs);
    EXPECT_TRUE(fs::is_directory(docs)); // made on demand
    // setWritablePath overrides the default exactly as given, and the empty string restores the
    // documents folder.
    files->setWritablePath(root + "w/");
    EXPECT_EQ(files->getWritablePath(), root + "w/");
    files->setWritablePath("");
    EXPECT_EQ(files->getWritablePath(), docs);

    // XDG_DATA_HOME is saved and restored by hand because environment changes outlive the test.
    const char* previous = getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", (root + "xdg").c_str(), 1);
    // Clearing the documents path makes the writable folder come from XDG_DATA_HOME with
    // keel/default/ appended, and that folder is created too.
    FileUtilsLinux::setDocumentsPath("");
    EXPECT_EQ(files->getWritablePath(), root + "xdg/keel/default/");
    EXPECT_TRUE(fs::is_directory(root + "xdg/keel/default"));
    if (previous != nullptr) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(PlistTest, DictionaryRoundTrip) {
    // The name string carries XML special characters, both quote kinds, a non-ASCII UTF-8 sequence
    // and trailing spaces, all of which must survive escaping; nested maps, empty containers and a
    // list holding a map cover recursion.
    ValueMap original = {
        {"name", Value("Keel <&> \"quoted\" 'single' \xC3\xA9  ")},
        {"count", Value(42)},
        {"negative", Value(-7)},
        {"ratio", Value(0.25)},
        {"pi", Value(3.141592653589793)},
        {"on", Value(true)},
        {"off", Value(false)},
        {"empty", Value("")},
        {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueMap{{"deep", Value(ValueVector{})}})})},
        {"nested", Value(ValueMap{{"inner", Value(ValueMap{{"x", Value(-1.5)}})}, {"none", Value(ValueMap{})}})},
    };
    const std::string path = docs + "save.plist";
    ASSERT_TRUE(files->createDirectory(docs));
    // writeToFile can remove entries from the map it is given, as
    // DatesAndDataReadAsNoneAndAreDroppedOnWrite shows, so it gets a copy and original stays
    // intact for the comparison.
    ValueMap written = original;
    ASSERT_TRUE(files->writeToFile(written, path));
    // rfind with position 0 can only match at the start, so this checks that the file begins with
    // the XML declaration.
    EXPECT_EQ(readFile(path).rfind("<?xml", 0), 0u);
    // Wrapping both maps in Value compares them deeply, nested containers included.
    EXPECT_EQ(Value(files->getValueMapFromFile(path)), Value(original));

    ValueVector list = {Value(1), Value("a"), Value(ValueVector{Value(true)}), Value(ValueMap{{"k", Value(2.5)}})};
    ASSERT_TRUE(files->writeValueVectorToFile(list, docs + "list.plist"));
    EXPECT_EQ(Value(files->getValueVectorFromFile(docs + "list.plist")), Value(list));
}

// What each Value type reads back as after a write.
TEST_F(PlistTest, WrittenTypesReadBackAsPlistTypes) {
    struct Case {
        const char* what;
        Value written;
        Value read;
    };
    // Types with no plist form change on the way: the byte 200 reads back as int 200, 4000000000u
    // reads back as the int32 value 4000000000 - 4294967296 = -294967296, and a float reads back
    // as a double.
    const Case cases[] = {
        {"byte", Value(static_cast<unsigned char>(200)), Value(200)},
        {"unsigned", Value(4000000000u), Value(static_cast<int>(static_cast<int32_t>(4000000000u)))},
        {"float", Value(1.5f), Value(1.5)},
        {"string with newline", Value(" a\nb "), Value(" a\nb ")},
    };
    for (const Case& c : cases) {
        ValueMap map = {{"v", c.written}};
        ASSERT_TRUE(files->writeValueMapToFile(map, root + "types.plist")) << c.what;
        const ValueMap back = files->getValueMapFromFile(root + "types.plist");
        ASSERT_EQ(back.count("v"), 1u) << c.what;
        EXPECT_EQ(back.at("v").getType(), c.read.getType()) << c.what;
        EXPECT_EQ(back.at("v"), c.read) << c.what;
    }

    // Negative infinity must be written in a form that the reader turns back into a negative
    // infinite double.
    ValueMap infinite = {{"v", Value(-std::numeric_limits<double>::infinity())}};
    ASSERT_TRUE(files->writeValueMapToFile(infinite, root + "types.plist"));
    const double back = files->getValueMapFromFile(root + "types.plist").at("v").asDouble();
    EXPECT_TRUE(std::isinf(back) && back < 0);
}

TEST_F(PlistTest, DatesAndDataReadAsNoneAndAreDroppedOnWrite) {
    // The document mixes a date, base64 data, a 64-bit integer, a hex integer and a list holding
    // data, so one read and write covers each conversion.
    const std::string path = writeFile("in.plist", plistDocument("<dict>"
                                                                 "<key>when</key><date>2020-01-01T00:00:00Z</date>"
                                                                 "<key>blob</key><data>AAEC</data>"
                                                                 "<key>big</key><integer>4294967298</integer>"
                                                                 "<key>hex</key><integer>0x10</integer>"
                                                                 "<key>list</key><array><data>AA==</data><true/></array>"
                                                                 "</dict>"));
    ValueMap map = files->getValueMapFromFile(path);
    ASSERT_EQ(map.size(), 5u);
    // Dates and data are kept as null Values on read, so the map still has all five keys.
    EXPECT_TRUE(map["when"].isNull());
    EXPECT_TRUE(map["blob"].isNull());
    // 4294967298 is 2^32 + 2, so its low 32 bits give 2.
    EXPECT_EQ(map["big"], Value(2)); // 64-bit integers keep their low 32 bits
    EXPECT_EQ(map["hex"], Value(16));

    // Null values are removed before writing, from the top map and from lists inside it, so list
    // reads back as just true.
    ASSERT_TRUE(files->writeToFile(map, root + "out.plist"));
    EXPECT_EQ(map.count("when"), 0u); // the caller's map was compacted
    const ValueMap expected = {{"big", Value(2)}, {"hex", Value(16)}, {"list", Value(ValueVector{Value(true)})}};
    EXPECT_EQ(Value(files->getValueMapFromFile(root + "out.plist")), Value(expected));
}

TEST_F(PlistTest, ValuesWithoutPlistFormFailTheWrite) {
    // A null entry in the top-level list and a map with integer keys have no plist form; each
    // write fails and no file is created.
    const ValueVector withNone = {Value(1), Value()};
    EXPECT_FALSE(files->writeValueVectorToFile(withNone, root + "v.plist"));
    EXPECT_FALSE(fs::exists(root + "v.plist"));

    ValueMap withIntKeys = {{"m", Value(keel::ValueMapIntKey{{1, Value(1)}})}};
    EXPECT_FALSE(files->writeValueMapToFile(withIntKeys, root + "m.plist"));
    EXPECT_FALSE(fs::exists(root + "m.plist"));
}

TEST_F(PlistTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaries) {
    fs::create_directories(root + "saves");
    ValueMap first = {{"v", Value(1)}};
    ValueMap second = {{"v", Value(2)}};
    // Two writes to the same name check that the second fully replaces the first.
    ASSERT_TRUE(files->writeToFile(first, root + "saves/s.plist"));
    ASSERT_TRUE(files->writeToFile(second, root + "saves/s.plist"));
    EXPECT_EQ(files->getValueMapFromFile(root + "saves/s.plist").at("v"), Value(2));
    // Afterwards the folder must hold only s.plist, with no temporary file from either write.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(root + "saves")) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"s.plist"});

    // Failures for a missing folder, a directory at the path and an empty path must leave no
    // .keel-tmp- file in root either.
    EXPECT_FALSE(files->writeToFile(first, root + "missing/s.plist"));
    EXPECT_FALSE(files->writeToFile(first, root + "saves")); // a directory is in the way
    EXPECT_FALSE(files->writeToFile(first, ""));
    entries.clear();
    for (const auto& entry : fs::directory_iterator(root)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& name) { return name.find(".keel-tmp-") != std::string::npos; }),
              0);
}

TEST_F(PlistTest, MalformedInputGivesEmptyResults) {
    // Each input is bad in one way: empty, not XML, a key without a value, integers with stray or
    // no digits, text where a real is due, an unknown float element, a value without a key, an
    // unclosed dict, an empty plist, and a binary header followed by junk.
    const std::string cases[] = {
        "",
        "not xml at all",
        plistDocument("<dict><key>a</key></dict>"),
        plistDocument("<dict><key>a</key><integer>12x</integer></dict>"),
        plistDocument("<dict><key>a</key><integer></integer></dict>"),
        plistDocument("<dict><key>a</key><real>one</real></dict>"),
        plistDocument("<dict><key>a</key><float>1</float></dict>"),
        plistDocument("<dict><string>no key</string><true/></dict>"),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>x</string></plist>",
        plistDocument(""),
        "bplist00 but nothing after it that makes sense....................",
    };
    // Each text goes through the data reader and both file readers, and all of them must give an
    // empty result.
    for (const std::string& text : cases) {
        EXPECT_TRUE(files->getValueMapFromData(text.data(), static_cast<int>(text.size())).empty()) << text;
        const std::string path = writeFile("bad.plist", text);
        EXPECT_TRUE(files->getValueMapFromFile(path).empty()) << text;
        EXPECT_TRUE(files->getValueVectorFromFile(path).empty()) << text;
    }
    const std::string good = plistDocument("<dict><key>a</key><true/></dict>");
    // A negative size or a null pointer gives an empty map even for well-formed text.
    EXPECT_TRUE(files->getValueMapFromData(good.data(), -1).empty());
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 5).empty());
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
    EXPECT_TRUE(files->getValueVectorFromFile("missing.plist").empty());
    // A dictionary read as a list, and a list read as a dictionary.
    const std::string dictPath = writeFile("dict.plist", good);
    EXPECT_TRUE(files->getValueVectorFromFile(dictPath).empty());
    const std::string listPath = writeFile("list.plist", plistDocument("<array><string>x</string></array>"));
    EXPECT_TRUE(files->getValueMapFromFile(listPath).empty());
    // The list file does read as a list, so the empty results above come from the type mismatch
    // and not from a bad file.
    EXPECT_EQ(files->getValueVectorFromFile(listPath).size(), 1u);
}

TEST_F(PlistTest, BinaryPropertyListsAreRead) {
    BinaryPlist plist;
    // add({}) reserves the top object so it can be filled once every key and value reference is
    // known.
    const size_t top = plist.add({});
    std::vector<size_t> keys = {plist.ascii("i"),    plist.ascii("big"), plist.ascii("d"), plist.ascii("f"),
                                plist.ascii("t"),    plist.ascii("s"),   plist.ascii("arr"), plist.ascii("date")};
    // 0x100000002ull is 2^32 + 2 and reads as 2, as in the XML case; the UTF-16 string ends in a
    // surrogate pair that must become one four-byte UTF-8 sequence.
    std::vector<size_t> values = {
        plist.integer(7, 0),
        plist.integer(0x100000002ull, 3),
        plist.real(2.5),
        plist.real32(1.5f),
        plist.add({0x09}),
        plist.utf16({'h', 0x00E9, 0xD83D, 0xDE00}),
        plist.container(0xA0, {plist.add({0x08}), plist.ascii("x")}),
        plist.add({0x33, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    std::vector<size_t> refs = keys;
    refs.insert(refs.end(), values.begin(), values.end());
    // The marker's low bits carry the entry count, 8 here, and the references follow as one byte
    // each, keys first and then values in the same order, so every reference must fit in a byte.
    plist.object(top) = {static_cast<uint8_t>(0xD0 | keys.size())};
    for (size_t ref : refs) {
        plist.object(top).push_back(static_cast<uint8_t>(ref));
    }
    const std::string bytes = plist.build(top);

    const ValueMap expected = {
        {"i", Value(7)},
        {"big", Value(2)},
        {"d", Value(2.5)},
        {"f", Value(1.5f)},
        {"t", Value(true)},
        {"s", Value("h\xC3\xA9\xF0\x9F\x98\x80")},
        {"arr", Value(ValueVector{Value(false), Value("x")})},
        {"date", Value()},
    };
    EXPECT_EQ(Value(files->getValueMapFromData(bytes.data(), static_cast<int>(bytes.size()))), Value(expected));
    // The 32-bit real must read back with type FLOAT, checked here on its own.
    EXPECT_EQ(files->getValueMapFromData(bytes.data(), static_cast<int>(bytes.size())).at("f").getType(),
              Value::Type::FLOAT);
}

TEST_F(PlistTest, BrokenBinaryPropertyListsGiveEmptyResults) {
    // A dictionary that holds itself.
    BinaryPlist cyclic;
    const size_t key = cyclic.ascii("self");
    const size_t top = cyclic.container(0xD0, {key, 1});
    const std::string cycle = cyclic.build(top);

    BinaryPlist plain;
    const size_t plainTop = plain.container(0xD0, {plain.ascii("k"), plain.integer(1, 0)});
    const std::string good = plain.build(plainTop);
    // Header (8), "k" (2), 1 (2), then the dictionary's marker, key and value references.
    std::string badRef = good;
    // By that layout the dictionary's marker sits at offset 8 + 2 + 2 = 12, its key reference at
    // 13 and its value reference at 14; 9 is outside the plain plist's objects.
    badRef[14] = 9; // a value reference past the last object
    std::string badTable = good;
    badTable[badTable.size() - 1] = static_cast<char>(0xF0); // offset table beyond the data

    // The unchanged plist must read first, so the failures below come from the changes made to it.
    ASSERT_EQ(files->getValueMapFromData(good.data(), static_cast<int>(good.size())).size(), 1u);
    // The cases are the self-holding dictionary, the bad reference, the bad offset table, the
    // plist without its last 5 bytes and the plist cut to 20 bytes.
    const std::string cases[] = {cycle, badRef, badTable, good.substr(0, good.size() - 5), good.substr(0, 20)};
    for (const std::string& bytes : cases) {
        EXPECT_TRUE(files->getValueMapFromData(bytes.data(), static_cast<int>(bytes.size())).empty());
    }
}

} // namespace
