// Saves that a kill cuts short at any step leave, after the next start's
// repair, the file they wrote old or new, and no file of keel's beside it;
// the repair and the sweep of temporary files touch nothing a save still
// running holds, nor anything keel did not make.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/loop.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/linux/FileUtilsLinux.h"
#include "support/TestFiles.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kOld(8000, 'o');
// A save of 12000 bytes of "n" over it killed halfway over the old bytes
// leaves the head's first page, the old bytes after it, and the new tail.
const size_t kHalfway = 4000 + 4096;
const std::string kCut = std::string(4096, 'n') + kOld.substr(4096) + std::string(4000, 'n');

// The forked save's budget of bytes: its write seam ends the process as a
// kill would once they are written, or stops there until told to go on. A
// kill cuts a write only where a page of the file ends: the budgets end
// there.
size_t s_bytesLeft = 0;
int s_stoppedSignal = -1;
int s_goOnSignal = -1;

ssize_t writeThenDie(int fd, const void* bytes, size_t length) {
    if (s_bytesLeft == 0) {
        _exit(0);
    }
    const ssize_t written = write(fd, bytes, std::min(length, s_bytesLeft));
    s_bytesLeft -= written > 0 ? static_cast<size_t>(written) : 0;
    return written;
}

ssize_t writeAfterAStop(int fd, const void* bytes, size_t length) {
    if (s_stoppedSignal >= 0) {
        char sign = 's';
        (void)!write(s_stoppedSignal, &sign, 1);
        (void)!read(s_goOnSignal, &sign, 1);
        s_stoppedSignal = -1;
    }
    return write(fd, bytes, length);
}

class CutSave : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-cut-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
    }
    void TearDown() override {
        keel::FileUtilsLinux::setDocumentsPath("");
        fs::remove_all(base);
    }

    // A writable folder of its own (each is swept once in a run) holding
    // save.bin, with its second name second.bin when `secondName` is set
    // (a save writes it in place then). save.bin is put in `savesFolder`
    // instead where one is given.
    void prepare(const std::string& name, bool secondName, const std::string& savesFolder = "") {
        folder = base + "/" + name + "/";
        fs::create_directories(folder);
        keel::FileUtilsLinux::setDocumentsPath(folder);
        const std::string saves = savesFolder.empty() ? folder : savesFolder;
        savePath = saves + "save.bin";
        std::ofstream(savePath) << kOld;
        if (secondName) {
            ASSERT_EQ(link(savePath.c_str(), (saves + "second.bin").c_str()), 0);
        }
    }

    // Saves `size` bytes of "n" over save.bin in a child process that a kill
    // ends once `bytesBeforeKill` of them are written.
    void saveKilled(size_t size, size_t bytesBeforeKill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            s_bytesLeft = bytesBeforeKill;
            const std::string bytes(size, 'n');
            keel::writeFileAtomically(bytes.data(), bytes.size(), savePath, keel::FileDurability::Renamed,
                                      keel::PipesAndTerminals::Refused, writeThenDie);
            _exit(3); // not killed
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save ended before its kill";
    }

    // Saves 12000 bytes of "n" over save.bin in a child process whose save
    // stops at its first write until letTheStoppedSaveGoOn; returns once it
    // has stopped there.
    void startStoppedSave() {
        ASSERT_EQ(pipe(stopped), 0);
        ASSERT_EQ(pipe(goOn), 0);
        stoppedSave = fork();
        ASSERT_GE(stoppedSave, 0);
        if (stoppedSave == 0) {
            s_stoppedSignal = stopped[1];
            s_goOnSignal = goOn[0];
            const std::string bytes(12000, 'n');
            _exit(keel::writeFileAtomically(bytes.data(), bytes.size(), savePath, keel::FileDurability::Renamed,
                                            keel::PipesAndTerminals::Refused, writeAfterAStop)
                      ? 0
                      : 1);
        }
        char sign = 0;
        ASSERT_EQ(read(stopped[0], &sign, 1), 1);
    }
    void letTheStoppedSaveGoOn() {
        const char sign = 'g';
        (void)!write(goOn[1], &sign, 1);
    }
    // Whether the stopped save ended and said true.
    bool stoppedSaveWritten() {
        int status = 0;
        const bool written =
            waitpid(stoppedSave, &status, 0) == stoppedSave && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        for (const int fd : {stopped[0], stopped[1], goOn[0], goOn[1]}) {
            close(fd);
        }
        return written;
    }

    // What a repair said on standard error: nothing where `part` is empty,
    // else one line on save.bin that holds `part`.
    void expectSaid(const std::string& said, const char* part) const {
        if (*part == '\0') {
            EXPECT_EQ(said, "");
            return;
        }
        EXPECT_EQ(said.rfind("keel: " + savePath + " ", 0), 0u) << said;
        EXPECT_NE(said.find(part), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }

    // The file keel keeps a save in place's old bytes in.
    std::string journalPath() const {
        for (const std::string& name : entriesOf(folder)) {
            if (name.rfind(".keel-journal-", 0) == 0) {
                return folder + name;
            }
        }
        return std::string();
    }

    // The file is as the cut save left it, and a start puts its old bytes
    // back without a word and drops the journal.
    void expectCutThenPutBackSilently() {
        EXPECT_EQ(readFile(savePath), kCut);
        testing::internal::CaptureStderr();
        keel::repairCutSaves();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readFile(savePath), kOld);
        EXPECT_EQ(journalPath(), "");
    }

    std::string base;
    std::string folder;
    std::string savePath;
    int stopped[2] = {-1, -1};
    int goOn[2] = {-1, -1};
    pid_t stoppedSave = -1;
};

