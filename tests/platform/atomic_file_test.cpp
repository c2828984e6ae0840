// A whole-file write either leaves the new file whole at its path or leaves
// the folder as it was: no cut file, no empty file, no temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr off_t kRoomOnDisk = 4096;

// A disk with room for 4 KiB: writes past it fail as write(2) does when the
// disk is full.
ssize_t writeToFullDisk(int fd, const void* bytes, size_t length) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= kRoomOnDisk) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, bytes, std::min(length, static_cast<size_t>(kRoomOnDisk - at)));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Strings entriesOf(const std::string& folder) {
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

enum class Before { Nothing, OldFile, PrivateOldFile, Link, Folder, Pipe };

struct WriteCase {
    const char* what;
    std::string name; // in the folder
    Before before;    // what save.bin is before the write
    size_t size;
    rlim_t sizeLimit; // 0: none
    keel::FileWriteCall writeCall;
    bool ok;
};

const std::string kOldText = "keep me";

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-atomic-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        savePath = folder + "save.bin";
        linkTarget = folder + "target.txt";
    }
    void TearDown() override { fs::remove_all(folder); }

    void prepare(Before before) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        switch (before) {
        case Before::Nothing:
            break;
        case Before::OldFile:
        case Before::PrivateOldFile:
            std::ofstream(savePath) << kOldText;
            ASSERT_EQ(chmod(savePath.c_str(), before == Before::PrivateOldFile ? 0600 : 0644), 0);
            break;
        case Before::Link:
            std::ofstream(linkTarget) << kOldText;
            fs::create_symlink("target.txt", savePath);
            break;
        case Before::Folder:
            fs::create_directory(savePath);
            break;
        case Before::Pipe:
            ASSERT_EQ(mkfifo(savePath.c_str(), 0600), 0);
            break;
        }
    }

    void check(const WriteCase& c, keel::FileDurability durability) {
        prepare(c.before);
        const Strings entriesBefore = entriesOf(folder);
        const std::string bytes(c.size, 'n');
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0) {
            limit.emplace(c.sizeLimit);
        }
        const bool ok = keel::writeFileAtomically(bytes.data(), bytes.size(), folder + c.name, durability, c.writeCall);
        limit.reset();

        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(entriesOf(folder), entriesBefore);
            if (c.before == Before::OldFile) {
                EXPECT_EQ(readFile(savePath), kOldText);
            }
            return;
        }
        const std::string target = folder + c.name;
        struct stat written {};
        ASSERT_EQ(lstat(target.c_str(), &written), 0);
        EXPECT_TRUE(S_ISREG(written.st_mode));
        EXPECT_EQ(readFile(target), bytes);
        if (c.before == Before::PrivateOldFile) {
            EXPECT_EQ(written.st_mode & 0777, 0600u);
        }
        if (c.before == Before::Link) {
            EXPECT_EQ(readFile(linkTarget), kOldText);
        }
        Strings expected = entriesBefore;
        if (c.before == Before::Nothing) {
            expected.push_back(c.name);
        }
        EXPECT_EQ(entriesOf(folder), expected);
    }

    std::string folder;
    std::string savePath;
    std::string linkTarget;
};

TEST_F(AtomicFile, WritesTheWholeFileOrLeavesTheFolderAsItWas) {
    const WriteCase cases[] = {
        {"new file", "save.bin", Before::Nothing, 300000, 0, ::write, true},
        {"empty new file", "save.bin", Before::Nothing, 0, 0, ::write, true},
        {"new file, longest name", std::string(255, 'l'), Before::Nothing, 10, 0, ::write, true},
        {"existing file", "save.bin", Before::OldFile, 300000, 0, ::write, true},
        {"existing file keeps its mode", "save.bin", Before::PrivateOldFile, 10, 0, ::write, true},
        // The link is replaced; what it led to is not written through.
        {"link", "save.bin", Before::Link, 10, 0, ::write, true},
        {"folder that is not there", "missing/save.bin", Before::Nothing, 10, 0, ::write, false},
        {"under a file, not a folder", "save.bin/inner.bin", Before::OldFile, 10, 0, ::write, false},
        {"a folder in the way", "save.bin", Before::Folder, 10, 0, ::write, false},
        {"a pipe in the way", "save.bin", Before::Pipe, 10, 0, ::write, false},
        {"over the file-size limit, new", "save.bin", Before::Nothing, 300000, 65536, ::write, false},
        {"over the file-size limit, existing", "save.bin", Before::OldFile, 300000, 65536, ::write, false},
        {"full disk, new", "save.bin", Before::Nothing, 300000, 0, writeToFullDisk, false},
        {"full disk, existing", "save.bin", Before::OldFile, 300000, 0, writeToFullDisk, false},
        {"fits the full disk", "save.bin", Before::OldFile, kRoomOnDisk, 0, writeToFullDisk, true},
    };
    for (const WriteCase& c : cases) {
        for (const keel::FileDurability durability : {keel::FileDurability::Renamed, keel::FileDurability::Synced}) {
            SCOPED_TRACE(std::string(c.what) + (durability == keel::FileDurability::Synced ? ", synced" : ""));
            check(c, durability);
        }
    }
}

} // namespace
} // namespace keeltest
