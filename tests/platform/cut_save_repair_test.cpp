// The sweep of temporary files touches nothing a save still running holds,
// nor anything keel did not make.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "support/TestFiles.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kOld(8000, 'o');

Strings entriesOf(const std::string& folder) {
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CutSave : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-cut-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
    }
    void TearDown() override { fs::remove_all(base); }

    // A folder of its own (each is swept once in a run) holding save.bin.
    void prepare(const std::string& name) {
        folder = base + "/" + name + "/";
        fs::create_directories(folder);
        savePath = folder + "save.bin";
        std::ofstream(savePath) << kOld;
    }

    std::string base;
    std::string folder;
    std::string savePath;
};

// The sweep removes only keel's temporary files whose writer is gone, and
// reads a folder once in a run: at its first save.
TEST_F(CutSave, TheSweepRemovesOnlyEndedTemporaryFilesOfKeels) {
    prepare("sweep");
    const Strings kept = {
        ".notes.tmp-99999-7",                  // a player's own, named as keel once named them
        ".save.bin.keel-tmp-0123456789abcd",   // too short for keel's
        "save.bin.keel-tmp-0123456789abcdef",  // no leading dot
        ".save.bin.keel-tmp-0123456789abcdeF", // a capital digit
        ".held.keel-tmp-fedcba9876543210",     // its writer still holds it
    };
    for (const std::string& name : kept) {
        std::ofstream(folder + name) << "player's";
    }
    const int held = open((folder + ".held.keel-tmp-fedcba9876543210").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::create_directory(folder + ".folder.keel-tmp-00000000000000aa");
    fs::create_symlink("save.bin", folder + ".link.keel-tmp-00000000000000bb");
    std::ofstream(folder + ".save.bin.keel-tmp-0123456789abcdef") << "ended";

    ASSERT_TRUE(keel::writeFileAtomically("new", 3, savePath, keel::FileDurability::Renamed));
    Strings expected = kept;
    expected.insert(expected.end(),
                    {".folder.keel-tmp-00000000000000aa", ".link.keel-tmp-00000000000000bb", "save.bin"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(folder), expected);
    EXPECT_EQ(readFile(folder + ".link.keel-tmp-00000000000000bb"), "new");

    // Left for the next run.
    std::ofstream(folder + ".later.keel-tmp-1111111111111111") << "ended";
    ASSERT_TRUE(keel::writeFileAtomically("newer", 5, savePath, keel::FileDurability::Renamed));
    expected.push_back(".later.keel-tmp-1111111111111111");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(folder), expected);
    close(held);
}

} // namespace
} // namespace keeltest