TEST_F(CutSave, TheNextStartPutsTheOldFileBack) {
    struct Case {
        const char* what;
        bool secondName;
        size_t size;
        size_t bytesBeforeKill;
        bool cut; // what the kill leaves is neither old nor new
    };
    const Case cases[] = {
        {"in place, growing, before its first byte", true, 12000, 0, false},
        {"in place, growing, its new end written", true, 12000, 4000, true},
        {"in place, growing, halfway over the old bytes", true, 12000, kHalfway, true},
        {"in place, shrinking, cut to its new length", true, 6000, 0, true},
        {"in place, shrinking, halfway", true, 6000, 4096, true},
        {"renamed, halfway", false, 12000, 6000, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare("row-" + std::to_string(row++), c.secondName);
        saveKilled(c.size, c.bytesBeforeKill);
        EXPECT_EQ(readFile(savePath) != kOld, c.cut);
        // Kept aside in place, or a temporary file.
        EXPECT_EQ(entriesOf(folder).size(), c.secondName ? 3u : 2u);

        keel::repairCutSaves();
        EXPECT_EQ(readFile(savePath), kOld);
        EXPECT_EQ(entriesOf(folder), c.secondName ? Strings({"save.bin", "second.bin"}) : Strings({"save.bin"}));
        if (c.secondName) {
            EXPECT_EQ(readFile(folder + "second.bin"), kOld);
        }
    }
}

// What the repair finds beside a cut save in place: a journal cut short was
// cut before the file was touched, and one that fails its checksum is not
// written back. Old bytes go back only into a file that is still, piece by
// piece, what the cut save left: a file saved since (by another keel,
// another program), a new file under its name (which a file system without
// birth times may give the same inode) or another file renamed there is
// left as it is, with a line on standard error; so is a file whose name was
// removed (its second name keeps the cut save). A journal of the keel
// before this one, which kept no UUID, is rolled back as one of this
// keel's; one of the keel before that, which kept no mount, too, but kept
// while its file's name is gone. The next save in place of the file rolls a
// cut one back first.
// Replaces the journal with one in the format an earlier keel wrote, which
// keeps the old bytes but nothing of the new ones.
void writeEarlierJournal(const std::string& journal, const std::string& file) {
    struct stat found {};
    ASSERT_EQ(stat(file.c_str(), &found), 0);
    std::string bytes("KEELJNL1", 8);
    const auto append = [&bytes](const auto& value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    append(static_cast<uint64_t>(found.st_dev));
    append(static_cast<uint64_t>(found.st_ino));
    append(int64_t {0});
    append(uint32_t {0});
    append(static_cast<uint32_t>(file.size()));
    append(static_cast<uint64_t>(kOld.size()));
    bytes += file + kOld;
    append(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())));
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces the journal with one in the format of the keel before this one,
// which kept no UUID (this keel's own for a drive without one): its header
// without the UUID's part; and, `withoutMount`, in that of the keel before
// that, which kept no mount either.
void writeEarlierKeelsJournal(const std::string& journal, bool withoutMount) {
    constexpr size_t kHeader = 64;
    constexpr size_t kMountPart = 24;
    constexpr size_t kUuidPart = 20;
    std::string bytes = readFile(journal);
    bytes.resize(bytes.size() - sizeof(uint32_t));
    if (bytes.compare(0, 8, "KEELJNL4") == 0) {
        bytes.erase(kHeader + kMountPart, kUuidPart);
        bytes.replace(0, 8, "KEELJNL3");
    }
    ASSERT_EQ(bytes.compare(0, 8, "KEELJNL3"), 0);
    if (withoutMount) {
        bytes.erase(kHeader, kMountPart);
        bytes.replace(0, 8, "KEELJNL2");
    }
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    bytes.append(reinterpret_cast<const char*>(&crc), sizeof(crc));
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
}

// Renames the journal of `file` as the keel before this one named every
// journal: by its file system's id (statfs's, of two halves), inode and
// birth time; or, `byDevice`, as the keel before that did: by its device's
// number and inode.
void giveEarlierKeelsName(const std::string& journal, const std::string& file, bool byDevice) {
    struct stat found {};
    struct statfs system {};
    ASSERT_EQ(stat(file.c_str(), &found), 0);
    ASSERT_EQ(statfs(file.c_str(), &system), 0);
    uint32_t halves[2];
    std::memcpy(halves, &system.f_fsid, sizeof(halves));
    const unsigned long long fileSystem = (static_cast<unsigned long long>(halves[0]) << 32) | halves[1];
    // ".keel-journal-DRIVE-INODE-BIRTH"
    const size_t driveAt = journal.rfind(".keel-journal-") + std::strlen(".keel-journal-");
    const size_t inodeAt = journal.find('-', driveAt);
    const size_t birthAt = journal.find('-', inodeAt + 1);
    ASSERT_NE(birthAt, std::string::npos);
    char drive[32];
    std::snprintf(drive, sizeof(drive), "%llx", byDevice ? static_cast<unsigned long long>(found.st_dev) : fileSystem);
    const std::string earlier = journal.substr(0, driveAt) + drive +
                                journal.substr(inodeAt, byDevice ? birthAt - inodeAt : std::string::npos);
    ASSERT_EQ(rename(journal.c_str(), earlier.c_str()), 0);
}

void writeJournalWithoutUuid(const std::string& journal, const std::string&) {
    writeEarlierKeelsJournal(journal, false);
}

void writeJournalWithoutMount(const std::string& journal, const std::string&) {
    writeEarlierKeelsJournal(journal, true);
}

TEST_F(CutSave, TheRepairPutsBackOnlyWhatTheCutSaveChanged) {
    std::string cutOneByteOther = kCut;
    cutOneByteOther[100] = 'x';
    const auto writeOver = [](const std::string& text) {
        return [text](const std::string&, const std::string& file) { std::ofstream(file) << text; };
    };
    struct Case {
        const char* what;
        size_t bytesBeforeKill;
        std::function<void(const std::string& journal, const std::string& file)> change;
        std::string expected;
        const char* said; // on standard error
        bool journalKept = false;
    };
    const Case cases[] = {
        {"whole journal", 0, nullptr, kOld, ""},
        {"whole journal, cut file", kHalfway, nullptr, kOld, ""},
        {"journal cut short", 0, [](const std::string& journal, const std::string&) { fs::resize_file(journal, 4100); },
         kOld, ""},
        {"journal failing its checksum", 0,
         [](const std::string& journal, const std::string&) {
             std::fstream bytes(journal, std::ios::in | std::ios::out | std::ios::binary);
             bytes.seekp(-100, std::ios::end);
             bytes.put('X');
         },
         kOld, ""},
        {"the cut save's new bytes whole", kHalfway, writeOver(std::string(12000, 'n')), std::string(12000, 'n'), ""},
        {"a later save", kHalfway, writeOver("later"), "later", "was changed since"},
        {"a later save, one byte other than the cut one", kHalfway, writeOver(cutOneByteOther), cutOneByteOther,
         "was changed since"},
        {"a new file under its name", kHalfway,
         [](const std::string&, const std::string& file) {
             fs::remove(file);
             std::ofstream(file) << "player's";
         },
         // Its inode, and where it is kept its birth time, may tell it too.
         "player's", "since a save into it was cut short"},
        {"another file renamed there", kHalfway,
         [](const std::string&, const std::string& file) {
             std::ofstream(file + ".new") << "another";
             fs::rename(file + ".new", file);
         },
         "another", "was removed or replaced since"},
        {"its name removed", kHalfway, [](const std::string&, const std::string& file) { fs::remove(file); }, "",
         "was removed or replaced since"},
        {"an earlier keel's journal", kHalfway, writeEarlierJournal, kCut, "an earlier keel cut short"},
        {"the journal of the keel before, cut file", kHalfway, writeJournalWithoutUuid, kOld, ""},
        {"the journal of the keel before, its name removed", kHalfway,
         [](const std::string& journal, const std::string& file) {
             writeJournalWithoutUuid(journal, file);
             fs::remove(file);
         },
         "", "was removed or replaced since"},
        {"the journal of the keel before the last, cut file", kHalfway, writeJournalWithoutMount, kOld, ""},
        // Without the mount it cannot tell a name removed from a bind mount
        // away.
        {"the journal of the keel before the last, its name removed", kHalfway,
         [](const std::string& journal, const std::string& file) {
             writeJournalWithoutMount(journal, file);
             fs::remove(file);
         },
         "", "", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare("row-" + std::to_string(row++), true);
        saveKilled(12000, c.bytesBeforeKill);
        const std::string journal = journalPath();
        ASSERT_FALSE(journal.empty());
        if (c.change) {
            c.change(journal, savePath);
        }
        testing::internal::CaptureStderr();
        keel::repairCutSaves();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(savePath), c.expected);
        EXPECT_EQ(journalPath() != "", c.journalKept);
        expectSaid(said, c.said);
    }

    prepare("next-save", true);
    saveKilled(12000, kHalfway);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(keel::writeFileAtomically("newer", 5, savePath, keel::FileDurability::Renamed));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(folder + "second.bin"), "newer");
    EXPECT_EQ(entriesOf(folder), Strings({"save.bin", "second.bin"}));
}

