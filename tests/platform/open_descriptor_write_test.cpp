// A whole-file write whose path names one of the process's own open
// descriptors goes into that descriptor where it stands, as tools that take
// "-" write into their output: the file behind it keeps what it held before
// and after, and is never truncated, renamed or replaced; a write that fails
// leaves it as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include "platform/linux/whole-file-write/OpenDescriptorWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;

// A disk that takes 2 bytes of a write, then is full.
ssize_t writeTwoBytesThenFull(int fd, const void* bytes, size_t length) {
    static bool full = false;
    if (full) {
        full = false;
        errno = ENOSPC;
        return -1;
    }
    full = true;
    return write(fd, bytes, std::min<size_t>(length, 2));
}

// A disk that takes the first `s_bytesBeforeError` bytes written, then
// fails with an error of its own. Before it fails, another program writes
// "OTHER" at `s_otherAt` (none when negative).
size_t s_bytesBeforeError = 0;
off_t s_otherAt = -1;

ssize_t writeThenFail(int fd, const void* bytes, size_t length) {
    if (s_bytesBeforeError == 0) {
        if (s_otherAt >= 0 && pwrite(fd, "OTHER", 5, s_otherAt) != 5) {
            ADD_FAILURE() << "the other program's write";
        }
        errno = EIO;
        return -1;
    }
    const ssize_t written = write(fd, bytes, std::min(length, s_bytesBeforeError));
    s_bytesBeforeError -= written > 0 ? static_cast<size_t>(written) : 0;
    return written;
}

// Root's way past file permissions (its effective capabilities to read and
// write any file) put aside for a scope, on this thread, as a user without
// it would run.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        syscall(SYS_capget, &_header, _kept);
        __user_cap_data_struct lowered[2] = {_kept[0], _kept[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        }
        syscall(SYS_capset, &_header, lowered);
    }
    ~WithoutPermissionOverride() { syscall(SYS_capset, &_header, _kept); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct _header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _kept[2] {};
};

class OpenDescriptorWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-open-descriptor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        held = folder + "held.bin";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string folder;
    std::string held;
};

