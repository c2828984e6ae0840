#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/assets-manager/ZipUnpack.h"
#include "hot_update_fixture.h"

namespace keeltest {
namespace {

using keel::extension::UnpackRules;
using keel::extension::unpackZipArchive;

// Two stored entries of the same bytes, the second pointing its central
// record at the first's local header: one stream unpacked twice.
std::string overlappingZip() {
    std::string zip = storedZip({{"a.txt", "same"}, {"b.txt", "same"}});
    const std::string central("PK\x01\x02", 4);
    const size_t second = zip.find(central, zip.find(central) + 1);
    zip.replace(second + 42, 4, std::string(4, '\0')); // its local header offset
    return zip;
}

size_t filesBelow(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

class ZipUnpack : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-unpack-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        output = base + "/out/";
        std::filesystem::create_directories(output);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    bool unpack(const std::string& zip, const UnpackRules& rules, const std::string& below = "") {
        writeFile(base + "/archive.zip", zip);
        return unpackZipArchive(base + "/archive.zip", output, below, rules);
    }

    std::string base;
    std::string output;
};

// An archive is checked whole before anything is written: each of these is
// refused with nothing unpacked.
TEST_F(ZipUnpack, RefusedArchivesWriteNothing) {
    const std::string thousand(1000, 'x');
    UnpackRules budgetOf1500;
    budgetOf1500.maxBytes = 1500;
    UnpackRules reserved;
    reserved.reservedPaths = {"project.manifest.temp"};
    UnpackRules stopped;
    stopped.keepGoing = [] { return false; };
    const struct {
        const char* name;
        std::string zip;
        UnpackRules rules;
    } cases[] = {
        // 4,092 bytes: 40 entries of 2,000,000 bytes over one deflate stream.
        {"the reported archive", fixtureFile("zip-overlapping-entries.zip"), UnpackRules()},
        {"entries sharing their bytes", overlappingZip(), UnpackRules()},
        {"declared sizes over the budget", storedZip({{"a", thousand}, {"b", thousand}}), budgetOf1500},
        {"a deflated bomb over the budget", deflatedZip({{"zeros", std::string(4 << 20, '\0')}}), budgetOf1500},
        {"a reserved name", storedZip({{"ok.txt", "ok"}, {"project.manifest.temp", "{}"}}), reserved},
        {"a path below a reserved name", storedZip({{"project.manifest.temp/x", "x"}}), reserved},
        {"stopped", storedZip({{"a", "a"}}), stopped},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(unpack(c.zip, c.rules)) << c.name;
        EXPECT_EQ(filesBelow(output), 0u) << c.name;
    }
}

TEST_F(ZipUnpack, AnArchiveWithinItsBudgetUnpacks) {
    UnpackRules budget;
    budget.maxBytes = 2000;
    budget.reservedPaths = {"project.manifest.temp"};
    // Exactly the budget, and a reserved name only deeper down, where it is
    // no manager's file.
    ASSERT_TRUE(unpack(deflatedZip({{"a/", ""}, {"a/one", std::string(1000, '1')},
                                    {"a/project.manifest.temp", std::string(1000, '2')}}),
                       budget, "sub/"));
    EXPECT_EQ(readFile(output + "sub/a/one"), std::string(1000, '1'));
    EXPECT_EQ(readFile(output + "sub/a/project.manifest.temp"), std::string(1000, '2'));
    // The same entries side by side are fine too: only shared bytes are refused.
    EXPECT_TRUE(unpack(storedZip({{"a.txt", "same"}, {"b.txt", "same"}}), UnpackRules()));
}

} // namespace
} // namespace keeltest