// A journal whose file cannot be reached now (a folder keel may not enter,
// a drive or network folder not mounted) waits for a start that reaches it;
// so does one whose file keel may read but not write, with a line that says
// so.
TEST_F(CutSave, AJournalWaitsWhileItsFileIsOutOfReach) {
    struct Case {
        const char* what;
        std::function<std::string()> savesFolder;
        std::function<void(const std::string& savesFolder)> takeAway;
        std::function<void(const std::string& savesFolder)> bringBack;
        const char* said; // on standard error, while it waits
    };
    // A drive reached through a link: another file system's folder, moved
    // away as unmounting it would.
    std::string drive;
    const auto onAnotherFileSystem = [&] {
        struct stat here {};
        struct stat shm {};
        char pattern[] = "/dev/shm/keel-cut-save-XXXXXX";
        if (stat(base.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
            mkdtemp(pattern) == nullptr) {
            return std::string();
        }
        drive = pattern;
        fs::create_symlink(drive, base + "/drive");
        return base + "/drive/";
    };
    const Case cases[] = {
        {"a folder keel may not enter",
         [&] {
             fs::create_directories(base + "/far");
             return base + "/far/";
         },
         [](const std::string& saves) { chmod(saves.c_str(), 0); },
         [](const std::string& saves) { chmod(saves.c_str(), 0755); }, ""},
        {"a drive not mounted", onAnotherFileSystem,
         [&](const std::string&) { fs::rename(drive, drive + "-away"); },
         [&](const std::string&) { fs::rename(drive + "-away", drive); }, ""},
        {"a file keel may not write",
         [&] {
             fs::create_directories(base + "/read-only");
             return base + "/read-only/";
         },
         [](const std::string& saves) { chmod((saves + "save.bin").c_str(), 0444); },
         [](const std::string& saves) { chmod((saves + "save.bin").c_str(), 0644); }, "may not write it now"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = c.savesFolder();
        if (saves.empty()) {
            continue; // no other file system at hand
        }
        prepare("reach-" + std::to_string(row++), true, saves);
        saveKilled(12000, kHalfway);
        c.takeAway(saves);
        // A start without root's way past a folder's permissions.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct capabilities[2] {};
            syscall(SYS_capget, &header, capabilities);
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                capabilities[capability / 32].effective &= ~(1u << (capability % 32));
            }
            if (syscall(SYS_capset, &header, capabilities) != 0 && geteuid() == 0) {
                _exit(2);
            }
            testing::internal::CaptureStderr();
            keel::repairCutSaves();
            std::ofstream(base + "/said") << testing::internal::GetCapturedStderr();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "root's way past permissions stayed";
        const std::string said = readFile(base + "/said");
        expectSaid(said, c.said);
        EXPECT_NE(journalPath(), "");
        c.bringBack(saves);
        expectCutThenPutBackSilently();
    }
    if (!drive.empty()) {
        fs::remove_all(drive);
    }
}

// Runs `scenario` in a child process once `setUp` made it ready there; its
// failures are told on its output. Skipped, for `unavailable`, where
// `setUp` cannot.
void inChildProcess(const std::function<bool()>& setUp, const char* unavailable,
                    const std::function<void()>& scenario) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!setUp()) {
            _exit(2);
        }
        scenario();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << unavailable;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed (above)";
}