TEST_F(OpenDescriptorWrite, PathsThatNameOneOfTheProcesssDescriptors) {
    std::ofstream(held) << "held";
    const int fd = open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int gone = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    close(gone);
    const std::string number = std::to_string(fd);
    fs::create_symlink("/dev/fd/" + number, folder + "out.lnk");
    fs::create_symlink("out.lnk", folder + "chain.lnk");
    fs::create_symlink("held.bin", folder + "held.lnk");
    std::ofstream(folder + number) << "a file named by a number";

    const struct {
        std::string path;
        bool named;
        int fd;
    } cases[] = {
        {"/dev/fd/" + number, true, fd},
        {"/proc/self/fd/" + number, true, fd},
        {"/proc/thread-self/fd/" + number, true, fd},
        {"/proc/" + std::to_string(getpid()) + "/fd/" + number, true, fd},
        {folder + "out.lnk", true, fd},
        {folder + "chain.lnk", true, fd},
        // Named, but nothing of that number is open: nothing else may take
        // the write.
        {"/dev/fd/" + std::to_string(gone), true, -1},
        // The file's own name, open or not, is a file's name.
        {held, false, -1},
        {folder + "held.lnk", false, -1},
        {folder + number, false, -1},
        {folder + "missing", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const keel::NamedDescriptor named = keel::descriptorNamedBy(c.path);
        EXPECT_EQ(named.named, c.named);
        EXPECT_EQ(named.fd, c.fd);
    }
    close(fd);
}

TEST_F(OpenDescriptorWrite, AFileGetsTheBytesWhereItsDescriptorStands) {
    const std::string kBefore = "0123456789abcdef";
    const struct {
        const char* what;
        int flags;
        off_t at;
        rlim_t sizeLimit; // 0: none
        keel::FileWriteCall writeCall;
        bool ok;
        std::string after;
        off_t offsetAfter;
        bool keelMayRead = true;
    } cases[] = {
        {"at its offset", O_RDWR, 4, 0, ::write, true, "0123NEW789abcdef", 7},
        {"past its end", O_WRONLY, 16, 0, ::write, true, kBefore + "NEW", 19},
        {"opened to append", O_WRONLY | O_APPEND, 0, 0, ::write, true, kBefore + "NEW", 19},
        {"opened to read only", O_RDONLY, 0, 0, ::write, false, kBefore, 0},
        {"no room under the file-size limit", O_WRONLY | O_APPEND, 0, 17, ::write, false, kBefore, 0},
        // A disk that reserves nothing ahead, full midway: what was added
        // past the end is cut off again, bytes written over are put back.
        {"disk full midway", O_RDWR, 4, 0, writeTwoBytesThenFull, false, kBefore, 4},
        {"disk full midway, open to write only", O_WRONLY, 4, 0, writeTwoBytesThenFull, false, kBefore, 4},
        {"disk full midway across its end", O_RDWR, 15, 0, writeTwoBytesThenFull, false, kBefore, 15},
        {"disk full midway past its end", O_WRONLY, 16, 0, writeTwoBytesThenFull, false, kBefore, 16},
        // Nor is the gap before it left: the file keeps its old length.
        {"disk full midway, begun past its end", O_RDWR, 20, 0, writeTwoBytesThenFull, false, kBefore, 20},
        {"disk full midway, appending", O_WRONLY | O_APPEND, 0, 0, writeTwoBytesThenFull, false, kBefore, 16},
        // Bytes keel may not read could not be put back: not written over.
        {"over bytes keel may not read", O_WRONLY, 4, 0, ::write, false, kBefore, 4, false},
        {"past the end of a file keel may not read", O_WRONLY, 16, 0, ::write, true, kBefore + "NEW", 19, false},
    };
    for (const auto& c : cases) {
        for (const keel::FileDurability durability : {keel::FileDurability::Renamed, keel::FileDurability::Synced}) {
            SCOPED_TRACE(std::string(c.what) + (durability == keel::FileDurability::Synced ? ", synced" : ""));
            std::ofstream(held, std::ios::trunc) << kBefore;
            ASSERT_EQ(chmod(held.c_str(), c.keelMayRead ? 0600 : 0200), 0);
            const int fd = open(held.c_str(), c.flags | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(lseek(fd, c.at, SEEK_SET), c.at);
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit > 0) {
                limit.emplace(c.sizeLimit);
            }
            std::optional<WithoutPermissionOverride> asUser;
            if (!c.keelMayRead) {
                asUser.emplace();
            }
            const bool ok = keel::writeFileAtomically("NEW", 3, "/proc/self/fd/" + std::to_string(fd), durability,
                                                      keel::PipesAndTerminals::Refused, c.writeCall);
            asUser.reset();
            limit.reset();
            ASSERT_EQ(chmod(held.c_str(), 0600), 0);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(readFile(held), c.after);
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.offsetAfter);
            // The same file, not one renamed over it, and nothing beside it.
            struct stat opened {};
            struct stat named {};
            ASSERT_EQ(fstat(fd, &opened), 0);
            ASSERT_EQ(stat(held.c_str(), &named), 0);
            EXPECT_EQ(opened.st_ino, named.st_ino);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
            close(fd);
        }
    }
}

