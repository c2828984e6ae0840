// A save in place's journal reads back as it was written, whatever the
// lengths of the old and new bytes (none at all among them) and whether its
// drive tells a UUID (tmpfs does from Linux 6.5 on), and tells the file's
// old bytes and new ones from each other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/whole-file-write/JournalRecord.h"
#include "support/TestFiles.h"

namespace keeltest {
namespace {

namespace fs = std::filesystem;
using keel::JournalRecord;

void readsBackAsWrittenForEveryLength(const std::string& folder) {
    const std::string filePath = folder + "/save.bin";
    const std::string journalPath = folder + "/journal";
    struct Case {
        const char* what;
        size_t oldLength;
        size_t newLength;
    };
    const Case cases[] = {
        {"an empty save", 8000, 0},
        {"an empty save over an empty file", 0, 0},
        {"a save over an empty file", 0, 5000},
        {"a growing save", 8000, 12000},
        {"a shrinking save", 8000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string oldBytes = patternBody(c.oldLength);
        const std::string newBytes(c.newLength, 'n');
        std::ofstream(filePath, std::ios::binary | std::ios::trunc) << oldBytes;
        const int file = open(filePath.c_str(), O_RDWR | O_CLOEXEC);
        const int journal = open(journalPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_GE(journal, 0);

        JournalRecord written;
        ASSERT_TRUE(written.describe(file, filePath, newBytes.size()));
        ASSERT_TRUE(written.write(journal, file, reinterpret_cast<const unsigned char*>(newBytes.data())));
        JournalRecord read;
        ASSERT_TRUE(read.read(journal));
        EXPECT_EQ(read.path(), filePath);
        EXPECT_EQ(read.oldLength(), c.oldLength);
        EXPECT_TRUE(read.isRecordedFile(file));
        EXPECT_EQ(read.pathReach(), JournalRecord::PathReach::SaveMount);
        EXPECT_EQ(read.judge(journal, file), JournalRecord::Finding::Old);

        std::ofstream(filePath, std::ios::binary | std::ios::trunc) << newBytes;
        EXPECT_EQ(read.judge(journal, file),
                  c.oldLength == 0 && c.newLength == 0 ? JournalRecord::Finding::Old : JournalRecord::Finding::New);
        ASSERT_TRUE(read.restore(journal, file));
        EXPECT_EQ(readFile(filePath), oldBytes);
        close(file);
        close(journal);
    }
}

TEST(JournalRecord, ReadsBackAsWrittenForEveryLength) {
    for (const std::string drive : {"/tmp", "/dev/shm"}) {
        SCOPED_TRACE(drive);
        std::string pattern = drive + "/keel-journal-record-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            continue; // no such drive here
        }
        readsBackAsWrittenForEveryLength(pattern);
        fs::remove_all(pattern);
    }
}

} // namespace
} // namespace keeltest