// Runs `scenario` in a child process with mounts of its own, which go with
// it. Skipped where mounts cannot be made (not root).
void inOwnMounts(const std::function<void()>& scenario) {
    inChildProcess(
        [] { return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; },
        "no mounts of its own here", scenario);
}

// Runs `scenario` in a child process whose statx calls fail with EPERM, as
// a system-call filter older than statx makes them.
void withStatxRefused(const std::function<void()>& scenario) {
    inChildProcess(
        [] {
            sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            sock_fprog program {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
            struct statx found {};
            return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
                   statx(AT_FDCWD, "/", 0, STATX_INO, &found) != 0 && errno == EPERM;
        },
        "no system-call filter here", scenario);
}

// A file system of `kind` made in an image file, mounted from loop devices
// that the kernel lets go once unmounted.
class LoopDrive {
public:
    // False where the image cannot be made (no mkfs for `kind`).
    bool make(const std::string& image, const std::string& kind, uintmax_t size) {
        _image = image;
        _kind = kind;
        std::ofstream(image).close();
        fs::resize_file(image, size);
        const std::string force = kind == "xfs" ? "-f" : "-F";
        return std::system(("mkfs." + kind + " -q " + force + " " + image + " > /dev/null 2>&1").c_str()) == 0;
    }

    // Holds the image on a loop device (`number`, or any free one) not
    // mounted yet; returns its number, -1 where none can be had.
    int attach(int number = -1) {
        const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int image = open(_image.c_str(), O_RDWR | O_CLOEXEC);
        for (int attempt = 0; attempt < 20 && _held < 0 && control >= 0 && image >= 0; ++attempt) {
            const int device = number >= 0 ? number : ioctl(control, LOOP_CTL_GET_FREE);
            _held = device < 0 ? -1 : open(("/dev/loop" + std::to_string(device)).c_str(), O_RDWR | O_CLOEXEC);
            loop_config config {};
            config.fd = static_cast<__u32>(image);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (_held >= 0 && ioctl(_held, LOOP_CONFIGURE, &config) != 0) {
                // Taken meanwhile by another.
                close(_held);
                _held = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            _heldNumber = _held >= 0 ? device : -1;
        }
        for (const int fd : {control, image}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return _heldNumber;
    }

    // Mounts the loop device attached last at `folder`.
    void mountAt(const std::string& folder) {
        fs::create_directories(folder);
        ASSERT_GE(_held, 0);
        const std::string device = "/dev/loop" + std::to_string(_heldNumber);
        ASSERT_EQ(mount(device.c_str(), folder.c_str(), _kind.c_str(), 0, nullptr), 0) << strerror(errno);
        close(_held);
        _held = -1;
    }

    ~LoopDrive() {
        if (_held >= 0) {
            close(_held);
        }
    }

private:
    std::string _image;
    std::string _kind;
    int _held = -1;
    int _heldNumber = -1;
};

void mountFresh(const std::string& at) {
    fs::create_directories(at);
    ASSERT_EQ(mount("keel-test", at.c_str(), "tmpfs", 0, nullptr), 0) << strerror(errno);
}

void unmount(const std::string& at) {
    ASSERT_EQ(umount2(at.c_str(), 0), 0) << strerror(errno);
}

// A cut save's file is known by its drive's UUID or file system's own id,
// inode and birth time, and through the mount the save went through: a
// drive or a bind mount away, or another drive in its place (one mounted
// from the same device, its file of the same inode, among them), keeps the
// journal, takes nothing of it, and stands in the way of no save of its own
// files; the journal is used once the file is back, whatever device its
// drive comes back from. A drive known by its device only (a journal of the
// keel before, which kept no UUID, on XFS, whose id is its device's number)
// that comes back from another device may or may not be the journal's: a
// start says so, and the journal waits for the drive's first device, or
// for a save in place of its file there, which leaves the file whole.
TEST_F(CutSave, AJournalKnowsItsFileByItsFileSystemAndMount) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounts are made as root";
    }
    // Where a drive's file stands, and a file of the same name with a second
    // name on another drive there.
    const auto putOthersFile = [](const std::string& saves) {
        std::ofstream(saves + "save.bin") << "another drive's";
        ASSERT_EQ(link((saves + "save.bin").c_str(), (saves + "second.bin").c_str()), 0);
    };
    struct Case {
        const char* what;
        std::function<std::string()> savesFolder;
        std::function<void()> takeAway;
        // The save of a file of another drive while the drive is away: its
        // path, where there is one.
        std::string othersFile;
        std::function<void()> bringBack; // none: the drive is gone for good
    };
    const std::string drive = base + "/drive/";
    const Case cases[] = {
        {"a bind mount away",
         [&] {
             fs::create_directories(base + "/on-the-drive/saves");
             fs::create_directories(base + "/view");
             EXPECT_EQ(mount((base + "/on-the-drive/saves").c_str(), (base + "/view").c_str(), nullptr, MS_BIND,
                             nullptr),
                       0);
             return base + "/view/";
         },
         [&] { unmount(base + "/view"); }, "",
         [&] {
             ASSERT_EQ(mount((base + "/on-the-drive/saves").c_str(), (base + "/view").c_str(), nullptr, MS_BIND,
                             nullptr),
                       0);
         }},
        {"another drive in its place",
         [&] {
             mountFresh(drive);
             return drive;
         },
         [&] {
             fs::create_directories(base + "/away");
             ASSERT_EQ(mount(drive.c_str(), (base + "/away").c_str(), nullptr, MS_MOVE, nullptr), 0);
             mountFresh(drive);
             putOthersFile(drive);
         },
         drive + "save.bin",
         [&] {
             unmount(drive);
             ASSERT_EQ(mount((base + "/away").c_str(), drive.c_str(), nullptr, MS_MOVE, nullptr), 0);
         }},
        // A drive mounted next from the same device usually gets the same
        // device number, and its first files the same inodes.
        {"a drive gone, another with its device and inodes elsewhere",
         [&] {
             mountFresh(base + "/gone-drive/");
             return base + "/gone-drive/";
         },
         [&] {
             unmount(base + "/gone-drive");
             mountFresh(base + "/next-drive/");
             putOthersFile(base + "/next-drive/");
         },
         base + "/next-drive/save.bin", nullptr},
    };
    inOwnMounts([&] {
        int row = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            prepare("mounts-" + std::to_string(row++), true, c.savesFolder());
            saveKilled(12000, kHalfway);
            c.takeAway();

            testing::internal::CaptureStderr();
            keel::repairCutSaves();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_NE(journalPath(), "");
            if (!c.othersFile.empty()) {
                EXPECT_EQ(readFile(c.othersFile), "another drive's");
                EXPECT_TRUE(keel::writeFileAtomically("saved", 5, c.othersFile, keel::FileDurability::Renamed));
                EXPECT_EQ(readFile(c.othersFile), "saved");
            }
            if (!c.bringBack) {
                continue;
            }
            c.bringBack();
            expectCutThenPutBackSilently();
        }

        struct Return {
            const char* what;
            const char* kind;
            uintmax_t size;
            // 0: this keel's journal; 1: the keel before's (no UUID), under
            // the name that keel gave it; 2: the keel before that's (no
            // mount either), under its name.
            int keelsBack;
            const char* said; // by a start with the drive back, where the journal waits
            // Saved in place while the drive is back from another device:
            // the journal still waits, as keel cannot tell this drive from
            // its own (which may be elsewhere, cut).
            bool savedMeanwhile;
        };
        const Return returns[] = {
            {"an XFS drive back from another loop device", "xfs", 320u << 20, 0, "", false},
            {"an ext4 drive back from another loop device", "ext4", 16u << 20, 0, "", false},
            {"an ext4 drive back from another loop device, the journal of the keel before", "ext4", 16u << 20, 1, "",
             false},
            {"an XFS drive back from another loop device, the journal of the keel before", "xfs", 320u << 20, 1,
             "keel cannot tell the drive mounted there now", false},
            {"an XFS drive back from another loop device, the journal of the keel before, the file saved meanwhile",
             "xfs", 320u << 20, 1, "keel cannot tell the drive mounted there now", true},
            {"an XFS drive back from another loop device, the journal of the keel before that, the file saved "
             "meanwhile",
             "xfs", 320u << 20, 2, "keel cannot tell the drive mounted there now", true},
        };
        for (const Return& r : returns) {
            SCOPED_TRACE(r.what);
            LoopDrive drive;
            if (!drive.make(base + "/drive-" + std::to_string(row) + ".img", r.kind, r.size)) {
                std::cout << "skipped (no mkfs." << r.kind << "): " << r.what << std::endl;
                continue;
            }
            const std::string mountPoint = base + "/drive-" + std::to_string(row) + "/";
            const int first = drive.attach();
            ASSERT_GE(first, 0) << "no loop device";
            drive.mountAt(mountPoint);
            prepare("mounts-" + std::to_string(row++), true, mountPoint);
            saveKilled(12000, kHalfway);
            if (r.keelsBack > 0) {
                writeEarlierKeelsJournal(journalPath(), r.keelsBack == 2);
                giveEarlierKeelsName(journalPath(), savePath, r.keelsBack == 2);
            } else if (readFile(journalPath()).compare(0, 8, "KEELJNL4") != 0) {
                std::cout << "skipped (the kernel tells no UUID, before Linux 6.5): " << r.what << std::endl;
                unmount(mountPoint);
                continue;
            }
            // Attached while the first is held, it is another.
            ASSERT_GE(drive.attach(), 0) << "no loop device";
            unmount(mountPoint);
            drive.mountAt(mountPoint);
            if (*r.said != '\0') {
                for (int start = 0; start < 2; ++start) {
                    testing::internal::CaptureStderr();
                    keel::repairCutSaves();
                    expectSaid(testing::internal::GetCapturedStderr(), r.said);
                }
                EXPECT_NE(journalPath(), "");
            }
            if (r.savedMeanwhile) {
                // Another file of the drive saved in place leaves it waiting.
                std::ofstream(mountPoint + "other.bin") << kOld;
                ASSERT_EQ(link((mountPoint + "other.bin").c_str(), (mountPoint + "other-second.bin").c_str()), 0);
                EXPECT_TRUE(keel::writeFileAtomically("saved", 5, mountPoint + "other.bin",
                                                      keel::FileDurability::Renamed));
                testing::internal::CaptureStderr();
                keel::repairCutSaves();
                expectSaid(testing::internal::GetCapturedStderr(), r.said);

                // So does a save of its own file.
                EXPECT_TRUE(keel::writeFileAtomically("saved", 5, savePath, keel::FileDurability::Renamed));
                EXPECT_EQ(readFile(mountPoint + "second.bin"), "saved");
                testing::internal::CaptureStderr();
                keel::repairCutSaves();
                expectSaid(testing::internal::GetCapturedStderr(), r.said);
                EXPECT_NE(journalPath(), "");
                // Back on its first device the drive is known: its file,
                // whole since that save, is left as it is.
                unmount(mountPoint);
                ASSERT_EQ(drive.attach(first), first) << "the first loop device was taken";
                drive.mountAt(mountPoint);
                testing::internal::CaptureStderr();
                keel::repairCutSaves();
                expectSaid(testing::internal::GetCapturedStderr(), "was changed since a save into it was cut short");
                EXPECT_EQ(journalPath(), "");
                EXPECT_EQ(readFile(savePath), "saved");
                unmount(mountPoint);
                continue;
            }
            if (*r.said != '\0') {
                unmount(mountPoint);
                ASSERT_EQ(drive.attach(first), first) << "the first loop device was taken";
                drive.mountAt(mountPoint);
            }
            expectCutThenPutBackSilently();
            unmount(mountPoint);
        }

        // A save of the file through the folder a bind mount stood over
        // rolls the cut save back first, whatever name that one went through.
        SCOPED_TRACE("saved under a bind mount away");
        const std::string under = base + "/under-the-bind/";
        fs::create_directories(under);
        fs::create_directories(base + "/bound");
        ASSERT_EQ(mount(under.c_str(), (base + "/bound").c_str(), nullptr, MS_BIND, nullptr), 0);
        prepare("mounts-under", true, base + "/bound/");
        saveKilled(12000, kHalfway);
        unmount(base + "/bound");
        keel::repairCutSaves();
        ASSERT_NE(journalPath(), "");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(keel::writeFileAtomically("saved", 5, under + "save.bin", keel::FileDurability::Renamed));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readFile(under + "second.bin"), "saved");
        EXPECT_EQ(journalPath(), "");
    });
}

