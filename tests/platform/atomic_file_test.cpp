// A whole-file write either leaves the new file whole where its path leads or
// leaves the folder as it was: no cut file, no empty file, no temporary file,
// no link or second name parted from the file.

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

enum class Before {
    Nothing,
    OldFile,
    PrivateOldFile,
    Link,          // to target.txt
    LinkChain,     // to a link to target.txt
    DanglingLink,  // to later/made.bin, not made yet
    HardLink,      // second.bin is its second name
    ReadOnlyFile,  // 0444
    LockedFolder,  // keel's file in a folder keel may not add to
    OthersFile,    // another user's file (root only)
    OthersGroup,   // keel's file of another group (root only)
    LinkToDevice,  // to /dev/null
    Folder,
    Pipe,
};

// Who the row is for: the superuser writes any file and any folder.
enum class Runs { Anyone, NotAsRoot, AsRoot };

struct WriteCase {
    const char* what;
    std::string name; // in the folder
    Before before;    // what save.bin is before the write
    size_t size;
    rlim_t sizeLimit; // 0: none
    keel::FileWriteCall writeCall;
    bool ok;
    Runs runs = Runs::Anyone;
    keel::PipesAndTerminals pipes = keel::PipesAndTerminals::Refused;
};

const std::string kOldText = "keep me";
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-atomic-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        savePath = folder + "save.bin";
        linkTarget = folder + "target.txt";
    }
    void TearDown() override {
        chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
    }

    void prepare(Before before) {
        chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
        fs::create_directories(folder);
        switch (before) {
        case Before::Nothing:
            break;
        case Before::OldFile:
        case Before::PrivateOldFile:
        case Before::HardLink:
        case Before::ReadOnlyFile:
        case Before::LockedFolder:
        case Before::OthersFile:
        case Before::OthersGroup:
            std::ofstream(savePath) << kOldText;
            ASSERT_EQ(chmod(savePath.c_str(), before == Before::PrivateOldFile ? 0600
                                              : before == Before::ReadOnlyFile ? 0444
                                                                                : 0644),
                      0);
            break;
        case Before::Link:
        case Before::LinkChain:
            std::ofstream(linkTarget) << kOldText;
            fs::create_symlink(before == Before::Link ? "target.txt" : "middle.lnk", savePath);
            if (before == Before::LinkChain) {
                fs::create_symlink(linkTarget, folder + "middle.lnk");
            }
            break;
        case Before::DanglingLink:
            fs::create_directory(folder + "later");
            fs::create_symlink("later/made.bin", savePath);
            break;
        case Before::LinkToDevice:
            fs::create_symlink("/dev/null", savePath);
            break;
        case Before::Folder:
            fs::create_directory(savePath);
            break;
        case Before::Pipe:
            ASSERT_EQ(mkfifo(savePath.c_str(), 0600), 0);
            break;
        }
        if (before == Before::HardLink) {
            ASSERT_EQ(link(savePath.c_str(), (folder + "second.bin").c_str()), 0);
        }
        if (before == Before::LockedFolder) {
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        }
        if (before == Before::OthersFile || before == Before::OthersGroup) {
            ASSERT_EQ(chown(savePath.c_str(), before == Before::OthersFile ? kOtherUser : geteuid(), kOtherGroup), 0);
        }
    }

    void check(const WriteCase& c, keel::FileDurability durability) {
        prepare(c.before);
        const Strings entriesBefore = entriesOf(folder);
        struct stat entryBefore {};
        const bool existed = lstat(savePath.c_str(), &entryBefore) == 0;
        struct stat fileBefore {};
        const bool hadFile = stat(savePath.c_str(), &fileBefore) == 0 && S_ISREG(fileBefore.st_mode);
        const std::string bytes(c.size, 'n');
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0) {
            limit.emplace(c.sizeLimit);
        }
        const bool ok = keel::writeFileAtomically(bytes.data(), bytes.size(), folder + c.name, durability, c.pipes,
                                                  c.writeCall);
        limit.reset();

        EXPECT_EQ(ok, c.ok);
        // Whatever the outcome, the folder holds the same names (and the new
        // file where there was none), each of the same kind: no link is
        // replaced, no temporary file is left.
        Strings expected = entriesBefore;
        if (ok && c.before == Before::Nothing) {
            expected.push_back(c.name);
        }
        EXPECT_EQ(entriesOf(folder), expected);
        struct stat entryAfter {};
        if (existed) {
            ASSERT_EQ(lstat(savePath.c_str(), &entryAfter), 0);
            EXPECT_EQ(entryAfter.st_mode & S_IFMT, entryBefore.st_mode & S_IFMT);
        }
        if (c.before == Before::DanglingLink) {
            EXPECT_EQ(entriesOf(folder + "later"), ok ? Strings({"made.bin"}) : Strings());
        }
        if (!ok) {
            if (hadFile) {
                EXPECT_EQ(readFile(savePath), kOldText);
            }
            return;
        }
        const std::string target = folder + c.name;
        struct stat written {};
        ASSERT_EQ(stat(target.c_str(), &written), 0);
        if (S_ISREG(written.st_mode)) {
            EXPECT_EQ(readFile(target), bytes);
        }
        if (c.before == Before::HardLink) {
            EXPECT_EQ(readFile(folder + "second.bin"), bytes);
        }
        if (hadFile) {
            EXPECT_EQ(written.st_mode & 0777, fileBefore.st_mode & 0777);
            EXPECT_EQ(written.st_uid, fileBefore.st_uid);
            EXPECT_EQ(written.st_gid, fileBefore.st_gid);
        }
    }

    std::string folder;
    std::string savePath;
    std::string linkTarget;
};

