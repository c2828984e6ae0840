// Binary property lists whose objects are shared by many references: what the
// reader builds is budgeted against the file size, and loops are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "file_utils_fixture.h"
#include "platform/linux/PropertyList.h"
#include "plist_fixtures.h"

namespace {

using keel::Value;
using keel::ValueVector;
using keel_test::sharedFanoutPlist;
namespace PropertyList = keel::PropertyList;

using PlistBudgetFiles = keel_test::FileUtilsFixture;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KEEL_TEST_FIXTURES) + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What sharedFanoutPlist reads as.
Value sharedFanoutValue(size_t arrays, size_t refsEach, size_t stringBytes) {
    Value value(std::string(stringBytes, 'A'));
    for (size_t i = 0; i < arrays; ++i) {
        value = Value(ValueVector(refsEach, value));
    }
    return value;
}

uint64_t budgetFor(const std::string& file) {
    return PropertyList::kBinaryBuildBytesFloor + PropertyList::kBinaryBuildBytesPerFileByte * file.size();
}

// Parses without letting an exception through; a failure leaves `root` untouched.
bool parseQuietly(const std::string& bytes, Value* root) {
    bool parsed = false;
    EXPECT_NO_THROW(parsed = PropertyList::parse(bytes.data(), bytes.size(), root));
    return parsed;
}

TEST(PlistBudget, GeneratorMakesTheReportedFiles) {
    EXPECT_EQ(sharedFanoutPlist(6, 13, 600), fixture("bplist-shared-fanout-oom.plist"));
    EXPECT_EQ(sharedFanoutPlist(6, 13, 1604).size(), 1758u);
}

// Shared references read fully while the copies fit the budget, and fail
// cleanly once they would not, however the file is shaped.
TEST(PlistBudget, SharedReferencesAreBudgetedAgainstTheFileSize) {
    const struct {
        size_t arrays;
        size_t refsEach;
        size_t stringBytes;
        bool reads;
    } cases[] = {
        {1, 1, 0, true},
        {2, 5, 1000, true},        // a string shared a few dozen times
        {3, 13, 600, true},        // 1.3 MB of copies
        {4, 9, 1000, true},        // 6.6 MB, within the floor
        {1, 20, 1000000, true},    // 20 MB, past the floor: a bigger file may build more
        {4, 13, 1000, false},      // 28.6 MB from a 1 KB file
        {1, 100, 1000000, false},  // 100 MB from a 1 MB file
        {6, 13, 600, false},       // the 754-byte report: 2.9 GB
        {6, 13, 1604, false},      // the 1,758-byte report: 7.7 GB
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.arrays) + " arrays of " + std::to_string(c.refsEach) +
                                  " references, " + std::to_string(c.stringBytes) + "-byte string";
        const std::string file = sharedFanoutPlist(c.arrays, c.refsEach, c.stringBytes);
        uint64_t copies = 1;
        for (size_t i = 0; i < c.arrays; ++i) {
            copies *= c.refsEach;
        }
        // The string copies alone: the cases stay clear of the budget's edge.
        const uint64_t textBytes = copies * c.stringBytes;
        if (c.reads) {
            ASSERT_LE(textBytes * 2, budgetFor(file)) << label;
        } else {
            ASSERT_GT(textBytes, budgetFor(file)) << label;
        }

        Value root(7);
        const bool parsed = parseQuietly(file, &root);
        EXPECT_EQ(parsed, c.reads) << label;
        if (c.reads) {
            EXPECT_EQ(root, sharedFanoutValue(c.arrays, c.refsEach, c.stringBytes)) << label;
        } else {
            EXPECT_EQ(root, Value(7)) << label;
        }
    }
}

// The reported files, read through the file API: empty results.
TEST_F(PlistBudgetFiles, ReportedFilesGiveEmptyResults) {
    for (const char* name : {"bplist-shared-fanout-oom.plist", "bplist-deep-fanout-slow.plist"}) {
        const std::string path = std::string(KEEL_TEST_FIXTURES) + name;
        ASSERT_TRUE(files->isFileExist(path)) << name;
        EXPECT_TRUE(files->getValueVectorFromFile(path).empty()) << name;
        Value root;
        EXPECT_FALSE(parseQuietly(fixture(name), &root)) << name;
    }
    const std::string bigger = sharedFanoutPlist(6, 13, 1604);
    EXPECT_TRUE(files->getValueVectorFromFile(writeFile("bigger.plist", bigger)).empty());
}

// An object may be reached many times side by side, never from inside itself.
TEST(PlistBudget, OnlyReferencesBackIntoAnOpenContainerAreLoops) {
    const size_t arrays = 5;
    const size_t refsEach = 3;
    const std::string shared = sharedFanoutPlist(arrays, refsEach, 4);
    Value root;
    ASSERT_TRUE(parseQuietly(shared, &root));
    EXPECT_EQ(root, sharedFanoutValue(arrays, refsEach, 4));

    // The last array's references, in the file after the header and the arrays
    // before it, each with a three-byte marker.
    const size_t lastRefs = 8 + (arrays - 1) * (3 + refsEach) + 3;
    for (size_t target = 0; target < arrays; ++target) {
        std::string looped = shared;
        looped[lastRefs + refsEach - 1] = static_cast<char>(target); // the last reference only
        Value untouched(7);
        EXPECT_FALSE(parseQuietly(looped, &untouched)) << "back to array " << target;
        EXPECT_EQ(untouched, Value(7));
    }
}

} // namespace
