/*
 * Exercises the localStorage functions directly against a SQLite file in a temporary folder,
 * checking both their results and what they print on standard output. Each test gets a store
 * opened by the fixture and closed in TearDown before the folder is removed. Two helpers open
 * their own SQLite connections on the same file: one reads what is committed, the other writes
 * without waiting. Together they show that the store's data reaches the file and that its reads
 * release their locks. Later tests also close and reopen the store, or damage the file between
 * runs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "storage/local-storage/LocalStorage.h"

namespace {

namespace fs = std::filesystem;

// What a piece of code printed on standard output.
template <typename F>
std::string printedBy(F&& f) {
    // Flushing first keeps output buffered before the capture from being counted as f's.
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    // Flushing again moves f's still-buffered output into the capture before it is read.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> allKeys() {
    std::vector<std::string> keys;
    std::string key;
    // The next index asked for is the number of keys found so far, so with three keys, indices 0,
    // 1 and 2 succeed and 3 ends the walk.
    while (localStorageGetKey(static_cast<int>(keys.size()), &key)) {
        keys.push_back(key);
    }
    return keys;
}

// A store open on "jsb.sqlite" in a temporary folder.
class LocalStorage : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/keel-storage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/jsb.sqlite";
        ASSERT_TRUE(localStorageInit(path));
    }
    void TearDown() override {
        // The store's connection is closed before its file is deleted.
        localStorageFree();
        fs::remove_all(folder);
    }

    // The value of `key` as another connection to the file sees it; "(none)"
    // when it has no row.
    std::string committedValue(const std::string& key) const {
        sqlite3* db = nullptr;
        // "(error)" survives when open, prepare or bind fails or the step returns an error,
        // keeping failures apart from "(none)".
        std::string value = "(error)";
        sqlite3_stmt* select = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &select, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) == SQLITE_OK) {
            const int step = sqlite3_step(select);
            if (step == SQLITE_ROW) {
                // Reading by column_bytes keeps zero bytes inside the value.
                value.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(select, 0)));
            } else if (step == SQLITE_DONE) {
                value = "(none)";
            }
        }
        // Runs on every path, so a connection whose open failed is released too.
        sqlite3_finalize(select);
        sqlite3_close_v2(db);
        return value;
    }

    // Inserts `key` through another connection that does not wait for locks.
    int writeFromAnotherConnection(const std::string& key) const {
        sqlite3* db = nullptr;
        sqlite3_stmt* insert = nullptr;
        // No busy timeout is set, so a lock the store still holds yields SQLITE_BUSY at once
        // instead of a wait.
        int result = sqlite3_open(path.c_str(), &db);
        if (result == SQLITE_OK) {
            result = sqlite3_prepare_v2(db, "INSERT INTO data (key, value) VALUES (?, 'x');", -1, &insert, nullptr);
        }
        if (result == SQLITE_OK) {
            sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            result = sqlite3_step(insert);
            // SQLITE_DONE becomes SQLITE_OK for the caller, while SQLITE_BUSY and other errors
            // pass through unchanged.
            result = result == SQLITE_DONE ? SQLITE_OK : result;
        }
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
        return result;
    }

    std::string folder;
    std::string path;
};

TEST_F(LocalStorage, KeysAndValuesComeBackWhole) {
    // The length 3 is given so the string is not cut at its zero byte.
    const std::string zero("a\0b", 3);
    const struct {
        std::string key;
        std::string value;
    } cases[] = {
        {"empty", ""},
        {"plain", "text"},
        {"zero byte", zero},
        {zero, "under a key with a zero byte"},
        {std::string("a\0c", 3), "a key that differs after the zero byte"},
        {"utf-8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
        {"large", std::string(1 << 20, 'x') + zero},
    };
    for (const auto& c : cases) {
        // Inserted in order, so the 1 MiB value is written after the others.
        EXPECT_TRUE(localStorageSetItem(c.key, c.value));
    }
    for (const auto& c : cases) {
        std::string value = "untouched";
        EXPECT_TRUE(localStorageGetItem(c.key, &value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    int length = -1;
    localStorageGetLength(length);
    EXPECT_EQ(length, static_cast<int>(std::size(cases)));
    // The zero byte is stored in the file as is, not only returned by the store.
    EXPECT_EQ(committedValue("zero byte"), zero);
}

TEST_F(LocalStorage, MissingKeysLeaveTheOutputAlone) {
    std::string value = "untouched";
    std::string printed = printedBy([&] {
        EXPECT_FALSE(localStorageGetItem("missing", &value));
        // Removing a key that has no row counts as success and prints nothing.
        EXPECT_TRUE(localStorageRemoveItem("missing"));
    });
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(printed, "");
}

TEST_F(LocalStorage, ReplacingAKeyMovesItToTheEnd) {
    for (const char* key : {"a", "b", "c"}) {
        localStorageSetItem(key, key);
    }
    // Setting "a" again places it after "b" and "c": key order follows the last write.
    localStorageSetItem("a", "again");
    EXPECT_EQ(allKeys(), (std::vector<std::string>{"b", "c", "a"}));

    std::string key = "untouched";
    // Index 3 is one past the three keys: false with no message, unlike the negative index below.
    std::string printed = printedBy([&] { EXPECT_FALSE(localStorageGetKey(3, &key)); });
    EXPECT_EQ(printed, "");
    printed = printedBy([&] { EXPECT_FALSE(localStorageGetKey(-1, &key)); });
    EXPECT_EQ(printed, "Error in input localStorage index Less than zero\n");
    // Neither failed lookup writes to the output.
    EXPECT_EQ(key, "untouched");

    localStorageRemoveItem("c");
    EXPECT_EQ(allKeys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(localStorageClear());
    int length = -1;
    printed = printedBy([&] { localStorageGetLength(length); });
    EXPECT_EQ(length, 0);
    EXPECT_EQ(printed, "");
}

// A read left stepping would keep the file locked for reading: another
// process (a second keel, the sqlite3 tool) could not write until the next
// read of the same kind.
TEST_F(LocalStorage, ReadsLeaveTheFileFreeForOtherWriters) {
    localStorageSetItem("a", "1");
    localStorageSetItem("b", "2");
    std::string text;
    int length = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"getItem", [&] { localStorageGetItem("a", &text); }},
        {"key", [&] { localStorageGetKey(0, &text); }},
        {"length", [&] { localStorageGetLength(length); }},
    };
    for (const auto& [name, read] : reads) {
        // If the read left its statement stepping, the outside insert would get SQLITE_BUSY, since
        // it does not wait.
        read();
        const std::string key = std::string("by another writer after ") + name;
        EXPECT_EQ(writeFromAnotherConnection(key), SQLITE_OK) << name;
        // The store must then see the outside row and overwrite it, and committedValue shows the
        // write was committed.
        EXPECT_TRUE(localStorageGetItem(key, &text)) << name;
        EXPECT_TRUE(localStorageSetItem(key, "and then by the store")) << name;
        EXPECT_EQ(committedValue(key), "and then by the store") << name;
    }
}

TEST_F(LocalStorage, DataOutlivesTheConnectionButNotInMemory) {
    localStorageSetItem("kept", "yes");
    // Opening again while open keeps the first database.
    EXPECT_TRUE(localStorageInit(folder + "/other.sqlite"));
    // The second init returns true without touching the new path.
    EXPECT_FALSE(fs::exists(folder + "/other.sqlite"));
    localStorageFree();
    // Freeing an already closed store is expected to do no harm.
    localStorageFree();
    ASSERT_TRUE(localStorageInit(path));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("kept", &value));
    EXPECT_EQ(value, "yes");
    localStorageFree();

    // An empty path opens a store in memory, so its items are gone after Free.
    ASSERT_TRUE(localStorageInit(""));
    localStorageSetItem("memory", "only");
    localStorageFree();
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_FALSE(localStorageGetItem("memory", &value));
}

// A store that could not open fails every call with its message, reports
// nothing as found, and opens at the next try.
TEST_F(LocalStorage, AFailedOpenLeavesTheStoreClosed) {
    localStorageFree();
    const std::string notADatabase = folder + "/garbage.sqlite";
    // 4096 'g' bytes, which SQLite does not take for a database.
    std::ofstream(notADatabase) << std::string(4096, 'g');
    const struct {
        std::string path;
        const char* message;
    } opens[] = {
        {folder + "/missing/folder/jsb.sqlite", "Error initializing DB\n"},
        {notADatabase, "Error in CREATE TABLE\n"},
    };
    for (const auto& open : opens) {
        std::string printed = printedBy([&] { EXPECT_FALSE(localStorageInit(open.path)); });
        EXPECT_EQ(printed, open.message) << open.path;

        std::string text = "untouched";
        int length = -1;
        printed = printedBy([&] {
            EXPECT_FALSE(localStorageSetItem("k", "v"));
            EXPECT_FALSE(localStorageGetItem("k", &text));
            EXPECT_FALSE(localStorageRemoveItem("k"));
            EXPECT_FALSE(localStorageClear());
            EXPECT_FALSE(localStorageGetKey(0, &text));
            localStorageGetLength(length);
        });
        EXPECT_EQ(printed,
                  "Error in localStorage.setItem()\nError in localStorage.getItem()\n"
                  "Error in localStorage.removeItem()\nError in localStorage.clear()\n"
                  "Error in localStorage.key(n)\nError in localStorage.length\n");
        EXPECT_EQ(text, "untouched");
        // A failed length reports 0 rather than leaving the -1.
        EXPECT_EQ(length, 0);
    }
    // The file that was not a database is left as it was.
    std::ifstream garbage(notADatabase, std::ios::binary);
    // The failed open must not have written to the file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(garbage), std::istreambuf_iterator<char>()),
              std::string(4096, 'g'));
    EXPECT_TRUE(localStorageInit(path));
    EXPECT_TRUE(localStorageSetItem("k", "v"));
}

// Walking the keys into a damaged part of the file is an error, not the end
// of the keys.
TEST_F(LocalStorage, AnErrorWhileWalkingTheKeysIsReported) {
    constexpr int kItems = 500;
    for (int i = 0; i < kItems; ++i) {
        // 500 values of 1000 bytes fill many pages, so the later rows lie in the file's second
        // half.
        ASSERT_TRUE(localStorageSetItem("key" + std::to_string(i), std::string(1000, 'v')));
    }
    localStorageFree();
    // Overwrite the second half of the file: the first rows stay readable.
    const auto size = fs::file_size(path);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Everything from the middle to the end is overwritten: a 10001-byte file keeps bytes 0 to
        // 4999 and gets 5001 bytes of 0xff.
        file.seekp(static_cast<std::streamoff>(size / 2));
        const std::string garbage(size - size / 2, '\xff');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    ASSERT_TRUE(localStorageInit(path));
    std::string key;
    // The first key still comes from the intact start of the file.
    EXPECT_TRUE(localStorageGetKey(0, &key));
    EXPECT_EQ(key, "key0");
    key = "untouched";
    // Index 499 reaches the damaged pages: the failure must print its message and leave the key
    // untouched, not pass silently as the end of the keys.
    const std::string printed = printedBy([&] { EXPECT_FALSE(localStorageGetKey(kItems - 1, &key)); });
    EXPECT_EQ(printed, "Error in localStorage.key(n)\n");
    EXPECT_EQ(key, "untouched");
}

} // namespace