// Where a system-call filter refuses statx, saves in place go on, without
// birth times and mount ids; a cut one is put back by a start with statx or
// without.
TEST_F(CutSave, SavesInPlaceGoOnWhereStatxIsRefused) {
    struct Case {
        const char* what;
        bool savesRefused;
        bool startRefused;
    };
    const Case cases[] = {
        {"saved and started without statx", true, true},
        {"saved without statx", true, false},
        {"started without statx", false, true},
    };
    const auto refusedWhere = [](bool refused, const std::function<void()>& scenario) {
        if (refused) {
            withStatxRefused(scenario);
        } else {
            scenario();
        }
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare("statx-" + std::to_string(row++), true);
        refusedWhere(c.savesRefused, [&] {
            EXPECT_TRUE(keel::writeFileAtomically("saved", 5, savePath, keel::FileDurability::Renamed));
            EXPECT_EQ(readFile(folder + "second.bin"), "saved");
            std::ofstream(savePath) << kOld;
            saveKilled(12000, kHalfway);
        });
        if (IsSkipped()) {
            return;
        }
        refusedWhere(c.startRefused, [&] { expectCutThenPutBackSilently(); });
    }
}

// Saves in place of one file take turns whatever their writable folders: a
// save that finds another running (here another keel's, with a folder of
// its own) waits for it to end, then goes.
TEST_F(CutSave, SavesOfOneFileTakeTurnsWhateverTheirWritableFolders) {
    prepare("turns-first", true);
    const std::string firstFolder = folder;
    startStoppedSave();
    const std::string secondFolder = base + "/turns-second/";
    fs::create_directories(secondFolder);
    keel::FileUtilsLinux::setDocumentsPath(secondFolder);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        letTheStoppedSaveGoOn();
    });
    const std::string later(100, 'x');
    EXPECT_TRUE(keel::writeFileAtomically(later.data(), later.size(), savePath, keel::FileDurability::Renamed));
    letGo.join();
    EXPECT_TRUE(stoppedSaveWritten());
    EXPECT_EQ(readFile(savePath), later);
    EXPECT_EQ(entriesOf(firstFolder), Strings({"save.bin", "second.bin"}));
    EXPECT_EQ(entriesOf(secondFolder), Strings());
}

