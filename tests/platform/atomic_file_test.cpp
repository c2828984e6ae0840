// A whole-file write either leaves the new file whole where its path leads or
// leaves the folder as it was: no cut file, no empty file, no temporary file,
// no old bytes kept aside, no link or second name parted from the file, no
// mode bit or extended attribute dropped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/linux/FileUtilsLinux.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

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

// A disk that fails every write at a file's start (and writes elsewhere).
ssize_t writeFailingAtStart(int fd, const void* bytes, size_t length) {
    if (lseek(fd, 0, SEEK_CUR) == 0) {
        errno = EIO;
        return -1;
    }
    return write(fd, bytes, length);
}

enum class Before {
    Nothing,
    OldFile,
    PrivateOldFile,
    Link,          // to target.txt
    LinkChain,     // to a link to target.txt
    DanglingLink,  // to later/made.bin, not made yet
    HardLink,      // second.bin is its second name
    WriteOnlyHardLink, // 0200, with a second name
    SetIdFile,     // 07640: setuid, setgid and sticky bits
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
        base = std::string(pattern) + "/";
        folder = base + "files/";
        // Where saves in place keep the old bytes.
        writable = base + "writable/";
        fs::create_directories(folder);
        fs::create_directories(writable);
        keel::FileUtilsLinux::setDocumentsPath(writable);
        savePath = folder + "save.bin";
        linkTarget = folder + "target.txt";
    }
    void TearDown() override {
        keel::FileUtilsLinux::setDocumentsPath("");
        chmod(folder.c_str(), 0755);
        fs::remove_all(base);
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
        case Before::WriteOnlyHardLink:
        case Before::SetIdFile:
        case Before::ReadOnlyFile:
        case Before::LockedFolder:
        case Before::OthersFile:
        case Before::OthersGroup:
            std::ofstream(savePath) << kOldText;
            ASSERT_EQ(chmod(savePath.c_str(), before == Before::PrivateOldFile      ? 0600
                                              : before == Before::ReadOnlyFile      ? 0444
                                              : before == Before::WriteOnlyHardLink ? 0200
                                              : before == Before::SetIdFile         ? 07640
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
        if (before == Before::HardLink || before == Before::WriteOnlyHardLink) {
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
        EXPECT_EQ(entriesOf(writable), Strings());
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
                chmod(savePath.c_str(), (fileBefore.st_mode & 07777) | 0400); // to read a write-only file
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
            EXPECT_EQ(written.st_mode & 07777, fileBefore.st_mode & 07777);
            EXPECT_EQ(written.st_uid, fileBefore.st_uid);
            EXPECT_EQ(written.st_gid, fileBefore.st_gid);
        }
    }

    std::string base;
    std::string folder;
    std::string writable;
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
        // The copy of the old bytes (with what tells them apart) is past it.
        {"second name, the old bytes' copy over the file-size limit", "save.bin", Before::HardLink, 3, 32, ::write,
         false},
        // The new bytes past the old end go first: a disk without room for
        // them (reserving nothing ahead) fails the save before an old byte
        // is overwritten.
        {"second name, full disk", "save.bin", Before::HardLink, 300000, 0, writeToFullDisk, false},
        {"second name, fits the full disk", "save.bin", Before::HardLink, kRoomOnDisk, 0, writeToFullDisk, true},
        // Overwriting fails after the file grew: the old bytes are put back.
        {"second name, the old bytes' place fails", "save.bin", Before::HardLink, 10, 0, writeFailingAtStart, false},
        {"second name, shrinking, the old bytes' place fails", "save.bin", Before::HardLink, 3, 0,
         writeFailingAtStart, false},
        // Its old bytes cannot be kept aside.
        {"second name, write-only file", "save.bin", Before::WriteOnlyHardLink, 10, 0, ::write, false,
         Runs::NotAsRoot},
        {"second name, write-only file, as root", "save.bin", Before::WriteOnlyHardLink, 10, 0, ::write, true,
         Runs::AsRoot},
        {"setuid, setgid and sticky bits", "save.bin", Before::SetIdFile, 10, 0, ::write, true},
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

// A POSIX access list in its extended attribute's form: its entries are
// (tag, permissions, id).
std::string accessList(std::initializer_list<std::array<uint32_t, 3>> entries) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, size_t size) {
        for (size_t at = 0; at < size; ++at) {
            bytes.push_back(static_cast<char>((value >> (8 * at)) & 0xff));
        }
    };
    put(2, 4); // the format's version
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& path) {
    std::vector<char> names(65536);
    const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
    std::vector<std::pair<std::string, std::string>> found;
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        found.emplace_back(name, std::string(value.data(), static_cast<size_t>(std::max<ssize_t>(length, 0))));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A renamed save gives the new file the old one's access list and other
// extended attributes, and no access list the folder's default would give
// a new file; one in place keeps them as it is.
TEST_F(AtomicFile, ExtendedAttributesAreKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "an access list for another user is set as root";
    }
    constexpr uint32_t kAnyone = 0xffffffff;
    // user::rw- user:nobody:rw- group::r-- mask::rw- other::r--
    const std::string shared = accessList(
        {{0x01, 6, kAnyone}, {0x02, 6, kOtherUser}, {0x04, 4, kAnyone}, {0x10, 6, kAnyone}, {0x20, 4, kAnyone}});
    const std::string renamed = folder + "shared.txt";
    const std::string inPlace = folder + "linked.txt";
    const std::string plain = folder + "plain.txt";
    for (const std::string& path : {renamed, inPlace, plain}) {
        std::ofstream(path) << kOldText;
    }
    ASSERT_EQ(link(inPlace.c_str(), (folder + "second.txt").c_str()), 0);
    for (const std::string& path : {renamed, inPlace}) {
        if (setxattr(path.c_str(), "user.tag", "keep", 4, 0) != 0) {
            GTEST_SKIP() << "the file system keeps no user attributes";
        }
        ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", shared.data(), shared.size(), 0), 0);
    }
    // New files in the folder would get the user nobody in their access list.
    ASSERT_EQ(setxattr(folder.c_str(), "system.posix_acl_default", shared.data(), shared.size(), 0), 0);

    for (const std::string& path : {renamed, inPlace, plain}) {
        SCOPED_TRACE(path);
        const auto before = attributesOf(path);
        struct stat statBefore {};
        ASSERT_EQ(stat(path.c_str(), &statBefore), 0);
        ASSERT_TRUE(keel::writeFileAtomically("new", 3, path, keel::FileDurability::Renamed));
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(attributesOf(path), before);
        struct stat statAfter {};
        ASSERT_EQ(stat(path.c_str(), &statAfter), 0);
        EXPECT_EQ(statAfter.st_mode, statBefore.st_mode);
        // Renamed where it is a lone file.
        EXPECT_EQ(statAfter.st_ino != statBefore.st_ino, path != inPlace);
    }
    EXPECT_EQ(entriesOf(writable), Strings());
}

} // namespace
} // namespace keeltest