TEST_F(AtomicFile, WritesTheWholeFileOrLeavesTheFolderAsItWas) {
    const auto pipesWrittenInto = keel::PipesAndTerminals::WrittenInto;
    const WriteCase cases[] = {
        {"new file", "save.bin", Before::Nothing, 300000, 0, ::write, true},
        {"empty new file", "save.bin", Before::Nothing, 0, 0, ::write, true},
        {"new file, longest name", std::string(255, 'l'), Before::Nothing, 10, 0, ::write, true},
        {"existing file", "save.bin", Before::OldFile, 300000, 0, ::write, true},
        {"existing file keeps its mode", "save.bin", Before::PrivateOldFile, 10, 0, ::write, true},
        {"folder that is not there", "missing/save.bin", Before::Nothing, 10, 0, ::write, false},
        {"under a file, not a folder", "save.bin/inner.bin", Before::OldFile, 10, 0, ::write, false},
        {"a folder in the way", "save.bin", Before::Folder, 10, 0, ::write, false},
        {"a pipe in the way", "save.bin", Before::Pipe, 10, 0, ::write, false},
        {"over the file-size limit, new", "save.bin", Before::Nothing, 300000, 65536, ::write, false},
        {"over the file-size limit, existing", "save.bin", Before::OldFile, 300000, 65536, ::write, false},
        {"full disk, new", "save.bin", Before::Nothing, 300000, 0, writeToFullDisk, false},
        {"full disk, existing", "save.bin", Before::OldFile, 300000, 0, writeToFullDisk, false},
        {"fits the full disk", "save.bin", Before::OldFile, kRoomOnDisk, 0, writeToFullDisk, true},
        // Written where the links lead; the links stay.
        {"link", "save.bin", Before::Link, 10, 0, ::write, true},
        {"chain of links", "save.bin", Before::LinkChain, 10, 0, ::write, true},
        {"link to a file not made yet", "save.bin", Before::DanglingLink, 10, 0, ::write, true},
        // In place: a rename would leave the second name on the old file.
        {"file with a second name", "save.bin", Before::HardLink, 300000, 0, ::write, true},
        {"second name, over the file-size limit", "save.bin", Before::HardLink, 300000, 65536, ::write, false},
        {"keel's file in a locked folder", "save.bin", Before::LockedFolder, 10, 0, ::write, true},
        {"read-only file", "save.bin", Before::ReadOnlyFile, 10, 0, ::write, false, Runs::NotAsRoot},
        {"read-only file, as root", "save.bin", Before::ReadOnlyFile, 10, 0, ::write, true, Runs::AsRoot},
        {"another user's file, as root", "save.bin", Before::OthersFile, 10, 0, ::write, true, Runs::AsRoot},
        {"another group's file, as root", "save.bin", Before::OthersGroup, 10, 0, ::write, true, Runs::AsRoot},
        {"a link to a device", "save.bin", Before::LinkToDevice, 10, 0, ::write, false},
        {"into a device", "save.bin", Before::LinkToDevice, 10, 0, ::write, true, Runs::Anyone, pipesWrittenInto},
        {"not into a folder", "save.bin", Before::Folder, 10, 0, ::write, false, Runs::Anyone, pipesWrittenInto},
    };
    const bool asRoot = geteuid() == 0;
    for (const WriteCase& c : cases) {
        if ((c.runs == Runs::AsRoot && !asRoot) || (c.runs == Runs::NotAsRoot && asRoot)) {
            continue;
        }
        for (const keel::FileDurability durability : {keel::FileDurability::Renamed, keel::FileDurability::Synced}) {
            SCOPED_TRACE(std::string(c.what) + (durability == keel::FileDurability::Synced ? ", synced" : ""));
            check(c, durability);
        }
    }
}

} // namespace
} // namespace keeltest