// A write keel refuses, over bytes it may not read, reserves nothing: the
// file keeps the disk blocks it had.
TEST_F(OpenDescriptorWrite, ARefusedWriteLeavesTheFilesBlocksAsTheyWere) {
    std::ofstream(held) << "0123456789abcdef";
    ASSERT_EQ(chmod(held.c_str(), 0200), 0);
    const int fd = open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    struct stat before {};
    ASSERT_EQ(fstat(fd, &before), 0);
    const std::string bytes(100000, 'W');
    {
        WithoutPermissionOverride asUser;
        EXPECT_FALSE(keel::writeFileAtomically(bytes.data(), bytes.size(), "/dev/fd/" + std::to_string(fd),
                                               keel::FileDurability::Renamed, keel::PipesAndTerminals::Refused));
    }
    struct stat after {};
    ASSERT_EQ(fstat(fd, &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    close(fd);
}

// A write that fails after room was reserved for it gives that room back:
// the file keeps the disk blocks it had, past its end as in its holes, but
// for a block at an edge of the write, which it shares with bytes outside
// it, where the write reached it; besides its bytes, length and offset.
// Bytes another program wrote meanwhile outside the write stay, in those
// blocks too. On the disk the tests run on, and on a tmpfs where there is
// one.
TEST_F(OpenDescriptorWrite, AFailedWriteGivesBackTheRoomReservedForIt) {
    constexpr off_t kMiB = 1 << 20;
    const std::string kData = patternBody(20000);
    struct Stretch {
        off_t at;
        size_t length; // of kData's bytes
    };
    const struct {
        const char* what;
        off_t size;
        std::vector<Stretch> data; // the rest is holes
        off_t at;
        size_t length;
        size_t bytesBeforeError;
        off_t otherAt; // where another program writes meanwhile; -1: none
    } cases[] = {
        {"at its end", 20000, {{0, 20000}}, 20000, 100000, 0, -1},
        {"in a hole", 4 * kMiB, {{4 * kMiB - 20000, 20000}}, kMiB, 100000, 0, -1},
        {"in a hole, failing midway", 4 * kMiB, {{4 * kMiB - 20000, 20000}}, kMiB + 1000, 100000, 50000, -1},
        {"over data and a hole, failing midway", 4 * kMiB, {{0, 20000}, {4 * kMiB - 20000, 20000}}, 10000, 100000,
         60000, -1},
        {"from a hole across its end, failing midway", kMiB, {{0, 20000}}, kMiB - 30000, 100000, 50000, -1},
        {"in a hole, another program writing just past it", 4 * kMiB, {{4 * kMiB - 20000, 20000}}, kMiB, 100000, 0,
         kMiB + 100004},
        {"in a hole, another program writing just before it", 4 * kMiB, {{4 * kMiB - 20000, 20000}}, kMiB + 100,
         100000, 0, kMiB + 10},
    };
    std::vector<std::string> folders = {folder};
    struct stat shm {};
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0) {
        char pattern[] = "/dev/shm/keel-open-descriptor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folders.push_back(std::string(pattern) + "/");
    }
    const std::string bytes(100000, 'W');
    for (const std::string& place : folders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(place + ": " + c.what);
            const std::string path = place + "sparse.bin";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, c.size), 0);
            for (const Stretch& stretch : c.data) {
                ASSERT_EQ(pwrite(fd, kData.data(), stretch.length, stretch.at), static_cast<ssize_t>(stretch.length));
            }
            ASSERT_EQ(fsync(fd), 0);
            std::string held = readFile(path);
            if (c.otherAt >= 0) {
                held.replace(static_cast<size_t>(c.otherAt), 5, "OTHER");
            }
            ASSERT_EQ(lseek(fd, c.at, SEEK_SET), c.at);
            struct stat before {};
            ASSERT_EQ(fstat(fd, &before), 0);
            s_bytesBeforeError = c.bytesBeforeError;
            s_otherAt = c.otherAt;
            EXPECT_FALSE(keel::writeFileAtomically(bytes.data(), c.length, "/dev/fd/" + std::to_string(fd),
                                                   keel::FileDurability::Renamed, keel::PipesAndTerminals::Refused,
                                                   writeThenFail));
            s_otherAt = -1;
            struct stat after {};
            ASSERT_EQ(fstat(fd, &after), 0);
            EXPECT_EQ(after.st_size, before.st_size);
            // A block at an edge of the write, shared with bytes outside it,
            // stays where the write itself reached it, and so does the one
            // the other program wrote in; the rest of the room goes back.
            const blkcnt_t edges =
                ((c.bytesBeforeError == 0 ? 0 : 2) + (c.otherAt >= 0 ? 1 : 0)) * before.st_blksize / 512;
            EXPECT_GE(after.st_blocks, before.st_blocks);
            EXPECT_LE(after.st_blocks, before.st_blocks + edges);
            EXPECT_TRUE(readFile(path) == held);
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.at);
            close(fd);
            unlink(path.c_str());
        }
    }
    if (folders.size() > 1) {
        fs::remove_all(folders.back());
    }
}

TEST_F(OpenDescriptorWrite, APipeIsWrittenIntoOnlyWhenPipesAre) {
    for (const keel::PipesAndTerminals pipes : {keel::PipesAndTerminals::WrittenInto, keel::PipesAndTerminals::Refused}) {
        const bool writtenInto = pipes == keel::PipesAndTerminals::WrittenInto;
        SCOPED_TRACE(writtenInto ? "written into" : "refused");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(keel::writeFileAtomically("NEW", 3, "/dev/fd/" + std::to_string(ends[1]),
                                            keel::FileDurability::Renamed, pipes),
                  writtenInto);
        char got[8] = {};
        const ssize_t read = ::read(ends[0], got, sizeof(got));
        EXPECT_EQ(read > 0 ? std::string(got, static_cast<size_t>(read)) : std::string(), writtenInto ? "NEW" : "");
        close(ends[0]);
        close(ends[1]);
    }
}

} // namespace
} // namespace keeltest