// Another keel's start (here: the repair and sweep of this process) while a
// save runs in a second process leaves that save's files alone; the save
// then ends as it would have.
TEST_F(CutSave, ARunningSaveKeepsItsFilesThroughAnotherStart) {
    for (const bool secondName : {true, false}) {
        SCOPED_TRACE(secondName ? "in place" : "renamed");
        prepare(secondName ? "in-place" : "renamed", secondName);
        startStoppedSave();
        const Strings during = entriesOf(folder);
        keel::repairCutSaves();
        EXPECT_EQ(entriesOf(folder), during);
        EXPECT_EQ(during.size(), secondName ? 3u : 2u);
        if (secondName) {
            // A save of the same file waits for the held one only so long
            // (its holder may be a stopped process), then fails untouched.
            const std::string other(100, 'x');
            EXPECT_FALSE(keel::writeFileAtomically(other.data(), other.size(), savePath,
                                                   keel::FileDurability::Renamed));
            EXPECT_EQ(entriesOf(folder), during);
        }
        letTheStoppedSaveGoOn();
        EXPECT_TRUE(stoppedSaveWritten());
        EXPECT_EQ(readFile(savePath), std::string(12000, 'n'));
        EXPECT_EQ(entriesOf(folder), secondName ? Strings({"save.bin", "second.bin"}) : Strings({"save.bin"}));
    }
}

// The sweep removes only keel's temporary files whose writer is gone, and
// reads a folder once in a run: at its first save.
TEST_F(CutSave, TheSweepRemovesOnlyEndedTemporaryFilesOfKeels) {
    prepare("sweep", false);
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
